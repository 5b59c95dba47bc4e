// Reading and writing the history, the playlist and the folders' records in a device folder.
#include "engine/DeviceRecords.h"

#include "base/Text.h"
#include "engine/FindDeviceC.h"
#include "services/Services.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_set>

namespace tl {

namespace {

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        out.push_back(line);
    }
    return out;
}

// The history's first line since names are escaped; a file without it is read as the first
// form was, unescaped.
constexpr std::string_view escapedFormat = ", format 2";

constexpr std::string_view refillMark = "[refill]";

bool isOwn(std::string_view text, std::string_view header) {
    if (!text.starts_with(header))
        return false;
    // "#PLAYLIST:Tumbleload" and a title, or the line's end: not "#PLAYLIST:Tumbleloader".
    const std::string_view rest = text.substr(header.size());
    return rest.empty() || rest[0] == '\n' || rest[0] == ' ' || rest[0] == ',' || rest[0] == ':' ||
           rest[0] == '\r';
}

Error deviceGone(const std::u16string& deviceFolder, std::u16string_view what) {
    return Error{std::make_error_code(std::errc::no_such_device),
                 deviceFolder + u": the device is gone; " + std::u16string(what) +
                     u" was not written"};
}

// Whether the program may write its file at `path`: nothing is there, or its own plain file. A
// link (wherever it leads), a folder, a file without the program's first line or one that
// cannot be read is somebody else's and stays as it is; a device that has gone is said so.
Status freeToWrite(Services& services, const std::u16string& deviceFolder,
                   const std::u16string& path, std::string_view header, std::u16string_view what) {
    auto kind = services.EntryKindOf(path);
    if (!kind || kind.value() == EntryKind::Missing) {
        if (DeviceGone(services, deviceFolder))
            return deviceGone(deviceFolder, what);
        if (!kind)
            return kind.error();
        return {};
    }
    const Error theirs{std::make_error_code(std::errc::file_exists),
                       path + u": a file of that name is there; it was left as it was"};
    if (kind.value() != EntryKind::PlainFile)
        return theirs;
    auto bytes = services.ReadWholeFile(path);
    if (!bytes) {
        if (DeviceGone(services, deviceFolder))
            return deviceGone(deviceFolder, what);
        return theirs;
    }
    if (!isOwn(bytes.value(), header))
        return theirs;
    return {};
}

// A failed write on a device that has gone says so rather than what the system made of it.
Status written(Services& services, const std::u16string& deviceFolder, Status status,
               std::u16string_view what) {
    if (!status && DeviceGone(services, deviceFolder))
        return deviceGone(deviceFolder, what);
    return status;
}

void hex(std::string& out, char16_t c, int digits) {
    static constexpr char digitsOf[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += digitsOf[(c >> shift) & 0xF];
}

// One name as a line: UTF-8, with "%XX" for "%", the control characters and a first "#" or "["
// (which would read as a comment or a mark), and "%uXXXX" for a lone surrogate, which UTF-8
// cannot carry. Every sequence of 16-bit characters comes back whole.
std::string escapedName(std::u16string_view name) {
    std::string line;
    size_t plainFrom = 0;
    const auto flush = [&](size_t to) {
        line += Utf16ToUtf8(name.substr(plainFrom, to - plainFrom));
    };
    for (size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        if (high && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        const bool lone = c >= 0xD800 && c <= 0xDFFF;
        const bool special =
            c < 0x20 || c == 0x7F || c == u'%' || (i == 0 && (c == u'#' || c == u'['));
        if (!lone && !special)
            continue;
        flush(i);
        line += lone ? "%u" : "%";
        hex(line, c, lone ? 4 : 2);
        plainFrom = i + 1;
    }
    flush(name.size());
    return line;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The characters of `digits` hexadecimal digits at `at`, or -1.
int hexAt(std::string_view text, size_t at, size_t digits) {
    if (at > text.size() || text.size() - at < digits)
        return -1;
    int value = 0;
    for (size_t k = 0; k < digits; ++k) {
        const int d = hexDigit(text[at + k]);
        if (d < 0)
            return -1;
        value = value * 16 + d;
    }
    return value;
}

// Reverses escapedName; a "%" that starts no escape stands for itself.
std::u16string unescapedName(std::string_view line) {
    std::u16string name;
    size_t plainFrom = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '%')
            continue;
        int code = -1;
        size_t length = 0;
        if (i + 1 < line.size() && line[i + 1] == 'u') {
            code = hexAt(line, i + 2, 4);
            length = 6;
        }
        if (code < 0) {
            code = hexAt(line, i + 1, 2);
            length = 3;
        }
        if (code < 0)
            continue;
        name += Utf8ToUtf16(line.substr(plainFrom, i - plainFrom));
        name += static_cast<char16_t>(code);
        i += length - 1;
        plainFrom = i + 1;
    }
    name += Utf8ToUtf16(line.substr(plainFrom));
    return name;
}

} // namespace

bool SameNameIgnoringCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    const auto fold = [](char16_t c) {
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    };
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

std::string EncodeHistory(const RefillHistory& history) {
    std::string text(HistoryHeader);
    text += escapedFormat;
    text += ": library files relative to the library folder, the newest refill first; %XX and "
            "%uXXXX stand for the character of that code.\n";
    for (const auto& refill : history) {
        text += refillMark;
        text += '\n';
        for (const std::u16string& file : refill)
            if (!file.empty())
                text += escapedName(file) + "\n";
    }
    return text;
}

RefillHistory DecodeHistory(std::string_view text) {
    RefillHistory history;
    if (!text.starts_with(HistoryHeader))
        return history;
    // The first form wrote names as they were: a line of "#" or "[refill]" was never a name.
    const bool escaped = text.substr(HistoryHeader.size()).starts_with(escapedFormat);
    for (std::string_view line : lines(text)) {
        if (line == refillMark)
            history.emplace_back();
        else if (!line.empty() && line[0] != '#' && !history.empty())
            history.back().push_back(escaped ? unescapedName(line) : Utf8ToUtf16(line));
    }
    return history;
}

namespace {

constexpr std::string_view foldersFormat = ", format 1";
constexpr std::string_view foldersAbout =
    ": the subfolders and files that this program made in this folder, relative "
    "to it, with each file's size and modification time (ns) as written; %XX "
    "and %uXXXX stand for the character of that code. Anything else here is "
    "never touched.\n";
constexpr std::string_view folderMark = "folder ";
constexpr std::string_view fileMark = "file ";
constexpr std::string_view endMark = "# end";

// A path that stays below the device folder: relative, its parts neither empty nor "." or "..",
// and nothing that a device's file system could read as a drive or another separator.
bool staysBelow(std::u16string_view path) {
    if (path.empty() || path.find_first_of(u":/") != std::u16string_view::npos)
        return false;
    while (true) {
        const size_t slash = path.find(u'\\');
        const std::u16string_view part = path.substr(0, slash);
        if (part.empty() || part == u"." || part == u"..")
            return false;
        if (slash == std::u16string_view::npos)
            return true;
        path = path.substr(slash + 1);
    }
}

std::u16string_view parentOf(std::u16string_view path) {
    const size_t slash = path.rfind(u'\\');
    return slash == std::u16string_view::npos ? std::u16string_view() : path.substr(0, slash);
}

bool readNumber(std::string_view& text, int64_t& value) {
    const size_t space = text.find(' ');
    if (space == 0 || space == std::string_view::npos || space > 19)
        return false;
    std::string_view digits = text.substr(0, space);
    const bool negative = digits[0] == '-';
    if (negative)
        digits.remove_prefix(1);
    if (digits.empty())
        return false;
    uint64_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<uint64_t>(c - '0'); // 19 digits cannot pass 2^64
    }
    if (v > static_cast<uint64_t>(INT64_MAX))
        return false;
    value = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    text.remove_prefix(space + 1);
    return true;
}

// The lines of `text` when it is framed as one of the program's records files (its first line
// with `format`, the end mark, a last newline), with `file` Damaged until its caller has read
// them all; nothing when it is not, with `file` saying whether it is the program's at all.
std::optional<std::vector<std::string_view>> framedLines(std::string_view text,
                                                         std::string_view header,
                                                         std::string_view format,
                                                         RecordsFile& file) {
    if (!isOwn(text, header)) {
        file = RecordsFile::Foreign;
        return std::nullopt;
    }
    file = RecordsFile::Damaged;
    std::vector<std::string_view> all = lines(text);
    if (all.empty() || !all[0].substr(header.size()).starts_with(format) || all.back() != endMark ||
        !text.ends_with('\n'))
        return std::nullopt;
    return all;
}

// A records file: its first line (`header`, `format` and `about`, which ends in a newline),
// `body`, the end mark.
std::string framedText(std::string_view header, std::string_view format, std::string_view about,
                       std::string_view body) {
    std::string text(header);
    text += format;
    text += about;
    text += body;
    text += endMark;
    text += '\n';
    return text;
}

} // namespace

std::string EncodeFolderRecords(const FolderRecords& records) {
    std::string body;
    for (const std::u16string& folder : records.folders)
        body += std::string(folderMark) + escapedName(folder) + "\n";
    for (const RecordedFile& file : records.files)
        body += std::string(fileMark) + std::to_string(file.size) + " " +
                std::to_string(file.modified) + " " + escapedName(file.path) + "\n";
    return framedText(FolderRecordsHeader, foldersFormat, foldersAbout, body);
}

DecodedFolderRecords DecodeFolderRecords(std::string_view text) {
    DecodedFolderRecords decoded;
    const auto framed = framedLines(text, FolderRecordsHeader, foldersFormat, decoded.file);
    if (!framed)
        return decoded;
    const std::vector<std::string_view>& all = *framed;
    FolderRecords records;
    std::unordered_set<std::u16string> folders, files;
    for (size_t i = 1; i + 1 < all.size(); ++i) {
        std::string_view line = all[i];
        if (line.starts_with(folderMark)) {
            std::u16string folder = unescapedName(line.substr(folderMark.size()));
            const std::u16string_view parent = parentOf(folder);
            if (!staysBelow(folder) ||
                (!parent.empty() && folders.count(std::u16string(parent)) == 0) ||
                !folders.insert(folder).second)
                return decoded;
            records.folders.push_back(std::move(folder));
        } else if (line.starts_with(fileMark)) {
            line.remove_prefix(fileMark.size());
            RecordedFile file;
            if (!readNumber(line, file.size) || !readNumber(line, file.modified))
                return decoded;
            file.path = unescapedName(line);
            // A file of the program's lies in one of its folders, never in the device folder
            // itself, whose files the flat rules keep.
            const std::u16string_view parent = parentOf(file.path);
            if (!staysBelow(file.path) || parent.empty() ||
                folders.count(std::u16string(parent)) == 0 || !files.insert(file.path).second)
                return decoded;
            records.files.push_back(std::move(file));
        } else {
            return decoded;
        }
    }
    decoded.file = RecordsFile::Own;
    decoded.records = std::move(records);
    return decoded;
}

namespace {

// Reads one of the hidden records files in `deviceFolder`: none there gives `Decoded` as it
// starts (no records), anything but a plain file is not ours, and a file that cannot be read
// is told apart from one that can.
template <class Decoded, class Decode>
Decoded readRecordsFile(Services& services, const std::u16string& deviceFolder,
                        std::u16string_view fileName, Decode decode) {
    const std::u16string path = deviceFolder + u"\\" + std::u16string(fileName);
    Decoded decoded;
    auto kind = services.EntryKindOf(path);
    if (!kind) {
        decoded.file = RecordsFile::Unreadable;
        return decoded;
    }
    if (kind.value() == EntryKind::Missing)
        return decoded;
    if (kind.value() != EntryKind::PlainFile) {
        decoded.file = RecordsFile::Foreign;
        return decoded;
    }
    auto bytes = services.ReadWholeFile(path);
    if (!bytes) {
        decoded.file = RecordsFile::Unreadable;
        return decoded;
    }
    return decode(bytes.value());
}

// Replaces one of the hidden records files in `deviceFolder` with `text`, unless something
// that is not ours stands under its name, and hides it.
Status writeRecordsFile(Services& services, const std::u16string& deviceFolder,
                        std::u16string_view fileName, std::string_view header,
                        std::u16string_view what, const std::string& text) {
    const std::u16string path = deviceFolder + u"\\" + std::u16string(fileName);
    if (Status free = freeToWrite(services, deviceFolder, path, header, what); !free)
        return free;
    if (Status s = written(services, deviceFolder, services.WriteFileAtomic(path, text), what); !s)
        return s;
    return written(services, deviceFolder, services.HideFile(path), what);
}

} // namespace

DecodedFolderRecords ReadFolderRecords(Services& services, const std::u16string& deviceFolder) {
    return readRecordsFile<DecodedFolderRecords>(services, deviceFolder, FolderRecordsFileName,
                                                 DecodeFolderRecords);
}

Status WriteFolderRecords(Services& services, const std::u16string& deviceFolder,
                          const FolderRecords& records) {
    return writeRecordsFile(services, deviceFolder, FolderRecordsFileName, FolderRecordsHeader,
                            u"the folders' records", EncodeFolderRecords(records));
}

namespace {
constexpr std::string_view convertedFormat = ", format 1";
constexpr std::string_view convertedAbout =
    ": the files that this program converted into this folder, with each one's "
    "size and modification time (ns) as written, its source's size and "
    "modification time, the conversion, the source and the name. Anything else "
    "here is never touched.\n";
} // namespace

std::string EncodeConvertedRecords(const std::vector<ConvertedFile>& files) {
    std::string body;
    for (const ConvertedFile& file : files) {
        body += std::string(fileMark) + std::to_string(file.size) + " " +
                std::to_string(file.modified) + " " + std::to_string(file.sourceSize) + " " +
                std::to_string(file.sourceModified) + "\n";
        body += escapedName(Utf8ToUtf16(file.key)) + "\n";
        body += escapedName(file.source) + "\n";
        body += escapedName(file.name) + "\n";
    }
    return framedText(ConvertedRecordsHeader, convertedFormat, convertedAbout, body);
}

DecodedConvertedRecords DecodeConvertedRecords(std::string_view text) {
    DecodedConvertedRecords decoded;
    const auto framed = framedLines(text, ConvertedRecordsHeader, convertedFormat, decoded.file);
    // Each file takes four lines.
    if (!framed || (framed->size() - 2) % 4 != 0)
        return decoded;
    const std::vector<std::string_view>& all = *framed;
    std::vector<ConvertedFile> files;
    for (size_t i = 1; i + 4 < all.size() + 1 && i + 1 < all.size(); i += 4) {
        std::string_view line = all[i];
        if (!line.starts_with(fileMark))
            return decoded;
        line.remove_prefix(fileMark.size());
        ConvertedFile file;
        std::string numbers(line);
        numbers += ' ';
        std::string_view rest = numbers;
        if (!readNumber(rest, file.size) || !readNumber(rest, file.modified) ||
            !readNumber(rest, file.sourceSize) || !readNumber(rest, file.sourceModified) ||
            !rest.empty())
            return decoded;
        file.key = Utf16ToUtf8(unescapedName(all[i + 1]));
        file.source = unescapedName(all[i + 2]);
        file.name = unescapedName(all[i + 3]);
        if (!staysBelow(file.name) || file.key.empty())
            return decoded;
        files.push_back(std::move(file));
    }
    decoded.file = RecordsFile::Own;
    decoded.files = std::move(files);
    return decoded;
}

DecodedConvertedRecords ReadConvertedRecords(Services& services,
                                             const std::u16string& deviceFolder) {
    return readRecordsFile<DecodedConvertedRecords>(
        services, deviceFolder, ConvertedRecordsFileName, DecodeConvertedRecords);
}

Status WriteConvertedRecords(Services& services, const std::u16string& deviceFolder,
                             const std::vector<ConvertedFile>& files) {
    return writeRecordsFile(services, deviceFolder, ConvertedRecordsFileName,
                            ConvertedRecordsHeader, u"the converted files' records",
                            EncodeConvertedRecords(files));
}

RefillHistory ReadHistory(Services& services, const std::u16string& deviceFolder) {
    auto bytes = services.ReadWholeFile(deviceFolder + u"\\" + std::u16string(HistoryFileName));
    return bytes ? DecodeHistory(bytes.value()) : RefillHistory{};
}

Status WriteHistory(Services& services, const std::u16string& deviceFolder, RefillHistory history,
                    std::vector<std::u16string> refill, size_t keep) {
    const std::u16string path = deviceFolder + u"\\" + std::u16string(HistoryFileName);
    if (Status free = freeToWrite(services, deviceFolder, path, HistoryHeader, u"the history");
        !free)
        return free;
    history.insert(history.begin(), std::move(refill));
    if (history.size() > keep)
        history.resize(keep);
    if (Status s = written(services, deviceFolder,
                           services.WriteFileAtomic(path, EncodeHistory(history)), u"the history");
        !s)
        return s;
    return written(services, deviceFolder, services.HideFile(path), u"the history");
}

namespace {

// A tag's text on one line of a playlist: a line break or another control character in a tag
// would start a line of its own, which a player would take for a file.
std::string oneLineTag(const std::u16string& tag) {
    std::u16string line = tag;
    for (char16_t& c : line)
        if (c < 0x20 || c == 0x7F || c == 0x2028 || c == 0x2029)
            c = u' ';
    return Utf16ToUtf8(line);
}

} // namespace

std::string EncodePlaylist(const std::u16string& title, const std::vector<std::u16string>& names,
                           const std::vector<PlaylistSong>& songs) {
    std::string text(PlaylistHeader);
    if (!title.empty())
        text += " " + Utf16ToUtf8(title);
    text += '\n';
    for (size_t i = 0; i < names.size(); ++i) {
        const std::u16string& name = names[i];
        if (i < songs.size() && !songs[i].title.empty()) {
            text += "#EXTINF:" + std::to_string(std::max(songs[i].seconds, -1)) + ",";
            if (!songs[i].artist.empty())
                text += oneLineTag(songs[i].artist) + " - ";
            text += oneLineTag(songs[i].title) + "\n";
        }
        // A line that starts with # is a tag, not a file: such a name is written as ./#...
        if (!name.empty() && name[0] == u'#')
            text += "./";
        text += Utf16ToUtf8(name) + "\n";
    }
    return text;
}

Status WritePlaylist(Services& services, const std::u16string& deviceFolder,
                     const std::u16string& name, const std::u16string& title,
                     const std::vector<std::u16string>& names,
                     const std::vector<PlaylistSong>& songs) {
    const std::u16string path = deviceFolder + u"\\" + name;
    if (Status free = freeToWrite(services, deviceFolder, path, PlaylistHeader, u"the playlist");
        !free)
        return free;
    return written(services, deviceFolder,
                   services.WriteFileAtomic(path, EncodePlaylist(title, names, songs)),
                   u"the playlist");
}

Result<bool> RemoveOwnPlaylist(Services& services, const std::u16string& deviceFolder,
                               const std::u16string& name) {
    const std::u16string path = deviceFolder + u"\\" + name;
    auto kind = services.EntryKindOf(path);
    // On a device that has gone there is nothing to remove; the run has said it is gone.
    if (!kind)
        return !DeviceGone(services, deviceFolder) ? Result<bool>(kind.error()) : false;
    if (kind.value() != EntryKind::PlainFile)
        return false;
    auto bytes = services.ReadWholeFile(path);
    if (!bytes || !isOwn(bytes.value(), PlaylistHeader))
        return false;
    if (Status removed = services.DeleteFile(path); !removed)
        return removed.error();
    return true;
}

} // namespace tl
