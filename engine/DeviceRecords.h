// The program's own files in a device folder: the history of its refills, which the freshness
// option draws around, the playlist of the files that landed, and, for a profile that keeps
// folders, the records of the subfolders and files it made. None is ever a device file of the
// run: the listing passes over them, so they are never deleted or charged.
#pragma once

#include "base/Result.h"
#include "engine/FolderRecords.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

class Services;

// A dot-name, which the listing never returns on POSIX; on Windows it is also hidden.
inline constexpr std::u16string_view HistoryFileName = u".tumbleload-history";

// The first lines of the files this program writes; a file of that name that does not start
// so is the user's, and is never replaced.
inline constexpr std::string_view HistoryHeader = "# Tumbleload refill history";
inline constexpr std::string_view PlaylistHeader = "#EXTM3U\n#PLAYLIST:Tumbleload";

// Library files (relative to the library folder) of each refill, the newest first.
using RefillHistory = std::vector<std::vector<std::u16string>>;

// One line a name, escaped so that every name comes back whole (see DeviceRecords.cpp); a file
// of the first form, without escapes, is still read as it was written.
std::string EncodeHistory(const RefillHistory& history);
RefillHistory DecodeHistory(std::string_view text);

// The device folder's history; an absent or foreign file gives an empty one.
RefillHistory ReadHistory(Services& services, const std::u16string& deviceFolder);
// Adds `refill` as the newest, keeps at most `keep` refills and writes the file atomically,
// refusing as WritePlaylist does.
Status WriteHistory(Services& services, const std::u16string& deviceFolder, RefillHistory history,
                    std::vector<std::u16string> refill, size_t keep);

// An M3U8 playlist (UTF-8 without a byte order mark, LF line ends) of bare file names in the
// device folder, in order.
//
// `songs`, when given, is parallel to `names`: each entry with a title gets the #EXTINF line
// of its length in whole seconds and its "Artist - Title" before its name.
struct PlaylistSong {
    int32_t seconds = -1; // -1 when unknown
    std::u16string artist;
    std::u16string title; // "" for no #EXTINF line
};
std::string EncodePlaylist(const std::u16string& title, const std::vector<std::u16string>& names,
                           const std::vector<PlaylistSong>& songs = {});
// Writes the playlist atomically as `name` in the device folder, unless something of that name
// is there that this program did not write (a link counts as such, wherever it leads). On a
// device that has gone, the Error says so.
Status WritePlaylist(Services& services, const std::u16string& deviceFolder,
                     const std::u16string& name, const std::u16string& title,
                     const std::vector<std::u16string>& names,
                     const std::vector<PlaylistSong>& songs = {});

// Removes the playlist `name` from the device folder when it is this program's own: a plain
// file (not a link) whose first line is the program's. Anything else of that name stays as it
// is. True when one was removed.
Result<bool> RemoveOwnPlaylist(Services& services, const std::u16string& deviceFolder,
                               const std::u16string& name);

// The records of a profile that keeps folders: the subfolders the program made in the device
// folder and the files it copied into them. A dot-name, hidden on Windows too.
inline constexpr std::u16string_view FolderRecordsFileName = u".tumbleload-folders";
inline constexpr std::string_view FolderRecordsHeader = "# Tumbleload device folders";

// The records as a text: the header line, then "folder NAME" and "file SIZE MODIFIED NAME"
// lines (names escaped as the history's are), then "# end", so that a cut file reads as damaged.
std::string EncodeFolderRecords(const FolderRecords& records);
// The records of `text`; nothing when the text is not the program's (no header) or not whole:
// a line it cannot read, a name that would lead out of the device folder (an empty part, "."
// or "..", a drive, "/"), a file or folder whose folder is not recorded before it, a path
// recorded twice, no end.
struct DecodedFolderRecords {
    RecordsFile file = RecordsFile::Absent;
    FolderRecords records;
};
DecodedFolderRecords DecodeFolderRecords(std::string_view text);
// The device folder's records file, read and told apart (absent, own, damaged, foreign).
DecodedFolderRecords ReadFolderRecords(Services& services, const std::u16string& deviceFolder);
// Writes the records atomically and hides them, refusing as WritePlaylist does.
Status WriteFolderRecords(Services& services, const std::u16string& deviceFolder,
                          const FolderRecords& records);

// The records of a profile that converts: each converted file it landed, with its size and
// modification time as landed, its source's path, size and modification time, and the
// conversion's settings (ConversionSettings::Key). A dot-name, hidden on Windows too.
inline constexpr std::u16string_view ConvertedRecordsFileName = u".tumbleload-converted";
inline constexpr std::string_view ConvertedRecordsHeader = "# Tumbleload converted files";

struct ConvertedFile {
    std::u16string name; // relative to the device folder
    int64_t size = 0;
    int64_t modified = 0;
    std::u16string source; // the library file's path
    int64_t sourceSize = 0;
    int64_t sourceModified = 0;
    std::string key;
    friend bool operator==(const ConvertedFile&, const ConvertedFile&) = default;
};

// The records as a text: the header line, four lines a file ("file SIZE MODIFIED SOURCESIZE
// SOURCEMODIFIED", then its key, source and name, escaped as the history's names are), then
// "# end".
std::string EncodeConvertedRecords(const std::vector<ConvertedFile>& files);
struct DecodedConvertedRecords {
    RecordsFile file = RecordsFile::Absent;
    std::vector<ConvertedFile> files;
};
// Nothing is trusted of a text that is not the program's or not whole (a line it cannot read,
// a name that would lead out of the device folder, no end).
DecodedConvertedRecords DecodeConvertedRecords(std::string_view text);
DecodedConvertedRecords ReadConvertedRecords(Services& services,
                                             const std::u16string& deviceFolder);
// Writes the records atomically and hides them, refusing as WritePlaylist does.
Status WriteConvertedRecords(Services& services, const std::u16string& deviceFolder,
                             const std::vector<ConvertedFile>& files);

// True when the bare names are the same, ignoring the case of ASCII letters as a device's file
// system may.
bool SameNameIgnoringCase(std::u16string_view a, std::u16string_view b);

} // namespace tl
