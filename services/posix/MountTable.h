// The volumes of the mount table, and which of them a user would expect to see as drives.
#pragma once

#include "services/posix/DriveLetters.h"
#include "services/posix/DriveTable.h"

#include <functional>
#include <memory>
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

// The lines of a mount table in the form of /proc/self/mountinfo, or in the older form of
// /proc/mounts without the root of each mount, with the octal escapes of names undone.
// Malformed lines are skipped.
std::vector<MountEntry> ParseMountInfo(std::string_view text);
std::vector<MountEntry> ParseProcMounts(std::string_view text);

// What the system says about the device behind a mount.
struct BlockDevice {
    std::string disk; // whole-disk name, such as "sdb" for /dev/sdb1; empty for no block device
    bool removable = false;
    bool usb = false;
    bool optical = false;
    std::string uuid;   // the file system's UUID or serial number; empty when it has none
    std::string fsType; // the file system's own type ("exfat" also when FUSE mounts it)
    std::string label;
};
using BlockProbe = std::function<BlockDevice(const std::string& source)>;

// A mounted volume or optical drive that can have a letter.
struct MountedVolume {
    std::string identity;    // the identity the letters file knows it by
    Drive drive;             // everything but the letter
    bool usersVolume = true; // false: a letter only when the letters file gives it one
};

// The drives of the mount table before letters are chosen.
struct MountedVolumes {
    Drive system{'C', 2, true, std::nullopt, "/", {}, {}};
    std::vector<MountedVolume> volumes; // the order in which new volumes get letters
};

// The volumes of `mounts`: the volumes a user would recognise, in the order of their mount
// points, then one for each of `opticalDisks` (whole-disk names such as "sr0"), ready when a
// disc of it is mounted, then the other mounts that are not pseudo file systems or bind mounts
// (with usersVolume false). Pseudo file systems, bind mounts, snap images and mounts below the
// system's own folders are not a user's volumes.
MountedVolumes VolumesFromMounts(const std::vector<MountEntry>& mounts,
                                 const std::vector<std::string>& opticalDisks,
                                 const BlockProbe& probe);

// The drives: C: for the system, and the volumes with the letters of `choice` (parallel to
// `mounted.volumes`), in letter order.
std::vector<Drive> DrivesWithLetters(const MountedVolumes& mounted, const LetterChoice& choice);

// The drives of `mounts` when no letter is remembered yet: D: to Z: in the order above.
std::vector<Drive> DrivesFromMounts(const std::vector<MountEntry>& mounts,
                                    const std::vector<std::string>& opticalDisks,
                                    const BlockProbe& probe);

// Where the drives come from: the system's mount table, or one that a test gives.
class VolumeSource {
public:
    virtual ~VolumeSource() = default;
    // True when the mount table may have changed since volumes() was last called; true before
    // the first call.
    virtual bool changed() = 0;
    virtual MountedVolumes volumes() = 0;
};

// The mount table of this system (libmount), with the devices' facts from udev, or from sysfs
// and the file systems' own headers where there is no udev database (containers). Only C: for
// "/" when the table cannot be read.
std::unique_ptr<VolumeSource> SystemVolumeSource();

// The type of the file system that holds the folder `native`, as the drives of the mount table
// name it ("exfat" also when FUSE mounts it); empty when the folder or its mount cannot be
// found. For drives that a drive table gives, which name no file system of their own.
std::string FileSystemHolding(const std::string& native);

} // namespace tl::posix
