// Mounting and unmounting the tmpfs of a fault test.
#include "Tmpfs.h"

#include <cerrno>
#include <cstring>

#ifdef __linux__
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace tl::test {

Tmpfs::Tmpfs(const std::filesystem::path& folder, size_t bytes) : m_folder(folder) {
#ifdef __linux__
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
        m_mounted = true;
    else
        m_why = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
#else
    (void)bytes;
    m_why = "tmpfs mounts are made on Linux only";
#endif
}

Tmpfs::~Tmpfs() {
#ifdef __linux__
    // Detached, so that a file a failed test left open does not keep the mount alive.
    if (m_mounted)
        ::umount2(m_folder.c_str(), MNT_DETACH);
#endif
}

bool Tmpfs::detach() {
#ifdef __linux__
    if (!m_mounted || ::umount2(m_folder.c_str(), MNT_DETACH) != 0)
        return false;
    m_mounted = false;
    return true;
#else
    return false;
#endif
}

bool Tmpfs::makeReadOnly() {
#ifdef __linux__
    return m_mounted && ::mount("tmpfs", m_folder.c_str(), "tmpfs",
                                MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
#else
    return false;
#endif
}

} // namespace tl::test
