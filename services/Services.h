// The platform operations that the settings, the engine and the windows are written against.
//
// Every path here is in the program's form: a drive letter, a colon and backslash-separated
// names, such as E:\Music\a.mp3. No operation normalises a path. Nothing here throws or ends
// the program: failures come back as values whose message names the path.
#pragma once

#include "services/Result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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

class Services {
public:
    virtual ~Services() = default;

    // --- Run-time side ---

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

    // Size in bytes, 64-bit.
    virtual Result<int64_t> FileLength(const std::u16string& path) = 0;

    // Removes one file. The caller clears the read-only bit first.
    virtual Status DeleteFile(const std::u16string& path) = 0;

    // Creates one folder whose parent exists.
    virtual Status MakeFolder(const std::u16string& path) = 0;

    // The folder holding the executable, without a trailing backslash (a drive root keeps it).
    virtual std::u16string AppFolder() = 0;

    // Starts the system file explorer without waiting for it.
    virtual Status OpenExplorer() = 0;

    // --- Drive members ---

    // True when `letter` ("A".."Z", either case) names a drive, ready or not.
    virtual bool DriveExists(char16_t letter) = 0;
    // True when the drive has media. Only asked of a letter that DriveExists confirmed.
    virtual bool IsReady(char16_t letter) = 0;
    // The drive kind code 0 to 5.
    virtual int16_t DriveType(char16_t letter) = 0;
    // Free bytes available to the program on the drive, 64-bit.
    virtual Result<int64_t> FreeSpace(char16_t letter) = 0;

    // --- File members ---

    // The attribute word of a file (bit 1 read-only, bit 16 folder).
    virtual Result<uint16_t> Attributes(const std::u16string& path) = 0;
    // Writes the attribute word back; only the read-only bit takes effect.
    virtual Status SetAttributes(const std::u16string& path, uint16_t attributes) = 0;
    // Copies `source` into `destFolder` (which ends in "\") under its own name, replacing a file
    // of that name. A failed copy leaves no partial file and an existing file as it was.
    virtual Status CopyFile(const std::u16string& source, const std::u16string& destFolder) = 0;

    // --- Shell ---

    // The target path of the shortcut (.lnk) file at `path`.
    virtual Result<std::u16string> ShortcutTarget(const std::u16string& path) = 0;

    // --- Whole-file access for the settings file ---

    // The whole content of a file.
    virtual Result<std::string> ReadWholeFile(const std::u16string& path) = 0;
    // Replaces the file at `path` with `bytes`: written beside it, flushed to disk, then renamed
    // over it. On failure the old file stays as it was.
    virtual Status WriteFileAtomic(const std::u16string& path, const std::string& bytes) = 0;

    // --- Conversions for the windows ---

    // A native path (as a file manager drops it, UTF-8 on POSIX) in the program's form, or
    // nothing when no drive covers it.
    virtual std::optional<std::u16string> FromNativePath(const std::string& native) = 0;

    // --- Notices ---

    // What the platform had to tell the user that no operation reported, such as a damaged file
    // of remembered drive letters that was put aside. Each notice is given once.
    virtual std::vector<std::u16string> TakeNotices() { return {}; }
};

// The services of the platform the program was built for. Fails when the drive table named by
// TUMBLELOAD_DRIVES (POSIX) cannot be read or has a malformed line.
Result<std::unique_ptr<Services>> CreatePlatformServices();

} // namespace tl
