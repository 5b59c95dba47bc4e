// Services that pass every call to inner ones; test wrappers derive from it and override only
// the operations they change, to move the program's folder, rename drives or make an operation
// fail. A new platform call is forwarded here once.
//
// A few calls are deliberately left to their defaults rather than forwarded, so that what a
// wrapper changes reaches them too: the walk's OpenFolder/ReadFolder list through ListFolder,
// IsFolder and FolderIdentity, FileLengths gives nothing so sizes come from FileLength,
// FileStamps asks FileLength and ModificationTime, and
// TakeNotices and ShowNotification stay silent in tests.
#pragma once

#include "services/Services.h"

namespace tl::test {

class ForwardingServices : public Services {
public:
    explicit ForwardingServices(Services& inner) : m_inner(inner) {}

    Result<std::vector<std::u16string>> ListFolder(const std::u16string& folder,
                                                   bool includeFolders) override {
        return m_inner.ListFolder(folder, includeFolders);
    }
    bool EntryExists(const std::u16string& path, bool foldersCount) override {
        return m_inner.EntryExists(path, foldersCount);
    }
    bool IsFolder(const std::u16string& path) override { return m_inner.IsFolder(path); }
    Result<FolderId> FolderIdentity(const std::u16string& path) override {
        return m_inner.FolderIdentity(path);
    }
    Result<FileId> FileIdentity(const std::u16string& path) override {
        return m_inner.FileIdentity(path);
    }
    Result<std::vector<FolderId>> FolderAncestry(const std::u16string& path) override {
        return m_inner.FolderAncestry(path);
    }
    Result<std::u16string> VolumeIdentity(char16_t letter) override {
        return m_inner.VolumeIdentity(letter);
    }
    Result<int64_t> FileLength(const std::u16string& path) override {
        return m_inner.FileLength(path);
    }
    Result<int64_t> ModificationTime(const std::u16string& path) override {
        return m_inner.ModificationTime(path);
    }
    Status DeleteFile(const std::u16string& path) override { return m_inner.DeleteFile(path); }
    // DeleteFiles is left to its default, one DeleteFile after another, so that a double that
    // changes DeleteFile sees every removal.
    Status MakeFolder(const std::u16string& path) override { return m_inner.MakeFolder(path); }
    Result<bool> RemoveEmptyFolder(const std::u16string& path) override {
        return m_inner.RemoveEmptyFolder(path);
    }
    bool CanWriteFolder(const std::u16string& path) override {
        return m_inner.CanWriteFolder(path);
    }
    std::u16string AppFolder() override { return m_inner.AppFolder(); }
    Result<std::u16string> UserSettingsFolder() override { return m_inner.UserSettingsFolder(); }
    Result<std::u16string> UserCacheFolder() override { return m_inner.UserCacheFolder(); }
    std::optional<std::u16string> UserRuntimeFolder() override {
        return m_inner.UserRuntimeFolder();
    }
    Status OpenExplorer() override { return m_inner.OpenExplorer(); }
    bool DriveExists(char16_t letter) override { return m_inner.DriveExists(letter); }
    bool IsReady(char16_t letter) override { return m_inner.IsReady(letter); }
    int16_t DriveType(char16_t letter) override { return m_inner.DriveType(letter); }
    Result<int64_t> FreeSpace(char16_t letter) override { return m_inner.FreeSpace(letter); }
    bool NamesIgnoreCase(const std::u16string& folder) override {
        return m_inner.NamesIgnoreCase(folder);
    }
    Result<uint16_t> Attributes(const std::u16string& path) override {
        return m_inner.Attributes(path);
    }
    Result<EntryKind> EntryKindOf(const std::u16string& path) override {
        return m_inner.EntryKindOf(path);
    }
    Status SetAttributes(const std::u16string& path, uint16_t attributes) override {
        return m_inner.SetAttributes(path, attributes);
    }
    Status HideFile(const std::u16string& path) override { return m_inner.HideFile(path); }
    Status CopyFile(const std::u16string& source, const std::u16string& destFolder) override {
        return m_inner.CopyFile(source, destFolder);
    }
    Result<int64_t> CopyFileWith(const std::u16string& source, const std::u16string& destFolder,
                                 const CopyRules& rules) override {
        return m_inner.CopyFileWith(source, destFolder, rules);
    }
    Status FlushFiles(const std::vector<std::u16string>& paths) override {
        return m_inner.FlushFiles(paths);
    }
    Status RemoveTemporaryFiles(const std::u16string& folder) override {
        return m_inner.RemoveTemporaryFiles(folder);
    }
    Result<std::u16string> ShortcutTarget(const std::u16string& path) override {
        return m_inner.ShortcutTarget(path);
    }
    Result<std::string> ReadWholeFile(const std::u16string& path) override {
        return m_inner.ReadWholeFile(path);
    }
    Result<std::string> ReadFileStart(const std::u16string& path, size_t count) override {
        return m_inner.ReadFileStart(path, count);
    }
    Status WriteFileAtomic(const std::u16string& path, const std::string& bytes) override {
        return m_inner.WriteFileAtomic(path, bytes);
    }
    Result<int64_t> WriteFileWith(const std::u16string& path, const std::string& bytes,
                                  const CopyRules& rules) override {
        return m_inner.WriteFileWith(path, bytes, rules);
    }
    std::u16string DriveDescription(char16_t letter) override {
        return m_inner.DriveDescription(letter);
    }
    std::optional<std::u16string> FromNativePath(const std::string& native) override {
        return m_inner.FromNativePath(native);
    }
    Result<std::unique_ptr<InstanceLock>> LockInstance(const std::u16string& path) override {
        return m_inner.LockInstance(path);
    }
    std::optional<std::u16string> NativePathText(const std::u16string& path) override {
        return m_inner.NativePathText(path);
    }

protected:
    Services& m_inner;
};

// A wrapper whose program folder is a chosen path.
class AppFolderServices : public ForwardingServices {
public:
    AppFolderServices(Services& inner, std::u16string appFolder)
        : ForwardingServices(inner), m_appFolder(std::move(appFolder)) {}
    std::u16string AppFolder() override { return m_appFolder; }

private:
    std::u16string m_appFolder;
};

} // namespace tl::test
