// Drive-form tests, module folders and dropped paths for the Win32 backend.
#include "services/win32/Win32Paths.h"

#include "base/Text.h"

namespace tl::win32 {

namespace {

bool isLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// The prefix that turns off the system's path parsing; the program's paths never carry it.
constexpr std::u16string_view longPrefix = u"\\\\?\\";

} // namespace

bool IsDrivePath(std::u16string_view path) {
    return path.size() >= 3 && isLetter(path[0]) && path[1] == u':' && path[2] == u'\\';
}

std::u16string FolderOfModule(std::u16string_view modulePath) {
    if (modulePath.starts_with(longPrefix) && IsDrivePath(modulePath.substr(longPrefix.size())))
        modulePath.remove_prefix(longPrefix.size());
    const size_t slash = modulePath.rfind(u'\\');
    if (slash == std::u16string_view::npos)
        return std::u16string(modulePath);
    // The root keeps its backslash: C:\ rather than the drive-relative C:.
    if (slash == 2 && IsDrivePath(modulePath))
        return std::u16string(modulePath.substr(0, 3));
    return std::u16string(modulePath.substr(0, slash));
}

std::optional<std::u16string> ProgramPathOfNative(std::string_view native) {
    std::u16string path = Utf8ToUtf16(native);
    for (char16_t& c : path)
        if (c == u'/')
            c = u'\\';
    if (path.starts_with(longPrefix) && IsDrivePath(std::u16string_view(path).substr(4)))
        path.erase(0, longPrefix.size());
    if (path.size() == 2 && isLetter(path[0]) && path[1] == u':')
        path.push_back(u'\\');
    if (!IsDrivePath(path) || path.find(u'\0') != std::u16string::npos)
        return std::nullopt;
    return path;
}

std::u16string_view LastName(std::u16string_view path) {
    const size_t slash = path.rfind(u'\\');
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

} // namespace tl::win32
