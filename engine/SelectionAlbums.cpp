// The albums of a selection of whole albums.
#include "engine/SelectionAlbums.h"

namespace tl {

namespace {

// The name of the untagged album of library file `file`: its folder, relative to the library.
std::u16string folderName(const RunState& run, size_t file) {
    const int64_t folder = run.LibFiles.FolderOf(file);
    std::u16string path;
    if (folder >= 0 && static_cast<size_t>(folder) < run.Folders.size()) {
        path = run.Folders[static_cast<size_t>(folder)];
    } else {
        // No listed folder, so the folder is cut from the name itself; without a backslash rfind
        // gives npos, the largest size_t, and min keeps the name whole.
        path = std::u16string(run.LibFiles.PartsOf(file).name);
        path.resize(std::min(path.size(), path.rfind(u'\\')));
    }
    if (run.Folders.empty())
        return path;
    std::u16string root = run.Folders[0];
    // The closing backslash keeps a sibling from matching: with root D:\Music, D:\Music\Abba gives
    // Abba, while D:\Music2\Abba stays whole.
    if (!root.ends_with(u'\\'))
        root.push_back(u'\\');
    if (path.size() > root.size() && path.starts_with(root))
        return path.substr(root.size());
    return path;
}

} // namespace

std::vector<SelectionAlbum> SelectionAlbums(const RunState& run) {
    std::vector<SelectionAlbum> albums;
    const auto entries = static_cast<int32_t>(run.Selection.size());
    // Facts are looked up by library file index, so they count only when there is one for each
    // file.
    const bool facts = run.LibSongs.size() == run.LibFiles.size();
    for (size_t a = 0; a < run.SelAlbums.size(); ++a) {
        const SelectedAlbumStart& start = run.SelAlbums[a];
        // An album ends where the next starts, the last at the selection's end: starts 0 and 12 of
        // 20 entries give 12 and 8 tracks.
        const int32_t end = a + 1 < run.SelAlbums.size() ? run.SelAlbums[a + 1].entry : entries;
        if (start.entry < 0 || end > entries || start.entry >= end || start.file < 0 ||
            static_cast<size_t>(start.file) >= run.LibFiles.size())
            return {}; // the selection is no longer the one drawn
        SelectionAlbum album;
        const auto file = static_cast<size_t>(start.file);
        const int32_t tag = facts ? run.LibSongs[file].albumTag : -1;
        // Both -1 and kNotRefreshed fail this test, and the album then goes by its folder.
        album.tagged = tag >= 0 && static_cast<size_t>(tag) < run.AlbumTags.size();
        album.name = album.tagged ? run.AlbumTags[static_cast<size_t>(tag)] : folderName(run, file);
        album.firstEntry = start.entry;
        album.tracks = end - start.entry;
        for (int32_t e = start.entry; e < end; ++e)
            album.bytes += run.Selection.SizeOf(static_cast<size_t>(e));
        albums.push_back(std::move(album));
    }
    return albums;
}

} // namespace tl
