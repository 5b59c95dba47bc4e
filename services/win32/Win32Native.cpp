// Program paths as the system takes them, the system's failures, and the entries that are no
// regular file.
#include "services/win32/Win32Native.h"

#include "base/Helpers.h"
#include "services/win32/Win32Paths.h"

namespace tl::win32 {

namespace {

// Past this length a path needs the "\\?\" form; CreateDirectoryW stops 12 characters short of
// MAX_PATH, so that is where the plain form ends for every call used here.
constexpr size_t plainPathLimit = MAX_PATH - 12;

// The allocate flag makes FormatMessageW store a pointer to its own buffer, hence the cast of the
// pointer's address and the LocalFree below. Inserts are ignored because no arguments are passed
// for them.
std::u16string systemMessage(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD size = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::u16string text = size && buffer ? fromWide(buffer, size) : std::u16string();
    if (buffer)
        LocalFree(buffer);
    // System texts end in a line break, which would split the message that failure builds around
    // them.
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u' '))
        text.pop_back();
    if (text.empty())
        text = u"Windows error " + NumText(code);
    return text;
}

} // namespace

// The code is kept as the system gave it, so callers can compare it with the ERROR_ constants. It
// is passed by value, so GetLastError is read before systemMessage makes further system calls.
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

Result<std::u16string> nativeOf(const std::u16string& path) {
    // wide() hands over a null-terminated string, so a path with a null inside would silently name
    // a shorter one.
    if (!win32::IsDrivePath(path) || path.find(u'\0') != std::u16string::npos)
        return failure(ERROR_BAD_PATHNAME, path);
    // MAX_PATH is 260, so a path of 247 characters goes out unchanged and one of 248 gets the
    // prefix.
    if (path.size() < plainPathLimit)
        return path;
    // With no buffer the call returns the size needed including the terminator; the second call
    // returns the length without it. A good result is therefore smaller than `size`, and a first
    // call that failed with 0 also ends in the error below.
    const DWORD size = GetFullPathNameW(wide(path), 0, nullptr, nullptr);
    std::u16string full(size, u'\0');
    const DWORD written =
        GetFullPathNameW(wide(path), size, reinterpret_cast<wchar_t*>(full.data()), nullptr);
    if (written == 0 || written >= size)
        return failure(GetLastError(), path);
    full.resize(written);
    // The prefix turns off the system's parsing, so parts such as ".." had to be resolved by
    // GetFullPathNameW first.
    return u"\\\\?\\" + full;
}

// Without a backslash, rfind gives npos, npos + 1 wraps to 0, and the result is empty.
std::u16string folderOf(const std::u16string& native) {
    return native.substr(0, native.rfind(u'\\') + 1);
}

DWORD attributesOf(const std::u16string& path) {
    auto native = nativeOf(path);
    return native ? GetFileAttributesW(wide(native.value())) : INVALID_FILE_ATTRIBUTES;
}

bool isFolderAt(const std::u16string& path) {
    const DWORD attributes = attributesOf(path);
    // INVALID_FILE_ATTRIBUTES has every bit set, the folder bit too, so it must be ruled out
    // first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The caller owns the handle, INVALID_HANDLE_VALUE on failure. Opening a folder needs
// FILE_FLAG_BACKUP_SEMANTICS in `flags`.
HANDLE openExisting(const std::u16string& native, DWORD access, DWORD flags) {
    return CreateFileW(wide(native), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, flags, nullptr);
}

std::u16string nonRegularKind(HANDLE handle) {
    if (GetFileType(handle) != FILE_TYPE_DISK)
        return u"a device";
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info))
        return {};
    // Tested before the folder bit, because a link to a folder carries both and should be reported
    // as a link.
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

std::u16string nonRegularEntry(const std::u16string& native) {
    // One flag opens a link itself instead of its target, the other lets a folder open at all;
    // without them neither kind would be recognised here.
    Handle entry(openExisting(native, FILE_READ_ATTRIBUTES,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS));
    return entry.valid() ? nonRegularKind(entry.get()) : std::u16string();
}
} // namespace tl::win32
