// Win32 fixtures: attributes, sizes, held and locked files, named events.
#include "Win32Files.h"

#include <stdexcept>
#include <windows.h>

namespace tl::test {

namespace fs = std::filesystem;

namespace {

// Puts files, folders, events and the environment into states that need direct Win32 calls, and
// reads some of them back. Setup functions and constructors mostly throw std::runtime_error with
// the path or name when a call fails, so that a test stops at its broken fixture. HeldOpen,
// LockedTail and NamedEvent each own one handle, and the state they set up lasts as long as the
// object.
DWORD attributesOf(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        throw std::runtime_error("no attributes for " + path.string());
    return attributes;
}

// SetFileAttributesW replaces the whole set, so the present attributes are read first and the new
// one is added to them. The directory bit is reported for folders but cannot be set, so it is
// masked out.
void addAttribute(const fs::path& path, DWORD attribute) {
    if (!SetFileAttributesW(path.c_str(),
                            (attributesOf(path) & ~FILE_ATTRIBUTE_DIRECTORY) | attribute))
        throw std::runtime_error("cannot set attributes of " + path.string());
}

// Widens each char by itself, which is right for ASCII names only.
std::wstring wideName(const std::string& name) {
    return std::wstring(name.begin(), name.end());
}

} // namespace

void MakeOld(const fs::path& path) {
    // A folder opens only with backup semantics.
    const HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open " + path.string());
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // A FILETIME is two 32-bit halves; the union joins them so that the subtraction borrows across
    // them. Two days are 1,728,000,000,000 units, more than 32 bits hold, hence the ULL.
    ULARGE_INTEGER t{{now.dwLowDateTime, now.dwHighDateTime}};
    t.QuadPart -= 2ULL * 24 * 3600 * 10000000; // in 100 ns
    const FILETIME old{t.LowPart, t.HighPart};
    const BOOL set = SetFileTime(h, nullptr, nullptr, &old);
    // Closed before the result is looked at, so that the throw below does not leak the handle.
    CloseHandle(h);
    if (!set)
        throw std::runtime_error("cannot set the time of " + path.string());
}

void AddHiddenAttribute(const fs::path& path) {
    addAttribute(path, FILE_ATTRIBUTE_HIDDEN);
}

void AddSystemAttribute(const fs::path& path) {
    addAttribute(path, FILE_ATTRIBUTE_SYSTEM);
}

bool HasHiddenAttribute(const fs::path& path) {
    return (attributesOf(path) & FILE_ATTRIBUTE_HIDDEN) != 0;
}

bool HasReadOnlyAttribute(const fs::path& path) {
    return (attributesOf(path) & FILE_ATTRIBUTE_READONLY) != 0;
}

void SetFileSize(const fs::path& path, int64_t bytes) {
    // CREATE_ALWAYS drops the content of an existing file.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot create " + path.string());
    LARGE_INTEGER size;
    size.QuadPart = bytes;
    // The pointer may be moved past the end of the file; SetEndOfFile then makes that position the
    // file's length.
    const bool sized = SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    if (!sized)
        throw std::runtime_error("cannot size " + path.string());
}

namespace {

void removeTree(const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + name;
            // DeleteFileW refuses a read-only file, so the attributes are reset first. `data`
            // still has the old ones, which tell a folder from a file below.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(find, &data));
        // The search is closed before RemoveDirectoryW, as its open handle would keep the folder
        // from going away.
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

} // namespace

void RemoveTree(const fs::path& folder) {
    // The prefix lifts the MAX_PATH limit but also turns off path normalisation, so `folder` must
    // be absolute and written with backslashes.
    removeTree(L"\\\\?\\" + folder.wstring());
}

void SetEnvironment(const std::string& name, const std::string& value) {
    const std::wstring wide = fs::u8path(value).wstring();
    SetEnvironmentVariableW(wideName(name).c_str(), value.empty() ? nullptr : wide.c_str());
}

HeldOpen::HeldOpen(const fs::path& path)
    : m_handle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr)) {
    if (m_handle == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open " + path.string());
}

HeldOpen::~HeldOpen() {
    CloseHandle(m_handle);
}

LockedTail::LockedTail(const fs::path& path, uint64_t offset)
    : m_handle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr)) {
    if (m_handle == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open " + path.string());
    // Here OVERLAPPED only carries the start of the lock, split into halves: offset 4294967297
    // gives Offset 1 and OffsetHigh 1. The length has 2^20 in its high half, which is 2^52 bytes.
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    // A length that reaches far past any test file, without running past 2^64.
    if (!LockFileEx(m_handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 0, 1 << 20,
                    &at))
        throw std::runtime_error("cannot lock " + path.string());
}

LockedTail::~LockedTail() {
    CloseHandle(m_handle); // closing releases the lock
}

// If an event of this name already exists, CreateEventW opens it with the state it has, so a name
// should not be reused while another handle to it is open.
NamedEvent::NamedEvent(const std::string& name)
    : m_handle(CreateEventW(nullptr, TRUE, FALSE, wideName(name).c_str())) {
    if (!m_handle)
        throw std::runtime_error("cannot create the event " + name);
}

NamedEvent::~NamedEvent() {
    CloseHandle(m_handle);
}

void NamedEvent::set() {
    SetEvent(m_handle);
}

bool NamedEvent::isSet() const {
    // A timeout of 0 makes this a poll, and as the event is manual-reset, asking does not clear
    // it.
    return WaitForSingleObject(m_handle, 0) == WAIT_OBJECT_0;
}

bool NamedEvent::waitSet() const {
    return WaitForSingleObject(m_handle, 60 * 1000) == WAIT_OBJECT_0;
}

} // namespace tl::test
