// The platform's file operations: listing and walking folders, identities, lengths and times,
// attributes, deletion, copies and flushes, and whole-file access for the program's own files.
//
// Every path here is in the program's form: a drive letter, a colon and backslash-separated
// names, such as E:\Music\a.mp3. No operation normalises a path. Nothing here throws or ends
// the program: failures come back as values whose message names the path.
#pragma once

#include "base/Result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

// Attribute bits that callers use.
inline constexpr uint16_t AttrReadOnly = 1;
inline constexpr uint16_t AttrFolder = 16;

// Identity of a folder on its volume, so that a walk can notice a folder it already entered.
struct FolderId {
    uint64_t volume = 0;
    uint64_t index = 0;
    friend bool operator==(const FolderId&, const FolderId&) = default;
};

// What an entry itself is, a link never being followed.
enum class EntryKind {
    Missing,   // nothing of that name (nor, perhaps, the folder it would be in)
    PlainFile, // a regular file, hidden or not
    Other,     // a folder, a symbolic link (wherever it leads), a device, a pipe...
};

// A file named by its folder and its bare name: its path is folder + "\" + name.
struct FolderFile {
    std::u16string_view folder;
    std::u16string_view name;
};

// What one listing of a folder gave: its plain, visible files and its visible subfolders, each
// group in the order that ListFolder gives the names.
struct FolderContents {
    std::vector<std::u16string> files;
    // The length of each of files, when the listing gives lengths; otherwise empty.
    std::vector<int64_t> sizes;
    struct Subfolder {
        std::u16string name;
        Result<FolderId> id; // an Error names the subfolder's path
    };
    std::vector<Subfolder> folders;
};

// A folder opened for a walk; the backend lists it and opens its subfolders through it without
// taking the whole path apart again.
class FolderHandle {
public:
    virtual ~FolderHandle() = default;
};

// Identity of a file on its volume: two paths with the same identity name one file (through a
// link, a hard link or another spelling).
struct FileId {
    uint64_t volume = 0;
    uint64_t index = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};

// A file's length and modification time (as ModificationTime gives it), by which a cache of
// what the file holds knows it unchanged; length -1 when the file could not be measured.
struct FileStamp {
    int64_t size = -1;
    int64_t modified = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// How a copy treats what it meets.
struct CopyRules {
    // Replace a file of the same name in the destination folder. Without it such an entry stays
    // exactly as it was and the copy fails with std::errc::file_exists.
    bool replace = false;
    // The longest source accepted, in bytes. A longer one (one that grew since it was measured)
    // fails with std::errc::file_too_large and nothing lands.
    int64_t byteLimit = INT64_MAX;
    // The copy's name in the destination folder; empty for the source's own name.
    std::u16string name;
};

class FileServices {
public:
    virtual ~FileServices() = default;

    // --- Listings ---

    // Bare names of the entries of `folder` (which ends in "\"). Plain-files mode gives files
    // only; with folders included it gives files, folders, "." and "..". Hidden and system
    // entries are never listed. A folder without such entries gives an empty list; a folder
    // that cannot be read gives an Error.
    virtual Result<std::vector<std::u16string>> ListFolder(const std::u16string& folder,
                                                           bool includeFolders) = 0;

    // Without folders: a plain, visible file exists at `path`. With folders: such a file or a
    // folder exists there. A missing drive or folder gives false.
    virtual bool EntryExists(const std::u16string& path, bool foldersCount) = 0;

    // True when the entry's folder bit is set (a link to a folder counts as a folder).
    virtual bool IsFolder(const std::u16string& path) = 0;

    // Where the folder lies on its volume; used by the folder walk to enter each folder once.
    virtual Result<FolderId> FolderIdentity(const std::u16string& path) = 0;

    // Opens the folder `path` for ReadFolder. With a `parent`, `path` is the parent's path, "\"
    // and `name`, a subfolder name from the parent's ReadFolder, and it is opened through the
    // parent. The default keeps nothing open and works from the path alone.
    virtual Result<std::unique_ptr<FolderHandle>>
    OpenFolder(const std::u16string& path, FolderHandle* parent, std::u16string_view name);
    // Lists an opened folder (`path` names it, for the messages): the files that ListFolder gives
    // in plain-files mode, and the subfolders (entries for which IsFolder holds) with their
    // FolderIdentity. The default asks exactly those operations.
    virtual Result<FolderContents> ReadFolder(FolderHandle& folder, const std::u16string& path);

    // The sizes of many plain files at once, for a selection that will measure most of the
    // library: for each file, in order, its length, or -1 for a file that FileLength must be
    // asked about (it is missing, no plain file, or could not be measured). Files of one
    // folder are best given together. An empty result means the backend measures no faster
    // this way; the default gives that.
    virtual std::vector<int64_t> FileLengths(const std::vector<FolderFile>& files);

    // The stamps of many files at once, for the library index: for each file, in order, its
    // length and modification time, or a length of -1 for a file that is missing, is no plain
    // file (a link counts as what it leads to) or could not be measured. Files of one folder
    // are best given together. The default asks FileLength and ModificationTime of each.
    virtual std::vector<FileStamp> FileStamps(const std::vector<FolderFile>& files);

    // --- Identities, lengths and times ---

    // Where the file lies on its volume, following links.
    virtual Result<FileId> FileIdentity(const std::u16string& path) = 0;

    // Size in bytes, 64-bit.
    virtual Result<int64_t> FileLength(const std::u16string& path) = 0;

    // When the file's content was last changed, in nanoseconds since 1970 (following links),
    // as precise as its file system keeps it.
    virtual Result<int64_t> ModificationTime(const std::u16string& path) = 0;

    // The identity of the folder at `path` (as FolderIdentity gives it), then those of its real
    // parents, one by one up to the root (of the system's folder tree on POSIX, across mount
    // points; of the volume on Windows, through the folder a volume is mounted at). They are those
    // of the folder that the path leads to, not of the path's text: a symbolic link, a junction or
    // a bind mount anywhere on the path is seen through. Callers rely on the first entry being
    // the folder itself and on every folder that physically holds it being listed. The default
    // takes the parents from the path's text and sees through nothing.
    virtual Result<std::vector<FolderId>> FolderAncestry(const std::u16string& path);

    // --- Names on a device ---

    // True when the file system holding `folder` takes two names that differ only in case for
    // the same file (FAT, exFAT, NTFS), as NameCase.h compares them; false when it tells them
    // apart, or when that cannot be told. Callers that must not let two files meet at one name
    // rely on it: a true answer is never wrong for a folder on FAT, exFAT or NTFS.
    virtual bool NamesIgnoreCase(const std::u16string& /*folder*/) { return false; }

    // --- File members ---

    // Removes one file. The caller clears the read-only bit first.
    virtual Status DeleteFile(const std::u16string& path) = 0;
    // Removes each file as DeleteFile does and gives each one's status, in the order of
    // `paths`; several at once where the file system gains from it (each removal waits for its
    // journal). The default removes them one after another.
    virtual std::vector<Status> DeleteFiles(const std::vector<std::u16string>& paths);

    // Creates one folder whose parent exists.
    virtual Status MakeFolder(const std::u16string& path) = 0;
    // Removes the folder at `path` only when it is empty: true when it was removed, false when
    // it holds anything at all (hidden entries too) and so stays as it is. A link or a file
    // there is never removed (an Error). The default removes nothing: every folder stays.
    virtual Result<bool> RemoveEmptyFolder(const std::u16string& path);

    // True when this program may create files in the existing folder `path` (a read-only
    // volume or a folder the user may not write to gives false). Nothing is left behind.
    virtual bool CanWriteFolder(const std::u16string& /*path*/) { return false; }

    // The attribute word of the entry itself (bit 1 read-only, bit 16 folder); a symbolic link
    // is never read through, so it is never reported read-only.
    virtual Result<uint16_t> Attributes(const std::u16string& path) = 0;
    // What the entry at `path` is, without following a link, so that a file the program writes
    // over is never a link that would carry the write elsewhere. An Error when that cannot be
    // told (a drive that has gone, a folder that cannot be read). The default reads Attributes
    // and EntryExists, which know no links.
    virtual Result<EntryKind> EntryKindOf(const std::u16string& path);
    // Writes the attribute word back; only the read-only bit takes effect, and only on the entry
    // itself: a link's target is never changed.
    virtual Status SetAttributes(const std::u16string& path, uint16_t attributes) = 0;
    // Hides the program's own file at `path` from listings (a link is never changed). On POSIX
    // its dot-name already does that.
    virtual Status HideFile(const std::u16string& /*path*/) { return {}; }
    // Copies `source` into `destFolder` (which ends in "\") under its own name, replacing a file
    // of that name. A failed copy leaves no partial file and an existing file as it was. The
    // default is CopyFileWith with replacing and no byte limit.
    virtual Status CopyFile(const std::u16string& source, const std::u16string& destFolder);
    // Copies like CopyFile under `rules` and gives the number of bytes copied. The copy keeps
    // the source's modification time. A failed copy leaves no partial file.
    virtual Result<int64_t> CopyFileWith(const std::u16string& source,
                                         const std::u16string& destFolder,
                                         const CopyRules& rules) = 0;
    // Lands `bytes` as the file `path` the way CopyFileWith lands a copy: written under a
    // temporary name beside it and renamed into place when whole, so the name never holds a
    // partial file and a failure leaves none. A file already at `path` is replaced only under
    // `rules.replace`; otherwise the write fails with std::errc::file_exists and the entry there
    // stays exactly as it was. More than `rules.byteLimit` bytes fail with
    // std::errc::file_too_large and nothing is written. An entry there that is no regular file
    // is refused and stays as it is. Like a copy, it reaches the device with FlushFiles. Gives
    // the number of bytes written. The default asks EntryKindOf, then writes with
    // WriteFileAtomic (which flushes it at once).
    virtual Result<int64_t> WriteFileWith(const std::u16string& path, const std::string& bytes,
                                          const CopyRules& rules);
    // Makes sure that the files just copied to these paths are on the device itself, not only
    // in the system's write cache. A path where nothing is any more is passed over.
    virtual Status FlushFiles(const std::vector<std::u16string>& paths) = 0;
    // Removes the program's own temporary files (see TemporaryName.h) that a killed copy or
    // save left in `folder`; nothing else, and nothing in its subfolders.
    virtual Status RemoveTemporaryFiles(const std::u16string& folder) = 0;

    // --- Whole-file access for the settings file ---

    // The whole content of a file. An entry that is no regular file (a named pipe, a device, a
    // folder) is refused with an Error that says so, without waiting on it.
    virtual Result<std::string> ReadWholeFile(const std::u16string& path) = 0;
    // The first `count` bytes of a file (all of it when it is shorter), with one open and read:
    // enough to tell what kind of file it is. Refused as ReadWholeFile refuses. The default
    // reads the whole file.
    virtual Result<std::string> ReadFileStart(const std::u16string& path, size_t count);
    // Replaces the file at `path` with `bytes`: written beside it, flushed to disk, then renamed
    // over it. On failure the old file stays as it was. An entry there that is no regular file
    // (a named pipe, a device, a folder, a symbolic link or another reparse point) is refused
    // before anything is written, and stays as it is.
    virtual Status WriteFileAtomic(const std::u16string& path, const std::string& bytes) = 0;
};

} // namespace tl
