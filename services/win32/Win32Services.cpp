// The Win32 services: drives, listings, attributes, copies and shortcuts on the wide-character
// API.
#include "services/win32/Win32Services.h"

#include "base/Helpers.h"
#include "base/Shortcut.h"
#include "base/TemporaryName.h"
#include "base/Text.h"
#include "services/win32/Win32Paths.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <optional>
#include <random>
#include <shlobj.h>
#include <shobjidl.h>
#include <unordered_map>
#include <windows.h>

// The services' own member names, which windows.h turns into its A and W forms.
#undef CopyFile
#undef DeleteFile

namespace tl {

namespace {

constexpr size_t shortcutLimit = 1 << 20;
// The settings file is small; the limit only keeps a wrong path from exhausting memory.
constexpr size_t wholeFileLimit = 256 << 20;
// Past this length a path needs the "\\?\" form; CreateDirectoryW stops 12 characters short of
// MAX_PATH, so that is where the plain form ends for every call used here.
constexpr size_t plainPathLimit = MAX_PATH - 12;
// What the system itself reports when a folder is opened as a file.
constexpr DWORD folderNotFile = ERROR_ACCESS_DENIED;
// The attribute bits that SetFileAttributesW accepts back.
constexpr DWORD settableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                     FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                     FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

const wchar_t* wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

std::u16string fromWide(const wchar_t* text, size_t size) {
    return std::u16string(reinterpret_cast<const char16_t*>(text), size);
}

std::u16string systemMessage(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD size = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::u16string text = size && buffer ? fromWide(buffer, size) : std::u16string();
    if (buffer)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u' '))
        text.pop_back();
    if (text.empty())
        text = u"Windows error " + NumText(code);
    return text;
}

Error failure(DWORD code, const std::u16string& path) {
    return Error{std::error_code(static_cast<int>(code), std::system_category()),
                 path + u": " + systemMessage(code)};
}

std::u16string rootOf(char16_t letter) {
    if (letter >= u'a' && letter <= u'z')
        letter = static_cast<char16_t>(letter - u'a' + u'A');
    return std::u16string{letter, u':', u'\\'};
}

bool isDriveLetter(char16_t letter) {
    return (letter >= u'A' && letter <= u'Z') || (letter >= u'a' && letter <= u'z');
}

// The path as the system takes it. The program's paths are of drive form only: a relative path
// would silently depend on the current folder.
Result<std::u16string> nativeOf(const std::u16string& path) {
    if (!win32::IsDrivePath(path) || path.find(u'\0') != std::u16string::npos)
        return failure(ERROR_BAD_PATHNAME, path);
    if (path.size() < plainPathLimit)
        return path;
    const DWORD size = GetFullPathNameW(wide(path), 0, nullptr, nullptr);
    std::u16string full(size, u'\0');
    const DWORD written =
        GetFullPathNameW(wide(path), size, reinterpret_cast<wchar_t*>(full.data()), nullptr);
    if (written == 0 || written >= size)
        return failure(GetLastError(), path);
    full.resize(written);
    return u"\\\\?\\" + full;
}

// The folder part of a native path, with its backslash: E:\Music\ for E:\Music\a.mp3.
std::u16string folderOf(const std::u16string& native) {
    return native.substr(0, native.rfind(u'\\') + 1);
}

// Keeps the system from asking the user to insert a disk when a drive has no media: callers
// test readiness themselves and expect a plain failure.
class NoDiskPrompts {
public:
    NoDiskPrompts() { SetThreadErrorMode(SEM_FAILCRITICALERRORS, &m_previous); }
    ~NoDiskPrompts() { SetThreadErrorMode(m_previous, nullptr); }
    NoDiskPrompts(const NoDiskPrompts&) = delete;
    NoDiskPrompts& operator=(const NoDiskPrompts&) = delete;

private:
    DWORD m_previous = 0;
};

class Handle {
public:
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    bool valid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    HANDLE get() const { return m_handle; }
    // Closes now; false when closing failed, which a full disk may report only here.
    bool close() {
        const bool closed = !valid() || CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE m_handle;
};

// Opens an existing entry without keeping others from reading, writing or removing it meanwhile.
HANDLE openExisting(const std::u16string& native, DWORD access, DWORD flags) {
    return CreateFileW(wide(native), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, flags, nullptr);
}

// What kind of entry an open handle names when it is no regular file ("a device", "a folder",
// "a symbolic link or another reparse point"); empty for a regular file. A handle opened with
// FILE_FLAG_OPEN_REPARSE_POINT names the link itself.
std::u16string nonRegularKind(HANDLE handle) {
    if (GetFileType(handle) != FILE_TYPE_DISK)
        return u"a device";
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info))
        return {};
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return u"a symbolic link or another reparse point";
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return u"a folder";
    return {};
}

Error notRegular(const std::u16string& path, const std::u16string& kind) {
    return Error{std::error_code(ERROR_BAD_FILE_TYPE, std::system_category()),
                 path + u" is not a regular file (" + kind + u"); it was left as it is"};
}

// The kind of the entry at `native` itself when it is no regular file; empty for a regular
// file and for nothing there.
std::u16string nonRegularEntry(const std::u16string& native) {
    Handle entry(openExisting(native, FILE_READ_ATTRIBUTES,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS));
    return entry.valid() ? nonRegularKind(entry.get()) : std::u16string();
}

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

class FindHandle {
public:
    explicit FindHandle(HANDLE handle) : m_handle(handle) {}
    ~FindHandle() {
        if (valid())
            FindClose(m_handle);
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;

    bool valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// Removes a temporary file whatever attributes a copy gave it.
void discard(const std::u16string& native) {
    SetFileAttributesW(wide(native), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(wide(native));
}

// A name for a temporary file in `folder` (a native folder with its backslash), which lives
// during one copy or save. Wine also hides it for its leading dot.
std::u16string temporaryName(const std::u16string& folder) {
    static std::mt19937_64 random(std::random_device{}() ^ GetCurrentProcessId() ^
                                  GetTickCount64());
    return folder + MakeTemporaryName(random());
}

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

// COM for one call on this thread. A thread that already chose another apartment (Qt's user
// interface thread does) can still create the link object, so that is not a failure.
class ComScope {
public:
    ComScope() : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(m_result))
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

    bool usable() const { return SUCCEEDED(m_result) || m_result == RPC_E_CHANGED_MODE; }

private:
    HRESULT m_result;
};

template <class T> class ComRef {
public:
    ComRef() = default;
    ~ComRef() {
        if (m_object)
            m_object->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    T* operator->() const { return m_object; }
    void** out() { return reinterpret_cast<void**>(&m_object); }

private:
    T* m_object = nullptr;
};

// The shortcut's target through the shell, read from its ID list: SHGetPathFromIDListEx gives
// the Unicode names stored there, where the link's ANSI path would depend on the code page.
std::optional<std::u16string> shellShortcutTarget(const std::u16string& native) {
    ComScope com;
    if (!com.usable())
        return std::nullopt;
    ComRef<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                link.out())))
        return std::nullopt;
    ComRef<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.out())) ||
        FAILED(file->Load(wide(native), STGM_READ)))
        return std::nullopt;
    PIDLIST_ABSOLUTE list = nullptr;
    if (link->GetIDList(&list) != S_OK || !list)
        return std::nullopt;
    std::u16string target(32768, u'\0');
    const BOOL found = SHGetPathFromIDListEx(list, reinterpret_cast<wchar_t*>(target.data()),
                                             static_cast<DWORD>(target.size()), GPFIDL_DEFAULT);
    CoTaskMemFree(list);
    if (!found)
        return std::nullopt;
    target.resize(target.find(u'\0'));
    if (target.empty())
        return std::nullopt;
    return target;
}

std::u16string modulePath() {
    std::u16string buffer(MAX_PATH, u'\0');
    for (;;) {
        const DWORD size = GetModuleFileNameW(nullptr, reinterpret_cast<wchar_t*>(buffer.data()),
                                              static_cast<DWORD>(buffer.size()));
        if (size == 0)
            return {};
        if (size < buffer.size()) {
            buffer.resize(size);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The folder named by WINDIR, or the system's Windows folder when the variable is not set.
std::u16string windowsFolder() {
    std::u16string folder(MAX_PATH, u'\0');
    DWORD size = GetEnvironmentVariableW(L"WINDIR", reinterpret_cast<wchar_t*>(folder.data()),
                                         static_cast<DWORD>(folder.size()));
    if (size >= folder.size()) {
        folder.resize(size);
        size = GetEnvironmentVariableW(L"WINDIR", reinterpret_cast<wchar_t*>(folder.data()),
                                       static_cast<DWORD>(folder.size()));
    }
    if (size == 0 || size >= folder.size()) {
        folder.assign(MAX_PATH, u'\0');
        size = GetWindowsDirectoryW(reinterpret_cast<wchar_t*>(folder.data()), MAX_PATH);
        if (size == 0 || size >= MAX_PATH)
            return {};
    }
    folder.resize(size);
    if (!folder.empty() && folder.back() == u'\\')
        folder.pop_back();
    return folder;
}

class Win32Services final : public Services {
public:
    explicit Win32Services(const Win32ServicesOptions& options)
        : m_appFolder(options.appFolder.empty() ? win32::FolderOfModule(modulePath())
                                                : options.appFolder),
          m_shellShortcuts(options.shellShortcuts) {}

    Result<std::vector<std::u16string>> ListFolder(const std::u16string& folder,
                                                   bool includeFolders) override {
        NoDiskPrompts quiet;
        std::u16string pattern = folder;
        if (pattern.empty() || pattern.back() != u'\\')
            pattern.push_back(u'\\');
        auto native = nativeOf(pattern + u'*');
        if (!native)
            return failure(ERROR_BAD_PATHNAME, folder);
        WIN32_FIND_DATAW data;
        FindHandle find(FindFirstFileExW(wide(native.value()), FindExInfoBasic, &data,
                                         FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH));
        std::vector<std::u16string> names;
        if (includeFolders) {
            m_listed.folder = pattern;
            m_listed.isFolder.clear();
        }
        if (!find.valid()) {
            const DWORD code = GetLastError();
            // An empty drive root has no entry at all, not even "." and "..".
            if (code != ERROR_FILE_NOT_FOUND || !IsFolder(pattern))
                return failure(code, folder);
        } else {
            do {
                const std::u16string name = fromWide(data.cFileName, wcslen(data.cFileName));
                if (name == u"." || name == u"..")
                    continue;
                if (data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
                    continue;
                const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
                if (isFolder && !includeFolders)
                    continue;
                names.push_back(name);
                if (includeFolders)
                    m_listed.isFolder.emplace(name, isFolder);
            } while (FindNextFileW(find.get(), &data));
            const DWORD code = GetLastError();
            if (code != ERROR_NO_MORE_FILES)
                return failure(code, folder);
        }
        // A drive root lists neither "." nor ".."; callers expect both with folders included.
        if (includeFolders)
            names.insert(names.begin(), {u".", u".."});
        return names;
    }

    Result<FolderContents> ReadFolder(FolderHandle& folder, const std::u16string& path) override {
        // One enumeration gives each entry's kind and length, which the path-based default
        // would ask for again: the walk needs no second listing and the selection no stat.
        NoDiskPrompts quiet;
        const std::u16string base = path + u"\\";
        auto native = nativeOf(base + u'*');
        if (!native)
            return failure(ERROR_BAD_PATHNAME, base);
        WIN32_FIND_DATAW data;
        FindHandle find(FindFirstFileExW(wide(native.value()), FindExInfoBasic, &data,
                                         FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH));
        FolderContents contents;
        if (!find.valid()) {
            const DWORD code = GetLastError();
            // An empty drive root has no entry at all, not even "." and "..".
            if (code != ERROR_FILE_NOT_FOUND || !IsFolder(base))
                return failure(code, base);
            return contents;
        }
        (void)folder;
        do {
            const std::u16string name = fromWide(data.cFileName, wcslen(data.cFileName));
            if (name == u"." || name == u"..")
                continue;
            if (data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
                continue;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                contents.folders.push_back({name, FolderIdentity(base + name)});
                continue;
            }
            contents.files.push_back(name);
            // A link's own length is not its file's; FileLength follows it.
            contents.sizes.push_back(
                (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                    ? -1
                    : static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) |
                                           data.nFileSizeLow));
        } while (FindNextFileW(find.get(), &data));
        const DWORD code = GetLastError();
        if (code != ERROR_NO_MORE_FILES)
            return failure(code, base);
        return contents;
    }

    bool EntryExists(const std::u16string& path, bool foldersCount) override {
        NoDiskPrompts quiet;
        const DWORD attributes = attributesOf(path);
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return false;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return foldersCount;
        return !(attributes &
                 (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE));
    }

    bool IsFolder(const std::u16string& path) override {
        // The folder walk asks this of every name that a listing just returned; the listing
        // already knows the answer.
        if (path.size() > m_listed.folder.size() && path.starts_with(m_listed.folder)) {
            auto known = m_listed.isFolder.find(path.substr(m_listed.folder.size()));
            if (known != m_listed.isFolder.end())
                return known->second;
        }
        NoDiskPrompts quiet;
        const DWORD attributes = attributesOf(path);
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    }

    Result<FolderId> FolderIdentity(const std::u16string& path) override {
        auto info = identityOf(path);
        if (!info)
            return info.error();
        if (!(info.value().dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return failure(ERROR_DIRECTORY, path);
        return FolderId{info.value().dwVolumeSerialNumber, fileIndexOf(info.value())};
    }

    Result<std::vector<FolderId>> FolderAncestry(const std::u16string& path) override {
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

    Result<std::u16string> VolumeIdentity(char16_t letter) override {
        const std::u16string root = rootOf(letter);
        if (!isDriveLetter(letter))
            return failure(ERROR_INVALID_DRIVE, root);
        if (!IsReady(letter))
            return failure(ERROR_NOT_READY, root);
        NoDiskPrompts quiet;
        DWORD serial = 0;
        if (!GetVolumeInformationW(wide(root), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
            return failure(GetLastError(), root);
        wchar_t text[32];
        std::swprintf(text, 32, L"serial %04X-%04X", static_cast<unsigned>(serial >> 16),
                      static_cast<unsigned>(serial & 0xFFFF));
        return fromWide(text, std::wcslen(text));
    }

    Result<FileId> FileIdentity(const std::u16string& path) override {
        auto info = identityOf(path);
        if (!info)
            return info.error();
        return FileId{info.value().dwVolumeSerialNumber, fileIndexOf(info.value())};
    }

    Result<int64_t> FileLength(const std::u16string& path) override {
        NoDiskPrompts quiet;
        auto native = nativeOf(path);
        if (!native)
            return native.error();
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExW(wide(native.value()), GetFileExInfoStandard, &data))
            return failure(GetLastError(), path);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            return failure(folderNotFile, path);
        return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) |
                                    data.nFileSizeLow);
    }

    Result<int64_t> ModificationTime(const std::u16string& path) override {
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

    Status DeleteFile(const std::u16string& path) override {
        NoDiskPrompts quiet;
        auto native = nativeOf(path);
        if (!native)
            return native.error();
        // DeleteFileW never removes a folder, and removes a link rather than its target.
        if (!DeleteFileW(wide(native.value())))
            return failure(GetLastError(), path);
        return {};
    }

    Status MakeFolder(const std::u16string& path) override {
        NoDiskPrompts quiet;
        auto native = nativeOf(path);
        if (!native)
            return native.error();
        if (!CreateDirectoryW(wide(native.value()), nullptr))
            return failure(GetLastError(), path);
        return {};
    }

    std::u16string AppFolder() override { return m_appFolder; }

    Status OpenExplorer() override {
        const std::u16string folder = windowsFolder();
        if (folder.empty())
            return failure(ERROR_PATH_NOT_FOUND, u"WINDIR");
        const std::u16string program = folder + u"\\explorer.exe";
        // The program is named on its own so that nothing searches for it or parses the line;
        // the command line only repeats its name, quoted for a folder with blanks.
        std::u16string commandLine = u"\"" + program + u"\"";
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_SHOWNORMAL;
        PROCESS_INFORMATION process = {};
        if (!CreateProcessW(wide(program), reinterpret_cast<wchar_t*>(commandLine.data()), nullptr,
                            nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
            return failure(GetLastError(), program);
        // The explorer window may take the focus from this program's window.
        AllowSetForegroundWindow(process.dwProcessId);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return {};
    }

    bool DriveExists(char16_t letter) override {
        if (!isDriveLetter(letter))
            return false;
        NoDiskPrompts quiet;
        const int index = (letter | 0x20) - u'a';
        if (!((GetLogicalDrives() >> index) & 1))
            return false;
        return GetDriveTypeW(wide(rootOf(letter))) != DRIVE_NO_ROOT_DIR;
    }

    bool IsReady(char16_t letter) override {
        if (!DriveExists(letter))
            return false;
        NoDiskPrompts quiet;
        const std::u16string root = rootOf(letter);
        DWORD serial = 0;
        if (!GetVolumeInformationW(wide(root), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
            return false;
        // Wine answers the volume query for a drive whose folder is missing; the free space
        // query does not, as for a drive without media on Windows.
        ULARGE_INTEGER available;
        return GetDiskFreeSpaceExW(wide(root), &available, nullptr, nullptr) != FALSE;
    }

    int16_t DriveType(char16_t letter) override {
        if (!isDriveLetter(letter))
            return 0;
        NoDiskPrompts quiet;
        switch (GetDriveTypeW(wide(rootOf(letter)))) {
        case DRIVE_REMOVABLE:
            return 1;
        case DRIVE_FIXED:
            return 2;
        case DRIVE_REMOTE:
            return 3;
        case DRIVE_CDROM:
            return 4;
        case DRIVE_RAMDISK:
            return 5;
        default:
            return 0;
        }
    }

    // The file systems that Windows gives drive letters to compare names ignoring case.
    bool NamesIgnoreCase(const std::u16string&) override { return true; }

    Result<int64_t> FreeSpace(char16_t letter) override {
        const std::u16string root = rootOf(letter);
        if (!isDriveLetter(letter))
            return failure(ERROR_INVALID_DRIVE, root);
        NoDiskPrompts quiet;
        // The bytes available to this user, which quotas may hold below the disk's free bytes.
        ULARGE_INTEGER available;
        if (!GetDiskFreeSpaceExW(wide(root), &available, nullptr, nullptr))
            return failure(GetLastError(), root);
        return static_cast<int64_t>(std::min<ULONGLONG>(available.QuadPart, INT64_MAX));
    }

    Result<uint16_t> Attributes(const std::u16string& path) override {
        NoDiskPrompts quiet;
        auto native = nativeOf(path);
        if (!native)
            return native.error();
        const DWORD attributes = GetFileAttributesW(wide(native.value()));
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return failure(GetLastError(), path);
        uint16_t word = 0;
        if (attributes & FILE_ATTRIBUTE_READONLY)
            word |= AttrReadOnly;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            word |= AttrFolder;
        return word;
    }

    Result<EntryKind> EntryKindOf(const std::u16string& path) override {
        NoDiskPrompts quiet;
        auto native = nativeOf(path);
        if (!native)
            return native.error();
        const DWORD attributes = GetFileAttributesW(wide(native.value()));
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD err = GetLastError();
            if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND)
                return EntryKind::Missing;
            return failure(err, path);
        }
        if (attributes &
            (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
            return EntryKind::Other;
        return EntryKind::PlainFile;
    }

    Status HideFile(const std::u16string& path) override {
        NoDiskPrompts quiet;
        auto native = nativeOf(path);
        if (!native)
            return native.error();
        const DWORD current = GetFileAttributesW(wide(native.value()));
        if (current == INVALID_FILE_ATTRIBUTES)
            return failure(GetLastError(), path);
        if (current & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
            return Error{{}, path + u": not a plain file"};
        if (current & FILE_ATTRIBUTE_HIDDEN)
            return {};
        if (!SetFileAttributesW(wide(native.value()),
                                (current & settableAttributes) | FILE_ATTRIBUTE_HIDDEN))
            return failure(GetLastError(), path);
        return {};
    }

    Status SetAttributes(const std::u16string& path, uint16_t attributes) override {
        NoDiskPrompts quiet;
        auto native = nativeOf(path);
        if (!native)
            return native.error();
        const DWORD current = GetFileAttributesW(wide(native.value()));
        if (current == INVALID_FILE_ATTRIBUTES)
            return failure(GetLastError(), path);
        // Only the read-only bit is the caller's; hidden, system and archive stay as they are.
        DWORD next = current & settableAttributes & ~FILE_ATTRIBUTE_READONLY;
        if (attributes & AttrReadOnly)
            next |= FILE_ATTRIBUTE_READONLY;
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
            info.FileAttributes = next ? next : FILE_ATTRIBUTE_NORMAL;
            if (!SetFileInformationByHandle(link.get(), FileBasicInfo, &info, sizeof info))
                return failure(GetLastError(), path);
            return {};
        }
        if (!SetFileAttributesW(wide(native.value()), next ? next : FILE_ATTRIBUTE_NORMAL))
            return failure(GetLastError(), path);
        return {};
    }

    Result<int64_t> CopyFileWith(const std::u16string& source, const std::u16string& destFolder,
                                 const CopyRules& rules) override {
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
        destination += win32::LastName(source);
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
        const int64_t copied = static_cast<int64_t>(
            (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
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

    Status FlushFiles(const std::vector<std::u16string>& paths) override {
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

    Status RemoveTemporaryFiles(const std::u16string& folder) override {
        NoDiskPrompts quiet;
        std::u16string base = folder;
        if (base.empty() || base.back() != u'\\')
            base.push_back(u'\\');
        auto pattern = nativeOf(base + std::u16string(TemporaryPrefix) + u"*" +
                                std::u16string(TemporarySuffix));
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

    Result<std::u16string> ShortcutTarget(const std::u16string& path) override {
        NoDiskPrompts quiet;
        auto native = nativeOf(path);
        if (!native)
            return native.error();
        if (m_shellShortcuts) {
            if (auto target = shellShortcutTarget(native.value()))
                return *target;
        }
        // The shell could not read it (no COM, a damaged file, a target without a file-system
        // path): the file's own parts may still name the target.
        auto bytes = read(path, shortcutLimit);
        if (!bytes)
            return bytes.error();
        return ReadShortcutFile(path, bytes.value());
    }

    Result<std::string> ReadWholeFile(const std::u16string& path) override {
        NoDiskPrompts quiet;
        return read(path, wholeFileLimit);
    }

    Status WriteFileAtomic(const std::u16string& path, const std::string& bytes) override {
        NoDiskPrompts quiet;
        auto target = nativeOf(path);
        if (!target)
            return target.error();
        if (win32::LastName(path).empty())
            return failure(ERROR_INVALID_NAME, path);
        // Only a regular file of the program's is replaced; a link, a folder or a device there
        // stays exactly as it is.
        if (const std::u16string kind = nonRegularEntry(target.value()); !kind.empty())
            return notRegular(path, kind);
        const DWORD existing = GetFileAttributesW(wide(target.value()));
        if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY))
            return failure(ERROR_ALREADY_EXISTS, path);

        std::u16string temp;
        HANDLE created = INVALID_HANDLE_VALUE;
        for (int attempt = 0; created == INVALID_HANDLE_VALUE; ++attempt) {
            temp = temporaryName(folderOf(target.value()));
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
        // The new file keeps the attributes of the one it replaces; a new one gets none.
        const DWORD keep = existing == INVALID_FILE_ATTRIBUTES ? FILE_ATTRIBUTE_NORMAL
                                                               : existing & settableAttributes;
        SetFileAttributesW(wide(temp), keep ? keep : FILE_ATTRIBUTE_NORMAL);
        return moveOver(temp, target.value(), existing, path);
    }

    std::optional<std::u16string> FromNativePath(const std::string& native) override {
        return win32::ProgramPathOfNative(native);
    }

    Result<std::unique_ptr<InstanceLock>> LockInstance(const std::u16string& path) override {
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
        const std::u16string elsewhere = *runtime + u"\\" + hexText(info.dwVolumeSerialNumber) +
                                         u"-" + hexText(fileIndexOf(info)) + u"-" +
                                         hexText(nameHash(win32::LastName(path))) + u".lock";
        auto taken = lockAt(elsewhere, elsewhere);
        if (taken)
            return taken;
        return Error{beside.error().code, beside.error().message +
                                              u"; nor can one be kept elsewhere: " +
                                              taken.error().message};
    }

    std::optional<std::u16string> NativePathText(const std::u16string& path) override {
        auto native = nativeOf(path);
        if (!native)
            return std::nullopt;
        return native.value();
    }

private:
    // The hold on the lock file at `native` (`path` names it in messages): a lock, a null lock
    // when another process holds it, or an Error when it cannot be had there.
    static Result<std::unique_ptr<InstanceLock>> lockAt(const std::u16string& native,
                                                        const std::u16string& path) {
        const HANDLE opened =
            CreateFileW(wide(native), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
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
        if (!LockFileEx(opened, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                        &at)) {
            const DWORD code = GetLastError();
            if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING)
                return std::unique_ptr<InstanceLock>();
            return failure(code, path);
        }
        return std::unique_ptr<InstanceLock>(std::move(lock));
    }

    // What identifies the entry at `path` on its volume, with its times. Backup semantics open a
    // folder too, and without FILE_FLAG_OPEN_REPARSE_POINT a link gives what it leads to, so a
    // link back up the tree shows the identity of the folder it leads to.
    Result<BY_HANDLE_FILE_INFORMATION> identityOf(const std::u16string& path) {
        NoDiskPrompts quiet;
        auto native = nativeOf(path);
        if (!native)
            return native.error();
        return identityThrough(Handle(openForIdentity(native.value())), path);
    }

    // Opens the entry at the native path to read its identity, folders included.
    static HANDLE openForIdentity(const std::u16string& native) {
        return openExisting(native, FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS);
    }

    // The identity of the entry that `handle` has open (an Error naming `path` when it could not
    // be opened or read).
    static Result<BY_HANDLE_FILE_INFORMATION> identityThrough(const Handle& handle,
                                                              const std::u16string& path) {
        BY_HANDLE_FILE_INFORMATION info;
        if (!handle.valid() || !GetFileInformationByHandle(handle.get(), &info))
            return failure(GetLastError(), path);
        return info;
    }

    // The final path of an open entry, in the "\\?\" form: by its drive letter, or by the
    // volume's name when it has no letter.
    static Result<std::u16string> finalPathOf(HANDLE handle, const std::u16string& path) {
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
    static std::u16string fullPathOf(const std::u16string& native) {
        const DWORD size = GetFullPathNameW(wide(native), 0, nullptr, nullptr);
        std::u16string full(size, u'\0');
        const DWORD written =
            size ? GetFullPathNameW(wide(native), size, reinterpret_cast<wchar_t*>(full.data()),
                                    nullptr)
                 : 0;
        if (written == 0 || written >= size)
            return native;
        full.resize(written);
        return full;
    }

    // Moves `folder` to its parent; false at the root, whose part of the path is `root` long.
    static bool toParent(std::u16string& folder, size_t root) {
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
    static bool throughLink(std::u16string folder) {
        const size_t root = rootLengthOf(folder);
        do {
            const DWORD attributes = GetFileAttributesW(wide(folder));
            if (attributes == INVALID_FILE_ATTRIBUTES ||
                (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                return true;
        } while (toParent(folder, root));
        return false;
    }

    // True when `native` is the entry that `info` describes.
    static bool names(const std::u16string& native, const BY_HANDLE_FILE_INFORMATION& info) {
        Handle same(openExisting(native, FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS));
        BY_HANDLE_FILE_INFORMATION found;
        return same.valid() && GetFileInformationByHandle(same.get(), &found) &&
               found.dwVolumeSerialNumber == info.dwVolumeSerialNumber &&
               fileIndexOf(found) == fileIndexOf(info);
    }

    // How much of a final path names its volume's root, backslash included: \\?\C:\,
    // \\?\UNC\server\share\ or \\?\Volume{...}\.
    static size_t rootLengthOf(const std::u16string& path) {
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

    static uint64_t fileIndexOf(const BY_HANDLE_FILE_INFORMATION& info) {
        return (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }

    DWORD attributesOf(const std::u16string& path) const {
        auto native = nativeOf(path);
        return native ? GetFileAttributesW(wide(native.value())) : INVALID_FILE_ATTRIBUTES;
    }

    // Whether a failed copy is the source's fault: it can no longer be opened for reading.
    static bool sourceFailed(const std::u16string& native) {
        Handle file(openExisting(native, GENERIC_READ, 0));
        return !file.valid();
    }

    // Moves the finished temporary file over `target`. A read-only file there is replaced like
    // any other, and gets its read-only bit back if the move fails, so that it stays exactly
    // as it was.
    static Status moveOver(const std::u16string& temp, const std::u16string& target, DWORD existing,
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

    // Gives the finished temporary file the name `target` only where no entry has it; an entry
    // there stays as it was.
    static Status moveBeside(const std::u16string& temp, const std::u16string& target,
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

    Result<std::string> read(const std::u16string& path, size_t limit) const {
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
        if (static_cast<uint64_t>(size.QuadPart) > limit)
            return failure(ERROR_FILE_TOO_LARGE, path);
        std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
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

    std::u16string m_appFolder;
    bool m_shellShortcuts;
    // The kinds of the entries of the last listing with folders included.
    struct {
        std::u16string folder;
        std::unordered_map<std::u16string, bool> isFolder;
    } m_listed;
};

} // namespace

std::unique_ptr<Services> CreateWin32Services(const Win32ServicesOptions& options) {
    return std::make_unique<Win32Services>(options);
}

Result<std::unique_ptr<Services>> CreatePlatformServices() {
    return CreateWin32Services({});
}

} // namespace tl
