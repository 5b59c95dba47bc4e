// Defaults of the services for backends without their own: the walk's listing operations built on
// the path-based ones, and the plain copy.
#include "services/Services.h"

namespace tl {

namespace {

// Supplies fallbacks that need nothing but the path-based calls of a backend. Opening a folder
// gives a handle without state, and listing ignores it and queries by path, so the two share
// nothing. Classifying an entry combines its attributes with an existence test, and the plain copy
// hands its work to the rule-based one.
struct PathOnly final : FolderHandle {};

} // namespace

Result<std::unique_ptr<FolderHandle>> Services::OpenFolder(const std::u16string&, FolderHandle*,
                                                           std::u16string_view) {
    return std::unique_ptr<FolderHandle>(std::make_unique<PathOnly>());
}

Result<FolderContents> Services::ReadFolder(FolderHandle&, const std::u16string& path) {
    const std::u16string base = path + u"\\";
    auto all = ListFolder(base, true);
    if (!all)
        return all.error();
    FolderContents contents;
    // The listing with folders mixes in files, so each name is tested, and the files come from a
    // second listing.
    for (std::u16string& name : all.value()) {
        if (name == u"." || name == u"..")
            continue;
        const std::u16string child = base + name;
        if (!IsFolder(child))
            continue;
        // An identity that fails travels with its subfolder as an error; the other entries are
        // still listed.
        contents.folders.push_back({std::move(name), FolderIdentity(child)});
    }
    auto files = ListFolder(base, false);
    if (!files)
        return files.error();
    contents.files = std::move(files.value());
    return contents;
}

Result<EntryKind> Services::EntryKindOf(const std::u16string& path) {
    auto attributes = Attributes(path);
    if (!attributes) {
        if (attributes.error().code == std::errc::no_such_file_or_directory)
            return EntryKind::Missing;
        return attributes.error();
    }
    // Tested first, so a folder never reaches the plain-file test.
    if (attributes.value() & AttrFolder)
        return EntryKind::Other;
    return EntryExists(path, false) ? EntryKind::PlainFile : EntryKind::Other;
}

Status Services::CopyFile(const std::u16string& source, const std::u16string& destFolder) {
    auto copied = CopyFileWith(source, destFolder, CopyRules{true, INT64_MAX});
    if (!copied)
        return copied.error();
    return {};
}

std::vector<int64_t> Services::FileLengths(const std::vector<FolderFile>&) {
    // Empty tells the caller to measure the files one by one.
    return {};
}

} // namespace tl
