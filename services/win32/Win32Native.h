// What every part of the Win32 backend shares: program paths as the system takes them, the
// system's failures as Errors that name the path, and owners of the system's handles.
#pragma once

#include "base/Result.h"

#include <string>
#include <windows.h>

// The services' own member names, which windows.h turns into its A and W forms.
#undef CopyFile
#undef DeleteFile

namespace tl::win32 {

// What the system itself reports when a folder is opened as a file.
constexpr DWORD folderNotFile = ERROR_ACCESS_DENIED;
// The attribute bits that SetFileAttributesW accepts back.
constexpr DWORD settableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                     FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                     FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

inline const wchar_t* wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

inline std::u16string fromWide(const wchar_t* text, size_t size) {
    return std::u16string(reinterpret_cast<const char16_t*>(text), size);
}

// The system's error `code` for `path`: the code in std::system_category and the system's text
// after the path.
Error failure(DWORD code, const std::u16string& path);

// The root of the drive `letter`, upper case: E:\.
std::u16string rootOf(char16_t letter);
bool isDriveLetter(char16_t letter);

// The path as the system takes it. The program's paths are of drive form only: a relative path
// would silently depend on the current folder.
Result<std::u16string> nativeOf(const std::u16string& path);

// The folder part of a native path, with its backslash: E:\Music\ for E:\Music\a.mp3.
std::u16string folderOf(const std::u16string& native);

// The system's attributes of the entry at the program path `path`; INVALID_FILE_ATTRIBUTES when
// there is none or the path is not of drive form.
DWORD attributesOf(const std::u16string& path);
// True when the entry at `path` has the folder bit (a link to a folder counts as a folder).
bool isFolderAt(const std::u16string& path);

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

// Opens an existing entry without keeping others from reading, writing or removing it meanwhile.
HANDLE openExisting(const std::u16string& native, DWORD access, DWORD flags);

// What kind of entry an open handle names when it is no regular file ("a device", "a folder",
// "a symbolic link or another reparse point"); empty for a regular file. A handle opened with
// FILE_FLAG_OPEN_REPARSE_POINT names the link itself.
std::u16string nonRegularKind(HANDLE handle);

// The refusal of an entry that is no regular file, of the `kind` that nonRegularKind gives.
Error notRegular(const std::u16string& path, const std::u16string& kind);

// The kind of the entry at `native` itself when it is no regular file; empty for a regular
// file and for nothing there.
std::u16string nonRegularEntry(const std::u16string& native);

} // namespace tl::win32
