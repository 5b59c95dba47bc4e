// Reads passed on, writes refused.
#include "cli/ReadOnlyServices.h"

#include <system_error>

namespace tl::cli {

namespace {

// Lets code written for the full services run without changing anything: questions go to `m_inner`
// and its answers come back as they are, its errors included, while requests to write are turned
// down here and never reach it. The refusals share one error, built from the path concerned, so a
// caller handles them like any other failed write. Two requests report success without doing
// anything, the flush and the notification. A new method that changes something must be refused
// here rather than passed on.
Error refused(const std::u16string& path) {
    // The code is the standard one for a read-only file system, so callers can test for it, and
    // the text starts with the path: refusing "E:\Music" gives "E:\Music: not written, as this
    // command only reads".
    return Error{std::make_error_code(std::errc::read_only_file_system),
                 path + u": not written, as this command only reads"};
}

} // namespace

Result<std::vector<std::u16string>> ReadOnlyServices::ListFolder(const std::u16string& folder,
                                                                 bool includeFolders) {
    return m_inner.ListFolder(folder, includeFolders);
}
bool ReadOnlyServices::EntryExists(const std::u16string& path, bool foldersCount) {
    return m_inner.EntryExists(path, foldersCount);
}
bool ReadOnlyServices::IsFolder(const std::u16string& path) {
    return m_inner.IsFolder(path);
}
Result<FolderId> ReadOnlyServices::FolderIdentity(const std::u16string& path) {
    return m_inner.FolderIdentity(path);
}
// The handle returned is `m_inner`'s own, not wrapped, so it can come back as `parent` or go to
// ReadFolder and be understood there.
Result<std::unique_ptr<FolderHandle>> ReadOnlyServices::OpenFolder(const std::u16string& path,
                                                                   FolderHandle* parent,
                                                                   std::u16string_view name) {
    return m_inner.OpenFolder(path, parent, name);
}
Result<FolderContents> ReadOnlyServices::ReadFolder(FolderHandle& folder,
                                                    const std::u16string& path) {
    return m_inner.ReadFolder(folder, path);
}
std::vector<int64_t> ReadOnlyServices::FileLengths(const std::vector<FolderFile>& files) {
    return m_inner.FileLengths(files);
}
Result<FileId> ReadOnlyServices::FileIdentity(const std::u16string& path) {
    return m_inner.FileIdentity(path);
}
Result<int64_t> ReadOnlyServices::FileLength(const std::u16string& path) {
    return m_inner.FileLength(path);
}
Result<int64_t> ReadOnlyServices::ModificationTime(const std::u16string& path) {
    return m_inner.ModificationTime(path);
}
Result<std::vector<FolderId>> ReadOnlyServices::FolderAncestry(const std::u16string& path) {
    return m_inner.FolderAncestry(path);
}
bool ReadOnlyServices::NamesIgnoreCase(const std::u16string& folder) {
    return m_inner.NamesIgnoreCase(folder);
}
bool ReadOnlyServices::CanWriteFolder(const std::u16string& path) {
    // Asked by the rule that finds the settings, which must find the windows' own.
    return m_inner.CanWriteFolder(path);
}
Result<uint16_t> ReadOnlyServices::Attributes(const std::u16string& path) {
    return m_inner.Attributes(path);
}
Result<EntryKind> ReadOnlyServices::EntryKindOf(const std::u16string& path) {
    return m_inner.EntryKindOf(path);
}
Result<std::string> ReadOnlyServices::ReadWholeFile(const std::u16string& path) {
    return m_inner.ReadWholeFile(path);
}
bool ReadOnlyServices::DriveExists(char16_t letter) {
    return m_inner.DriveExists(letter);
}
bool ReadOnlyServices::IsReady(char16_t letter) {
    return m_inner.IsReady(letter);
}
int16_t ReadOnlyServices::DriveType(char16_t letter) {
    return m_inner.DriveType(letter);
}
Result<int64_t> ReadOnlyServices::FreeSpace(char16_t letter) {
    return m_inner.FreeSpace(letter);
}
Result<std::u16string> ReadOnlyServices::VolumeIdentity(char16_t letter) {
    return m_inner.VolumeIdentity(letter);
}
std::optional<std::u16string> ReadOnlyServices::FromNativePath(const std::string& native) {
    return m_inner.FromNativePath(native);
}
std::optional<std::u16string> ReadOnlyServices::NativePathText(const std::u16string& path) {
    return m_inner.NativePathText(path);
}
std::u16string ReadOnlyServices::AppFolder() {
    return m_inner.AppFolder();
}
Result<std::u16string> ReadOnlyServices::UserSettingsFolder() {
    return m_inner.UserSettingsFolder();
}
Result<std::u16string> ReadOnlyServices::ShortcutTarget(const std::u16string& path) {
    return m_inner.ShortcutTarget(path);
}
std::vector<std::u16string> ReadOnlyServices::TakeNotices() {
    return m_inner.TakeNotices();
}

Status ReadOnlyServices::DeleteFile(const std::u16string& path) {
    return refused(path);
}
// One result for each path, in the order given, so a caller can match them by index: three paths
// give three refusals, and an empty list gives an empty result.
std::vector<Status> ReadOnlyServices::DeleteFiles(const std::vector<std::u16string>& paths) {
    std::vector<Status> results;
    for (const std::u16string& path : paths)
        results.push_back(refused(path));
    return results;
}
Status ReadOnlyServices::MakeFolder(const std::u16string& path) {
    return refused(path);
}
Status ReadOnlyServices::SetAttributes(const std::u16string& path, uint16_t) {
    return refused(path);
}
Status ReadOnlyServices::HideFile(const std::u16string& path) {
    return refused(path);
}
// The refusal names the destination folder and not the source, since that is where the write would
// have landed; the source would only have been read.
Status ReadOnlyServices::CopyFile(const std::u16string&, const std::u16string& destFolder) {
    return refused(destFolder);
}
// Refused before the rules are looked at, so no length is ever returned, only the error.
Result<int64_t> ReadOnlyServices::CopyFileWith(const std::u16string&,
                                               const std::u16string& destFolder, const CopyRules&) {
    return refused(destFolder);
}
Status ReadOnlyServices::FlushFiles(const std::vector<std::u16string>&) {
    return {}; // nothing was copied that could want flushing
}
// Clearing up leftovers deletes files, so it counts as a write and is refused as well.
Status ReadOnlyServices::RemoveTemporaryFiles(const std::u16string& folder) {
    return refused(folder);
}
// The contents are dropped unread; an existing file at `path` keeps what it holds.
Status ReadOnlyServices::WriteFileAtomic(const std::u16string& path, const std::string&) {
    return refused(path);
}
Result<std::unique_ptr<InstanceLock>> ReadOnlyServices::LockInstance(const std::u16string& path) {
    // Even the lock file is a write; a reader needs no lock.
    return refused(path);
}
// There is no path to name here, so a fixed word takes its place at the start of the message.
Status ReadOnlyServices::OpenExplorer() {
    return refused(u"explorer");
}
// Reported as done although nothing is shown, so a caller that checks the status does not take the
// silence for a failure.
Status ReadOnlyServices::ShowNotification(const std::u16string&, const std::u16string&) {
    return {};
}

} // namespace tl::cli
