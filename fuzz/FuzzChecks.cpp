// The fuzzed properties of the settings file, the shortcut reader and the extension filter.
#include "FuzzChecks.h"

#include "base/Shortcut.h"
#include "base/Text.h"
#include "engine/DeviceRecords.h"
#include "engine/FindFilesC.h"
#include "services/Services.h"
#include "settings/Func.h"
#include "settings/Options.h"
#include "settings/SettingsCodec.h"

#include <algorithm>
#include <bit>
#include <map>

#ifndef _WIN32
#include "services/posix/DriveLetters.h"
#endif

namespace tl::fuzz {

namespace {

// Services that hold files in memory, so that LoadSettings and SaveSettings run without a
// disk. Only the whole-file operations and AppFolder are used by them.
class MemoryServices final : public Services {
public:
    // Keyed by the exact path text, so two spellings that differ only in case are two files, in
    // keeping with NamesIgnoreCase returning false. The checks fill and inspect it directly.
    std::map<std::u16string, std::string> files;

    // This and the other operations outside the in-memory set answer with not_supported instead of
    // a made-up success, so code that came to depend on one of them would meet an error.
    Result<std::vector<std::u16string>> ListFolder(const std::u16string& folder, bool) override {
        return unused(folder);
    }
    // Only stored files count as entries. The folders in their paths have no entry of their own,
    // so asking for one gives false.
    bool EntryExists(const std::u16string& path, bool) override { return files.count(path) != 0; }
    bool IsFolder(const std::u16string&) override { return false; }
    Result<FolderId> FolderIdentity(const std::u16string& path) override { return unused(path); }
    Result<FileId> FileIdentity(const std::u16string& path) override { return unused(path); }
    Result<int64_t> FileLength(const std::u16string& path) override {
        auto found = files.find(path);
        if (found == files.end())
            return missing(path);
        return static_cast<int64_t>(found->second.size());
    }
    Result<int64_t> ModificationTime(const std::u16string& path) override { return unused(path); }
    Status DeleteFile(const std::u16string& path) override {
        if (files.erase(path) == 0)
            return missing(path);
        return {};
    }
    Status MakeFolder(const std::u16string& path) override { return unused(path); }
    std::u16string AppFolder() override { return u"C:\\Apps"; }
    Status OpenExplorer() override { return unused(u"explorer"); }
    bool DriveExists(char16_t) override { return false; }
    bool IsReady(char16_t) override { return false; }
    int16_t DriveType(char16_t) override { return 0; }
    // The braces turn the single letter into a one-character path for the error's text.
    Result<int64_t> FreeSpace(char16_t letter) override { return unused({letter}); }
    bool NamesIgnoreCase(const std::u16string&) override { return false; }
    Result<uint16_t> Attributes(const std::u16string& path) override { return unused(path); }
    Status SetAttributes(const std::u16string& path, uint16_t) override { return unused(path); }
    Status CopyFile(const std::u16string& source, const std::u16string&) override {
        return unused(source);
    }
    Result<int64_t> CopyFileWith(const std::u16string& source, const std::u16string&,
                                 const CopyRules&) override {
        return unused(source);
    }
    Status FlushFiles(const std::vector<std::u16string>&) override { return unused(u"flush"); }
    Status RemoveTemporaryFiles(const std::u16string& folder) override { return unused(folder); }
    Result<std::u16string> ShortcutTarget(const std::u16string& path) override {
        return unused(path);
    }
    Result<std::string> ReadWholeFile(const std::u16string& path) override {
        auto found = files.find(path);
        if (found == files.end())
            return missing(path);
        return found->second;
    }
    // Creates the file or replaces its whole content in one assignment. It reports no failure, so
    // an error from SaveSettings does not stem from this write.
    Status WriteFileAtomic(const std::u16string& path, const std::string& bytes) override {
        files[path] = bytes;
        return {};
    }
    std::optional<std::u16string> FromNativePath(const std::string&) override {
        return std::nullopt;
    }
    Result<std::unique_ptr<InstanceLock>> LockInstance(const std::u16string& path) override {
        return unused(path);
    }
    std::optional<std::u16string> NativePathText(const std::u16string&) override {
        return std::nullopt;
    }

private:
    // Returns a plain Error, which converts to a Status as well as to a Result of whatever type
    // the caller returns, so one helper serves them all.
    static Error unused(const std::u16string& path) {
        return Error{std::make_error_code(std::errc::not_supported), path + u": not in memory"};
    }
    // Uses the standard code for an absent file, distinct from not_supported, so a caller can tell
    // a file that is not there from an operation that is not offered.
    static Error missing(const std::u16string& path) {
        return Error{std::make_error_code(std::errc::no_such_file_or_directory),
                     path + u": no such file"};
    }
};

// Floats compared by their bits, so that a NaN read from the file equals itself.
bool sameHeader(const SettingsHeader& a, const SettingsHeader& b) {
    // Comparing bits also tells 0.0 from -0.0, which == would call equal, so a lost sign shows up
    // as a change.
    return a.LibraryPath == b.LibraryPath &&
           std::bit_cast<uint32_t>(a.WinLeft) == std::bit_cast<uint32_t>(b.WinLeft) &&
           std::bit_cast<uint32_t>(a.WinTop) == std::bit_cast<uint32_t>(b.WinTop) &&
           a.DeviceCount == b.DeviceCount;
}

// The load, the save and the damaged copy all derive from this one path: the copy is looked for
// under the same text with ".damaged" appended.
const std::u16string iniPath = u"C:\\tumbleload.ini";

} // namespace

// Returns nothing when each property holds, otherwise the text of the first one broken. The
// decoder is judged alone first, then together with the encoder, and last through LoadSettings and
// SaveSettings, so a message points at the lowest layer that fails.
std::optional<std::string> CheckSettingsFile(std::string_view bytes) {
    const DecodedSettings decoded = DecodeSettings(bytes);
    if (!decoded.headerComplete && (!decoded.damaged || decoded.devices.size() != 0))
        return "a file without a whole header gave records or was not damaged";
    // The announced number comes from the file and may be negative. Raising it to 0 makes an
    // announced -3 allow no records, instead of comparing a size with a negative number.
    if (decoded.devices.size() > std::max<int>(0, decoded.announced))
        return "more records than the file announces";
    // Being undamaged demands the exact number, so a file that announces a negative one has to be
    // counted as damaged.
    if (!decoded.damaged && decoded.devices.size() != decoded.announced)
        return "an undamaged file gave another number of records than it announces";
    // The sum may stay below the announced number, as when a file ends early. With 5 announced, 3
    // kept and 1 unreadable passes, while 3 kept and 3 unreadable fails.
    if (decoded.devices.size() + decoded.recordsUnreadable > std::max<int>(0, decoded.announced))
        return "more records kept and dropped than the file announces";
    // Holds in one direction only: damage may have other causes than a lost text.
    if ((decoded.libraryPathLost || decoded.recordsUnreadable > 0) && !decoded.damaged)
        return "a lost text was not counted as damage";
    if (decoded.libraryPathLost && !decoded.header.LibraryPath.empty())
        return "a lost library path was not left empty";

    // What was read can be written and gives the same records when read again.
    SettingsHeader header = decoded.header;
    // The header must count the records that are really there. A damaged file that announced 5 and
    // gave 3 is written with 3, else reading it back would find records missing.
    header.DeviceCount = static_cast<int16_t>(decoded.devices.size());
    auto encoded = EncodeSettings(header, decoded.devices);
    if (!encoded)
        return "records read from a file cannot be encoded again: " +
               Utf16ToUtf8(encoded.error().message);
    const DecodedSettings again = DecodeSettings(encoded.value());
    if (!again.headerComplete || !sameHeader(again.header, header) ||
        !(again.devices == decoded.devices))
        return "decode, encode and decode again changed the records";
    // A file with no records is expected to read back as damaged even when just encoded. With one
    // record or more, damage here means the encoder wrote something its own decoder rejects.
    if (again.damaged != (decoded.devices.size() == 0))
        return "the encoded records read back as damaged";
    // Comparing bytes finds differences that the decoder smooths over, which the comparison of
    // records above cannot show.
    auto encodedAgain = EncodeSettings(again.header, again.devices);
    if (!encodedAgain || encodedAgain.value() != encoded.value())
        return "encoding the same records twice gave different bytes";

    // LoadSettings over the bytes, then SaveSettings and LoadSettings again.
    MemoryServices memory;
    memory.files[iniPath] = std::string(bytes);
    SetParState state;
    state.IniPath = iniPath;
    const LoadReport report = LoadSettings(state, memory);
    // A loaded state must hold at least one profile even when the file gave none, and the header's
    // count must match the list, since the state is saved again below.
    if (state.Devices.size() < 1 || state.Header.DeviceCount != state.Devices.size())
        return "LoadSettings left DeviceCount and the profiles apart, or no profile";
    if (report.damaged != decoded.damaged || report.recordsKept != decoded.devices.size() ||
        report.libraryPathLost != decoded.libraryPathLost)
        return "LoadSettings reported other damage than the decoder found";
    if (report.libraryPathLost && !state.Header.LibraryPath.empty())
        return "LoadSettings made up a library path for a lost one";
    if (report.damaged) {
        // The copy must hold the input byte for byte and the report must name that very path, so
        // that the user can be pointed to what was there before a save replaces it.
        auto copy = memory.files.find(iniPath + u".damaged");
        if (copy == memory.files.end() || copy->second != bytes ||
            report.damagedCopy != copy->first)
            return "a damaged file was not kept beside unchanged";
    } else if (!(state.Devices == decoded.devices) || !sameHeader(state.Header, decoded.header)) {
        // Only undamaged files are held to this: after damage the profiles may differ from the
        // decoded records, as at least one is required even when none was read.
        return "LoadSettings of an undamaged file differs from its records";
    }
    // Has to come before the save below, which is meant to rewrite this path.
    if (memory.files[iniPath] != bytes)
        return "LoadSettings changed the settings file";
    // The reload is compared with this copy, so a change that saving made to `state` itself could
    // not hide a difference.
    const SetParState loaded = state;
    if (Status saved = SaveSettings(state, memory); !saved)
        return "settings that LoadSettings gave cannot be saved: " +
               Utf16ToUtf8(saved.error().message);
    // A fresh state that knows only the path, so nothing from the first load can stand in for
    // something the saved file lacks.
    SetParState reloaded;
    reloaded.IniPath = iniPath;
    if (LoadSettings(reloaded, memory).damaged || !sameHeader(reloaded.Header, loaded.Header) ||
        !(reloaded.Devices == loaded.Devices))
        return "a saved file does not load as it was saved";
    return std::nullopt;
}

// Most byte sequences are no shortcut, so a refusal is a valid outcome as long as it explains
// itself. A target that is given must be non-empty, free of NUL characters and the same on each
// reading.
std::optional<std::string> CheckShortcut(std::string_view bytes) {
    auto target = ReadShortcutTarget(bytes);
    if (!target) {
        if (target.error().message.empty())
            return "an Error without a message";
        return std::nullopt;
    }
    const std::u16string& path = target.value();
    if (path.empty())
        return "an empty target";
    // Code that takes the path as a NUL-terminated string would stop at this character and act on
    // a shorter path than the one returned.
    if (path.find(u'\0') != std::u16string::npos)
        return "a target with a NUL character";
    // A differing second result would show that the reader depends on something besides the bytes,
    // such as an uninitialised value.
    auto second = ReadShortcutTarget(bytes);
    if (!second || second.value() != path)
        return "the same bytes gave another target";
    return std::nullopt;
}

// The first two newlines cut the input into extension list, folder and name; later newlines belong
// to the name. A missing part is empty. Both ParseExtensions and MatchesExtension are then
// compared with a plain restatement of their rules.
std::optional<std::string> CheckExtensions(std::string_view bytes) {
    const size_t first = bytes.find('\n');
    const size_t second = first == std::string_view::npos ? first : bytes.find('\n', first + 1);
    const auto part = [&](size_t from, size_t to) {
        // substr throws when its start lies beyond the end, so such a start gives an empty part. A
        // start equal to the size is allowed and gives an empty part too.
        if (from == std::string_view::npos || from > bytes.size())
            return std::u16string();
        return Utf8ToUtf16(bytes.substr(from, to == std::string_view::npos ? to : to - from));
    };
    const std::u16string text = part(0, first);
    const std::u16string folder =
        first == std::string_view::npos ? std::u16string() : part(first + 1, second);
    const std::u16string name =
        second == std::string_view::npos ? std::u16string() : part(second + 1, std::string::npos);

    RunState run;
    // -1 marks an empty table. ParseExtensions appends after ExtLast, so the first entry lands in
    // slot 0.
    run.ExtLast = -1;
    ParseExtensions(run, text);
    // One parse fills from one to ten slots: even an empty text yields one entry, which is empty.
    if (run.ExtLast < 0 || run.ExtLast > 9)
        return "ExtLast " + std::to_string(run.ExtLast) + " after one parse";
    // Each entry is the text's next piece up to a ";", or empty for a piece longer than a
    // 16-bit Length can count.
    size_t at = 0;
    for (int j = 0; j <= run.ExtLast; ++j) {
        const ExtEntry& entry = run.ExtTable[static_cast<size_t>(j)];
        if (entry.Length < 0 || static_cast<size_t>(entry.Length) != entry.Ext.size())
            return "Length differs from the size of Ext in slot " + std::to_string(j);
        // `at` may equal the size, because a text ending in ";" has one last empty piece. For "a;"
        // the pieces start at 0 and 2; a third entry would start at 3, beyond the size of 2, and
        // is refused.
        if (at > text.size())
            return "more entries than pieces of the text";
        // Without a further ";" find gives npos. The count is then still larger than what remains,
        // and substr cuts it to the text's end.
        const std::u16string_view piece =
            std::u16string_view(text).substr(at, text.find(u';', at) - at);
        if (entry.Ext != (piece.size() > 32767 ? std::u16string_view() : piece))
            return "slot " + std::to_string(j) + " is not the text's own piece";
        // Steps over the text's piece, not the stored entry, so the slots after an overlong piece,
        // stored as empty, still line up.
        at += piece.size() + 1;
    }

    // Joined without a separator, so an extension may straddle the seam: folder "x.m" and name
    // "p3" must match ".mp3" in both forms of the call.
    const std::u16string path = folder + name;
    const bool whole = MatchesExtension(run, path);
    if (MatchesExtension(run, folder, name) != whole)
        return "MatchesExtension of folder and name differs from that of the joined path";
    bool expected = false;
    for (int j = 0; j <= run.ExtLast; ++j) {
        const std::u16string& ext = run.ExtTable[static_cast<size_t>(j)].Ext;
        // Empty entries are skipped because each path ends with the empty string, so a single
        // stray ";" would otherwise match everything.
        expected = expected || (!ext.empty() && path.ends_with(ext));
    }
    if (whole != expected)
        return "MatchesExtension differs from \"the path ends with a non-empty entry\"";

    // A second parse appends behind the first and never passes the table's last slot.
    const RunState once = run;
    ParseExtensions(run, text);
    // The second parse may add nothing or go on up to slot 10, one further than a single parse may
    // reach.
    if (run.ExtLast < once.ExtLast || run.ExtLast > 10)
        return "ExtLast " + std::to_string(run.ExtLast) + " after a second parse";
    for (int j = 0; j <= once.ExtLast; ++j)
        if (run.ExtTable[static_cast<size_t>(j)].Ext != once.ExtTable[static_cast<size_t>(j)].Ext)
            return "a second parse changed an earlier slot";
    return std::nullopt;
}

namespace {

// Gives an empty string when the history survives a round trip, so that CheckHistory can add to
// the message which of its two histories failed.
std::string historyDiffers(const RefillHistory& history) {
    const std::string text = EncodeHistory(history);
    const RefillHistory again = DecodeHistory(text);
    if (again != history)
        return "a history does not read back from its own text";
    if (EncodeHistory(again) != text)
        return "encoding the same history twice gave different texts";
    return {};
}

} // namespace

// Holds records read as the program's own to two rules, that each path stays below the device
// folder and that each parent folder is itself recorded, and then to an unchanged round trip.
std::optional<std::string> CheckFolderRecords(std::string_view bytes) {
    const DecodedFolderRecords read = DecodeFolderRecords(bytes);
    // Whatever is not recognised as the program's own must come back empty, so a caller that
    // overlooks `file` still finds no path to act on.
    if (read.file != RecordsFile::Own) {
        if (!read.records.folders.empty() || !read.records.files.empty())
            return "records that are not the program's own, whole, named something";
        return std::nullopt;
    }
    // Accepts relative paths made of plain parts: "Music\A" passes, while "\A", "A\", "A\\B" and
    // "A\..\B" fail on an empty or dotted part. A ":" or "/" is refused anywhere, as it could name
    // a drive or act as a second separator.
    const auto below = [](std::u16string_view path) {
        if (path.empty() || path.find_first_of(u":/") != std::u16string_view::npos)
            return false;
        // Ends without a condition because each pass either returns or moves `from` past one more
        // backslash. After a trailing one `from` equals the size and the part is empty, which
        // returns false.
        for (size_t from = 0;;) {
            const size_t slash = path.find(u'\\', from);
            const std::u16string_view part = path.substr(from, slash - from);
            if (part.empty() || part == u"." || part == u"..")
                return false;
            if (slash == std::u16string_view::npos)
                return true;
            from = slash + 1;
        }
    };
    // An empty result means that the path lies directly in the device folder.
    const auto folderOf = [](std::u16string_view path) {
        const size_t slash = path.rfind(u'\\');
        return slash == std::u16string_view::npos ? std::u16string()
                                                  : std::u16string(path.substr(0, slash));
    };
    // Filled while the folders are walked, so a parent must come before its children: "A" then
    // "A\B" passes, the reverse order fails.
    std::vector<std::u16string> seen;
    for (const std::u16string& folder : read.records.folders) {
        const std::u16string parent = folderOf(folder);
        if (!below(folder) ||
            (!parent.empty() && std::find(seen.begin(), seen.end(), parent) == seen.end()))
            return "a folder was trusted that leads out or lies in no recorded folder";
        seen.push_back(folder);
    }
    // Runs after the folders, when `seen` is complete. A file directly in the device folder is
    // refused too, its folder being empty: only files inside recorded folders may be listed.
    for (const RecordedFile& file : read.records.files)
        if (!below(file.path) || folderOf(file.path).empty() ||
            std::find(seen.begin(), seen.end(), folderOf(file.path)) == seen.end())
            return "a file was trusted that leads out or lies in no recorded folder";
    const std::string text = EncodeFolderRecords(read.records);
    const DecodedFolderRecords again = DecodeFolderRecords(text);
    if (again.file != RecordsFile::Own || again.records != read.records)
        return "records do not read back from their own text";
    if (EncodeFolderRecords(again.records) != text)
        return "encoding the same records twice gave different texts";
    return std::nullopt;
}

// Tests two histories: the one decoded from the input, and one built from its raw 16-bit units,
// which can hold names that the decoder might not produce from such input, unpaired surrogates
// among them.
std::optional<std::string> CheckHistory(std::string_view bytes) {
    const RefillHistory read = DecodeHistory(bytes);
    for (const auto& refill : read)
        for (const std::u16string& name : refill)
            if (name.empty())
                return "an empty name was read";
    if (std::string problem = historyDiffers(read); !problem.empty())
        return problem + " (as read from the input)";

    // Starts with one empty refill, so made.back() below has something to refer to.
    RefillHistory made(1);
    std::u16string name;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Two bytes make one unit, low byte first, so 0x41 0x00 is "A"; an odd last byte is
        // ignored. A zero unit ends the name being built, or opens a new refill when there is
        // none: A, 0, 0, B gives one refill with "A" and another with "B". Names therefore never
        // are empty or contain a NUL.
        const char16_t c = static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                                 (static_cast<uint8_t>(bytes[i + 1]) << 8));
        if (c != 0) {
            name += c;
        } else if (name.empty()) {
            made.emplace_back();
        } else {
            made.back().push_back(std::move(name));
            // A moved-from string is valid but its content is unspecified, so it is emptied before
            // the next name.
            name.clear();
        }
    }
    // The last name may lack its closing zero unit.
    if (!name.empty())
        made.back().push_back(std::move(name));
    if (std::string problem = historyDiffers(made); !problem.empty())
        return problem + " (made from the input's characters)";
    return std::nullopt;
}

// Decodes the input as options over three fixed profiles, checks that the results stay in range
// even when the text was faulty, and then requires encoding and decoding to keep them.
std::optional<std::string> CheckOptions(std::string_view bytes) {
    SetParState state;
    state.IniPath = u"C:\\Apps\\tumbleload.ini";
    // The names cover plain, non-ASCII and empty text, as do the folders a drive root, a subfolder
    // and nothing, so encoding has to cope with each kind.
    for (const auto& [name, dest] :
         {std::pair{u"A", u"E:\\"}, {u"音楽", u"F:\\Music"}, {u"", u""}}) {
        DeviceProfile p;
        p.Name = name;
        p.DestPath = dest;
        state.Devices.push_back(p);
    }
    // Kept equal to the number of profiles added above.
    state.Header.DeviceCount = 3;
    const OptionsLoad load = DecodeOptions(bytes, state);
    if (state.Devices.size() != 3)
        return "the profile list changed";
    // The profile list is indexed from 1 when called with parentheses.
    for (int i = 1; i <= state.Devices.size(); ++i) {
        const ProfileOptions& p = state.Devices(i).Options;
        if (p.freshRefills < 0 || p.freshRefills > kMaxFreshRefills)
            return "fresh-refills out of its range";
        if (!IsPlaylistName(p.playlistName))
            return "a playlist name that is no plain name";
    }
    if (load.problem && load.problem->empty())
        return "an empty problem";
    const std::string text = EncodeOptions(load.options, state);
    SetParState reread = state;
    const OptionsLoad again = DecodeOptions(text, reread);
    // Whatever was wrong with the input, the text written from its result must read without a
    // problem.
    if (again.problem)
        return "the options' own text reads as damaged: " + Utf16ToUtf8(*again.problem);
    for (int i = 1; i <= state.Devices.size(); ++i)
        if (!(reread.Devices(i).Options == state.Devices(i).Options))
            return "decode, encode and decode again changed the options";
    // The options returned apart from the profiles are compared separately, since the loop above
    // sees only those stored in the profiles.
    if (!(again.options == load.options))
        return "decode, encode and decode again changed the options";
    if (EncodeOptions(again.options, reread) != text)
        return "encoding the same options twice gave different texts";
    return std::nullopt;
}

// Applies where drive letters are kept by the program itself; on Windows the header is not
// included and the check passes at once.
std::optional<std::string> CheckLetters(std::string_view bytes) {
#ifndef _WIN32
    auto parsed = posix::ParseLetters(bytes, "letters");
    if (!parsed) {
        if (parsed.error().message.empty())
            return "an Error without a message";
        return std::nullopt;
    }
    // A sorted copy to compare with: the input may list its volumes in another order, while the
    // formatted text is expected to read back in order of letter.
    std::vector<posix::KnownVolume> known = parsed.value();
    std::sort(known.begin(), known.end(),
              [](const posix::KnownVolume& a, const posix::KnownVolume& b) {
                  return a.letter < b.letter;
              });
    // Formats the volumes in the order they were parsed, not the sorted copy, so the ordering has
    // to come from FormatLetters or the parser and not from this check.
    const std::string text = posix::FormatLetters(parsed.value());
    auto again = posix::ParseLetters(text, "letters");
    if (!again)
        return "the letters' own text does not parse: " + Utf16ToUtf8(again.error().message);
    if (again.value() != known)
        return "parse, format and parse again changed the volumes";
    if (posix::FormatLetters(again.value()) != text)
        return "formatting the same volumes twice gave different texts";
#else
    (void)bytes;
#endif
    return std::nullopt;
}

} // namespace tl::fuzz
