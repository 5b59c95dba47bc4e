// Subfolders of the device folder that the program makes, records and alone may change.
#include "engine/DeviceFolders.h"

#include "base/Helpers.h"
#include "base/NameCase.h"
#include "engine/DeviceLayout.h"
#include "engine/DeviceRecords.h"
#include "engine/ExtensionFilter.h"
#include "engine/FindDeviceC.h"
#include "engine/RefillPlan.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace tl {

namespace {

// Copies keep the modification time, but FAT keeps it in steps of two seconds.
constexpr int64_t sameTimeWithin = 2'000'000'000;
// How many other names ("Name (2)" to this) a landing folder may take beside the user's.
constexpr int otherNames = 99;

std::u16string_view parentOf(std::u16string_view path) {
    const size_t slash = path.rfind(u'\\');
    return slash == std::u16string_view::npos ? std::u16string_view() : path.substr(0, slash);
}

std::u16string_view lastPartOf(std::u16string_view path) {
    const size_t slash = path.rfind(u'\\');
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

std::u16string join(std::u16string_view folder, std::u16string_view name) {
    std::u16string path(folder);
    if (!path.empty())
        path += u'\\';
    path += name;
    return path;
}

// A folder itself at `path`: not a file, nor a link to a folder (which is somebody's link).
bool isFolder(Services& services, const std::u16string& path) {
    auto kind = services.EntryKindOf(path);
    if (!kind || kind.value() != EntryKind::Other)
        return false;
    auto attributes = services.Attributes(path);
    return attributes && (attributes.value() & AttrFolder) != 0;
}

// The plain file at `path` is the one recorded: same length, same modification time.
bool asRecorded(Services& services, const std::u16string& path, const RecordedFile& file) {
    auto kind = services.EntryKindOf(path);
    if (!kind || kind.value() != EntryKind::PlainFile)
        return false;
    auto size = services.FileLength(path);
    if (!size || size.value() != file.size)
        return false;
    auto modified = services.ModificationTime(path);
    return modified && std::llabs(modified.value() - file.modified) <= sameTimeWithin;
}

// `folder` and each folder above it, the outermost first.
std::vector<std::u16string_view> foldersDownTo(std::u16string_view folder) {
    std::vector<std::u16string_view> path;
    for (size_t slash = folder.find(u'\\'); slash != std::u16string_view::npos;
         slash = folder.find(u'\\', slash + 1))
        path.push_back(folder.substr(0, slash));
    if (!folder.empty())
        path.push_back(folder);
    return path;
}

// Adds `file` to `files`, in place of a record of the same path.
void putRecord(std::vector<RecordedFile>& files, std::unordered_map<std::u16string, size_t>& at,
               RecordedFile file) {
    auto [found, added] = at.emplace(file.path, files.size());
    if (added)
        files.push_back(std::move(file));
    else
        files[found->second] = std::move(file);
}

void reportRecords(RunContext& context, const std::u16string& folder, const Status& status) {
    KeptFolders& kept = context.run.Kept;
    if (kept.reported)
        return;
    kept.reported = true;
    context.run.Failures.push_back({folder, status.error().message});
}

bool writable(RecordsFile file) {
    return file == RecordsFile::Absent || file == RecordsFile::Own || file == RecordsFile::Damaged;
}

// Resolves wanted folders to landing folders on the device, a part at a time, each part once.
class Landings {
public:
    Landings(RunContext& context, const std::u16string& device)
        : m_services(context.services), m_kept(context.run.Kept), m_device(device),
          m_ignoreCase(context.services.NamesIgnoreCase(device)) {
        for (const std::u16string& own : m_kept.known.folders)
            m_own.emplace(keyOf(own), own);
    }

    // The landing folder of `wanted`, or nothing when no name was free.
    std::optional<std::u16string> resolve(std::u16string_view wanted) {
        if (wanted.empty())
            return std::u16string();
        const std::u16string key = keyOf(wanted);
        if (auto found = m_memo.find(key); found != m_memo.end())
            return found->second;
        std::optional<std::u16string> landing;
        if (auto parent = resolve(parentOf(wanted)))
            landing = resolvePart(*parent, lastPartOf(wanted), key);
        m_memo.emplace(key, landing);
        return landing;
    }

private:
    // Folder names as the device compares them.
    std::u16string keyOf(std::u16string_view path) const {
        std::u16string key(path);
        if (m_ignoreCase)
            std::transform(key.begin(), key.end(), key.begin(), UpperCaseOf);
        return key;
    }

    std::optional<std::u16string> resolvePart(const std::u16string& parent,
                                              std::u16string_view name,
                                              const std::u16string& wanted) {
        for (int n = 1; n <= otherNames + 1; ++n) {
            const std::u16string candidate =
                join(parent, n == 1 ? std::u16string(name)
                                    : std::u16string(name) + u" (" + NumText(n) + u")");
            // A folder that another wanted folder lands in (its own "Name (2)", say) is not
            // shared: two folders' files would meet there.
            const std::u16string key = keyOf(candidate);
            if (auto claimed = m_claimed.find(key);
                claimed != m_claimed.end() && claimed->second != wanted)
                continue;
            // The program's own folder, there already or to be made in this turn.
            if (auto own = m_own.find(key); own != m_own.end()) {
                m_claimed.emplace(key, wanted);
                return own->second;
            }
            // Anything else of that name is the user's (or cannot be told): never entered.
            auto kind = m_services.EntryKindOf(m_device + u"\\" + candidate);
            if (kind && kind.value() == EntryKind::Missing) {
                m_kept.toMake.push_back(candidate);
                m_own.emplace(key, candidate);
                m_claimed.emplace(key, wanted);
                return candidate;
            }
        }
        return std::nullopt;
    }

    Services& m_services;
    KeptFolders& m_kept;
    const std::u16string& m_device;
    bool m_ignoreCase;
    // The program's folders, there or to be made, by their names as the device compares them.
    std::unordered_map<std::u16string, std::u16string> m_own;
    // Which wanted folder each landing folder of this turn is for (both as keys).
    std::unordered_map<std::u16string, std::u16string> m_claimed;
    std::unordered_map<std::u16string, std::optional<std::u16string>> m_memo;
};

} // namespace

void CollectKeptFiles(RunContext& context) {
    RunState& run = context.run;
    Services& services = context.services;
    KeptFolders& kept = run.Kept;
    DecodedFolderRecords decoded = ReadFolderRecords(services, run.DevicePath);
    kept.file = decoded.file;
    kept.read = {};
    kept.known = {};
    kept.listed.clear();
    // Records that are not the program's own and whole name nothing: what lies below the
    // device folder is then all the user's.
    if (decoded.file != RecordsFile::Own)
        return;
    kept.read = std::move(decoded.records);
    std::unordered_set<std::u16string> folders;
    for (const std::u16string& folder : kept.read.folders) {
        const std::u16string parent(parentOf(folder));
        if ((!parent.empty() && folders.count(parent) == 0) ||
            !isFolder(services, run.DevicePath + u"\\" + folder))
            continue;
        folders.insert(folder);
        kept.known.folders.push_back(folder);
    }
    for (const RecordedFile& file : kept.read.files) {
        const std::u16string path = run.DevicePath + u"\\" + file.path;
        if (folders.count(std::u16string(parentOf(file.path))) == 0 ||
            !asRecorded(services, path, file))
            continue;
        kept.known.files.push_back(file);
        if (MatchesExtension(run, path)) {
            ++run.DevFileLast;
            run.DevFiles.push_back(path);
            run.DevKeep.push_back(0);
            kept.listed.push_back(run.DevFileLast);
        } else {
            kept.listed.push_back(-1);
        }
    }
}

void NoteWantedFolders(RunContext& context, const ProfileOptions& options) {
    RunState& run = context.run;
    run.Kept.wanted.assign(run.Selection.size(), std::u16string());
    for (size_t i = 0; i < run.Selection.size(); ++i)
        if (const int32_t file = run.Selection.LibraryIndexOf(i); file >= 0)
            run.Kept.wanted[i] = DeviceSubfolder(run, options, static_cast<size_t>(file));
}

void ResolveLandings(RunContext& context, const std::u16string& devicePath) {
    RunState& run = context.run;
    KeptFolders& kept = run.Kept;
    kept.landing.assign(run.Selection.size(), std::u16string());
    kept.landingPaths.assign(run.Selection.size(), std::u16string());
    kept.toMake.clear();
    Landings landings(context, devicePath);
    for (size_t i = 0; i < run.Selection.size(); ++i) {
        if (i < kept.wanted.size())
            // With no free name left the file lands in the device folder itself.
            kept.landing[i] = landings.resolve(kept.wanted[i]).value_or(std::u16string());
        kept.landingPaths[i] = join(kept.landing[i], DeviceNameOf(run, i));
    }
}

std::u16string_view DeviceNameOf(const RunState& run, size_t i) {
    if (run.Convert.Converts(i))
        return run.Convert.names[i];
    return run.Selection.NameOf(i);
}

std::u16string_view LandingPathOf(const RunState& run, size_t i) {
    if (run.Kept.on && i < run.Kept.landingPaths.size())
        return run.Kept.landingPaths[i];
    return DeviceNameOf(run, i);
}

const std::u16string& LandingFolderOf(const RunState& run, size_t i) {
    static const std::u16string deviceFolder;
    if (run.Kept.on && i < run.Kept.landing.size())
        return run.Kept.landing[i];
    return deviceFolder;
}

bool RecordIntent(RunContext& context, const DevicePlan& plan, const std::vector<int32_t>& copies) {
    RunState& run = context.run;
    KeptFolders& kept = run.Kept;
    kept.intended.assign(run.Selection.size(), 0);
    FolderRecords intent = kept.known;
    std::vector<size_t> into;
    for (int32_t i : copies) {
        const auto at = static_cast<size_t>(i);
        if (LandingFolderOf(run, at).empty())
            continue;
        // The deletions are done: anything at the landing path now is not the program's to
        // replace, and a record of it would make it the program's. That copy is not made.
        const std::u16string target = plan.folder + u"\\" + std::u16string(LandingPathOf(run, at));
        if (auto kind = context.services.EntryKindOf(target);
            kind && kind.value() != EntryKind::Missing) {
            run.Failures.push_back(
                {run.Selection.PathOf(at), target + u": a file of that name is there; it was left "
                                                    u"as it was"});
            continue;
        }
        into.push_back(at);
    }
    if (into.empty())
        return true;
    std::unordered_set<std::u16string_view> needed;
    for (size_t i : into)
        for (std::u16string_view folder : foldersDownTo(LandingFolderOf(run, i)))
            needed.insert(folder);
    for (const std::u16string& folder : kept.toMake)
        if (needed.count(folder) != 0)
            intent.folders.push_back(folder);
    std::unordered_map<std::u16string, size_t> recordAt;
    for (size_t k = 0; k < intent.files.size(); ++k)
        recordAt.emplace(intent.files[k].path, k);
    // Each copy will have its source's length and modification time.
    for (size_t i : into)
        putRecord(intent.files, recordAt,
                  {std::u16string(LandingPathOf(run, i)), run.Selection.SizeOf(i),
                   context.services.ModificationTime(run.Selection.PathOf(i)).valueOr(0)});
    Status written =
        writable(kept.file)
            ? WriteFolderRecords(context.services, plan.folder, intent)
            : Status(Error{std::make_error_code(std::errc::file_exists),
                           plan.folder + u"\\" + std::u16string(FolderRecordsFileName) +
                               u": not this program's records; nothing was copied into "
                               u"subfolders"});
    if (!written) {
        reportRecords(context, plan.folder, written);
        return false;
    }
    kept.intentWritten = true;
    kept.intent = std::move(intent);
    for (size_t i : into)
        kept.intended[i] = 1;
    return true;
}

Status MakeLandingFolder(RunContext& context, const DevicePlan& plan, size_t i) {
    KeptFolders& kept = context.run.Kept;
    const std::u16string& landing = LandingFolderOf(context.run, i);
    if (landing.empty())
        return {};
    if (kept.unmade.empty() && kept.made.empty())
        kept.unmade.insert(kept.toMake.begin(), kept.toMake.end());
    for (std::u16string_view folder : foldersDownTo(landing)) {
        auto pending = kept.unmade.find(std::u16string(folder));
        if (pending == kept.unmade.end())
            continue;
        // Made only where nothing is: MakeFolder fails on anything of that name.
        if (Status made = context.services.MakeFolder(plan.folder + u"\\" + *pending); !made)
            return made;
        kept.made.push_back(*pending);
        kept.unmade.erase(pending);
    }
    return {};
}

void FinishKeptFolders(RunContext& context, const DevicePlan& plan, const DeviceOutcome& outcome) {
    RunState& run = context.run;
    Services& services = context.services;
    KeptFolders& kept = run.Kept;
    if (!kept.on || outcome.removed)
        return;
    std::vector<std::u16string> folders = kept.known.folders;
    folders.insert(folders.end(), kept.made.begin(), kept.made.end());

    // The emptied folders go, the deepest first, so that a folder emptied of its empty
    // subfolders goes too. A folder that holds anything at all stays, and stays recorded.
    std::vector<size_t> order(folders.size());
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    const auto depth = [&](size_t k) {
        return std::count(folders[k].begin(), folders[k].end(), u'\\');
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return depth(a) > depth(b); });
    std::vector<uint8_t> removed(folders.size(), 0);
    for (size_t k : order) {
        auto gone = services.RemoveEmptyFolder(plan.folder + u"\\" + folders[k]);
        if (gone) {
            removed[k] = gone.value() ? 1 : 0;
        } else {
            if (DeviceGone(services, plan.folder))
                return; // the records written before the copies stay: they are the truth's superset
            run.Failures.push_back({plan.folder + u"\\" + folders[k], gone.error().message});
        }
    }

    FolderRecords records;
    std::unordered_map<std::u16string, size_t> recordAt;
    for (size_t k = 0; k < folders.size(); ++k)
        if (!removed[k])
            records.folders.push_back(folders[k]);
    for (size_t k = 0; k < kept.known.files.size(); ++k) {
        const RecordedFile& file = kept.known.files[k];
        const int32_t listed = kept.listed[k];
        if (listed >= 0 && run.DevKeep[static_cast<size_t>(listed)] == 0) {
            // Its deletion was due: recorded on only while it is still there.
            auto kind = services.EntryKindOf(plan.folder + u"\\" + file.path);
            if (kind && kind.value() == EntryKind::Missing)
                continue;
        }
        putRecord(records.files, recordAt, file);
    }
    for (int32_t i : outcome.copiedEntries) {
        const auto at = static_cast<size_t>(i);
        if (LandingFolderOf(run, at).empty())
            continue;
        RecordedFile file{std::u16string(LandingPathOf(run, at)), run.Selection.SizeOf(at), 0};
        const std::u16string path = plan.folder + u"\\" + file.path;
        // As it was written; what the records said before the copy when it cannot be read.
        if (auto size = services.FileLength(path))
            file.size = size.value();
        if (auto modified = services.ModificationTime(path))
            file.modified = modified.value();
        else
            file.modified = services.ModificationTime(run.Selection.PathOf(at)).valueOr(0);
        putRecord(records.files, recordAt, std::move(file));
    }

    const FolderRecords& onDevice = kept.intentWritten ? kept.intent : kept.read;
    if (records == onDevice || !writable(kept.file))
        return;
    if (Status written = WriteFolderRecords(services, plan.folder, records); !written)
        reportRecords(context, plan.folder, written);
}

} // namespace tl
