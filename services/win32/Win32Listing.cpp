// The one walk over a folder's entries, and the walk's listing built on it.
#include "services/win32/Win32Listing.h"

#include "services/win32/Win32Entries.h"
#include "services/win32/Win32Identity.h"
#include "services/win32/Win32Native.h"

#include <cwchar>
#include <unordered_map>

namespace tl::win32 {

// Walks a folder with the system's find calls and hands the visible entries to a callback; the two
// listings below differ only in what their callbacks keep. ReadFolder sorts one folder's entries
// into subfolders with identities and files with lengths. FileStamps groups the wanted files by
// folder, so that one walk measures a whole group. Both build the search pattern through nativeOf
// and hold NoDiskPrompts for the duration of the walk. Lengths and times come from the find data,
// except for links, whose own values do not describe their targets.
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
        // A copy of the name is taken because the next FindNextFileW overwrites `data`; a visitor
        // must likewise copy what it keeps.
        const std::u16string name = fromWide(data.cFileName, wcslen(data.cFileName));
        if (name == u"." || name == u"..")
            continue;
        if (data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
            continue;
        visit(name, data);
    } while (FindNextFileW(find.get(), &data));
    // The loop ends both at the last entry and on a failure midway, and only the error code tells
    // them apart. By then visit has already run for the earlier entries, so on a failure a caller
    // may hold a partial result.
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
            // files and sizes grow together, so an index means the same file in both; -1 marks a
            // length still to be asked for.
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

std::vector<FileStamp> FileStamps(const std::vector<FolderFile>& files) {
    NoDiskPrompts quiet;
    std::vector<FileStamp> stamps(files.size());
    std::unordered_map<std::u16string_view, size_t> wanted;
    // Takes one run of neighbouring files with the same folder per turn. Folders A, A, B, A cost
    // three walks, so input grouped by folder is cheapest. Stamps keep the order of `files`,
    // because `wanted` maps each name to its index there.
    for (size_t i = 0; i < files.size();) {
        const std::u16string_view folder = files[i].folder;
        size_t end = i;
        // The keys are views into `files`, which outlives the map, so no name is copied.
        wanted.clear();
        for (; end < files.size() && files[end].folder == folder; ++end)
            wanted.emplace(files[end].name, end);
        const std::u16string base = std::u16string(folder) + u"\\";
        i = end;
        auto native = nativeOf(base + u'*');
        // `i` already points past this run, so skipping it cannot loop forever.
        if (!native)
            continue; // each stays unmeasured
        (void)ForEachEntry(
            native.value(), base, base,
            [&](const std::u16string& name, const WIN32_FIND_DATAW& data) {
                const auto found = wanted.find(name);
                if (found == wanted.end() || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    return;
                FileStamp& stamp = stamps[found->second];
                if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                    // A link's own length and time are not its file's.
                    auto size = FileLength(base + name);
                    auto time = ModificationTime(base + name);
                    if (size && time)
                        stamp = {size.value(), time.value()};
                    return;
                }
                // Both halves are widened before the shift, since a 32-bit value cannot be shifted
                // by 32. The subtraction below then moves the zero point and the factor gives
                // nanoseconds: 116444736010000000 steps become 10000000 * 100 = 1000000000, one
                // second.
                const uint64_t steps =
                    (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                    data.ftLastWriteTime.dwLowDateTime;
                stamp.size = static_cast<int64_t>(
                    (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
                // 100-nanosecond steps since 1601, as ModificationTime gives.
                stamp.modified = (static_cast<int64_t>(steps) - 116444736000000000LL) * 100;
            });
    }
    return stamps;
}

} // namespace tl::win32
