// Identities, ancestry and times of entries, read through handles.
#include "services/win32/Win32Identity.h"

#include "services/win32/Win32Native.h"

#include <algorithm>

namespace tl::win32 {

namespace {

// How much of a final path names its volume's root, backslash included: \\?\C:\,
// \\?\UNC\server\share\ or \\?\Volume{...}\.
size_t rootLengthOf(const std::u16string& path) {
    size_t from = path.starts_with(u"\\\\?\\") ? 4 : 0;
    int names = 1;
    if (path.compare(from, 4, u"UNC\\") == 0) {
        from += 4;
        names = 2;
    } else if (from == 0 && path.starts_with(u"\\\\")) {
        from = 2;
        names = 2;
    }
    for (int n = 0; n < names; ++n) {
        const size_t slash = path.find(u'\\', from);
        if (slash == std::u16string::npos)
            return path.size();
        from = slash + 1;
    }
    return from;
}

// Opens the entry at the native path to read its identity, folders included.
HANDLE openForIdentity(const std::u16string& native) {
    return openExisting(native, FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS);
}

// The identity of the entry that `handle` has open (an Error naming `path` when it could not
// be opened or read).
Result<BY_HANDLE_FILE_INFORMATION> identityThrough(const Handle& handle,
                                                   const std::u16string& path) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!handle.valid() || !GetFileInformationByHandle(handle.get(), &info))
        return failure(GetLastError(), path);
    return info;
}

// The final path of an open entry, in the "\\?\" form: by its drive letter, or by the
// volume's name when it has no letter.
Result<std::u16string> finalPathOf(HANDLE handle, const std::u16string& path) {
    for (DWORD kind : {DWORD(VOLUME_NAME_DOS), DWORD(VOLUME_NAME_GUID)}) {
        std::u16string buffer(MAX_PATH, u'\0');
        for (;;) {
            const DWORD size = GetFinalPathNameByHandleW(
                handle, reinterpret_cast<wchar_t*>(buffer.data()),
                static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED | kind);
            if (size == 0)
                break;
            if (size < buffer.size()) {
                buffer.resize(size);
                return buffer;
            }
            buffer.resize(size + 1);
        }
    }
    return failure(GetLastError(), path);
}

// The path with "." and ".." taken out, as the system reads it when it opens it.
std::u16string fullPathOf(const std::u16string& native) {
    const DWORD size = GetFullPathNameW(wide(native), 0, nullptr, nullptr);
    std::u16string full(size, u'\0');
    const DWORD written = size ? GetFullPathNameW(wide(native), size,
                                                  reinterpret_cast<wchar_t*>(full.data()), nullptr)
                               : 0;
    if (written == 0 || written >= size)
        return native;
    full.resize(written);
    return full;
}

// Moves `folder` to its parent; false at the root, whose part of the path is `root` long.
bool toParent(std::u16string& folder, size_t root) {
    while (folder.size() > root && folder.back() == u'\\')
        folder.pop_back();
    const size_t slash = folder.rfind(u'\\');
    if (folder.size() <= root || slash == std::u16string::npos)
        return false;
    folder.resize(std::max(slash + 1, root));
    if (folder.size() > root)
        folder.pop_back(); // a folder below the root is named without its backslash
    return true;
}

// True when the folder or one of its parents on the path is a link, a junction or a
// mount point, or cannot be asked.
bool throughLink(std::u16string folder) {
    const size_t root = rootLengthOf(folder);
    do {
        const DWORD attributes = GetFileAttributesW(wide(folder));
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return true;
    } while (toParent(folder, root));
    return false;
}

// True when `native` is the entry that `info` describes.
bool names(const std::u16string& native, const BY_HANDLE_FILE_INFORMATION& info) {
    Handle same(openExisting(native, FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS));
    BY_HANDLE_FILE_INFORMATION found;
    return same.valid() && GetFileInformationByHandle(same.get(), &found) &&
           found.dwVolumeSerialNumber == info.dwVolumeSerialNumber &&
           fileIndexOf(found) == fileIndexOf(info);
}

} // namespace

Result<BY_HANDLE_FILE_INFORMATION> identityOf(const std::u16string& path) {
    NoDiskPrompts quiet;
    auto native = nativeOf(path);
    if (!native)
        return native.error();
    return identityThrough(Handle(openForIdentity(native.value())), path);
}

Result<FolderId> FolderIdentity(const std::u16string& path) {
    auto info = identityOf(path);
    if (!info)
        return info.error();
    if (!(info.value().dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return failure(ERROR_DIRECTORY, path);
    return FolderId{info.value().dwVolumeSerialNumber, fileIndexOf(info.value())};
}

Result<std::vector<FolderId>> FolderAncestry(const std::u16string& path) {
    NoDiskPrompts quiet;
    auto native = nativeOf(path);
    if (!native)
        return native.error();
    const Handle handle(openForIdentity(native.value()));
    auto found = identityThrough(handle, path);
    if (!found)
        return found.error();
    const BY_HANDLE_FILE_INFORMATION& info = found.value();
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return failure(ERROR_DIRECTORY, path);
    std::vector<FolderId> ancestry{{info.dwVolumeSerialNumber, fileIndexOf(info)}};
    // Without a link or junction on the way, the parents of the path as the system reads it
    // are the folders that hold it. Through one, the system gives the path that the folder
    // really has; a system that names some other folder so (Wine) keeps the path's own.
    std::u16string folder = fullPathOf(native.value());
    if (throughLink(folder))
        if (auto real = finalPathOf(handle.get(), path); real && names(real.value(), info))
            folder = std::move(real.value());
    const size_t root = rootLengthOf(folder);
    while (toParent(folder, root)) {
        auto up = identityThrough(Handle(openForIdentity(folder)), path);
        if (!up)
            return up.error();
        ancestry.push_back({up.value().dwVolumeSerialNumber, fileIndexOf(up.value())});
    }
    return ancestry;
}

Result<FileId> FileIdentity(const std::u16string& path) {
    auto info = identityOf(path);
    if (!info)
        return info.error();
    return FileId{info.value().dwVolumeSerialNumber, fileIndexOf(info.value())};
}

Result<int64_t> ModificationTime(const std::u16string& path) {
    // Opened without FILE_FLAG_OPEN_REPARSE_POINT, so a link gives the time of its file.
    auto found = identityOf(path);
    if (!found)
        return found.error();
    const BY_HANDLE_FILE_INFORMATION& info = found.value();
    // 100-nanosecond steps since 1601.
    const uint64_t steps = (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                           info.ftLastWriteTime.dwLowDateTime;
    return (static_cast<int64_t>(steps) - 116444736000000000LL) * 100;
}

} // namespace tl::win32
