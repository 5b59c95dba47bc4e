// The platform as a command that only reads sees it: every read goes to the real services, and
// every call that would write, delete, lock or make a folder fails without reaching them. A
// preview or a listing runs over it while the windows hold the settings file, so that nothing it
// does, a damaged file's kept copy included, can change a file under them.
#pragma once

#include "services/Services.h"

namespace tl::cli {

class ReadOnlyServices final : public Services {
public:
    explicit ReadOnlyServices(Services& inner) : m_inner(inner) {}

    // Reads, passed on.
    Result<std::vector<std::u16string>> ListFolder(const std::u16string& folder,
                                                   bool includeFolders) override;
    bool EntryExists(const std::u16string& path, bool foldersCount) override;
    bool IsFolder(const std::u16string& path) override;
    Result<FolderId> FolderIdentity(const std::u16string& path) override;
    Result<std::unique_ptr<FolderHandle>>
    OpenFolder(const std::u16string& path, FolderHandle* parent, std::u16string_view name) override;
    Result<FolderContents> ReadFolder(FolderHandle& folder, const std::u16string& path) override;
    std::vector<int64_t> FileLengths(const std::vector<FolderFile>& files) override;
    Result<FileId> FileIdentity(const std::u16string& path) override;
    Result<int64_t> FileLength(const std::u16string& path) override;
    Result<int64_t> ModificationTime(const std::u16string& path) override;
    Result<std::vector<FolderId>> FolderAncestry(const std::u16string& path) override;
    bool NamesIgnoreCase(const std::u16string& folder) override;
    bool CanWriteFolder(const std::u16string& path) override;
    Result<uint16_t> Attributes(const std::u16string& path) override;
    Result<EntryKind> EntryKindOf(const std::u16string& path) override;
    Result<std::string> ReadWholeFile(const std::u16string& path) override;
    bool DriveExists(char16_t letter) override;
    bool IsReady(char16_t letter) override;
    int16_t DriveType(char16_t letter) override;
    Result<int64_t> FreeSpace(char16_t letter) override;
    Result<std::u16string> VolumeIdentity(char16_t letter) override;
    std::optional<std::u16string> FromNativePath(const std::string& native) override;
    std::optional<std::u16string> NativePathText(const std::u16string& path) override;
    std::u16string AppFolder() override;
    Result<std::u16string> UserSettingsFolder() override;
    Result<std::u16string> ShortcutTarget(const std::u16string& path) override;
    std::vector<std::u16string> TakeNotices() override;

    // The runtime folder is made where it is asked for; here there is none.
    std::optional<std::u16string> UserRuntimeFolder() override { return std::nullopt; }

    // Refused.
    Status DeleteFile(const std::u16string& path) override;
    std::vector<Status> DeleteFiles(const std::vector<std::u16string>& paths) override;
    Status MakeFolder(const std::u16string& path) override;
    Status SetAttributes(const std::u16string& path, uint16_t attributes) override;
    Status HideFile(const std::u16string& path) override;
    Status CopyFile(const std::u16string& source, const std::u16string& destFolder) override;
    Result<int64_t> CopyFileWith(const std::u16string& source, const std::u16string& destFolder,
                                 const CopyRules& rules) override;
    Status FlushFiles(const std::vector<std::u16string>& paths) override;
    Status RemoveTemporaryFiles(const std::u16string& folder) override;
    Status WriteFileAtomic(const std::u16string& path, const std::string& bytes) override;
    Result<std::unique_ptr<InstanceLock>> LockInstance(const std::u16string& path) override;
    Status OpenExplorer() override;
    Status ShowNotification(const std::u16string& title, const std::u16string& text) override;

private:
    Services& m_inner;
};

} // namespace tl::cli
