// A real file system on a loop device, mounted below /media, for tests that run as root.
#pragma once

#include "TempDir.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tl::test {

class LoopVolume {
public:
    // Makes an image of `megabytes` in a temporary folder, or in `imageFolder` when one is given
    // (a small tmpfs there gives a device whose writes fail once it is full), and formats it with
    // `format` ("exfat" through mkfs.exfat, "vfat" through mkfs.vfat -F 32, "ext4" through
    // mkfs.ext4). Nothing is mounted yet.
    LoopVolume(std::string format, int megabytes, const std::filesystem::path& imageFolder = {});
    // A second volume over a copy of `original`'s image taken now: the bytes that have reached
    // its block device, as a device pulled out at this moment would keep them, whatever its
    // mount still holds in memory. Nothing is mounted yet.
    static std::unique_ptr<LoopVolume> CopyOf(const LoopVolume& original);
    ~LoopVolume();
    LoopVolume(const LoopVolume&) = delete;
    LoopVolume& operator=(const LoopVolume&) = delete;

    // Why the volume cannot be made or mounted on this machine (not root, no loop devices, no
    // FUSE, a missing tool, a kernel without the file system), or nothing when it is mounted.
    // exFAT is mounted through exfat-fuse, FAT through the kernel or else fusefat. Each mount goes
    // to a new folder below /media.
    std::optional<std::string> mount();
    // Unmounts; the loop device stays, so that the volume can be mounted again.
    std::optional<std::string> unmount();

    const std::filesystem::path& mountPoint() const { return m_mountPoint; }
    // The file system's UUID or serial number, as blkid reads it.
    std::string uuid() const;
    const TempDir& temp() const { return m_temp; }

private:
    explicit LoopVolume(std::string format) : m_format(std::move(format)) {}
    std::optional<std::string> run(const std::string& command) const;
    void attach();

    std::string m_format;
    TempDir m_temp;
    std::filesystem::path m_image;
    std::string m_device;
    std::filesystem::path m_mountPoint;
    std::optional<std::string> m_problem;
};

} // namespace tl::test
