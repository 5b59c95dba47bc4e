// Walking the library tree and listing the matching files.
#include "engine/FindFolderC.h"

#include "engine/FindFilesC.h"

namespace tl {

namespace {

// Lists `folder` with folders included and appends its subfolders; false when it could not
// be listed.
bool appendSubfolders(RunContext& context, const std::u16string& folder) {
    RunState& run = context.run;
    Services& services = context.services;
    auto names = services.ListFolder(folder + u"\\", true);
    if (!names) {
        run.Failures.push_back({folder, names.error().message});
        return false;
    }
    for (const std::u16string& name : names.value()) {
        if (name == u"." || name == u"..")
            continue;
        std::u16string path = folder + u"\\" + name;
        if (!services.IsFolder(path))
            continue;
        auto id = services.FolderIdentity(path);
        if (!id) {
            run.Failures.push_back({path, id.error().message});
            continue;
        }
        if (!run.FoldersSeen.insert(id.value()).second)
            continue; // entered already, through a link or another name
        ++run.FolderLast;
        run.Folders.push_back(std::move(path));
        run.FolderIds.push_back(id.value());
    }
    return true;
}

} // namespace

void BeginFolders(RunContext& context, const std::u16string& libraryPath) {
    RunState& run = context.run;
    run.Folders.assign(1, libraryPath);
    run.FolderLast = 0;
    run.FolderIds.clear();
    run.FoldersSeen.clear();
    run.LibraryUnreadable.reset();
    // The library folder counts as entered, so a link back to it is not followed.
    auto id = context.services.FolderIdentity(libraryPath);
    run.FolderIds.push_back(id ? id.value() : FolderId{~0ull, ~0ull});
    if (id)
        run.FoldersSeen.insert(id.value());
}

void CollectFolders(RunContext& context, std::u16string folder) {
    // Taken by value: callers pass an entry of Folders, which the walk appends to.
    RunState& run = context.run;
    // Each folder's listing is taken whole before any subfolder is entered; the subfolders
    // that one listing appended are then walked in order. An explicit stack of those ranges
    // keeps deep trees off the call stack.
    struct Range {
        int32_t next;
        int32_t end;
    };
    std::vector<Range> pending;
    const int32_t oldLast = run.FolderLast;
    if (!appendSubfolders(context, folder)) {
        run.LibraryUnreadable = std::move(run.Failures.back());
        run.Failures.pop_back();
        return;
    }
    if (run.FolderLast != oldLast)
        pending.push_back({oldLast + 1, run.FolderLast});
    while (!pending.empty()) {
        Range& top = pending.back();
        if (top.next > top.end) {
            pending.pop_back();
            continue;
        }
        const int32_t k = top.next++;
        const int32_t before = run.FolderLast;
        // Copied: appending may move the list.
        const std::u16string sub = run.Folders[static_cast<size_t>(k)];
        appendSubfolders(context, sub);
        if (run.FolderLast != before)
            pending.push_back({before + 1, run.FolderLast});
    }
}

namespace {

// Lists the plain files of `folder` and appends those that pass the filter, each with a cleared
// flag.
void appendMatchingFiles(RunContext& context, const std::u16string& folder,
                         std::vector<std::u16string>& files, std::vector<int16_t>& flags,
                         int32_t& last) {
    RunState& run = context.run;
    const std::u16string base = folder + u"\\";
    auto names = context.services.ListFolder(base, false);
    if (!names) {
        run.Failures.push_back({folder, names.error().message});
        return;
    }
    for (const std::u16string& name : names.value()) {
        if (!MatchesExtension(run, base, name))
            continue;
        ++last;
        files.push_back(base + name);
        flags.push_back(0);
    }
}

} // namespace

void CollectLibraryFiles(RunContext& context) {
    RunState& run = context.run;
    run.LibFiles.clear();
    run.Picked.clear();
    run.LibFileLast = -1;
    for (int32_t f = 0; f <= run.FolderLast; ++f)
        appendMatchingFiles(context, run.Folders[static_cast<size_t>(f)], run.LibFiles, run.Picked,
                            run.LibFileLast);
}

void CollectDeviceFiles(RunContext& context) {
    RunState& run = context.run;
    run.DevFiles.clear();
    run.DevKeep.clear();
    run.DevFileLast = -1;
    // Only the folder itself: its subfolders are never entered.
    appendMatchingFiles(context, run.DevicePath, run.DevFiles, run.DevKeep, run.DevFileLast);
}

} // namespace tl
