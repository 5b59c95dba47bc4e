// Drive letters for the volumes of the mount table, as a user would expect to see them.
#pragma once

#include "services/posix/DriveTable.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tl::posix {

// One line of the mount table.
struct MountEntry {
    std::string root = "/"; // the folder of the file system that is mounted; not "/" for a bind
    std::string mountPoint;
    std::string fsType;
    std::string source; // the device, such as /dev/sdb1, or the share, such as host:/export
};

// Lines of /proc/self/mountinfo, with the octal escapes of names undone.
std::vector<MountEntry> ParseMountInfo(std::string_view text);
// Lines of /proc/mounts, the older form without the root of each mount.
std::vector<MountEntry> ParseProcMounts(std::string_view text);

// What the kernel says about the disk behind a device.
struct BlockDevice {
    std::string disk; // whole-disk name, such as "sdb" for /dev/sdb1; empty for no block device
    bool removable = false;
    bool usb = false;
    bool optical = false;
};
using BlockProbe = std::function<BlockDevice(const std::string& source)>;

// The drives for `mounts`: C: for "/", then D: to Z: for the other volumes a user would
// recognise in the order of their mount points, then one letter for each of `opticalDisks`
// (whole-disk names such as "sr0"), ready when a disc of it is mounted. Pseudo file systems,
// bind mounts, snap images and mounts below system folders get no letter.
std::vector<Drive> DrivesFromMounts(const std::vector<MountEntry>& mounts,
                                    const std::vector<std::string>& opticalDisks,
                                    const BlockProbe& probe);

// The drives of this system, from /proc/self/mountinfo (or /proc/mounts) and /sys/block. Only
// C: for "/" where neither can be read.
std::vector<Drive> SystemDrives();

} // namespace tl::posix
