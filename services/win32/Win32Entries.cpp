// Single entries: existence, length, attributes, kind, hiding, deletion and new folders.
#include "services/win32/Win32Entries.h"

#include "services/win32/Win32Native.h"

namespace tl::win32 {

// For a folder the answer is simply `foldersCount`, whatever its other attributes.
bool EntryExists(const std::u16string& path, bool foldersCount) {
    NoDiskPrompts quiet;
    const DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return foldersCount;
    // Hidden, system and device entries count as absent, so false does not prove that the name is
    // free. EntryKindOf does report a hidden file as PlainFile.
    return !(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE));
}

Result<int64_t> FileLength(const std::u16string& path) {
    NoDiskPrompts quiet;
    auto native = nativeOf(path);
    if (!native)
        return native.error();
    WIN32_FILE_ATTRIBUTE_DATA data;
    // Asks by name, so no handle to the file is needed, and one call gives both the attributes for
    // the folder test and the size.
    if (!GetFileAttributesExW(wide(native.value()), GetFileExInfoStandard, &data))
        return failure(GetLastError(), path);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return failure(folderNotFile, path);
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301 bytes.
    return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) |
                                data.nFileSizeLow);
}

// A missing file is a failure here, not a success. Attributes are not touched first, unlike in
// `discard`, which clears them before deleting.
Status DeleteFile(const std::u16string& path) {
    NoDiskPrompts quiet;
    auto native = nativeOf(path);
    if (!native)
        return native.error();
    // DeleteFileW never removes a folder, and removes a link rather than its target.
    if (!DeleteFileW(wide(native.value())))
        return failure(GetLastError(), path);
    return {};
}

// Creates the last folder of the path only: a missing parent fails, and so does a name that is
// already taken.
Status MakeFolder(const std::u16string& path) {
    NoDiskPrompts quiet;
    auto native = nativeOf(path);
    if (!native)
        return native.error();
    if (!CreateDirectoryW(wide(native.value()), nullptr))
        return failure(GetLastError(), path);
    return {};
}

// Gives true when the folder was removed, false when it still holds something, and an error for
// everything else, a missing folder included.
Result<bool> RemoveEmptyFolder(const std::u16string& path) {
    NoDiskPrompts quiet;
    auto native = nativeOf(path);
    if (!native)
        return native.error();
    const DWORD attributes = GetFileAttributesW(wide(native.value()));
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return failure(GetLastError(), path);
    // A junction or a folder link is somebody's link, never the program's folder.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return failure(ERROR_DIRECTORY, path);
    // RemoveDirectoryW refuses a folder that holds anything, hidden entries included.
    if (RemoveDirectoryW(wide(native.value())))
        return true;
    // Read at once, before another system call can overwrite it.
    const DWORD err = GetLastError();
    if (err == ERROR_DIR_NOT_EMPTY)
        return false;
    return failure(err, path);
}

Result<uint16_t> Attributes(const std::u16string& path) {
    NoDiskPrompts quiet;
    auto native = nativeOf(path);
    if (!native)
        return native.error();
    const DWORD attributes = GetFileAttributesW(wide(native.value()));
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return failure(GetLastError(), path);
    // Only two bits are passed on: a writable hidden file gives 0, and a read-only folder gives
    // both AttrReadOnly and AttrFolder.
    uint16_t word = 0;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        word |= AttrReadOnly;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        word |= AttrFolder;
    return word;
}

Result<EntryKind> EntryKindOf(const std::u16string& path) {
    NoDiskPrompts quiet;
    auto native = nativeOf(path);
    if (!native)
        return native.error();
    const DWORD attributes = GetFileAttributesW(wide(native.value()));
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD err = GetLastError();
        // Only these two codes prove that nothing is there. Others, such as a denied access, stay
        // errors, so that a caller does not take an entry it cannot query for a free name.
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND)
            return EntryKind::Missing;
        return failure(err, path);
    }
    // The attributes are those of the link itself, so a link to a plain file is Other too.
    if (attributes &
        (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
        return EntryKind::Other;
    return EntryKind::PlainFile;
}

Status HideFile(const std::u16string& path) {
    NoDiskPrompts quiet;
    auto native = nativeOf(path);
    if (!native)
        return native.error();
    const DWORD current = GetFileAttributesW(wide(native.value()));
    if (current == INVALID_FILE_ATTRIBUTES)
        return failure(GetLastError(), path);
    if (current & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
        return Error{{}, path + u": not a plain file"};
    // Hiding a hidden file succeeds without a write, so the call can be repeated.
    if (current & FILE_ATTRIBUTE_HIDDEN)
        return {};
    // The mask drops bits that describe the entry but cannot be set this way. The hidden bit keeps
    // the value from being 0, so no fallback to FILE_ATTRIBUTE_NORMAL is needed as in
    // SetAttributes.
    if (!SetFileAttributesW(wide(native.value()),
                            (current & settableAttributes) | FILE_ATTRIBUTE_HIDDEN))
        return failure(GetLastError(), path);
    return {};
}

Status SetAttributes(const std::u16string& path, uint16_t attributes) {
    NoDiskPrompts quiet;
    auto native = nativeOf(path);
    if (!native)
        return native.error();
    const DWORD current = GetFileAttributesW(wide(native.value()));
    if (current == INVALID_FILE_ATTRIBUTES)
        return failure(GetLastError(), path);
    // Only the read-only bit is the caller's; hidden, system and archive stay as they are.
    DWORD next = current & settableAttributes & ~FILE_ATTRIBUTE_READONLY;
    // `next` starts without the read-only bit, which returns only if asked for; AttrFolder in the
    // word is ignored. A hidden read-only file (0x3) given 0 ends as 0x2.
    if (attributes & AttrReadOnly)
        next |= FILE_ATTRIBUTE_READONLY;
    // Both sides are masked alike, so bits that cannot be set never cause a needless write.
    if (next == (current & settableAttributes))
        return {};
    if (current & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A link: its own attributes are changed through a handle to the link itself, so
        // that nothing can reach the file it leads to. (Its attributes are read from the
        // link already.)
        Handle link(openExisting(native.value(), FILE_WRITE_ATTRIBUTES,
                                 FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS));
        if (!link.valid())
            return failure(GetLastError(), path);
        FILE_BASIC_INFO info = {}; // times of 0 stay as they are
        // A 0 in this structure means "leave unchanged", like the times. Clearing the read-only
        // bit of a link that has no other settable bit must therefore be written as
        // FILE_ATTRIBUTE_NORMAL, or the bit would stay.
        info.FileAttributes = next ? next : FILE_ATTRIBUTE_NORMAL;
        if (!SetFileInformationByHandle(link.get(), FileBasicInfo, &info, sizeof info))
            return failure(GetLastError(), path);
        return {};
    }
    // Links have returned above, so this changes the named entry itself. A file whose only bit was
    // read-only (0x1) reaches 0 when cleared and is set to FILE_ATTRIBUTE_NORMAL.
    if (!SetFileAttributesW(wide(native.value()), next ? next : FILE_ATTRIBUTE_NORMAL))
        return failure(GetLastError(), path);
    return {};
}

} // namespace tl::win32
