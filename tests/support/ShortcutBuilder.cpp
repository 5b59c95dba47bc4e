// Shortcut file writer for tests: the parts Windows writes, laid out as Windows lays them out.
#include "ShortcutBuilder.h"

#include "base/Cp932.h"
#include "base/Text.h"

namespace tl::test {

namespace {

// The explicit length keeps the zero bytes; without it the view would end at the first one.
constexpr std::string_view LinkClsid{
    "\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16};

// Bits of the header's flags field. HasName is the first of five neighbouring bits, one per entry
// of m_strings, and build() reaches the other four by shifting it.
enum : uint32_t {
    HasLinkTargetIDList = 0x1,
    HasLinkInfo = 0x2,
    HasName = 0x4,
    IsUnicode = 0x80,
    HasExpString = 0x200,
};

void appendU16(std::string& out, uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void appendU32(std::string& out, uint32_t value) {
    appendU16(out, static_cast<uint16_t>(value & 0xFFFF));
    appendU16(out, static_cast<uint16_t>(value >> 16));
}

// UTF-16LE with its terminating zero.
void appendWide(std::string& out, std::u16string_view text) {
    for (char16_t unit : text)
        appendU16(out, unit);
    appendU16(out, 0);
}

void appendNarrow(std::string& out, std::string_view text) {
    out.append(text);
    out.push_back('\0');
}

// Sets the 16-bit size at the front of a finished item or block.
std::string sized16(std::string body) {
    // The size includes its own two bytes, so `body` has to begin with a two-byte placeholder for
    // PutU16 to overwrite, and has to stay below 65536 bytes.
    PutU16(body, 0, static_cast<uint16_t>(body.size()));
    return body;
}

bool isAscii(std::u16string_view text) {
    for (char16_t unit : text)
        if (unit >= 0x80)
            return false;
    return true;
}

// Builds the block that carries the long name. `offset` is where the block will begin within its
// item, and it is stored in the block's last two bytes, after the name.
std::string fileEntryExtension(std::u16string_view longName, uint16_t version, size_t offset) {
    std::string block(2, '\0');
    appendU16(block, version);
    appendU32(block, 0xBEEF0004);
    appendU32(block, 0x5A215A21); // creation, FAT date and time
    appendU32(block, 0x5A215A21); // last access
    // Equals the count of bytes before the long name, so it must change along with the fields
    // written below. Up to and including this field there are 18 bytes; version 7 adds 18, the
    // localized name field 2, and versions 8 and 9 add 4 each. Version 3 thus gives 20 (0x14) and
    // version 9 gives 46 (0x2E).
    const uint16_t identifier = version >= 9   ? 0x2E
                                : version >= 8 ? 0x2A
                                : version >= 7 ? 0x26
                                               : 0x14;
    appendU16(block, identifier);
    if (version >= 7) {
        appendU16(block, 0);
        appendU32(block, 0x1234); // NTFS file reference
        appendU32(block, 0x00050000);
        appendU32(block, 0);
        appendU32(block, 0);
    }
    appendU16(block, 0); // no localized name
    if (version >= 9)
        appendU32(block, 0);
    if (version >= 8)
        appendU32(block, 0);
    appendWide(block, longName);
    appendU16(block, static_cast<uint16_t>(offset));
    return sized16(std::move(block));
}

} // namespace

std::string RootFolderItem(std::string_view clsid) {
    std::string item(2, '\0');
    item.push_back('\x1F');
    item.push_back('\x50'); // sort index of My Computer
    item.append(clsid);
    return sized16(std::move(item));
}

std::string VolumeItem(std::string_view drive) {
    std::string item(2, '\0');
    item.push_back('\x2F');
    std::string name(drive);
    // Padded or cut to 20 bytes, so a volume item is 25 bytes long whatever the drive text: 2 for
    // the size, 1 for the type, 20 for the name and 2 zeros.
    name.resize(20, '\0');
    item.append(name);
    appendU16(item, 0);
    return sized16(std::move(item));
}

std::string FileEntryItem(std::u16string_view longName, bool folder, uint16_t version) {
    std::string item(2, '\0');
    item.push_back(folder ? '\x31' : '\x32');
    item.push_back('\0');
    appendU32(item, folder ? 0 : 4096);    // file size
    appendU32(item, 0x5A215A21);           // modification, FAT date and time
    appendU16(item, folder ? 0x10 : 0x20); // attributes
    // Windows keeps the 8.3 name here; a made-up one is enough for a name that is not ASCII.
    appendNarrow(item, isAscii(longName) ? Utf16ToUtf8(longName) : "ITEM~1");
    // Brings the extension block to an even offset. The fields before the name take 14 bytes, so
    // "song.mp3" with its zero ends at 23 and one byte of padding makes it 24.
    if (item.size() % 2)
        item.push_back('\0');
    // The item's size is taken before the block is appended, which makes it the block's own
    // offset.
    if (version >= 3)
        item.append(fileEntryExtension(longName, version, item.size()));
    return sized16(std::move(item));
}

ShortcutBuilder& ShortcutBuilder::idList(std::u16string_view path, uint16_t version) {
    std::string items = RootFolderItem(MyComputerClsid);
    items += VolumeItem(Utf16ToUtf8(path.substr(0, 3)));
    std::u16string_view rest = path.size() > 3 ? path.substr(3) : std::u16string_view();
    while (!rest.empty()) {
        const size_t cut = rest.find(u'\\');
        // For C:\Music\a.mp3 the rest is "Music\a.mp3": the first cut gives the folder "Music",
        // then "a.mp3" has no backslash and becomes the file. After a trailing backslash nothing
        // is left, so such a path ends with a folder entry.
        const bool last = cut == std::u16string_view::npos;
        items += FileEntryItem(rest.substr(0, cut), !last, version);
        rest = last ? std::u16string_view() : rest.substr(cut + 1);
    }
    return idListItems(std::move(items));
}

ShortcutBuilder& ShortcutBuilder::idListItems(std::string items) {
    m_idListItems = std::move(items);
    return *this;
}

ShortcutBuilder& ShortcutBuilder::localPath(std::string ansi, std::u16string unicode) {
    m_localAnsi = std::move(ansi);
    m_localUnicode = std::move(unicode);
    return *this;
}

// A suffix alone puts no LinkInfo in the file, since build() writes that part only for a local
// path or a share.
ShortcutBuilder& ShortcutBuilder::pathSuffix(std::string ansi, std::u16string unicode) {
    m_suffixAnsi = std::move(ansi);
    m_suffixUnicode = std::move(unicode);
    return *this;
}

ShortcutBuilder& ShortcutBuilder::networkShare(std::string ansi, std::u16string unicode) {
    m_netAnsi = std::move(ansi);
    m_netUnicode = std::move(unicode);
    return *this;
}

// The index into m_strings sets both the place of the string in the file and its flag bit, so the
// indexes of these five setters must keep their order.
ShortcutBuilder& ShortcutBuilder::name(std::u16string text) {
    m_strings[0] = std::move(text);
    return *this;
}

ShortcutBuilder& ShortcutBuilder::relativePath(std::u16string text) {
    m_strings[1] = std::move(text);
    return *this;
}

ShortcutBuilder& ShortcutBuilder::workingDir(std::u16string text) {
    m_strings[2] = std::move(text);
    return *this;
}

ShortcutBuilder& ShortcutBuilder::arguments(std::u16string text) {
    m_strings[3] = std::move(text);
    return *this;
}

ShortcutBuilder& ShortcutBuilder::iconLocation(std::u16string text) {
    m_strings[4] = std::move(text);
    return *this;
}

// Holds for all five strings, including those set earlier, because the conversion happens in
// build(). LinkInfo and the environment block are not affected.
ShortcutBuilder& ShortcutBuilder::ansiStrings() {
    m_ansiStrings = true;
    return *this;
}

ShortcutBuilder& ShortcutBuilder::environmentTarget(std::u16string unicode, std::string ansi) {
    m_envUnicode = std::move(unicode);
    m_envAnsi = std::move(ansi);
    return *this;
}

std::string ShortcutBuilder::linkInfo() const {
    const bool local = m_localAnsi.has_value();
    const bool network = m_netAnsi.has_value();
    // One Unicode form, of the path or of the suffix, is enough for the longer header, whose two
    // extra offsets take it from 0x1C to 0x24 bytes. The share's Unicode name does not count, as
    // it lies inside the network link with an offset of its own.
    const bool unicode = !m_localUnicode.empty() || !m_suffixUnicode.empty();
    const uint32_t headerSize = unicode ? 0x24 : 0x1C;

    // Offsets count from the start of LinkInfo; the header is filled in last.
    std::string info(headerSize, '\0');
    // An offset that stays 0 tells the reader that the part is absent.
    uint32_t volumeOffset = 0, baseOffset = 0, networkOffset = 0, suffixOffset = 0;
    uint32_t baseUnicodeOffset = 0, suffixUnicodeOffset = 0;
    if (local) {
        volumeOffset = static_cast<uint32_t>(info.size());
        // Four 4-byte fields and the single zero byte of the label make 0x11 bytes, with the label
        // at 0x10.
        appendU32(info, 0x11); // VolumeIDSize
        appendU32(info, 3);    // fixed drive
        appendU32(info, 0x1C0FFEE);
        appendU32(info, 0x10); // empty label just after
        info.push_back('\0');
        baseOffset = static_cast<uint32_t>(info.size());
        appendNarrow(info, *m_localAnsi);
    }
    if (network) {
        networkOffset = static_cast<uint32_t>(info.size());
        const bool netUnicode = !m_netUnicode.empty();
        // Five 4-byte fields, or seven with the Unicode offsets. The share name follows directly,
        // so this length is also the name's offset.
        const uint32_t linkHeader = netUnicode ? 0x1C : 0x14;
        std::string link;
        appendU32(link, 0);
        appendU32(link, 0x2); // ValidNetType
        appendU32(link, linkHeader);
        appendU32(link, 0);          // no device name
        appendU32(link, 0x00020000); // WNNC_NET_LANMAN
        if (netUnicode) {
            // The first of these is filled in below at 0x14; the second, for a device name, stays
            // 0.
            appendU32(link, 0);
            appendU32(link, 0);
        }
        appendNarrow(link, *m_netAnsi);
        if (netUnicode) {
            // Offsets inside the link count from the start of the link, not of LinkInfo, which is
            // why it is built in a string of its own.
            PutU32(link, 0x14, static_cast<uint32_t>(link.size()));
            appendWide(link, m_netUnicode);
        }
        PutU32(link, 0, static_cast<uint32_t>(link.size()));
        info += link;
    }
    // The suffix is written even when empty, as a lone zero byte, so its offset always points at a
    // string.
    suffixOffset = static_cast<uint32_t>(info.size());
    appendNarrow(info, m_suffixAnsi);
    if (unicode) {
        if (local) {
            baseUnicodeOffset = static_cast<uint32_t>(info.size());
            appendWide(info, m_localUnicode);
        }
        suffixUnicodeOffset = static_cast<uint32_t>(info.size());
        appendWide(info, m_suffixUnicode);
    }

    PutU32(info, 0x00, static_cast<uint32_t>(info.size()));
    PutU32(info, 0x04, headerSize);
    PutU32(info, 0x08, (local ? 0x1 : 0) | (network ? 0x2 : 0));
    PutU32(info, 0x0C, volumeOffset);
    PutU32(info, 0x10, baseOffset);
    PutU32(info, 0x14, networkOffset);
    PutU32(info, 0x18, suffixOffset);
    if (unicode) {
        PutU32(info, 0x1C, baseUnicodeOffset);
        PutU32(info, 0x20, suffixUnicodeOffset);
    }
    return info;
}

// Appends the parts in the order the format fixes, and each optional part sets its flag as it is
// written. The flags are therefore known only at the end, when they are put into the header.
std::string ShortcutBuilder::build(ShortcutLayout* layout) const {
    ShortcutLayout where;
    uint32_t flags = m_ansiStrings ? 0u : uint32_t{IsUnicode};
    std::string out;
    appendU32(out, 0x4C);
    out.append(LinkClsid);
    appendU32(out, 0);               // flags, set below
    appendU32(out, 0x20);            // FILE_ATTRIBUTE_ARCHIVE
    out.append(3 * 8, '\0');         // creation, access and write times
    appendU32(out, 4096);            // file size
    appendU32(out, 0);               // icon index
    appendU32(out, 1);               // SW_SHOWNORMAL
    // These 12 bytes complete the header at the length stated in its first field: 4 + 16 + 4 + 4 +
    // 24 + 4 + 4 + 4 + 12 = 76, or 0x4C.
    out.append(2 + 2 + 4 + 4, '\0'); // hot key and reserved fields

    if (m_idListItems) {
        flags |= HasLinkTargetIDList;
        where.idList = out.size();
        // Counts the items and the two-byte terminator but not this field itself, so an empty list
        // gives 2.
        appendU16(out, static_cast<uint16_t>(m_idListItems->size() + 2));
        out += *m_idListItems;
        appendU16(out, 0);
    }
    if (m_localAnsi || m_netAnsi) {
        flags |= HasLinkInfo;
        where.linkInfo = out.size();
        out += linkInfo();
    }
    where.stringData = out.size();
    for (size_t i = 0; i < 5; ++i) {
        if (!m_strings[i])
            continue;
        // For the arguments, i is 3 and 0x4 becomes 0x20.
        flags |= HasName << i;
        if (m_ansiStrings) {
            // A string whose conversion gives no value is written as a single question mark. The
            // length here counts bytes, in the other branch UTF-16 units, and neither form has a
            // terminating zero.
            const std::string bytes = ToCp932(*m_strings[i]).valueOr("?");
            appendU16(out, static_cast<uint16_t>(bytes.size()));
            out += bytes;
        } else {
            appendU16(out, static_cast<uint16_t>(m_strings[i]->size()));
            for (char16_t unit : *m_strings[i])
                appendU16(out, unit);
        }
    }
    // Nothing was appended, so there is no such part. A string set to empty text still counts, as
    // its two-byte length was written.
    if (where.stringData == out.size())
        where.stringData = 0;
    where.extraData = out.size();
    if (m_envUnicode) {
        flags |= HasExpString;
        // The block has a fixed size: 8 bytes for size and signature, 260 for the ANSI text and
        // 520 for the 260 UTF-16 units, together 788 or 0x314. Both texts are padded with zeros or
        // cut to fit.
        appendU32(out, 0x314);
        appendU32(out, 0xA0000001);
        std::string ansi = m_envAnsi;
        ansi.resize(260, '\0');
        out += ansi;
        std::u16string unicode = *m_envUnicode;
        unicode.resize(260, u'\0');
        for (char16_t unit : unicode)
            appendU16(out, unit);
    }
    // Written in every file, so extraData is never 0: without an environment block it is the
    // offset of this terminator.
    appendU32(out, 0); // terminal block

    // The flags lie behind the 4-byte header size and the 16-byte class identifier, hence at 0x14.
    PutU32(out, 0x14, flags);
    if (layout)
        *layout = where;
    return out;
}

// at() throws std::out_of_range when a position lies past the end. With `at` on the last byte,
// that byte has already been changed when the second access throws.
void PutU16(std::string& bytes, size_t at, uint16_t value) {
    bytes.at(at) = static_cast<char>(value & 0xFF);
    bytes.at(at + 1) = static_cast<char>(value >> 8);
}

// The lower half goes first, so 0xA0000001 is stored as 01 00 00 A0.
void PutU32(std::string& bytes, size_t at, uint32_t value) {
    PutU16(bytes, at, static_cast<uint16_t>(value & 0xFFFF));
    PutU16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

uint16_t GetU16(const std::string& bytes, size_t at) {
    // Where char is signed, a byte such as 0xFF would widen to -1 and fill the upper bits; the
    // cast to uint8_t prevents that.
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes.at(at)) |
                                 static_cast<uint8_t>(bytes.at(at + 1)) << 8);
}

uint32_t GetU32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    // Widened to 32 unsigned bits before the shift, since a uint8_t would be promoted to int and a
    // high last byte would reach its sign bit.
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes.at(at + i))) << (8 * i);
    return value;
}

} // namespace tl::test
