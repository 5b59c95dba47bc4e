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

namespace {

// The path without doubled or trailing backslashes, as the system reads it.
std::u16string plain(std::u16string_view path) {
    std::u16string text;
    for (char16_t c : path)
        if (c != u'\\' || text.empty() || text.back() != u'\\')
            text.push_back(c);
    while (!text.empty() && text.back() == u'\\')
        text.pop_back();
    return text;
}

// True when the path names "." or "..", whose text says little of where it leads.
bool stepsAround(std::u16string_view path) {
    size_t from = 0;
    while (from <= path.size()) {
        const size_t end = std::min(path.find(u'\\', from), path.size());
        const std::u16string_view name = path.substr(from, end - from);
        if (name == u"." || name == u"..")
            return true;
        from = end + 1;
    }
    return false;
}

// True when `inner` is `outer` or lies below it, by their text.
bool within(const std::u16string& inner, const std::u16string& outer) {
    if (stepsAround(inner) || stepsAround(outer))
        return false;
    return inner == outer || (inner.size() > outer.size() && inner.starts_with(outer) &&
                              inner[outer.size()] == u'\\');
}

} // namespace

std::optional<DeviceSkip> LibraryOverlap(RunContext& context, const std::u16string& devicePath) {
    const RunState& run = context.run;
    const std::u16string& library =
        run.Folders.empty() ? context.settings.Header.LibraryPath : run.Folders[0];
    DeviceSkip skip;
    skip.detail = library;
    // Spelled as the library folder or below it (or above it), the folders overlap whatever
    // their identities say.
    const std::u16string deviceText = plain(devicePath), libraryText = plain(library);
    if (within(deviceText, libraryText)) {
        skip.reason = SkipReason::InsideLibrary;
        return skip;
    }
    if (within(libraryText, deviceText)) {
        skip.reason = SkipReason::ContainsLibrary;
        return skip;
    }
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
