// Folder creation along a path and shortcut resolution.
#include "services/PathHelpers.h"

#include "services/Services.h"

namespace tl {

Status MakePath(Services& services, const std::u16string& path) {
    std::u16string full = path;
    if (full.empty() || full.back() != u'\\')
        full.push_back(u'\\');
    std::u16string built;
    size_t start = 0;
    bool first = true;
    for (size_t end = full.find(u'\\'); end != std::u16string::npos;
         start = end + 1, end = full.find(u'\\', start)) {
        const std::u16string component = full.substr(start, end - start);
        if (first) {
            built = component; // the drive, such as E:, is neither tested nor created
            first = false;
            continue;
        }
        built += u'\\';
        built += component;
        if (!services.EntryExists(built, true)) {
            if (Status s = services.MakeFolder(built); !s)
                return s;
        }
    }
    return {};
}

std::u16string ResolveShortcut(Services& services, const std::u16string& path) {
    std::u16string tail = path.size() > 4 ? path.substr(path.size() - 4) : path;
    for (char16_t& c : tail)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    if (tail != u".lnk")
        return path;
    auto target = services.ShortcutTarget(path);
    return target ? target.value() : path;
}

} // namespace tl
