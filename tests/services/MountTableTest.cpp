// Mount table parsing and which volumes get which drive letters and kinds.
#include "services/posix/MountTable.h"

#include <gtest/gtest.h>
#include <map>

namespace tl::posix {
namespace {

// Checks which mounted volumes get a drive letter, and with what kind, root and identity, using
// mount tables written as text. The text goes through ParseMountInfo into DrivesFromMounts, which
// also takes a list of optical drives and a function that describes the disk behind a source. The
// tests pass fakeProbe for that function, so results do not depend on the disks of the machine
// running them. The last test checks the two table parsers by themselves.
BlockDevice disk(std::string name, bool removable = false, bool usb = false, bool optical = false) {
    BlockDevice device;
    device.disk = std::move(name);
    device.removable = removable;
    device.usb = usb;
    device.optical = optical;
    return device;
}

// The disks of a pretend machine, as udev would describe them.
BlockDevice fakeProbe(const std::string& source) {
    // The partitions sda1 and sda2 name the same disk, "sda", while sdd1 is on a fixed disk of its
    // own. sdc1 is not marked removable but is on USB, so it separates those two conditions.
    static const std::map<std::string, BlockDevice> devices = {
        {"/dev/sda1", disk("sda")},
        {"/dev/sda2", disk("sda")},
        {"/dev/sdb1", disk("sdb", true)},
        {"/dev/sdc1", disk("sdc", false, true)},
        {"/dev/sdd1", disk("sdd")},
        {"/dev/sr0", disk("sr0", true, false, true)},
        {"/dev/sr1", disk("sr1", true, false, true)},
        {"/dev/loop0", disk("loop0")},
        {"/dev/loop1", disk("loop1")},
    };
    const auto it = devices.find(source);
    // A source not listed, such as "tmpfs" or "nas:/export", yields a default BlockDevice. The
    // kind of such a volume has to come from its file system type.
    return it == devices.end() ? BlockDevice{} : it->second;
}

// Supplies the system drive C that the expected results start with. It ends in a newline so that a
// case can append its own line directly.
const char* const rootLine = "28 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";

struct VolumeCase {
    const char* name;
    const char* line;
    // In the cases below 1 is a removable or USB disk, 2 another disk, 3 a network share, 4 an
    // optical disc or image, 5 a RAM disk, and 0 a volume with no known block device.
    int kind; // -1: no letter
    const char* root;
};

class VolumeTest : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(VolumeTest, GetsLetterDWithItsKindOrNoLetter) {
    const VolumeCase& c = GetParam();
    // The optical list is empty, so a disc in this test can get its letter only through its mount.
    const auto drives =
        DrivesFromMounts(ParseMountInfo(std::string(rootLine) + c.line), {}, fakeProbe);
    ASSERT_GE(drives.size(), 1u);
    EXPECT_EQ(drives[0].letter, 'C');
    EXPECT_EQ(drives[0].root, "/");
    // Only C may remain. If a second drive appears, the message shows its root.
    if (c.kind < 0) {
        EXPECT_EQ(drives.size(), 1u) << drives.back().root;
        return;
    }
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[1].letter, 'D');
    EXPECT_EQ(drives[1].kind, c.kind);
    EXPECT_TRUE(drives[1].ready);
    // The mount table says nothing about free space, so the value stays unset instead of becoming
    // 0.
    EXPECT_FALSE(drives[1].freeBytes.has_value());
    EXPECT_EQ(drives[1].root, c.root);
}

// The place of a mount counts as much as its type: tmpfs gets a letter at /mnt/ram but none at
// /tmp, /dev/shm or /run/user/1000, and a stick below /run/media still gets one. The fourth field
// is the folder inside the file system, so "/ann/Music" marks a bind mount without a letter, yet
// an NFS share keeps its letter with "/music" there. A name starting with a dot anywhere in the
// mount point hides the volume. "\040" is octal for a blank.
INSTANTIATE_TEST_SUITE_P(
    Mounts, VolumeTest,
    ::testing::Values(
        VolumeCase{"RemovableStick", "40 28 8:17 / /media/ann/STICK rw - vfat /dev/sdb1 rw", 1,
                   "/media/ann/STICK"},
        VolumeCase{"UdisksBelowRun", "40 30 8:17 / /run/media/ann/STICK rw - vfat /dev/sdb1 rw", 1,
                   "/run/media/ann/STICK"},
        VolumeCase{"UsbDiskWithEscapedBlank",
                   "40 28 8:33 / /media/ann/My\\040Disk rw - ext4 /dev/sdc1 rw", 1,
                   "/media/ann/My Disk"},
        VolumeCase{"SecondPartitionOfSystemDisk", "40 28 8:2 / /home rw - ext4 /dev/sda2 rw", 2,
                   "/home"},
        VolumeCase{"Nfs", "40 28 0:50 / /mnt/nas rw - nfs4 nas:/export rw", 3, "/mnt/nas"},
        VolumeCase{"Cifs", "40 28 0:51 / /mnt/share rw - cifs //srv/music rw", 3, "/mnt/share"},
        VolumeCase{"Sshfs", "40 28 0:52 / /home/ann/remote rw - fuse.sshfs ann@host: rw", 3,
                   "/home/ann/remote"},
        VolumeCase{"NfsSubfolderIsStillAShare",
                   "40 28 0:50 /music /mnt/music rw - nfs nas:/export/music rw", 3, "/mnt/music"},
        VolumeCase{"RamDisk", "40 28 0:53 / /mnt/ram rw - tmpfs tmpfs rw", 5, "/mnt/ram"},
        VolumeCase{"Ramfs", "40 28 0:53 / /mnt/ramfs rw - ramfs ramfs rw", 5, "/mnt/ramfs"},
        VolumeCase{"IsoImageOnLoop", "40 28 7:1 / /mnt/image ro - iso9660 /dev/loop1 ro", 4,
                   "/mnt/image"},
        VolumeCase{"DiscOfUnlistedDrive", "40 28 11:0 / /media/cd ro - udf /dev/sr0 ro", 4,
                   "/media/cd"},
        VolumeCase{"NoBlockDevice", "40 28 0:55 / /mnt/tank rw - zfs tank/music rw", 0,
                   "/mnt/tank"},
        VolumeCase{"Proc", "40 28 0:21 / /mnt/proc rw - proc proc rw", -1, ""},
        VolumeCase{"SysfsBelowSys", "40 28 0:22 / /sys rw - sysfs sysfs rw", -1, ""},
        VolumeCase{"Cgroup", "40 28 0:30 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu", -1, ""},
        VolumeCase{"DevShm", "40 28 0:24 / /dev/shm rw - tmpfs tmpfs rw", -1, ""},
        VolumeCase{"Devpts", "40 28 0:25 / /dev/pts rw - devpts devpts rw", -1, ""},
        VolumeCase{"RunUser", "40 28 0:41 / /run/user/1000 rw - tmpfs tmpfs rw", -1, ""},
        VolumeCase{"TmpOnTmpfs", "40 28 0:42 / /tmp rw - tmpfs tmpfs rw", -1, ""},
        VolumeCase{"SnapImage", "40 28 7:0 / /snap/core/123 ro - squashfs /dev/loop0 ro", -1, ""},
        VolumeCase{"ContainerOverlay",
                   "40 28 0:54 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw", -1,
                   ""},
        VolumeCase{"EfiPartition", "40 28 8:49 / /boot/efi rw - vfat /dev/sdd1 rw", -1, ""},
        VolumeCase{"BindOfAFolder", "40 28 8:2 /ann/Music /srv/music rw - ext4 /dev/sda2 rw", -1,
                   ""},
        VolumeCase{"BindOfSystemFile",
                   "40 28 8:1 /var/lib/docker/containers/x/hosts /etc/hosts rw - ext4 /dev/sda1 "
                   "rw",
                   -1, ""},
        VolumeCase{"BelowHiddenFolder",
                   "40 28 0:60 / /home/ann/.cache/doc rw - fuse.portal portal rw", -1, ""},
        VolumeCase{"HiddenDiskMount", "40 28 8:17 / /home/ann/.stick rw - vfat /dev/sdb1 rw", -1,
                   ""},
        VolumeCase{"Gvfs", "40 28 0:61 / /mnt/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw", -1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MountTableTest, LettersFollowMountPointsThenOpticalDrives) {
    // The table order differs from the expected order: /mnt/ram comes before /home and /mnt/nas
    // here but after both in the result. The disc under /media would sort ahead of /mnt, yet its
    // letter comes after those of the other mounts.
    const char* const mountinfo =
        "22 28 0:21 / /proc rw - proc proc rw\n"
        "28 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "40 28 0:53 / /mnt/ram rw - tmpfs tmpfs rw\n"
        "41 28 11:0 / /media/ann/CDROM ro - iso9660 /dev/sr0 ro\n"
        "42 28 8:2 / /home rw - ext4 /dev/sda2 rw\n"
        "43 28 8:17 / /mnt/stack rw - ext4 /dev/sda2 rw\n"
        "44 28 8:18 / /mnt/stack rw - vfat /dev/sdb1 rw\n" // hides the mount before it
        "45 28 0:50 / /mnt/nas rw - nfs4 nas:/export rw\n";
    // Both optical drives are listed but only sr0 has a mount, so sr1 must still get a letter, as
    // a drive that is not ready and has no root.
    const auto drives = DrivesFromMounts(ParseMountInfo(mountinfo), {"sr0", "sr1"}, fakeProbe);

    struct Expected {
        char letter;
        int kind;
        bool ready;
        const char* root;
        const char* identity; // what tells the volume apart wherever it is mounted
    };
    // A mount's identity is built from its source and mount point, an optical drive's from the
    // disk name alone, so the latter has the same form with or without a disc. Of the two mounts
    // on /mnt/stack only the later one, /dev/sdb1, appears, with the removable kind 1.
    const Expected expected[] = {
        {'C', 2, true, "/", "mount /dev/sda1 /"},
        {'D', 2, true, "/home", "mount /dev/sda2 /home"},
        {'E', 3, true, "/mnt/nas", "mount nas:/export /mnt/nas"},
        {'F', 5, true, "/mnt/ram", "mount tmpfs /mnt/ram"},
        {'G', 1, true, "/mnt/stack", "mount /dev/sdb1 /mnt/stack"},
        {'H', 4, true, "/media/ann/CDROM", "optical sr0"},
        {'I', 4, false, "", "optical sr1"},
    };
    // The loop indexes both lists by the same counter, so the sizes must agree before it starts.
    ASSERT_EQ(drives.size(), std::size(expected));
    for (size_t i = 0; i < drives.size(); ++i) {
        SCOPED_TRACE(expected[i].letter);
        EXPECT_EQ(drives[i].letter, expected[i].letter);
        EXPECT_EQ(drives[i].kind, expected[i].kind);
        EXPECT_EQ(drives[i].ready, expected[i].ready);
        EXPECT_EQ(drives[i].root, expected[i].root);
        EXPECT_EQ(drives[i].identity, expected[i].identity);
    }
}

TEST(MountTableTest, LettersEndAtZ) {
    std::string mountinfo = rootLine;
    // Counting from 100 gives every name three digits, so sorting as text matches numeric order
    // and the last volume to get a letter can be predicted.
    for (int i = 0; i < 30; ++i)
        mountinfo += "40 28 0:53 / /mnt/ram" + std::to_string(100 + i) + " rw - tmpfs tmpfs rw\n";
    const auto drives = DrivesFromMounts(ParseMountInfo(mountinfo), {}, fakeProbe);
    // C to Z are 24 letters. C goes to the root, leaving 23 for the RAM disks 100 to 122; the
    // other seven get none.
    ASSERT_EQ(drives.size(), 24u);
    EXPECT_EQ(drives.back().letter, 'Z');
    EXPECT_EQ(drives.back().root, "/mnt/ram122");
}

TEST(MountTableTest, RootOnOverlayIsAFixedDisk) {
    // An overlay elsewhere gets no letter, but at "/" it must, or there would be no drive C. The
    // probe does not know the source "overlay", so the fixed kind cannot come from it.
    const auto drives = DrivesFromMounts(
        ParseMountInfo("500 400 0:70 / / rw - overlay overlay rw,lowerdir=/a\n"), {}, fakeProbe);
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].kind, 2);
}

TEST(MountTableTest, ParsesBothTableFormsAndUndoesEscapes) {
    // Escapes are octal: "\134" is a backslash and "\011" a tab. Two optional fields, shared:1 and
    // master:2, precede the "-", so the type and source must be located from that separator and
    // not by a fixed column. The malformed second line is skipped without losing the first.
    const auto info = ParseMountInfo(
        "36 35 98:0 /sub\\134dir /mnt/a\\011b rw,noatime shared:1 master:2 - ext3 /dev/x rw\n"
        "bad line\n");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].root, "/sub\\dir");
    EXPECT_EQ(info[0].mountPoint, "/mnt/a\tb");
    EXPECT_EQ(info[0].fsType, "ext3");
    EXPECT_EQ(info[0].source, "/dev/x");

    // This form has no field for the folder inside the file system, so the parser fills in "/".
    const auto mounts = ParseProcMounts("/dev/sdb1 /media/My\\040Stick vfat rw 0 0\n");
    ASSERT_EQ(mounts.size(), 1u);
    EXPECT_EQ(mounts[0].root, "/");
    EXPECT_EQ(mounts[0].mountPoint, "/media/My Stick");
    EXPECT_EQ(mounts[0].fsType, "vfat");
    EXPECT_EQ(mounts[0].source, "/dev/sdb1");
}

} // namespace
} // namespace tl::posix
