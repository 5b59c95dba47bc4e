// Reading and atomically replacing whole files, through temporary files moved into place.
#include "services/win32/Win32FileIo.h"

#include "base/TemporaryName.h"
#include "services/win32/Win32Native.h"
#include "services/win32/Win32Paths.h"

#include <algorithm>
#include <random>

namespace tl::win32 {

namespace {

// The settings file is small; the limit only keeps a wrong path from exhausting memory.
constexpr size_t wholeFileLimit = 256 << 20;

} // namespace

void discard(const std::u16string& native) {
    SetFileAttributesW(wide(native), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(wide(native));
}

std::u16string temporaryName(const std::u16string& folder) {
    static std::mt19937_64 random(std::random_device{}() ^ GetCurrentProcessId() ^
                                  GetTickCount64());
    return folder + MakeTemporaryName(random());
}

Status moveOver(const std::u16string& temp, const std::u16string& target, DWORD existing,
                const std::u16string& programPath) {
    const bool wasReadOnly =
        existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY);
    if (wasReadOnly)
        SetFileAttributesW(wide(target),
                           (existing & settableAttributes) & ~FILE_ATTRIBUTE_READONLY);
    if (!MoveFileExW(wide(temp), wide(target),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = GetLastError();
        if (wasReadOnly)
            SetFileAttributesW(wide(target), existing & settableAttributes);
        discard(temp);
        return failure(code, programPath);
    }
    return {};
}

namespace {

// The regular file at `path` read to its end, or to `limit` bytes: past them a longer file
// fails with ERROR_FILE_TOO_LARGE, or with `cut` is read no further.
Result<std::string> readUpTo(const std::u16string& path, size_t limit, bool cut) {
    auto native = nativeOf(path);
    if (!native)
        return native.error();
    Handle file(openExisting(native.value(), GENERIC_READ, FILE_FLAG_SEQUENTIAL_SCAN));
    if (!file.valid()) {
        const DWORD code = GetLastError();
        if (const std::u16string kind = nonRegularEntry(native.value()); kind == u"a folder")
            return notRegular(path, kind);
        return failure(code, path);
    }
    // A device (a serial port, the console) is never read from: it may never end.
    if (GetFileType(file.get()) != FILE_TYPE_DISK)
        return notRegular(path, u"a device");
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size))
        return failure(GetLastError(), path);
    if (!cut && static_cast<uint64_t>(size.QuadPart) > limit)
        return failure(ERROR_FILE_TOO_LARGE, path);
    std::string bytes(static_cast<size_t>(std::min<uint64_t>(size.QuadPart, limit)), '\0');
    size_t done = 0;
    // A file that grows meanwhile is read to the size it had; one that shrinks, to its end.
    while (done < bytes.size()) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
        if (!ReadFile(file.get(), bytes.data() + done, want, &got, nullptr))
            return failure(GetLastError(), path);
        if (got == 0)
            break;
        done += got;
    }
    bytes.resize(done);
    return bytes;
}

} // namespace

Result<std::string> readWhole(const std::u16string& path, size_t limit) {
    return readUpTo(path, limit, false);
}

Result<std::string> ReadWholeFile(const std::u16string& path) {
    NoDiskPrompts quiet;
    return readWhole(path, wholeFileLimit);
}

Result<std::string> ReadFileStart(const std::u16string& path, size_t count) {
    NoDiskPrompts quiet;
    return readUpTo(path, count, true);
}

namespace {

// Writes `bytes` into a new hidden temporary file beside `target` (native), flushed; its name,
// or the failure (and no temporary left).
Result<std::u16string> writeTemporary(const std::u16string& target, const std::string& bytes,
                                      const std::u16string& path) {
    std::u16string temp;
    HANDLE created = INVALID_HANDLE_VALUE;
    for (int attempt = 0; created == INVALID_HANDLE_VALUE; ++attempt) {
        temp = temporaryName(folderOf(target));
        created = CreateFileW(wide(temp), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_HIDDEN, nullptr);
        const DWORD code = GetLastError();
        if (created == INVALID_HANDLE_VALUE &&
            ((code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) || attempt >= 100))
            return failure(code, path);
    }
    Handle file(created);
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(left, 1 << 20));
        DWORD written = 0;
        if (!WriteFile(file.get(), data, chunk, &written, nullptr) || written == 0) {
            const DWORD code = GetLastError();
            file.close();
            discard(temp);
            return failure(code ? code : ERROR_WRITE_FAULT, path);
        }
        data += written;
        left -= written;
    }
    if (!FlushFileBuffers(file.get()) || !file.close()) {
        const DWORD code = GetLastError();
        file.close();
        discard(temp);
        return failure(code, path);
    }
    return temp;
}

// Where a write to `path` goes: its native path and the attributes of what is there
// (INVALID_FILE_ATTRIBUTES for nothing), or the failure when no regular file of the program's
// may be written there: a link, a folder or a device stays exactly as it is.
struct WriteTarget {
    std::u16string native;
    DWORD existing = INVALID_FILE_ATTRIBUTES;
};

Result<WriteTarget> writableTarget(const std::u16string& path) {
    auto target = nativeOf(path);
    if (!target)
        return target.error();
    if (win32::LastName(path).empty())
        return failure(ERROR_INVALID_NAME, path);
    if (const std::u16string kind = nonRegularEntry(target.value()); !kind.empty())
        return notRegular(path, kind);
    const DWORD existing = GetFileAttributesW(wide(target.value()));
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY))
        return failure(ERROR_ALREADY_EXISTS, path);
    return WriteTarget{target.value(), existing};
}

// A write that does not replace finds an entry under the name, which stays as it was.
Error alreadyThere(const std::u16string& path) {
    return Error{std::make_error_code(std::errc::file_exists), u"a file is already at " + path};
}

} // namespace

Status WriteFileAtomic(const std::u16string& path, const std::string& bytes) {
    NoDiskPrompts quiet;
    auto target = writableTarget(path);
    if (!target)
        return target.error();
    const auto& [native, existing] = target.value();
    auto temp = writeTemporary(native, bytes, path);
    if (!temp)
        return temp.error();
    // The new file keeps the attributes of the one it replaces; a new one gets none.
    const DWORD keep =
        existing == INVALID_FILE_ATTRIBUTES ? FILE_ATTRIBUTE_NORMAL : existing & settableAttributes;
    SetFileAttributesW(wide(temp.value()), keep ? keep : FILE_ATTRIBUTE_NORMAL);
    return moveOver(temp.value(), native, existing, path);
}

Result<int64_t> WriteFileWith(const std::u16string& path, const std::string& bytes, bool replace) {
    NoDiskPrompts quiet;
    auto target = writableTarget(path);
    if (!target)
        return target.error();
    const auto& [native, existing] = target.value();
    if (existing != INVALID_FILE_ATTRIBUTES && !replace)
        return alreadyThere(path);
    auto temp = writeTemporary(native, bytes, path);
    if (!temp)
        return temp.error();
    SetFileAttributesW(wide(temp.value()), FILE_ATTRIBUTE_NORMAL);
    if (replace) {
        if (Status moved = moveOver(temp.value(), native, existing, path); !moved)
            return moved.error();
        return int64_t(bytes.size());
    }
    // Without MOVEFILE_REPLACE_EXISTING the move fails where an entry appeared meanwhile, which
    // then stays as it was.
    if (!MoveFileExW(wide(temp.value()), wide(native), MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = GetLastError();
        discard(temp.value());
        if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
            return alreadyThere(path);
        return failure(code, path);
    }
    return int64_t(bytes.size());
}

} // namespace tl::win32
