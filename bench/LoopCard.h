// An exFAT memory card for the benchmark: an image on a loop device, mounted through exfat-fuse
// below /media. Everything it made is undone by its destructor.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tl::bench {

class LoopCard {
public:
    // Makes an image of `megabytes` at `image`, formats and mounts it; `problem()` says why not
    // where the machine refuses (not root, no loop devices, no FUSE, a missing tool).
    LoopCard(std::filesystem::path image, long megabytes);
    ~LoopCard();
    LoopCard(const LoopCard&) = delete;
    LoopCard& operator=(const LoopCard&) = delete;

    const std::optional<std::string>& problem() const { return m_problem; }
    const std::filesystem::path& mountPoint() const { return m_mountPoint; }

private:
    std::optional<std::string> run(const std::string& command);

    std::filesystem::path m_image;
    std::string m_device;
    std::filesystem::path m_mountPoint;
    bool m_mounted = false;
    std::optional<std::string> m_problem;
};

} // namespace tl::bench
