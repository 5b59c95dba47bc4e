// What the program knows of the subfolders it made in a device folder for a profile that keeps
// folders, and of the files it copied into them: the records file's content, and what a run
// found of it on the device.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace tl {

// A file the program copied into one of its subfolders, as it was when written: a file of that
// path with another length or modification time is no longer the program's.
struct RecordedFile {
    std::u16string path; // relative to the device folder, backslashes between its parts
    int64_t size = 0;
    int64_t modified = 0; // nanoseconds since 1970, as ModificationTime gives it
    friend bool operator==(const RecordedFile&, const RecordedFile&) = default;
};

struct FolderRecords {
    // Relative to the device folder, each after the folder that holds it.
    std::vector<std::u16string> folders;
    std::vector<RecordedFile> files;
    friend bool operator==(const FolderRecords&, const FolderRecords&) = default;
};

// What the device folder's records file is.
enum class RecordsFile {
    Absent,  // none: the program has made nothing there (or has forgotten it)
    Own,     // the program's, read whole
    Damaged, // it starts as the program's but does not read whole: nothing in it is trusted
    Foreign, // somebody else's file (or a link or folder) of that name: never trusted or replaced
    Unreadable, // it could not be read: nothing in it is trusted, and it is not replaced
};

// A keepFolders profile's view of its device during one turn.
struct KeptFolders {
    bool on = false;
    RecordsFile file = RecordsFile::Absent;
    // The records as read (empty unless the file is the program's own).
    FolderRecords read;
    // What of them is still true: the recorded folders that are there and are folders, and the
    // recorded files in them that are there as recorded.
    FolderRecords known;
    // For each of known.files, its index in DevFiles, or -1 when the extension filter does not
    // take it (then it stays, and stays recorded).
    std::vector<int32_t> listed;
    // For each selection entry, the subfolder it asks to land in (DeviceSubfolder), and the one
    // it lands in on this device: another name where that one is the user's.
    std::vector<std::u16string> wanted;
    std::vector<std::u16string> landing;
    // Where each selection entry lands, relative to the device folder (landing folder, "\"
    // and its name): what a copy replaces and an earlier copy is found by.
    std::vector<std::u16string> landingPaths;
    // The landing folders not there yet, each after the folder that holds it.
    std::vector<std::u16string> toMake;

    // While the refill is applied: the entries whose copies the records name already (only
    // those go into a subfolder), the records as last written, and the folders made so far.
    std::vector<uint8_t> intended;
    bool intentWritten = false;
    FolderRecords intent;
    std::vector<std::u16string> made;
    std::unordered_set<std::u16string> unmade; // of toMake, while the copies make them
    // A failure to write the records was reported for this turn.
    bool reported = false;
};

} // namespace tl
