// Defaults of the file services for backends without their own: the walk's listing operations
// built on the path-based ones, the plain copy and the ancestry read from the path's text.
#include "services/FileServices.h"

namespace tl {

namespace {

// Builds the fallback operations out of the virtual calls that a backend supplies, so each result
// is only as exact as those calls. A walk gets an empty handle for each folder it opens, and
// listing then works from the path text alone. A write first classifies what is at its target and
// only then lands the bytes. Deleting and stamping many files loop over the single-file calls and
// keep the input order. Nothing is remembered between calls.
struct PathOnly final : FolderHandle {};

} // namespace

Result<std::unique_ptr<FolderHandle>> FileServices::OpenFolder(const std::u16string&, FolderHandle*,
                                                               std::u16string_view) {
    return std::unique_ptr<FolderHandle>(std::make_unique<PathOnly>());
}

Result<FolderContents> FileServices::ReadFolder(FolderHandle&, const std::u16string& path) {
    const std::u16string base = path + u"\\";
    auto all = ListFolder(base, true);
    if (!all)
        return all.error();
    FolderContents contents;
    for (std::u16string& name : all.value()) {
        if (name == u"." || name == u"..")
            continue;
        // Built before `name` is moved below, so FolderIdentity still gets the full path.
        const std::u16string child = base + name;
        if (!IsFolder(child))
            continue;
        // A failed identity is stored with its subfolder and does not fail the whole listing.
        contents.folders.push_back({std::move(name), FolderIdentity(child)});
    }
    auto files = ListFolder(base, false);
    if (!files)
        return files.error();
    contents.files = std::move(files.value());
    return contents;
}

std::vector<Status> FileServices::DeleteFiles(const std::vector<std::u16string>& paths) {
    std::vector<Status> results;
    results.reserve(paths.size());
    for (const std::u16string& path : paths)
        results.push_back(DeleteFile(path));
    return results;
}

Result<EntryKind> FileServices::EntryKindOf(const std::u16string& path) {
    auto attributes = Attributes(path);
    if (!attributes) {
        // Only this code proves the name free; other failures go back as errors, so that an
        // unreadable entry is not taken for a missing one.
        if (attributes.error().code == std::errc::no_such_file_or_directory)
            return EntryKind::Missing;
        return attributes.error();
    }
    if (attributes.value() & AttrFolder)
        return EntryKind::Other;
    return EntryExists(path, false) ? EntryKind::PlainFile : EntryKind::Other;
}

Result<bool> FileServices::RemoveEmptyFolder(const std::u16string&) {
    return false;
}

Status FileServices::CopyFile(const std::u16string& source, const std::u16string& destFolder) {
    auto copied = CopyFileWith(source, destFolder, CopyRules{true, INT64_MAX, {}});
    if (!copied)
        return copied.error();
    return {};
}

Result<int64_t> FileServices::WriteFileWith(const std::u16string& path, const std::string& bytes,
                                            const CopyRules& rules) {
    // Checked before the target is looked at. The limit is inclusive: with 10, ten bytes pass and
    // eleven fail.
    if (int64_t(bytes.size()) > rules.byteLimit)
        return Error{std::make_error_code(std::errc::file_too_large),
                     u"the file is larger than the room left: " + path};
    auto kind = EntryKindOf(path);
    if (!kind)
        return kind.error();
    if (kind.value() == EntryKind::Other)
        return Error{std::make_error_code(std::errc::invalid_argument),
                     u"not a regular file: " + path};
    if (kind.value() == EntryKind::PlainFile && !rules.replace)
        return Error{std::make_error_code(std::errc::file_exists), u"a file is already at " + path};
    if (Status written = WriteFileAtomic(path, bytes); !written)
        return written.error();
    return int64_t(bytes.size());
}

Result<std::string> FileServices::ReadFileStart(const std::u16string& path, size_t count) {
    auto bytes = ReadWholeFile(path);
    // Only ever shortens: resizing a 4-byte file to a `count` of 16 would pad it with zero bytes.
    if (bytes && bytes.value().size() > count)
        bytes.value().resize(count);
    return bytes;
}

Result<std::vector<FolderId>> FileServices::FolderAncestry(const std::u16string& path) {
    std::vector<FolderId> ancestry;
    std::u16string folder = path;
    while (!folder.empty() && folder.back() == u'\\')
        folder.pop_back();
    for (;;) {
        // A drive's root is named with its backslash.
        auto id = FolderIdentity(folder.size() == 2 && folder[1] == u':' ? folder + u"\\" : folder);
        if (!id)
            return id.error();
        ancestry.push_back(id.value());
        const size_t slash = folder.rfind(u'\\');
        if (slash == std::u16string::npos)
            return ancestry;
        folder.resize(slash);
        // Doubled separators would otherwise yield the same folder twice.
        while (!folder.empty() && folder.back() == u'\\')
            folder.pop_back();
        if (folder.empty())
            return ancestry;
    }
}

std::vector<int64_t> FileServices::FileLengths(const std::vector<FolderFile>&) {
    return {};
}

std::vector<FileStamp> FileServices::FileStamps(const std::vector<FolderFile>& files) {
    // Every stamp starts with size -1, so a file skipped or not measured below keeps its place and
    // reads as unmeasured.
    std::vector<FileStamp> stamps(files.size());
    std::u16string path;
    for (size_t i = 0; i < files.size(); ++i) {
        // A name that is no bare name would reach another folder's file.
        if (files[i].name.empty() ||
            files[i].name.find_first_of(u"\\/") != std::u16string_view::npos)
            continue;
        path.assign(files[i].folder);
        path += u'\\';
        path += files[i].name;
        auto size = FileLength(path);
        auto modified = ModificationTime(path);
        // Both values must be had, so a stamp is never half filled.
        if (size && modified && !IsFolder(path))
            stamps[i] = {size.value(), modified.value()};
    }
    return stamps;
}

} // namespace tl
