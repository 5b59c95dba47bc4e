// Copies through temporary files, flushes, and the removal of stale temporary files.
#include "services/win32/Win32Copy.h"

#include "base/TemporaryName.h"
#include "services/win32/Win32FileIo.h"
#include "services/win32/Win32Native.h"
#include "services/win32/Win32Paths.h"

#include <cwchar>

namespace tl::win32 {

namespace {

// The failure of a copy that found the name taken, as both backends report it.
Error nameTaken(const std::u16string& path) {
    return Error{std::make_error_code(std::errc::file_exists),
                 path + u": a file of that name is already on the device"};
}

// The longest source that a copy in progress accepts; the copy is cancelled past it.
struct CopyProgress {
    ULONGLONG limit = 0;
    bool tooLong = false;
};

DWORD CALLBACK limitCopy(LARGE_INTEGER totalSize, LARGE_INTEGER transferred, LARGE_INTEGER,
                         LARGE_INTEGER, DWORD, DWORD, HANDLE, HANDLE, LPVOID data) {
    auto* progress = static_cast<CopyProgress*>(data);
    if (static_cast<ULONGLONG>(totalSize.QuadPart) > progress->limit ||
        static_cast<ULONGLONG>(transferred.QuadPart) > progress->limit) {
        progress->tooLong = true;
        return PROGRESS_CANCEL;
    }
    return PROGRESS_CONTINUE;
}

// Whether a failed copy is the source's fault: it can no longer be opened for reading.
bool sourceFailed(const std::u16string& native) {
    Handle file(openExisting(native, GENERIC_READ, 0));
    return !file.valid();
}

// Gives the finished temporary file the name `target` only where no entry has it; an entry
// there stays as it was.
Status moveBeside(const std::u16string& temp, const std::u16string& target,
                  const std::u16string& programPath) {
    if (!MoveFileExW(wide(temp), wide(target), MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = GetLastError();
        discard(temp);
        if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
            return nameTaken(programPath);
        return failure(code, programPath);
    }
    return {};
}

} // namespace

Result<int64_t> CopyFileWith(const std::u16string& source, const std::u16string& destFolder,
                             const CopyRules& rules) {
    NoDiskPrompts quiet;
    auto from = nativeOf(source);
    if (!from)
        return from.error();
    const DWORD sourceAttributes = GetFileAttributesW(wide(from.value()));
    if (sourceAttributes == INVALID_FILE_ATTRIBUTES)
        return failure(GetLastError(), source);
    if (sourceAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return failure(folderNotFile, source);
    std::u16string destination = destFolder;
    if (destination.empty() || destination.back() != u'\\')
        destination.push_back(u'\\');
    // The copy's name, where the rules give it one.
    if (rules.name.empty())
        destination += win32::LastName(source);
    else
        destination += rules.name;
    auto to = nativeOf(destination);
    if (!to)
        return to.error();
    const DWORD existing = GetFileAttributesW(wide(to.value()));
    // A folder of that name would only fail the move after all data was copied; so would
    // any entry when nothing may be replaced.
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY))
        return failure(ERROR_ALREADY_EXISTS, destination);
    if (existing != INVALID_FILE_ATTRIBUTES && !rules.replace)
        return nameTaken(destination);

    // CopyFileExW gives the copy the source's data, times and attributes; the temporary
    // name keeps a half-written file away from the destination's name.
    CopyProgress progress;
    progress.limit = rules.byteLimit < 0 ? 0 : static_cast<ULONGLONG>(rules.byteLimit);
    std::u16string temp;
    for (int attempt = 0;; ++attempt) {
        temp = temporaryName(folderOf(to.value()));
        if (CopyFileExW(wide(from.value()), wide(temp), limitCopy, &progress, nullptr,
                        COPY_FILE_FAIL_IF_EXISTS))
            break;
        const DWORD code = GetLastError();
        if ((code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) && attempt < 100)
            continue;
        discard(temp);
        if (progress.tooLong)
            return Error{std::make_error_code(std::errc::file_too_large),
                         source + u": the file is longer than the space left for it"};
        return failure(code, sourceFailed(from.value()) ? source : destination);
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide(temp), GetFileExInfoStandard, &data)) {
        const DWORD code = GetLastError();
        discard(temp);
        return failure(code, destination);
    }
    const int64_t copied =
        static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    if (static_cast<ULONGLONG>(copied) > progress.limit) {
        discard(temp);
        return Error{std::make_error_code(std::errc::file_too_large),
                     source + u": the file is longer than the space left for it"};
    }
    Status moved = rules.replace ? moveOver(temp, to.value(), existing, destination)
                                 : moveBeside(temp, to.value(), destination);
    if (!moved)
        return moved.error();
    return copied;
}

Status FlushFiles(const std::vector<std::u16string>& paths) {
    NoDiskPrompts quiet;
    for (const std::u16string& path : paths) {
        auto native = nativeOf(path);
        if (!native)
            return native.error();
        // FlushFileBuffers needs write access, which a read-only copy refuses until its bit
        // is cleared for the moment of the flush.
        const DWORD attributes = GetFileAttributesW(wide(native.value()));
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            // A copy that another program took away meanwhile has nothing left to flush.
            const DWORD code = GetLastError();
            if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
                continue;
            return failure(code, path);
        }
        const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
        if (readOnly)
            SetFileAttributesW(wide(native.value()),
                               (attributes & settableAttributes) & ~FILE_ATTRIBUTE_READONLY);
        Handle file(openExisting(native.value(), GENERIC_WRITE, 0));
        DWORD code = ERROR_SUCCESS;
        if (!file.valid() || !FlushFileBuffers(file.get()))
            code = GetLastError();
        file.close();
        if (readOnly)
            SetFileAttributesW(wide(native.value()), attributes & settableAttributes);
        if (code != ERROR_SUCCESS)
            return failure(code, path);
    }
    return {};
}

Status RemoveTemporaryFiles(const std::u16string& folder) {
    NoDiskPrompts quiet;
    std::u16string base = folder;
    if (base.empty() || base.back() != u'\\')
        base.push_back(u'\\');
    auto pattern =
        nativeOf(base + std::u16string(TemporaryPrefix) + u"*" + std::u16string(TemporarySuffix));
    if (!pattern)
        return pattern.error();
    WIN32_FIND_DATAW data;
    FindHandle find(FindFirstFileExW(wide(pattern.value()), FindExInfoBasic, &data,
                                     FindExSearchNameMatch, nullptr, 0));
    if (!find.valid()) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND)
            return {};
        return failure(code, folder);
    }
    Status first;
    do {
        const std::u16string name = fromWide(data.cFileName, wcslen(data.cFileName));
        // The pattern above also matches short names; only the program's own long names
        // of plain files count.
        if (!IsTemporaryName(name) ||
            (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            continue;
        auto native = nativeOf(base + name);
        if (!native)
            continue;
        SetFileAttributesW(wide(native.value()), FILE_ATTRIBUTE_NORMAL);
        if (!DeleteFileW(wide(native.value())) && first)
            first = failure(GetLastError(), base + name);
    } while (FindNextFileW(find.get(), &data));
    return first;
}

} // namespace tl::win32
