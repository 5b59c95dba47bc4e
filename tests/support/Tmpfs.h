// A small tmpfs mounted over a test folder, for a device that really fills up or is read-only.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace tl::test {

class Tmpfs {
public:
    // Mounts a tmpfs of `bytes` over `folder` (which must exist). Mounting needs root, or the
    // right to mount, and Linux; without them mounted() is false and why() says what failed.
    Tmpfs(const std::filesystem::path& folder, size_t bytes);
    ~Tmpfs();
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& why() const { return m_why; }
    // Makes the file system read-only, as a locked memory card is; false when that failed.
    bool makeReadOnly();
    // Unmounts it lazily (umount -l), as the system does with a card pulled out: the folder is
    // the empty one below it again at once; false when that failed.
    bool detach();

private:
    std::filesystem::path m_folder;
    bool m_mounted = false;
    std::string m_why;
};

} // namespace tl::test
