// Writes Windows shortcut (.lnk) files from a few parts, for tests and fuzzer seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tl::test {

// The class identifier of My Computer, the root of every file-system ID list.
inline constexpr std::string_view MyComputerClsid{
    "\xE0\x4F\xD0\x20\xEA\x3A\x69\x10\xA2\xD8\x08\x00\x2B\x30\x30\x9D", 16};

// ID list items, for lists that ShortcutBuilder::idList cannot express.
// A root folder item for the 16 bytes of `clsid`.
std::string RootFolderItem(std::string_view clsid);
// A volume item for a drive such as "C:\".
std::string VolumeItem(std::string_view drive);
// A file entry for `longName`, with a primary (short) name in ANSI and the long name in a
// Unicode extension block of `version` (3, 7, 8 or 9; below 3 there is no long name).
std::string FileEntryItem(std::u16string_view longName, bool folder, uint16_t version = 9);

// Where each part of a built file begins; 0 for a part that was not written.
struct ShortcutLayout {
    size_t idList = 0;
    size_t linkInfo = 0;
    size_t stringData = 0;
    size_t extraData = 0;
};

class ShortcutBuilder {
public:
    // An ID list for `path` (a drive and names, as in C:\Music\曲): My Computer, the drive and
    // one file entry per name; the last entry is a file.
    ShortcutBuilder& idList(std::u16string_view path, uint16_t version = 9);
    // An ID list of the items given; the terminator is added.
    ShortcutBuilder& idListItems(std::string items);
    // LinkInfo with a local path: `ansi` as stored (code page 932 bytes for a Japanese system)
    // and, when not empty, the Unicode form as well.
    ShortcutBuilder& localPath(std::string ansi, std::u16string unicode = {});
    // LinkInfo's common path suffix, appended to the local path or the share.
    ShortcutBuilder& pathSuffix(std::string ansi, std::u16string unicode = {});
    // LinkInfo with a network share such as \\server\share.
    ShortcutBuilder& networkShare(std::string ansi, std::u16string unicode = {});
    // StringData entries, written in Unicode unless ansiStrings() was asked for.
    ShortcutBuilder& name(std::u16string text);
    ShortcutBuilder& relativePath(std::u16string text);
    ShortcutBuilder& workingDir(std::u16string text);
    ShortcutBuilder& arguments(std::u16string text);
    ShortcutBuilder& iconLocation(std::u16string text);
    ShortcutBuilder& ansiStrings();
    // An environment-variable block with both forms of the target; sets HasExpString.
    ShortcutBuilder& environmentTarget(std::u16string unicode, std::string ansi = {});

    std::string build(ShortcutLayout* layout = nullptr) const;

private:
    std::string linkInfo() const;

    std::optional<std::string> m_idListItems;
    std::optional<std::string> m_localAnsi;
    std::u16string m_localUnicode;
    std::string m_suffixAnsi;
    std::u16string m_suffixUnicode;
    std::optional<std::string> m_netAnsi;
    std::u16string m_netUnicode;
    std::optional<std::u16string> m_strings[5];
    bool m_ansiStrings = false;
    std::optional<std::u16string> m_envUnicode;
    std::string m_envAnsi;
};

// Little-endian access to bytes already built, for damaging a file on purpose.
void PutU16(std::string& bytes, size_t at, uint16_t value);
void PutU32(std::string& bytes, size_t at, uint32_t value);
uint16_t GetU16(const std::string& bytes, size_t at);
uint32_t GetU32(const std::string& bytes, size_t at);

} // namespace tl::test
