// Reads the target path out of the bytes of a Windows shortcut (.lnk) file.
#include "base/Shortcut.h"

#include "base/Cp932.h"
#include "base/Text.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tl {

namespace {

constexpr uint32_t HeaderSize = 0x4C;
constexpr unsigned char LinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                         0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr unsigned char MyComputerClsid[16] = {0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A, 0x69, 0x10,
                                               0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D};

// LinkFlags
constexpr uint32_t HasLinkTargetIDList = 0x1;
constexpr uint32_t HasLinkInfo = 0x2;
constexpr uint32_t HasName = 0x4;
constexpr uint32_t HasRelativePath = 0x8;
constexpr uint32_t HasWorkingDir = 0x10;
constexpr uint32_t HasArguments = 0x20;
constexpr uint32_t HasIconLocation = 0x40;
constexpr uint32_t IsUnicode = 0x80;
constexpr uint32_t ForceNoLinkInfo = 0x100;
constexpr uint32_t HasExpString = 0x200;

// LinkInfoFlags
constexpr uint32_t VolumeIDAndLocalBasePath = 0x1;
constexpr uint32_t CommonNetworkRelativeLinkAndPathSuffix = 0x2;

constexpr uint32_t LinkInfoHeaderPlain = 0x1C;
constexpr uint32_t LinkInfoHeaderUnicode = 0x24;
constexpr uint32_t NetworkLinkHeaderPlain = 0x14;
constexpr uint32_t NetworkLinkHeaderUnicode = 0x1C;

constexpr uint32_t FileEntryExtension = 0xBEEF0004;
constexpr uint32_t EnvironmentVariableDataBlock = 0xA0000001;
constexpr size_t EnvironmentBlockSize = 0x314;
constexpr size_t EnvironmentTargetChars = 260;

// Caps far above anything Windows writes; they bound the work on hostile files.
constexpr size_t MaxIdListItems = 512;
constexpr size_t MaxItemExtensions = 32;
constexpr size_t MaxExtraDataBlocks = 256;

// A bounded piece of the file with little-endian readers: a read that does not lie wholly
// inside gives nothing.
class Bytes {
public:
    explicit Bytes(std::string_view data) : m_data(data) {}

    size_t size() const { return m_data.size(); }

    std::optional<uint8_t> u8(size_t at) const {
        if (!fits(at, 1))
            return std::nullopt;
        return byte(at);
    }
    std::optional<uint16_t> u16(size_t at) const {
        if (!fits(at, 2))
            return std::nullopt;
        return static_cast<uint16_t>(byte(at) | byte(at + 1) << 8);
    }
    std::optional<uint32_t> u32(size_t at) const {
        if (!fits(at, 4))
            return std::nullopt;
        return static_cast<uint32_t>(byte(at)) | static_cast<uint32_t>(byte(at + 1)) << 8 |
               static_cast<uint32_t>(byte(at + 2)) << 16 |
               static_cast<uint32_t>(byte(at + 3)) << 24;
    }
    bool equals(size_t at, const unsigned char (&expected)[16]) const {
        if (!fits(at, 16))
            return false;
        for (size_t i = 0; i < 16; ++i)
            if (byte(at + i) != expected[i])
                return false;
        return true;
    }
    std::optional<Bytes> slice(size_t at, size_t length) const {
        if (!fits(at, length))
            return std::nullopt;
        return Bytes(m_data.substr(at, length));
    }
    // Bytes from `at` up to a zero byte, which must lie inside.
    std::optional<std::string_view> narrowString(size_t at) const {
        if (at >= m_data.size())
            return std::nullopt;
        const size_t end = m_data.find('\0', at);
        if (end == std::string_view::npos)
            return std::nullopt;
        return m_data.substr(at, end - at);
    }
    // UTF-16LE units from `at` up to a zero unit, which must lie inside.
    std::optional<std::u16string> wideString(size_t at) const {
        std::u16string text;
        for (size_t i = at; fits(i, 2); i += 2) {
            const char16_t unit = *u16(i);
            if (unit == 0)
                return text;
            text.push_back(unit);
        }
        return std::nullopt;
    }
    // At most `count` UTF-16LE units from `at`, ending early at a zero unit.
    std::optional<std::u16string> wideChars(size_t at, size_t count) const {
        if (count > m_data.size() / 2 || !fits(at, count * 2))
            return std::nullopt;
        std::u16string text;
        for (size_t i = 0; i < count; ++i) {
            const char16_t unit = *u16(at + 2 * i);
            if (unit == 0)
                break;
            text.push_back(unit);
        }
        return text;
    }

private:
    bool fits(size_t at, size_t length) const {
        return at <= m_data.size() && length <= m_data.size() - at;
    }
    uint8_t byte(size_t at) const { return static_cast<uint8_t>(m_data[at]); }

    std::string_view m_data;
};

Error damaged() {
    return Error{std::make_error_code(std::errc::bad_message),
                 U16("ショートカットファイルが壊れています")};
}

Error notShortcut() {
    return Error{std::make_error_code(std::errc::invalid_argument),
                 U16("ショートカットファイルではありません")};
}

Error noTarget() {
    return Error{std::make_error_code(std::errc::not_supported),
                 U16("ショートカットの指す先がファイルやフォルダーではありません")};
}

// The targets a file offers, each from a different part; the best one present wins.
struct Targets {
    std::optional<std::u16string> localUnicode;
    std::optional<std::u16string> localAnsi;
    std::optional<std::u16string> network;
    std::optional<std::u16string> idList;
    std::optional<std::u16string> environment;
};

// Narrow strings are in the ANSI code page of the system that wrote the file; the users'
// shortcuts come from Japanese Windows, so that is code page 932.
std::optional<std::u16string> fromAnsi(std::string_view bytes) {
    if (bytes.empty())
        return std::u16string();
    auto text = FromCp932(bytes);
    if (!text)
        return std::nullopt;
    return std::move(text.value());
}

std::u16string joinPath(std::u16string base, std::u16string_view suffix) {
    if (!base.empty() && !suffix.empty() && base.back() != u'\\' && suffix.front() != u'\\')
        base.push_back(u'\\');
    base.append(suffix);
    return base;
}

// --- LinkTargetIDList ---

std::optional<std::u16string> driveOfVolumeItem(const Bytes& item) {
    const auto name = item.narrowString(3);
    if (!name || name->size() < 2 || name->size() > 3)
        return std::nullopt;
    const char letter = (*name)[0];
    if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) ||
        (*name)[1] != ':' || (name->size() == 3 && (*name)[2] != '\\'))
        return std::nullopt;
    return std::u16string{static_cast<char16_t>(letter), u':', u'\\'};
}

// The long name in a file entry extension block; where it starts depends on the version.
std::optional<std::u16string> longNameOfExtension(const Bytes& block) {
    const auto version = block.u16(2);
    if (!version || *version < 3)
        return std::nullopt;
    size_t at = 20;
    if (*version >= 7)
        at = 38;
    if (*version >= 8)
        at += 4;
    if (*version >= 9)
        at += 4;
    return block.wideString(at);
}

bool usableName(const std::u16string& name) {
    if (name.empty() || name == u"." || name == u"..")
        return false;
    return name.find_first_of(u"\\/") == std::u16string::npos;
}

std::optional<std::u16string> nameOfFileEntry(const Bytes& item) {
    // Size, class type, a spare byte, file size, modification time and attributes come first.
    constexpr size_t primaryAt = 14;
    const bool unicodePrimary = (*item.u8(2) & 0x04) != 0;
    std::optional<std::u16string> primary;
    size_t end = 0;
    if (unicodePrimary) {
        primary = item.wideString(primaryAt);
        if (primary)
            end = primaryAt + 2 * (primary->size() + 1);
    } else if (const auto narrow = item.narrowString(primaryAt)) {
        primary = fromAnsi(*narrow);
        end = primaryAt + narrow->size() + 1;
    }
    if (!primary)
        return std::nullopt;

    // The primary name is often the 8.3 short name, in the ANSI code page at that; the
    // extension blocks after it (16-bit aligned) hold the long name in Unicode.
    size_t at = end + (end & 1);
    for (size_t i = 0; i < MaxItemExtensions; ++i) {
        const auto size = item.u16(at);
        if (!size || *size < 8)
            break;
        const auto block = item.slice(at, *size);
        if (!block)
            break;
        if (block->u32(4) == FileEntryExtension) {
            if (auto name = longNameOfExtension(*block); name && usableName(*name))
                return name;
            break;
        }
        at += *size;
    }
    if (!usableName(*primary))
        return std::nullopt;
    return primary;
}

// A path for the shape a shortcut to a file or folder takes: My Computer (optional), a drive,
// then file entries. Any other list (a control panel item, a known folder) gives nothing.
std::optional<std::u16string> pathOfItems(const std::vector<Bytes>& items) {
    size_t i = 0;
    if (i < items.size() && *items[i].u8(2) == 0x1F) {
        if (!items[i].equals(4, MyComputerClsid))
            return std::nullopt;
        ++i;
    }
    if (i >= items.size() || (*items[i].u8(2) & 0x70) != 0x20)
        return std::nullopt;
    auto path = driveOfVolumeItem(items[i]);
    if (!path)
        return std::nullopt;
    for (++i; i < items.size(); ++i) {
        if ((*items[i].u8(2) & 0x70) != 0x30)
            return std::nullopt;
        const auto name = nameOfFileEntry(items[i]);
        if (!name)
            return std::nullopt;
        *path = joinPath(std::move(*path), *name);
    }
    return path;
}

// False when the list is damaged; an intact list that is not a file-system path leaves
// `target` empty.
bool readIdList(const Bytes& list, std::optional<std::u16string>& target) {
    std::vector<Bytes> items;
    size_t at = 0;
    for (;;) {
        const auto size = list.u16(at);
        if (!size)
            return false;
        if (*size == 0)
            break;
        // An item holds at least its size and class type; anything less would not advance.
        if (*size < 3 || items.size() == MaxIdListItems)
            return false;
        const auto item = list.slice(at, *size);
        if (!item)
            return false;
        items.push_back(*item);
        at += *size;
    }
    // The terminator ends the list exactly where its size says.
    if (at + 2 != list.size())
        return false;
    target = pathOfItems(items);
    return true;
}

// --- LinkInfo ---

struct LinkInfoStrings {
    std::optional<std::string_view> localBase;
    std::optional<std::u16string> localBaseUnicode;
    std::optional<std::string_view> suffix;
    std::optional<std::u16string> suffixUnicode;
    std::optional<std::string_view> netName;
    std::optional<std::u16string> netNameUnicode;
};

bool readNetworkLink(const Bytes& link, LinkInfoStrings& strings) {
    const auto size = link.u32(0);
    if (!size || *size < NetworkLinkHeaderPlain || *size > link.size())
        return false;
    const Bytes cnrl = *link.slice(0, *size);
    const uint32_t netNameOffset = *cnrl.u32(8);
    if (netNameOffset < NetworkLinkHeaderPlain)
        return false;
    strings.netName = cnrl.narrowString(netNameOffset);
    if (!strings.netName)
        return false;
    // A name offset past the plain header means the Unicode offsets are there.
    if (netNameOffset > NetworkLinkHeaderPlain) {
        const auto unicodeOffset = cnrl.u32(0x14);
        if (!unicodeOffset || netNameOffset < NetworkLinkHeaderUnicode)
            return false;
        if (*unicodeOffset != 0) {
            if (*unicodeOffset < NetworkLinkHeaderUnicode)
                return false;
            strings.netNameUnicode = cnrl.wideString(*unicodeOffset);
            if (!strings.netNameUnicode)
                return false;
        }
    }
    return true;
}

bool readLinkInfo(const Bytes& info, Targets& targets) {
    if (info.size() < LinkInfoHeaderPlain)
        return false;
    const uint32_t headerSize = *info.u32(4);
    const uint32_t flags = *info.u32(8);
    if (headerSize > info.size() ||
        (headerSize != LinkInfoHeaderPlain && headerSize < LinkInfoHeaderUnicode))
        return false;
    const bool hasUnicode = headerSize >= LinkInfoHeaderUnicode;
    // Every string lies after the header and inside the structure.
    const auto inBody = [&](uint32_t offset) {
        return offset >= headerSize && offset < info.size();
    };

    LinkInfoStrings strings;
    if (flags & VolumeIDAndLocalBasePath) {
        const uint32_t volumeOffset = *info.u32(0x0C);
        if (!inBody(volumeOffset))
            return false;
        const auto volumeSize = info.u32(volumeOffset);
        if (!volumeSize || *volumeSize < 0x10 || !info.slice(volumeOffset, *volumeSize))
            return false;
        const uint32_t baseOffset = *info.u32(0x10);
        if (!inBody(baseOffset) || !(strings.localBase = info.narrowString(baseOffset)))
            return false;
        if (hasUnicode) {
            const uint32_t offset = *info.u32(0x1C);
            if (offset != 0 &&
                (!inBody(offset) || !(strings.localBaseUnicode = info.wideString(offset))))
                return false;
        }
    }
    if (flags & CommonNetworkRelativeLinkAndPathSuffix) {
        const uint32_t offset = *info.u32(0x14);
        if (!inBody(offset) || !readNetworkLink(*info.slice(offset, info.size() - offset), strings))
            return false;
    }
    // Some writers leave the suffix offset at zero when there is no suffix.
    if (const uint32_t offset = *info.u32(0x18); offset != 0) {
        if (!inBody(offset) || !(strings.suffix = info.narrowString(offset)))
            return false;
    }
    if (hasUnicode) {
        const uint32_t offset = *info.u32(0x20);
        if (offset != 0 && (!inBody(offset) || !(strings.suffixUnicode = info.wideString(offset))))
            return false;
    }

    const auto suffixAnsi = strings.suffix ? fromAnsi(*strings.suffix) : std::u16string();
    const auto suffix = strings.suffixUnicode ? strings.suffixUnicode : suffixAnsi;
    if (strings.localBaseUnicode && suffix)
        targets.localUnicode = joinPath(*strings.localBaseUnicode, *suffix);
    if (strings.localBase && suffixAnsi)
        if (const auto base = fromAnsi(*strings.localBase))
            targets.localAnsi = joinPath(*base, *suffixAnsi);
    if (strings.netName && suffix) {
        const auto name =
            strings.netNameUnicode ? strings.netNameUnicode : fromAnsi(*strings.netName);
        if (name)
            targets.network = joinPath(*name, *suffix);
    }
    return true;
}

// --- ExtraData ---

bool readExtraData(const Bytes& file, size_t at, bool wantEnvironment, Targets& targets) {
    for (size_t count = 0;; ++count) {
        // Some writers end the file without the terminal block.
        if (at == file.size())
            return true;
        const auto size = file.u32(at);
        if (!size)
            return false;
        if (*size < 4)
            return true;
        if (*size < 8 || count == MaxExtraDataBlocks)
            return false;
        const auto block = file.slice(at, *size);
        if (!block)
            return false;
        if (wantEnvironment && block->u32(4) == EnvironmentVariableDataBlock) {
            if (block->size() < EnvironmentBlockSize)
                return false;
            auto target = block->wideChars(8 + EnvironmentTargetChars, EnvironmentTargetChars);
            if (target && target->empty()) {
                const auto ansi = block->slice(8, EnvironmentTargetChars);
                const auto narrow = ansi->narrowString(0);
                target = narrow ? fromAnsi(*narrow) : std::nullopt;
            }
            targets.environment = std::move(target);
        }
        at += *size;
    }
}

bool present(const std::optional<std::u16string>& target) {
    return target && !target->empty();
}

} // namespace

Result<std::u16string> ReadShortcutTarget(std::string_view bytes) {
    const Bytes file(bytes);
    if (file.size() < HeaderSize)
        return damaged();
    if (*file.u32(0) != HeaderSize || !file.equals(4, LinkClsid))
        return notShortcut();
    const uint32_t flags = *file.u32(0x14);

    Targets targets;
    size_t at = HeaderSize;
    if (flags & HasLinkTargetIDList) {
        const auto size = file.u16(at);
        if (!size)
            return damaged();
        const auto list = file.slice(at + 2, *size);
        if (!list || !readIdList(*list, targets.idList))
            return damaged();
        at += 2 + *size;
    }
    if (flags & HasLinkInfo) {
        const auto size = file.u32(at);
        if (!size)
            return damaged();
        const auto info = file.slice(at, *size);
        Targets fromInfo;
        if (!info || !readLinkInfo(*info, fromInfo))
            return damaged();
        if (!(flags & ForceNoLinkInfo)) {
            targets.localUnicode = std::move(fromInfo.localUnicode);
            targets.localAnsi = std::move(fromInfo.localAnsi);
            targets.network = std::move(fromInfo.network);
        }
        at += *size;
    }
    const size_t unitSize = (flags & IsUnicode) ? 2 : 1;
    for (const uint32_t flag :
         {HasName, HasRelativePath, HasWorkingDir, HasArguments, HasIconLocation}) {
        if (!(flags & flag))
            continue;
        const auto count = file.u16(at);
        if (!count || !file.slice(at + 2, *count * unitSize))
            return damaged();
        at += 2 + *count * unitSize;
    }
    if (!readExtraData(file, at, (flags & HasExpString) != 0, targets))
        return damaged();

    if (present(targets.localUnicode))
        return std::move(*targets.localUnicode);
    // A '?' cannot stand in a Windows path: it marks characters that the writing system's
    // code page could not hold, so a Unicode source is better.
    const bool ansiComplete =
        present(targets.localAnsi) && targets.localAnsi->find(u'?') == std::u16string::npos;
    if (ansiComplete)
        return std::move(*targets.localAnsi);
    for (auto* target :
         {&targets.network, &targets.idList, &targets.environment, &targets.localAnsi})
        if (present(*target))
            return std::move(**target);
    return noTarget();
}

Result<std::u16string> ReadShortcutFile(const std::u16string& path, std::string_view bytes) {
    auto target = ReadShortcutTarget(bytes);
    if (!target)
        return Error{target.error().code, path + u": " + target.error().message};
    return target;
}

} // namespace tl
