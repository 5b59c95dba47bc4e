// The lock file, and the runtime folder of this user's locks.
#include "services/win32/Win32Lock.h"

#include "services/win32/Win32Identity.h"
#include "services/win32/Win32Native.h"
#include "services/win32/Win32Paths.h"

#include <optional>

namespace tl::win32 {

namespace {

// The folder of this user's locks where a settings folder takes no lock file:
// %LOCALAPPDATA%\Tumbleload, else Tumbleload in the temporary folder; made when missing.
std::optional<std::u16string> runtimeLockFolder() {
    std::u16string base(MAX_PATH, u'\0');
    DWORD size = GetEnvironmentVariableW(L"LOCALAPPDATA", reinterpret_cast<wchar_t*>(base.data()),
                                         static_cast<DWORD>(base.size()));
    if (size == 0 || size >= base.size()) {
        size =
            GetTempPathW(static_cast<DWORD>(base.size()), reinterpret_cast<wchar_t*>(base.data()));
        if (size == 0 || size >= base.size())
            return std::nullopt;
    }
    base.resize(size);
    if (base.back() != u'\\')
        base.push_back(u'\\');
    const std::u16string folder = base + u"Tumbleload";
    if (!CreateDirectoryW(wide(folder), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return std::nullopt;
    const DWORD attributes = GetFileAttributesW(wide(folder));
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return std::nullopt;
    return folder;
}

std::u16string hexText(uint64_t value) {
    std::u16string text;
    do {
        text.insert(text.begin(), u"0123456789abcdef"[value % 16]);
        value /= 16;
    } while (value != 0);
    return text;
}

// FNV-1a over the name's UTF-16 units.
uint64_t nameHash(std::u16string_view name) {
    uint64_t hash = 14695981039346656037ull;
    for (char16_t c : name) {
        hash ^= static_cast<uint64_t>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// The open lock file with its one locked byte; closing the handle releases the lock, as does
// the end of the process.
class FileLock final : public InstanceLock {
public:
    explicit FileLock(HANDLE handle) : m_handle(handle) {}

private:
    Handle m_handle;
};

// The hold on the lock file at `native` (`path` names it in messages): a lock, a null lock
// when another process holds it, or an Error when it cannot be had there.
Result<std::unique_ptr<InstanceLock>> lockAt(const std::u16string& native,
                                             const std::u16string& path) {
    const HANDLE opened =
        CreateFileW(wide(native), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // A folder of that name opens as no file at all.
        if (const std::u16string kind = nonRegularEntry(native); !kind.empty())
            return notRegular(path, kind);
        return failure(code, path);
    }
    // Owns the handle from here on, so that every way out closes it.
    auto lock = std::make_unique<FileLock>(opened);
    if (const std::u16string kind = nonRegularKind(opened); !kind.empty())
        return notRegular(path, kind);
    OVERLAPPED at{};
    if (!LockFileEx(opened, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD code = GetLastError();
        if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING)
            return std::unique_ptr<InstanceLock>();
        return failure(code, path);
    }
    return std::unique_ptr<InstanceLock>(std::move(lock));
}

} // namespace

Result<std::unique_ptr<InstanceLock>> LockInstance(const std::u16string& path) {
    NoDiskPrompts quiet;
    auto native = nativeOf(path);
    if (!native)
        return native.error();
    auto beside = lockAt(native.value(), path);
    if (beside)
        return beside;
    // The settings' folder takes no lock file (it is read-only, or the lock file is no
    // file): every program of this user on these settings meets in its own folder instead,
    // under a name kept by the identity of the settings' folder.
    const std::u16string folder = folderOf(native.value());
    Handle folderHandle(openExisting(folder, FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS));
    BY_HANDLE_FILE_INFORMATION info;
    if (!folderHandle.valid() || !GetFileInformationByHandle(folderHandle.get(), &info))
        return beside;
    const std::optional<std::u16string> runtime = runtimeLockFolder();
    if (!runtime)
        return Error{beside.error().code,
                     beside.error().message +
                         u"; nor can one be kept elsewhere: the folder for it cannot be made"};
    const std::u16string elsewhere = *runtime + u"\\" + hexText(info.dwVolumeSerialNumber) + u"-" +
                                     hexText(fileIndexOf(info)) + u"-" +
                                     hexText(nameHash(win32::LastName(path))) + u".lock";
    auto taken = lockAt(elsewhere, elsewhere);
    if (taken)
        return taken;
    return Error{beside.error().code, beside.error().message +
                                          u"; nor can one be kept elsewhere: " +
                                          taken.error().message};
}

} // namespace tl::win32
