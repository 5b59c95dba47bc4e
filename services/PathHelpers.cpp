// Folder creation along a path and shortcut resolution.
#include "services/PathHelpers.h"

#include "services/DesktopServices.h"
#include "services/FileServices.h"

namespace tl {

// Works on path text and leaves the disk and the desktop to the services passed in. Folder
// creation grows the path one name at a time, so a parent is there before its child, and stops at
// the first failure, leaving the folders already made.
Status MakePath(FileServices& files, const std::u16string& path) {
    std::u16string full = path;
    // The loop handles a name only when it meets the backslash after it; without this the last
    // folder would be skipped.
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
        // For E:\Music\Rock this tests E:\Music, then E:\Music\Rock.
        if (!files.EntryExists(built, true)) {
            if (Status s = files.MakeFolder(built); !s)
                return s;
        }
    }
    return {};
}

std::u16string ResolveShortcut(DesktopServices& desktop, const std::u16string& path) {
    std::u16string tail = path.size() > 4 ? path.substr(path.size() - 4) : path;
    for (char16_t& c : tail)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    if (tail != u".lnk")
        return path;
    auto target = desktop.ShortcutTarget(path);
    return target ? target.value() : path;
}

} // namespace tl
