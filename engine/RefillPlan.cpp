// Deciding a device's refill and applying it: mark, keep, delete, budget, copy.
#include "engine/RefillPlan.h"

#include "base/Helpers.h"
#include "engine/CapacityBytes.h"
#include "engine/Conversions.h"
#include "engine/DeviceFolders.h"
#include "engine/FindDeviceC.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

namespace tl {

int16_t Percentage(int64_t done, int64_t count) {
    // The quotient first, then times 100, rounded down, as the display has always shown it.
    return static_cast<int16_t>((static_cast<double>(done) / static_cast<double>(count)) * 100);
}

namespace {

struct FileIdHash {
    size_t operator()(const FileId& id) const {
        return static_cast<size_t>(id.volume * 0x9E3779B97F4A7C15ull ^ id.index);
    }
};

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

// A device file that is a selected file itself, reached through a link either way or a hard
// link, stays: deleting it would delete the data that is about to be copied.
void markSameFiles(RunContext& context) {
    RunState& run = context.run;
    std::unordered_map<FileId, int32_t, FileIdHash> devById;
    for (int32_t j = run.DevFileLast; j >= 0; --j)
        if (auto id = context.services.FileIdentity(run.DevFiles[static_cast<size_t>(j)]))
            devById[id.value()] = j; // the first j wins
    if (devById.empty())
        return;
    for (int32_t i = 0; i <= run.SelLast; ++i) {
        if (run.OnDevice[static_cast<size_t>(i)] != 0)
            continue;
        // A file that cannot be reached now fails its copy later, where it is reported.
        auto id = context.services.FileIdentity(run.Selection.PathOf(static_cast<size_t>(i)));
        if (!id)
            continue;
        auto found = devById.find(id.value());
        if (found == devById.end())
            continue;
        run.DevKeep[static_cast<size_t>(found->second)] = 1;
        run.OnDevice[static_cast<size_t>(i)] = 1;
    }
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
    bool unmarked = false;
    std::u16string path;
    for (int32_t i = 0; i <= run.SelLast; ++i) {
        run.Selection.PathInto(static_cast<size_t>(i), path);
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
        unmarked = unmarked || run.OnDevice[static_cast<size_t>(i)] == 0;
    }
    if (unmarked && run.DevFileLast >= 0)
        markSameFiles(context);
}

// Copies keep the modification time, but FAT keeps it in steps of two seconds.
constexpr int64_t sameTimeWithin = 2'000'000'000;

// Selected files whose copy from an earlier run is already on the device: a device file of the
// same name, size and modification time is that copy. Gives for each selection entry the index
// of that device file, or -1; nothing is marked yet, since only a copy that would land anyway
// may stay.
std::vector<int32_t> findEarlierCopies(RunContext& context, const std::u16string& devicePath) {
    RunState& run = context.run;
    Services& services = context.services;
    std::vector<int32_t> found(run.Selection.size(), -1);
    if (run.DevFileLast < 0)
        return found;
    std::unordered_map<std::u16string_view, int32_t> devIndex;
    for (int32_t j = run.DevFileLast; j >= 0; --j)
        if (run.DevKeep[static_cast<size_t>(j)] == 0)
            devIndex[run.DevFiles[static_cast<size_t>(j)]] = j;
    // A name selected twice ends as its later file, so neither copy can be skipped. (Where the
    // profile keeps folders, a name is its place below the device folder.)
    std::unordered_map<std::u16string_view, int> selectedNames;
    for (int32_t i = 0; i <= run.SelLast; ++i)
        ++selectedNames[LandingPathOf(run, static_cast<size_t>(i))];
    for (int32_t i = 0; i <= run.SelLast; ++i) {
        const auto at = static_cast<size_t>(i);
        const std::u16string_view name = LandingPathOf(run, at);
        if (run.OnDevice[at] != 0 || selectedNames[name] != 1)
            continue;
        auto match = devIndex.find(devicePath + u"\\" + std::u16string(name));
        if (match == devIndex.end())
            continue;
        // A converted copy is known by the device's records, not by its source's size and
        // time; it is charged its own size.
        if (run.Convert.Converts(at)) {
            const int32_t r = RecordedCopyOf(context, at, run.Selection.PathOf(at));
            if (r < 0)
                continue;
            run.Selection.SetSizeOf(at, run.Convert.recorded[static_cast<size_t>(r)].size);
            found[at] = match->second;
            devIndex.erase(match);
            continue;
        }
        const std::u16string& devFile = run.DevFiles[static_cast<size_t>(match->second)];
        auto size = services.FileLength(devFile);
        if (!size || size.value() != run.Selection.SizeOf(at))
            continue;
        auto theirs = services.ModificationTime(devFile);
        auto ours = services.ModificationTime(run.Selection.PathOf(at));
        if (!theirs || !ours || std::llabs(theirs.value() - ours.value()) > sameTimeWithin)
            continue;
        found[at] = match->second;
        devIndex.erase(match);
    }
    return found;
}

// The bytes of the device files that are not kept in place, as their lengths say; a file that
// cannot be measured counts nothing.
int64_t bytesToDelete(RunContext& context) {
    const RunState& run = context.run;
    int64_t bytes = 0;
    for (int32_t i = 0; i <= run.DevFileLast; ++i)
        if (run.DevKeep[static_cast<size_t>(i)] == 0)
            bytes += context.services.FileLength(run.DevFiles[static_cast<size_t>(i)]).valueOr(0);
    return bytes;
}

// The first selection entry that would not land on a device emptied of every file but those
// kept in place, with `budget` to fill in the selection's order; SelLast + 1 when all land.
int32_t firstNotLanding(const RunState& run, int64_t budget) {
    for (int32_t i = 0; i <= run.SelLast; ++i) {
        if (run.OnDevice[static_cast<size_t>(i)] != 0)
            continue;
        budget -= run.Selection.SizeOf(static_cast<size_t>(i));
        if (budget < 0)
            return i;
    }
    return run.SelLast + 1;
}

// Keeps the earlier copies of the selected files that land anyway. What lands is what a refill
// that deleted every earlier copy and copied it again would land: the selection in its order
// within the capacity and the free space that those deletions leave. An earlier copy stays only
// when its file is among those, so keeping saves the deletion and the copy and nothing else;
// every other earlier copy is deleted like any unselected file.
void keepEarlierCopies(RunContext& context, DevicePlan& plan) {
    RunState& run = context.run;
    const std::vector<int32_t> earlier = findEarlierCopies(context, plan.folder);
    plan.landed.assign(run.Selection.size(), -1);
    plan.landingEnd = run.SelLast + 1;
    if (std::all_of(earlier.begin(), earlier.end(), [](int32_t j) { return j < 0; }))
        return;
    int64_t budget = plan.capacityBytes;
    if (!plan.folder.empty())
        if (auto free = context.services.FreeSpace(plan.folder[0])) {
            plan.freeSpace = free.value();
            // Only where the free space may decide are the device files measured.
            if (free.value() < budget) {
                plan.deleteBytes = bytesToDelete(context);
                plan.deleteBytesMeasured = true;
                budget = std::min(budget, free.value() + plan.deleteBytes);
            }
        }
    plan.landingEnd = firstNotLanding(run, budget);
    for (int32_t i = 0; i < plan.landingEnd; ++i) {
        const int32_t j = earlier[static_cast<size_t>(i)];
        if (j < 0)
            continue;
        run.DevKeep[static_cast<size_t>(j)] = 1;
        plan.landed[static_cast<size_t>(i)] = j;
        plan.keptBytes += run.Selection.SizeOf(static_cast<size_t>(i));
    }
    // A kept copy has its file's length.
    if (plan.deleteBytesMeasured)
        plan.deleteBytes -= plan.keptBytes;
}

// Ends the device's turn for a device that has gone: one failure for it, in place of whatever
// the operations on it reported from `failuresBefore` on.
void deviceRemoved(RunContext& context, const std::u16string& folder, size_t failuresBefore,
                   int64_t planned, DeviceOutcome& outcome) {
    std::vector<RunFailure>& failures = context.run.Failures;
    failures.resize(std::min(failures.size(), failuresBefore));
    failures.push_back({folder, u"the device was removed after " + NumText(outcome.copied) +
                                    u" of " + NumText(planned) + u" files"});
    outcome.removed = true;
    outcome.copiesPlanned = planned;
}

// A device that goes during the deletions is reported with the copies its capacity would have
// taken.
// Shows how far a stage has come (`done` of `count` files) and yields between two whole files;
// true when a stop was asked for there, which ends the stage.
bool stepDone(RunContext& context, int64_t done, int64_t count, DeviceOutcome& outcome) {
    const int16_t percent = Percentage(done, count);
    context.Observer().StageProgressed(percent);
    context.display.SetPercT(NumText(percent));
    context.display.Yield();
    if (!context.display.StopRequested())
        return false;
    outcome.stopped = true;
    return true;
}

// Deletions go to the platform in groups of this many, which it may remove at once.
constexpr int32_t deleteGroup = 64;

// One device file of a group of deletions.
struct Removal {
    int32_t index = 0; // into DevFiles
    // The attributes to put back should the deletion fail: the read-only bit was cleared.
    std::optional<uint16_t> restore;
    Status status; // of making it writable, then of the deletion
};

// Makes the files of DevFiles [first, end) that are not kept ready for deletion, clearing
// their read-only bits; a file whose attributes cannot be read or changed keeps its failure.
// The group ends at a file that failed because the device has gone.
std::vector<Removal> prepareRemovals(RunContext& context, const std::u16string& folder,
                                     int32_t first, int32_t end) {
    RunState& run = context.run;
    std::vector<Removal> group;
    for (int32_t i = first; i < end; ++i) {
        if (run.DevKeep[static_cast<size_t>(i)] != 0)
            continue;
        const std::u16string& path = run.DevFiles[static_cast<size_t>(i)];
        Removal removal;
        removal.index = i;
        auto attributes = context.services.Attributes(path);
        if (!attributes) {
            removal.status = attributes.error();
            group.push_back(std::move(removal));
            if (DeviceGone(context.services, folder))
                break;
            continue;
        }
        if (attributes.value() & AttrReadOnly) {
            removal.status =
                context.services.SetAttributes(path, attributes.value() - AttrReadOnly);
            if (removal.status)
                removal.restore = attributes.value();
        }
        group.push_back(std::move(removal));
    }
    return group;
}

// Reports one removal: the deletion, or its failure with the read-only bit put back. False
// when it failed.
bool reportRemoval(RunContext& context, const Removal& removal, DeviceOutcome& outcome) {
    RunState& run = context.run;
    const std::u16string& path = run.DevFiles[static_cast<size_t>(removal.index)];
    if (removal.status) {
        context.Observer().FileDeleted(path);
        ++outcome.deleted;
        return true;
    }
    run.Failures.push_back({path, removal.status.error().message});
    // A file that stays keeps its read-only bit: it was cleared only for the deletion.
    if (removal.restore)
        if (Status back = context.services.SetAttributes(path, *removal.restore); !back)
            run.Failures.push_back({path, back.error().message});
    return false;
}

// The deletions go in groups that the platform removes together, and are reported file by
// file in their order; a stop or a device that has gone ends them after the group under way.
void deleteUnselected(RunContext& context, const DevicePlan& plan, DeviceOutcome& outcome) {
    RunState& run = context.run;
    const int32_t count = run.DevFileLast + 1;
    for (int32_t first = 0; first < count && !outcome.stopped; first += deleteGroup) {
        const int32_t end = std::min(count, first + deleteGroup);
        std::vector<Removal> group = prepareRemovals(context, plan.folder, first, end);
        std::vector<std::u16string> paths;
        std::vector<size_t> deleting;
        for (size_t k = 0; k < group.size(); ++k)
            if (group[k].status) {
                deleting.push_back(k);
                paths.push_back(run.DevFiles[static_cast<size_t>(group[k].index)]);
            }
        if (!paths.empty()) {
            std::vector<Status> removed = context.services.DeleteFiles(paths);
            removed.resize(paths.size(), Status(Error{std::make_error_code(std::errc::io_error),
                                                      u"the file was not removed"}));
            for (size_t k = 0; k < deleting.size(); ++k)
                group[deleting[k]].status = std::move(removed[k]);
        }

        size_t next = 0;
        for (int32_t i = first; i < end; ++i) {
            if (run.DevKeep[static_cast<size_t>(i)] == 0) {
                if (next == group.size())
                    break; // the group ended early for a device that had gone, and is back
                const size_t failuresBefore = run.Failures.size();
                if (!reportRemoval(context, group[next++], outcome) &&
                    DeviceGone(context.services, plan.folder)) {
                    // What the group removed before the device went is still counted.
                    for (; next < group.size(); ++next)
                        if (group[next].status) {
                            context.Observer().FileDeleted(
                                run.DevFiles[static_cast<size_t>(group[next].index)]);
                            ++outcome.deleted;
                        }
                    const auto planned =
                        PlannedCopies(run, plan, plan.capacityBytes - plan.keptBytes).size();
                    deviceRemoved(context, plan.folder, failuresBefore,
                                  static_cast<int64_t>(planned), outcome);
                    return;
                }
            }
            // After a stop the rest of the group, removed already, is still reported.
            if (!outcome.stopped)
                stepDone(context, i + 1, count, outcome);
        }
    }
}

// `keptBytes`: the earlier copies that stayed, already charged.
int64_t copyBudget(RunContext& context, const std::u16string& devicePath, int32_t capacityMB,
                   int64_t keptBytes) {
    int64_t budget = CapacityBytes(capacityMB) - keptBytes;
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

// Copies the plan's landing entries within the budget into the outcome's list of copies made;
// the earlier copies that stayed are neither copied nor charged again. A copy that fails because
// the device has gone ends the copies there; `planned` is their number.
void copySelection(RunContext& context, const DevicePlan& plan, int64_t budget, int64_t planned,
                   DeviceOutcome& outcome) {
    RunState& run = context.run;
    Services& services = context.services;
    const std::vector<int32_t>& landed = plan.landed;
    const std::u16string destination = plan.folder + u"\\";
    // A name this turn copied may be replaced by a later selected file of the same name; any
    // other entry of that name (a kept file, one whose deletion failed, a hidden file, another
    // case on a device that ignores case) is not this run's to overwrite.
    std::unordered_set<std::u16string> copiedNames;
    std::vector<std::u16string>& copies = outcome.copies;
    std::u16string source;
    // A converting turn copies the plan's copies, charged their estimates; once converted, a
    // file is charged its real size, and one that no longer fits in the space left is passed
    // over, reported, while the rest of the plan goes on.
    const bool converting = run.Convert.on;
    std::vector<uint8_t> inPlan;
    int32_t lastPlanned = -1;
    std::vector<int32_t> toConvert;
    if (converting) {
        inPlan.assign(run.Selection.size(), 0);
        for (int32_t p : PlannedCopies(run, plan, budget)) {
            inPlan[static_cast<size_t>(p)] = 1;
            lastPlanned = p;
            if (run.Convert.Converts(static_cast<size_t>(p)))
                toConvert.push_back(p);
        }
    }
    // The conversions run ahead of the copies; what the copies do not take is given up.
    std::optional<ConversionsAhead> conversions;
    if (!toConvert.empty()) {
        conversions.emplace(context, toConvert);
        // The files the cache holds are recorded at once, before their copies.
        RecordBeforeCopies(context, plan.folder, conversions->Cached());
    }
    for (int32_t i = 0; i <= run.SelLast; ++i) {
        const auto at = static_cast<size_t>(i);
        // Into a subfolder only what the records already name: a copy there that they did not
        // name would be taken for the user's file ever after.
        const std::u16string& folder = LandingFolderOf(run, at);
        const bool unrecorded =
            !folder.empty() && (at >= run.Kept.intended.size() || run.Kept.intended[at] == 0);
        if (landed[at] >= 0) {
            copiedNames.insert(std::u16string(LandingPathOf(run, at)));
        } else if (run.OnDevice[at] == 0 && unrecorded) {
            // Not copied and not charged, as if it had failed.
        } else if (converting && run.OnDevice[at] == 0 && i > lastPlanned) {
            context.Observer().StageProgressed(100);
            context.display.SetPercT(u"100");
            break;
        } else if (converting && run.OnDevice[at] == 0 &&
                   (inPlan[at] == 0 ||
                    (!run.Convert.Converts(at) && run.Selection.SizeOf(at) > budget))) {
            if (inPlan[at] != 0)
                run.Failures.push_back({run.Selection.PathOf(at),
                                        destination + std::u16string(LandingPathOf(run, at)) +
                                            u": the file no longer fits in the space left"});
        } else if (run.OnDevice[at] == 0) {
            const int64_t left = budget;
            // A converted file is charged once its real size is known.
            if (!run.Convert.Converts(at))
                budget -= run.Selection.SizeOf(at);
            // Past the plan's last landing entry nothing is copied, as if the budget ended there.
            if (budget < 0 || i >= plan.landingEnd) {
                context.Observer().StageProgressed(100);
                context.display.SetPercT(u"100");
                break;
            }
            run.Selection.PathInto(at, source);
            const std::u16string name(LandingPathOf(run, at));
            // A converted file comes from the cache of converted files, under the name its
            // copy takes; it is charged its real size, and one that no longer fits in the space
            // left is not copied while the rest of the budget goes on.
            std::u16string from = source;
            std::optional<std::u16string> unconverted;
            if (run.Convert.Converts(at)) {
                if (auto obtained = conversions->Take(i); !obtained)
                    unconverted = obtained.error().message;
                else if (obtained.value().bytes > left)
                    unconverted = destination + name +
                                  u": the converted file no longer fits in the space left";
                else {
                    from = obtained.value().path;
                    RecordBeforeCopy(context, plan.folder, at, obtained.value());
                }
            }
            const std::u16string target = destination + name;
            const std::u16string into = folder.empty() ? destination : destination + folder + u"\\";
            CopyRules rules;
            rules.replace = copiedNames.count(name) != 0;
            if (from != source)
                rules.name = std::u16string(DeviceNameOf(run, at));
            // The file may have grown since it was measured: it is charged what is copied, and
            // a copy that would pass the budget does not land at all.
            rules.byteLimit = left;
            bool onItself = false;
            if (rules.replace && !unconverted) {
                auto fromId = services.FileIdentity(from);
                auto to = services.FileIdentity(target);
                onItself = fromId && to && fromId.value() == to.value();
            }
            Status folderMade =
                onItself || unconverted ? Status() : MakeLandingFolder(context, plan, at);
            if (unconverted) {
                run.Failures.push_back({source, *unconverted});
                budget = left;
            } else if (onItself) {
                run.Failures.push_back({source, target + u": the file is already there"});
                budget = left;
            } else if (!folderMade) {
                if (DeviceGone(context.services, plan.folder)) {
                    deviceRemoved(context, plan.folder, run.Failures.size(), planned, outcome);
                    return;
                }
                run.Failures.push_back({source, folderMade.error().message});
                budget = left;
            } else if (auto copied = services.CopyFileWith(from, into, rules); !copied) {
                if (DeviceGone(context.services, plan.folder)) {
                    deviceRemoved(context, plan.folder, run.Failures.size(), planned, outcome);
                    return;
                }
                run.Failures.push_back({source, copied.error().message});
                budget = left; // nothing was written
            } else {
                budget = left - copied.value();
                context.Observer().FileCopied(target, copied.value());
                ++outcome.copied;
                outcome.copiedEntries.push_back(i);
                outcome.copiedBytes += copied.value();
                if (copiedNames.insert(name).second)
                    copies.push_back(target);
            }
        }
        if (stepDone(context, i + 1, run.SelLast + 1, outcome))
            return;
    }
}

} // namespace

DevicePlan DecideRefill(RunContext& context, const std::u16string& devicePath, int32_t capacityMB) {
    RunState& run = context.run;
    DevicePlan plan;
    plan.folder = devicePath;
    plan.capacityMB = capacityMB;
    plan.capacityBytes = CapacityBytes(capacityMB);
    if (run.Kept.on)
        ResolveLandings(context, devicePath);
    markFilesOnDevice(context, devicePath);
    keepEarlierCopies(context, plan);
    for (int32_t i = 0; i <= run.DevFileLast; ++i)
        ++(run.DevKeep[static_cast<size_t>(i)] == 0 ? plan.deleteCount : plan.stayCount);
    plan.selectedCount = run.SelLast + 1;
    return plan;
}

std::vector<int32_t> PlannedCopies(const RunState& run, const DevicePlan& plan, int64_t budget) {
    std::vector<int32_t> copies;
    for (int32_t i = 0; i < plan.landingEnd; ++i) {
        if (plan.landed[static_cast<size_t>(i)] >= 0 || run.OnDevice[static_cast<size_t>(i)] != 0)
            continue;
        budget -= run.Selection.SizeOf(static_cast<size_t>(i));
        if (budget < 0)
            break;
        copies.push_back(i);
    }
    return copies;
}

void EstimateCopies(RunContext& context, DevicePlan& plan) {
    RunState& run = context.run;
    if (!plan.deleteBytesMeasured) {
        plan.deleteBytes = bytesToDelete(context);
        plan.deleteBytesMeasured = true;
    }
    plan.budget = plan.capacityBytes - plan.keptBytes;
    // The free space that deciding the earlier copies read is today's; one that could not be
    // read then is asked again, and reported.
    if (!plan.freeSpace && !plan.folder.empty()) {
        if (auto free = context.services.FreeSpace(plan.folder[0]))
            plan.freeSpace = free.value();
        else
            run.Failures.push_back({plan.folder, free.error().message});
    }
    if (plan.freeSpace)
        plan.budget = std::min(plan.budget, *plan.freeSpace + plan.deleteBytes);
    plan.copyCount = 0;
    plan.copyBytes = 0;
    plan.convertCount = 0;
    plan.convertBytes = 0;
    for (int32_t i : PlannedCopies(run, plan, plan.budget)) {
        ++plan.copyCount;
        plan.copyBytes += run.Selection.SizeOf(static_cast<size_t>(i));
        if (run.Convert.Converts(static_cast<size_t>(i))) {
            ++plan.convertCount;
            plan.convertBytes += run.Selection.SizeOf(static_cast<size_t>(i));
        }
    }
}

DeviceOutcome ApplyRefill(RunContext& context, const DevicePlan& plan) {
    RunDisplay& display = context.display;
    DeviceOutcome outcome;
    outcome.name = plan.name;
    outcome.folder = plan.folder;

    // The deletions are counted, not measured: measuring would touch each file once more.
    context.Observer().StageStarted(plan.folder, RunStage::Delete, plan.deleteCount, -1);
    display.SetWorkL(u"DEL");
    display.SetPercL(u"%");
    context.Observer().StageProgressed(0);
    display.SetPercT(u"0");
    deleteUnselected(context, plan, outcome);

    if (!outcome.stopped && !outcome.removed) {
        const size_t failuresBefore = context.run.Failures.size();
        const int64_t budget = copyBudget(context, plan.folder, plan.capacityMB, plan.keptBytes);
        int64_t copiesPlanned = 0;
        int64_t bytesPlanned = 0;
        for (int32_t i : PlannedCopies(context.run, plan, budget)) {
            ++copiesPlanned;
            bytesPlanned += context.run.Selection.SizeOf(static_cast<size_t>(i));
        }
        // A free space that cannot be read may be a device that has just gone.
        if (context.run.Failures.size() > failuresBefore &&
            DeviceGone(context.services, plan.folder)) {
            deviceRemoved(context, plan.folder, failuresBefore, copiesPlanned, outcome);
        } else {
            context.Observer().StageStarted(plan.folder, RunStage::Copy, copiesPlanned,
                                            bytesPlanned);
            display.SetWorkL(u"COPY");
            if (context.run.Kept.on)
                RecordIntent(context, plan, PlannedCopies(context.run, plan, budget));
            copySelection(context, plan, budget, copiesPlanned, outcome);
        }
    }
    // The device is done only when its copies are on it, not in the system's write cache; of
    // a device that has gone there is nothing to flush.
    bool flushedAll = !outcome.removed;
    if (outcome.removed)
        context.Observer().DeviceRemoved(plan.folder, outcome.copied, outcome.copiesPlanned);
    else if (!outcome.copies.empty())
        if (Status flushed = context.services.FlushFiles(outcome.copies); !flushed) {
            context.run.Failures.push_back({plan.folder, flushed.error().message});
            flushedAll = false;
        }
    // The records follow what is on the device now, before it is said to be done.
    if (context.run.Kept.on)
        FinishKeptFolders(context, plan, outcome);
    outcome.flushed = flushedAll;
    context.Observer().DeviceFinished(plan.folder, flushedAll);

    display.SetWorkL(u"");
    display.SetPercL(u"");
    display.SetPercT(u"");
    return outcome;
}

} // namespace tl
