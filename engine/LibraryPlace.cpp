// Comparing a device folder's place with the library's.
#include "engine/LibraryPlace.h"

#include "services/Services.h"

#include <algorithm>

namespace tl {

void NoteLibraryPlace(RunContext& context) {
    RunState& run = context.run;
    run.LibraryAncestry.clear();
    run.LibraryAncestryProblem.reset();
    const std::u16string& library =
        run.Folders.empty() ? context.settings.Header.LibraryPath : run.Folders[0];
    auto ancestry = context.services.FolderAncestry(library);
    if (ancestry && !ancestry.value().empty())
        run.LibraryAncestry = std::move(ancestry.value());
    else
        run.LibraryAncestryProblem =
            ancestry ? library + u": the folder has no identity" : ancestry.error().message;
}

std::optional<DeviceSkip> LibraryOverlap(RunContext& context, const std::u16string& devicePath) {
    const RunState& run = context.run;
    const std::u16string& library =
        run.Folders.empty() ? context.settings.Header.LibraryPath : run.Folders[0];
    DeviceSkip skip;
    if (run.LibraryAncestryProblem) {
        skip.reason = SkipReason::PlaceUnknown;
        skip.detail = *run.LibraryAncestryProblem;
        return skip;
    }
    auto device = context.services.FolderAncestry(devicePath);
    if (!device || device.value().empty()) {
        skip.reason = SkipReason::PlaceUnknown;
        skip.detail =
            device ? devicePath + u": the folder has no identity" : device.error().message;
        return skip;
    }
    skip.detail = library;
    // The device folder or one that holds it is the library folder or one that the walk went
    // into (through a link, too): its files are library files.
    for (const FolderId& id : device.value())
        if (id == run.LibraryAncestry.front() || run.FoldersSeen.count(id) != 0) {
            skip.reason = SkipReason::InsideLibrary;
            return skip;
        }
    const std::vector<FolderId>& around = run.LibraryAncestry;
    if (std::find(around.begin(), around.end(), device.value().front()) != around.end()) {
        skip.reason = SkipReason::ContainsLibrary;
        return skip;
    }
    return std::nullopt;
}

} // namespace tl
