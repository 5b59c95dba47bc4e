// Bringing a device folder into line with the selection: mark, delete, budget, copy.
#include "engine/FindFilesC.h"
#include "services/Helpers.h"

#include <unordered_map>

namespace tl {

int16_t Percentage(int64_t done, int64_t count) {
    // The quotient first, then times 100, rounded down, as the display has always shown it.
    return static_cast<int16_t>((static_cast<double>(done) / static_cast<double>(count)) * 100);
}

namespace {

// Library folders that are the device folder itself, however they are spelled.
std::vector<std::u16string_view> libraryFoldersAt(RunContext& context,
                                                  const std::u16string& devicePath) {
    std::vector<std::u16string_view> same;
    const RunState& run = context.run;
    auto device = context.services.FolderIdentity(devicePath);
    if (!device)
        return same;
    for (size_t f = 0; f < run.FolderIds.size() && f < run.Folders.size(); ++f)
        if (run.FolderIds[f] == device.value() && run.Folders[f] != devicePath)
            same.push_back(run.Folders[f]);
    return same;
}

void markFilesOnDevice(RunContext& context, const std::u16string& devicePath) {
    RunState& run = context.run;
    std::unordered_map<std::u16string_view, int32_t> devIndex;
    devIndex.reserve(run.DevFiles.size());
    for (int32_t j = run.DevFileLast; j >= 0; --j)
        devIndex[run.DevFiles[static_cast<size_t>(j)]] = j; // the first j wins
    const auto mark = [&](int32_t i, std::u16string_view devicePathOfFile) {
        auto found = devIndex.find(devicePathOfFile);
        if (found == devIndex.end())
            return false;
        run.DevKeep[static_cast<size_t>(found->second)] = 1;
        run.OnDevice[static_cast<size_t>(i)] = 1;
        return true;
    };
    // A device folder that is a library folder spelled another way (another case, a trailing
    // backslash) still holds the selected files themselves: deleting them before the copy
    // would lose them, so they are matched by folder identity as well as by text.
    const auto sameFolders = libraryFoldersAt(context, devicePath);
    for (int32_t i = 0; i <= run.SelLast; ++i) {
        const std::u16string& path = run.Selection[static_cast<size_t>(i)].Path;
        if (mark(i, path))
            continue;
        for (std::u16string_view folder : sameFolders) {
            if (path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 ||
                path[folder.size()] != u'\\')
                continue;
            const std::u16string_view name = std::u16string_view(path).substr(folder.size() + 1);
            if (name.find(u'\\') == std::u16string_view::npos &&
                mark(i, devicePath + u"\\" + std::u16string(name)))
                break;
        }
    }
}

void deleteUnselected(RunContext& context) {
    RunState& run = context.run;
    Services& services = context.services;
    for (int32_t i = 0; i <= run.DevFileLast; ++i) {
        const std::u16string& path = run.DevFiles[static_cast<size_t>(i)];
        if (run.DevKeep[static_cast<size_t>(i)] == 0) {
            Status status;
            bool madeWritable = false;
            auto attributes = services.Attributes(path);
            if (!attributes) {
                status = attributes.error();
            } else if (attributes.value() & AttrReadOnly) {
                status = services.SetAttributes(path, attributes.value() - AttrReadOnly);
                madeWritable = status.ok();
            }
            if (status)
                status = services.DeleteFile(path);
            if (!status)
                run.Failures.push_back({path, status.error().message});
            // A file that stays keeps its read-only bit: it was cleared only for the deletion.
            if (!status && madeWritable)
                if (Status back = services.SetAttributes(path, attributes.value()); !back)
                    run.Failures.push_back({path, back.error().message});
        }
        context.display.SetPercT(NumText(Percentage(i + 1, run.DevFileLast + 1)));
        context.display.Yield();
    }
}

int64_t copyBudget(RunContext& context, const std::u16string& devicePath, int32_t capacityMB) {
    int64_t budget = static_cast<int64_t>(capacityMB) * 1048576;
    if (devicePath.empty())
        return budget;
    // Read after the deletions, so that the space they released counts.
    auto free = context.services.FreeSpace(devicePath[0]);
    if (!free)
        context.run.Failures.push_back({devicePath, free.error().message});
    else if (free.value() < budget)
        budget = free.value();
    return budget;
}

void copySelection(RunContext& context, const std::u16string& devicePath, int64_t budget) {
    RunState& run = context.run;
    const std::u16string destination = devicePath + u"\\";
    for (int32_t i = 0; i <= run.SelLast; ++i) {
        const SelectedFile& file = run.Selection[static_cast<size_t>(i)];
        if (run.OnDevice[static_cast<size_t>(i)] == 0) {
            budget -= file.Size;
            if (budget < 0) {
                context.display.SetPercT(u"100");
                break;
            }
            if (Status s = context.services.CopyFile(file.Path, destination); !s) {
                run.Failures.push_back({file.Path, s.error().message});
                budget += file.Size; // nothing was written
            }
        }
        context.display.SetPercT(NumText(Percentage(i + 1, run.SelLast + 1)));
        context.display.Yield();
    }
}

} // namespace

void SyncDevice(RunContext& context, const std::u16string& devicePath, int32_t capacityMB) {
    RunDisplay& display = context.display;
    markFilesOnDevice(context, devicePath);

    display.SetWorkL(u"DEL");
    display.SetPercL(u"%");
    display.SetPercT(u"0");
    deleteUnselected(context);

    const int64_t budget = copyBudget(context, devicePath, capacityMB);

    display.SetWorkL(u"COPY");
    copySelection(context, devicePath, budget);

    display.SetWorkL(u"");
    display.SetPercL(u"");
    display.SetPercT(u"");
}

} // namespace tl
