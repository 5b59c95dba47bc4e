/*
 * Walks a folder tree into a map of entries that tests can compare, and prints an entry for their
 * failure messages.
 */
#include "FileSnapshot.h"

#include "TempDir.h"

namespace tl::test {

namespace fs = std::filesystem;

void PrintTo(const Entry& e, std::ostream* out) {
    constexpr size_t shown = 80;
    if (e.folder)
        *out << "folder";
    else if (e.content.size() <= shown)
        *out << "file \"" << e.content << "\"";
    else
        *out << "file of " << e.content.size() << " bytes";
    *out << ", mode " << static_cast<int>(e.perms);
}

Snapshot SnapshotOf(const fs::path& root) {
    Snapshot snapshot;
    for (const auto& it : fs::recursive_directory_iterator(root)) {
        // symlink_status describes the link itself, so a link to a folder is not marked as a
        // folder.
        const fs::file_status status = it.symlink_status();
        Entry e;
        e.folder = fs::is_directory(status);
        e.perms = status.permissions();
        if (fs::is_symlink(status))
            e.content = "link to " + fs::read_symlink(it.path()).generic_string();
        else if (!e.folder)
            e.content = ReadNative(it.path());
        // The key for root/a/b is "a/b", so snapshots of different roots can be compared.
        snapshot[it.path().lexically_relative(root).generic_string()] = e;
    }
    return snapshot;
}

} // namespace tl::test
