// Where on the device a selected library file lands.
#include "engine/DeviceLayout.h"

namespace tl {

namespace {

// The path of library folder `folder` relative to the library folder, "" for the library itself.
std::u16string relativeFolder(const RunState& run, int64_t folder) {
    if (folder <= 0 || run.Folders.empty())
        return {};
    const std::u16string& path = run.Folders[static_cast<size_t>(folder)];
    const std::u16string& root = run.Folders[0];
    if (path.size() > root.size() + 1 && path.compare(0, root.size(), root) == 0)
        return path.substr(root.size() + (root.ends_with(u'\\') ? 0 : 1));
    return {};
}

} // namespace

std::u16string DeviceSubfolder(const RunState& run, const ProfileOptions& options, size_t file) {
    if (!options.keepFolders)
        return {};
    if (options.fill == FillMode::Albums && file < run.LibSongs.size()) {
        const int32_t album = run.LibSongs[file].albumTag;
        if (album >= 0 && static_cast<size_t>(album) < run.AlbumTags.size())
            return run.AlbumTags[static_cast<size_t>(album)];
    }
    return relativeFolder(run, run.LibFiles.FolderOf(file));
}

} // namespace tl
