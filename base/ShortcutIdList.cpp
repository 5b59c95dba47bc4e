// The item IDs of a shortcut's LinkTargetIDList, read as a path.
#include "base/ShortcutIdList.h"

#include <vector>

namespace tl::shortcut {

namespace {

constexpr unsigned char MyComputerClsid[16] = {0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A, 0x69, 0x10,
                                               0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D};
constexpr uint32_t FileEntryExtension = 0xBEEF0004;

// Caps far above anything Windows writes; they bound the work on hostile files.
constexpr size_t MaxIdListItems = 512;
constexpr size_t MaxItemExtensions = 32;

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

} // namespace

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

} // namespace tl::shortcut
