// Walking the library tree and listing the matching files.
#include "engine/FindFolderC.h"

#include "engine/DeviceRecords.h"
#include "engine/ExtensionFilter.h"

#include <algorithm>
#include <memory>

namespace tl {

namespace {

// At most this many folders of the walk are held open at once; deeper ones are opened by their
// path, which the services still resolve whatever its length.
constexpr size_t openFolderLimit = 64;

// Keeps the plain files of one listing for the scans, with their lengths when it gave them.
void keepFiles(RunState& run, FolderContents& contents) {
    ++run.ListingsVersion;
    const size_t before = run.FileNameEnds.size();
    for (const std::u16string& name : contents.files) {
        run.FileNames += name;
        run.FileNameEnds.push_back(static_cast<uint32_t>(run.FileNames.size()));
    }
    if (!contents.sizes.empty() || !run.FileSizes.empty()) {
        run.FileSizes.resize(before, -1);
        if (contents.sizes.size() == contents.files.size())
            run.FileSizes.insert(run.FileSizes.end(), contents.sizes.begin(), contents.sizes.end());
        else
            run.FileSizes.resize(run.FileNameEnds.size(), -1);
    }
}

// Lists `folder`, which is Folders[index] (or no entry of it when `index` is -1), opened
// through `parent` when one is given; keeps its files and appends its subfolders. Gives the open
// folder, for opening those subfolders through it.
std::unique_ptr<FolderHandle> listFolder(RunContext& context, const std::u16string& folder,
                                         int32_t index, FolderHandle* parent,
                                         std::u16string_view name) {
    RunState& run = context.run;
    Services& services = context.services;
    const auto f = static_cast<size_t>(index);
    if (index >= 0 && run.FolderListed.size() <= f) {
        run.FolderFileBegin.resize(f + 1, 0);
        run.FolderFileEnd.resize(f + 1, 0);
        run.FolderListed.resize(f + 1, 0);
    }
    auto handle = services.OpenFolder(folder, parent, name);
    Result<FolderContents> contents = handle ? services.ReadFolder(*handle.value(), folder)
                                             : Result<FolderContents>(handle.error());
    if (!contents) {
        run.Failures.push_back({folder, contents.error().message});
        return nullptr;
    }
    if (index >= 0) {
        run.FolderFileBegin[f] = static_cast<uint32_t>(run.FileNameEnds.size());
        keepFiles(run, contents.value());
        run.FolderFileEnd[f] = static_cast<uint32_t>(run.FileNameEnds.size());
        run.FolderListed[f] = 1;
    }
    for (FolderContents::Subfolder& sub : contents.value().folders) {
        if (!sub.id) {
            run.Failures.push_back({folder + u"\\" + sub.name, sub.id.error().message});
            continue;
        }
        if (!run.FoldersSeen.insert(sub.id.value()).second)
            continue; // entered already, through a link or another name
        ++run.FolderLast;
        run.Folders.push_back(folder + u"\\" + sub.name);
        run.FolderIds.push_back(sub.id.value());
    }
    return std::move(handle.value());
}

} // namespace

void BeginFolders(RunContext& context, const std::u16string& libraryPath) {
    RunState& run = context.run;
    run.Folders.assign(1, libraryPath);
    run.FolderLast = 0;
    run.FolderIds.clear();
    run.FoldersSeen.clear();
    run.FileNames.clear();
    run.FileNameEnds.clear();
    run.FileSizes.clear();
    run.FolderFileBegin.clear();
    run.FolderFileEnd.clear();
    run.FolderListed.clear();
    run.DevicesScanned.clear();
    run.LibraryUnreadable.reset();
    ++run.ListingsVersion;
    // The selection names its files by their places in the listings that this walk replaces.
    run.Selection.clear();
    run.SelAlbums.clear();
    run.OnDevice.clear();
    run.SelLast = -1;
    run.TotalBytes = 0;
    // So do the songs' facts of the run's refresh.
    run.RunSongs = {};
    // The library folder counts as entered, so a link back to it is not followed.
    auto id = context.services.FolderIdentity(libraryPath);
    run.FolderIds.push_back(id ? id.value() : FolderId{~0ull, ~0ull});
    if (id)
        run.FoldersSeen.insert(id.value());
}

void CollectFolders(RunContext& context, std::u16string folder) {
    RunState& run = context.run;
    // Each folder's listing is taken whole before any subfolder is entered; the subfolders
    // that one listing appended are then walked in order. An explicit stack of those ranges
    // keeps deep trees off the call stack; each range keeps its parent open.
    struct Range {
        int32_t next;
        int32_t end;
        std::unique_ptr<FolderHandle> parent;
        size_t parentLength;
    };
    std::vector<Range> pending;
    // The walk starts from an entry of Folders (the run passes slot 0); another folder is
    // walked below without its own files being kept.
    int32_t index = -1;
    for (int32_t f = 0; f <= run.FolderLast && index < 0; ++f)
        if (run.Folders[static_cast<size_t>(f)] == folder)
            index = f;
    size_t open = 0;
    // Lists folder k (opened through `parent`, whose path is `parentLength` long, when given).
    const auto enter = [&](int32_t k, FolderHandle* parent, size_t parentLength) {
        const int32_t before = run.FolderLast;
        // Copied: appending to Folders may move it.
        const std::u16string path = k >= 0 ? run.Folders[static_cast<size_t>(k)] : folder;
        const std::u16string_view name =
            parent ? std::u16string_view(path).substr(parentLength + 1) : std::u16string_view();
        auto handle = listFolder(context, path, k, parent, name);
        if (run.FolderLast == before)
            return;
        if (handle && open >= openFolderLimit)
            handle.reset();
        open += handle ? 1 : 0;
        pending.push_back({before + 1, run.FolderLast, std::move(handle), path.size()});
    };
    enter(index, nullptr, 0);
    if (index >= 0 && run.FolderListed[static_cast<size_t>(index)] == 0) {
        // Nothing at all is known of a library that could not be listed, not even that it is
        // empty: the run must not take it for one.
        run.LibraryUnreadable = std::move(run.Failures.back());
        run.Failures.pop_back();
        return;
    }
    while (!pending.empty()) {
        Range& top = pending.back();
        if (top.next > top.end) {
            open -= top.parent ? 1 : 0;
            pending.pop_back();
            continue;
        }
        const int32_t k = top.next++;
        // `top` may move once enter appends to pending; nothing of it is used after.
        enter(k, top.parent.get(), top.parentLength);
    }
    // The kept names grow with the walk and stay for the whole run: no room left over.
    run.FileNames.shrink_to_fit();
    run.FileNameEnds.shrink_to_fit();
}

namespace {

// Lists the plain files of `folder` and appends those that pass the filter, each with a cleared
// flag.
template <class Paths>
void appendMatchingFiles(RunContext& context, const std::u16string& folder, Paths& files,
                         std::vector<int16_t>& flags, int32_t& last) {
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

// True when folder f lies where a device folder of this run already was: its synchronisation
// may have changed the folder since the walk listed it.
bool changedByADevice(const RunState& run, size_t f) {
    if (run.DevicesScanned.empty() || f >= run.FolderIds.size())
        return false;
    for (const FolderId& device : run.DevicesScanned)
        if (device == run.FolderIds[f])
            return true;
    return false;
}

// The extensions of the current filter.
std::vector<std::u16string> filterExtensions(const RunState& run) {
    std::vector<std::u16string> extensions;
    for (int j = 0; j <= run.ExtLast; ++j)
        extensions.push_back(run.ExtTable[static_cast<size_t>(j)].Ext);
    return extensions;
}

// True when the last scan holds what a scan now would give: it was made of the kept listings
// alone, they have not changed since, the filter is the same, and no device scanned since
// then lies at a library folder.
bool lastScanHolds(const RunState& run) {
    const auto& last = run.LibScanMadeOf;
    if (!last.valid || last.listings != run.ListingsVersion || last.folderLast != run.FolderLast ||
        run.LibFiles.size() != static_cast<size_t>(run.LibFileLast + 1) ||
        last.extensions != filterExtensions(run) || last.extAnyCase != run.ExtAnyCase)
        return false;
    for (int32_t f = 0; f <= run.FolderLast; ++f)
        if (changedByADevice(run, static_cast<size_t>(f)))
            return false;
    return true;
}

} // namespace

void CollectLibraryFiles(RunContext& context) {
    RunState& run = context.run;
    if (lastScanHolds(run)) {
        run.Picked.assign(run.LibFiles.size(), 0);
        return;
    }
    run.LibScanMadeOf.valid = false;
    bool fromListings = true;
    run.LibFiles.clear();
    run.LibFiles.Bind(&run.Folders, &run.FileNames, &run.FileNameEnds);
    run.LibFiles.reserve(run.FileNameEnds.size());
    run.Picked.clear();
    run.LibSizes.clear();
    run.LibFileLast = -1;
    const bool sized = !run.FileSizes.empty();
    for (int32_t f = 0; f <= run.FolderLast; ++f) {
        const auto fs = static_cast<size_t>(f);
        if (fs >= run.FolderListed.size()) {
            // Not listed by a walk (a list made by hand): read from the disk.
            fromListings = false;
            appendMatchingFiles(context, run.Folders[fs], run.LibFiles, run.Picked,
                                run.LibFileLast);
            continue;
        }
        if (run.FolderListed[fs] == 0)
            continue; // reported by the walk
        if (changedByADevice(run, fs)) {
            fromListings = false;
            if (sized)
                run.LibSizes.resize(run.LibFiles.size(), -1);
            appendMatchingFiles(context, run.Folders[fs], run.LibFiles, run.Picked,
                                run.LibFileLast);
            if (sized)
                run.LibSizes.resize(run.LibFiles.size(), -1);
            continue;
        }
        const std::u16string base = run.Folders[fs] + u"\\";
        const std::u16string_view names = run.FileNames;
        for (uint32_t k = run.FolderFileBegin[fs]; k < run.FolderFileEnd[fs]; ++k) {
            const uint32_t from = k == 0 ? 0 : run.FileNameEnds[k - 1];
            const std::u16string_view name = names.substr(from, run.FileNameEnds[k] - from);
            if (!MatchesExtension(run, base, name))
                continue;
            ++run.LibFileLast;
            run.LibFiles.PushKept(static_cast<uint32_t>(f), k);
            run.Picked.push_back(0);
            if (sized)
                run.LibSizes.push_back(run.FileSizes[k]);
        }
    }
    if (sized)
        run.LibSizes.resize(run.LibFiles.size(), -1);
    if (fromListings)
        run.LibScanMadeOf = {true, run.ListingsVersion, run.FolderLast, filterExtensions(run),
                             run.ExtAnyCase};
}

void CollectDeviceFiles(RunContext& context) {
    RunState& run = context.run;
    run.DevFiles.clear();
    run.DevKeep.clear();
    run.DevFileLast = -1;
    // The synchronisation that follows may change this folder; a library folder at the same
    // place is listed afresh for the devices after this one.
    if (auto id = context.services.FolderIdentity(run.DevicePath))
        run.DevicesScanned.push_back(id.value());
    // Only the folder itself: its subfolders are never entered.
    appendMatchingFiles(context, run.DevicePath, run.DevFiles, run.DevKeep, run.DevFileLast);
    if (run.DeviceOwnNames.empty())
        return;
    size_t kept = 0;
    for (size_t i = 0; i < run.DevFiles.size(); ++i) {
        const std::u16string& path = run.DevFiles[i];
        const size_t slash = path.rfind(u'\\');
        const std::u16string_view name =
            std::u16string_view(path).substr(slash == std::u16string::npos ? 0 : slash + 1);
        if (std::any_of(run.DeviceOwnNames.begin(), run.DeviceOwnNames.end(),
                        [&](const std::u16string& own) { return SameNameIgnoringCase(own, name); }))
            continue;
        if (kept != i) {
            run.DevFiles[kept] = std::move(run.DevFiles[i]);
            run.DevKeep[kept] = run.DevKeep[i];
        }
        ++kept;
    }
    run.DevFiles.resize(kept);
    run.DevKeep.resize(kept);
    run.DevFileLast = static_cast<int32_t>(kept) - 1;
}

} // namespace tl
