// The one walk over a folder's entries, and the walk's listing built on it.
#include "services/win32/Win32Listing.h"

#include "services/win32/Win32Identity.h"
#include "services/win32/Win32Native.h"

#include <cwchar>

namespace tl::win32 {

Status ForEachEntry(
    const std::u16string& pattern, const std::u16string& folder, const std::u16string& named,
    const std::function<void(const std::u16string& name, const WIN32_FIND_DATAW& data)>& visit) {
    WIN32_FIND_DATAW data;
    FindHandle find(FindFirstFileExW(wide(pattern), FindExInfoBasic, &data, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!find.valid()) {
        const DWORD code = GetLastError();
        // An empty drive root has no entry at all, not even "." and "..".
        if (code != ERROR_FILE_NOT_FOUND || !isFolderAt(folder))
            return failure(code, named);
        return {};
    }
    do {
        const std::u16string name = fromWide(data.cFileName, wcslen(data.cFileName));
        if (name == u"." || name == u"..")
            continue;
        if (data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
            continue;
        visit(name, data);
    } while (FindNextFileW(find.get(), &data));
    const DWORD code = GetLastError();
    if (code != ERROR_NO_MORE_FILES)
        return failure(code, named);
    return {};
}

Result<FolderContents> ReadFolder(const std::u16string& path) {
    NoDiskPrompts quiet;
    const std::u16string base = path + u"\\";
    auto native = nativeOf(base + u'*');
    if (!native)
        return failure(ERROR_BAD_PATHNAME, base);
    FolderContents contents;
    Status listed = ForEachEntry(
        native.value(), base, base, [&](const std::u16string& name, const WIN32_FIND_DATAW& data) {
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                contents.folders.push_back({name, FolderIdentity(base + name)});
                return;
            }
            contents.files.push_back(name);
            // A link's own length is not its file's; FileLength follows it.
            contents.sizes.push_back(
                (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                    ? -1
                    : static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) |
                                           data.nFileSizeLow));
        });
    if (!listed)
        return listed.error();
    return contents;
}

} // namespace tl::win32
