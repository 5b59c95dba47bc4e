// Folder listings on POSIX: the listing by path with its cache of the entries' kinds, and the
// walk's folders held open, each listed with its subfolders' identities.
#pragma once

#include "base/Result.h"
#include "services/FileServices.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tl::posix {

// The kinds of the entries of the last listing with folders included, so that the folder walk's
// IsFolder for each name it just listed needs no stat.
class ListedKinds {
public:
    // Forgets what was listed before; `folder` is the program path of the new listing.
    void start(const std::u16string& folder);
    void note(const std::u16string& name, bool isFolder);
    // Whether the entry at `path` is a folder, when the last listing gave it.
    std::optional<bool> folderAt(const std::u16string& path) const;

private:
    // Lets the cache be searched with a view of the name.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::u16string_view name) const {
            return std::hash<std::u16string_view>{}(name);
        }
    };
    std::u16string m_folder;
    std::unordered_map<std::u16string, bool, NameHash, std::equal_to<>> m_isFolder;
};

// ListFolder of FileServices for the folder `folder` at `native`; with folders included the
// kinds go to `listed`.
Result<std::vector<std::u16string>> ListNativeFolder(const std::string& native,
                                                     const std::u16string& folder,
                                                     bool includeFolders, ListedKinds& listed);

// The folder at `native` (`path` names it in errors) opened for the walk.
Result<std::unique_ptr<FolderHandle>> OpenNativeFolder(const std::string& native,
                                                       const std::u16string& path);
// True when `folder` is one that OpenNativeFolder or OpenSubfolder gave.
bool IsOpenFolder(const FolderHandle* folder);
// The subfolder `name` of the open folder `parent`, opened through it.
Result<std::unique_ptr<FolderHandle>> OpenSubfolder(FolderHandle& parent, std::u16string_view name,
                                                    const std::u16string& path);
// ReadFolder of FileServices for a folder that IsOpenFolder holds for.
Result<FolderContents> ReadOpenFolder(FolderHandle& folder, const std::u16string& path);

} // namespace tl::posix
