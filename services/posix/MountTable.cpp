// The mount table through libmount, the devices through libudev, and which mounts are volumes.
#include "services/posix/MountTable.h"

#include <algorithm>
#include <array>
#include <blkid/blkid.h>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <libmount/libmount.h>
#include <libudev.h>
#include <map>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace tl::posix {

namespace {

// Turns the mount table into the drives shown to the user. SystemSource reads the table and hands
// its entries, the optical drives and a device probe to VolumesFromMounts, which separates the
// system volume, the user's volumes, optical drives and other mounts. AssignLetters picks letters
// for the volumes by position, and DrivesWithLetters joins the two lists, so their order must not
// change in between. VolumesFromMounts learns about devices through its probe alone, which lets it
// work on parsed text as well as on the running system.
constexpr std::array<std::string_view, 30> pseudoTypes = {
    "proc",        "sysfs",      "devtmpfs",      "devpts",          "cgroup",        "cgroup2",
    "securityfs",  "debugfs",    "tracefs",       "configfs",        "fusectl",       "pstore",
    "bpf",         "mqueue",     "hugetlbfs",     "autofs",          "binfmt_misc",   "efivarfs",
    "rpc_pipefs",  "nsfs",       "selinuxfs",     "squashfs",        "overlay",       "nfsd",
    "fuse.portal", "fuse.lxcfs", "fuse.snapfuse", "fuse.gvfsd-fuse", "fuse.kio-fuse", "rootfs"};

// Used twice: these types give the network kind in kindOf, and classify accepts them with a root
// other than "/", since a share's mount may name a folder on the server there. Names are compared
// whole, so a FUSE type counts only if it is listed with its suffix.
constexpr std::array<std::string_view, 24> networkTypes = {
    "nfs",           "nfs4",           "cifs",
    "smb3",          "smbfs",          "ncpfs",
    "afs",           "ceph",           "glusterfs",
    "lustre",        "davfs",          "9p",
    "virtiofs",      "vboxsf",         "sshfs",
    "fuse.sshfs",    "fuse.rclone",    "fuse.s3fs",
    "fuse.ceph",     "fuse.davfs2",    "fuse.gcsfuse",
    "fuse.smbnetfs", "fuse.glusterfs", "fuse.vmhgfs-fuse"};

// Folders of the system itself: nothing mounted at or below them is a user's volume.
constexpr std::array<std::string_view, 17> systemFolders = {
    "/proc", "/sys", "/dev", "/run",  "/boot", "/efi",   "/snap",  "/tmp",   "/var",
    "/usr",  "/etc", "/bin", "/sbin", "/lib",  "/lib32", "/lib64", "/libx32"};

template <size_t N> bool contains(const std::array<std::string_view, N>& set, std::string_view s) {
    return std::find(set.begin(), set.end(), s) != set.end();
}

bool isAtOrBelow(std::string_view path, std::string_view folder) {
    // The index is in range: a path that starts with the folder but differs from it is longer.
    // "/usr/local" is below "/usr", "/usrdata" is not.
    return path == folder || (path.starts_with(folder) && path[folder.size()] == '/');
}

// NotAVolume is dropped altogether. OtherVolume is kept, but goes to AssignLetters as not eligible
// and is listed after the user's volumes and the optical drives.
enum class MountClass { NotAVolume, UsersVolume, OtherVolume };

// The tests run from the strongest exclusion down, so a pseudo file system is dropped wherever it
// is mounted, before its folder is looked at.
MountClass classify(const MountEntry& m) {
    if (contains(pseudoTypes, m.fsType) || !m.mountPoint.starts_with('/'))
        return MountClass::NotAVolume;
    // A bind mount shows part of a volume that has its own letter or belongs to the system.
    if (m.root != "/" && !contains(networkTypes, m.fsType))
        return MountClass::NotAVolume;
    // udisks mounts removable media below /run/media/<user> on some distributions.
    const bool mediaFolder = m.mountPoint.starts_with("/run/media/");
    // "/run/user/1000" becomes OtherVolume through "/run", while "/run/media/u/STICK" passes on to
    // the next test.
    for (std::string_view folder : systemFolders)
        if (isAtOrBelow(m.mountPoint, folder) && !mediaFolder)
            return MountClass::OtherVolume;
    // A hidden folder on the way would hide the volume from every listing anyway.
    if (m.mountPoint.find("/.") != std::string::npos)
        return MountClass::OtherVolume;
    return MountClass::UsersVolume;
}

// The first match wins, so the order matters: a disc in a USB drive gives 4, not 1. The file
// system's type alone can decide, which is how a mounted ISO image counts as optical and a share
// gets its kind without a block device.
int16_t kindOf(const MountEntry& m, const BlockDevice& device) {
    if (contains(networkTypes, m.fsType))
        return 3;
    if (m.fsType == "tmpfs" || m.fsType == "ramfs")
        return 5;
    if (device.optical || m.fsType == "iso9660" || m.fsType == "udf")
        return 4;
    if (device.removable || device.usb)
        return 1;
    if (!device.disk.empty())
        return 2;
    // No disk was found behind the mount. VolumesFromMounts replaces this value for "/" but passes
    // it on for other volumes.
    return 0;
}

// --- libmount ---

template <class T, void (*release)(T*)> struct Releaser {
    // unique_ptr does not call its deleter for null, so the release functions never see a null
    // pointer from here.
    void operator()(T* p) const { release(p); }
};
using Table = std::unique_ptr<libmnt_table, Releaser<libmnt_table, mnt_unref_table>>;
using Iter = std::unique_ptr<libmnt_iter, Releaser<libmnt_iter, mnt_free_iter>>;

// libmount and udev answer null for a missing value, from which a std::string must not be built.
std::string text(const char* s) {
    return s ? std::string(s) : std::string();
}

// A malformed line is skipped rather than ending the table.
int skipLine(libmnt_table*, const char*, int) {
    return 1;
}

// Copies every string out, because the ones libmount returns belong to the table and go with it. A
// failed iterator allocation gives an empty list.
std::vector<MountEntry> entriesOf(libmnt_table* table) {
    std::vector<MountEntry> entries;
    const Iter iter(mnt_new_iter(MNT_ITER_FORWARD));
    libmnt_fs* fs = nullptr;
    while (iter && mnt_table_next_fs(table, iter.get(), &fs) == 0) {
        MountEntry entry;
        // /proc/mounts has no root column; such entries keep the default of MountEntry.
        if (const char* root = mnt_fs_get_root(fs))
            entry.root = root;
        entry.mountPoint = text(mnt_fs_get_target(fs));
        entry.fsType = text(mnt_fs_get_fstype(fs));
        entry.source = text(mnt_fs_get_source(fs));
        if (!entry.mountPoint.empty())
            entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<MountEntry> parseText(std::string_view content) {
    const Table table(mnt_new_table());
    // An empty text is answered here since fmemopen may refuse a buffer of size zero.
    if (!table || content.empty())
        return {};
    mnt_table_set_parser_errcb(table.get(), skipLine);
    // fmemopen takes a writable buffer and reads from it directly, so the copy has to live until
    // the stream is closed.
    std::string copy(content);
    FILE* stream = ::fmemopen(copy.data(), copy.size(), "r");
    if (!stream)
        return {};
    // The result is not checked: the entries that were read are used.
    mnt_table_parse_stream(table.get(), stream, "mount table");
    std::fclose(stream);
    return entriesOf(table.get());
}

// --- devices ---

void releaseUdev(udev* u) {
    // udev_unref returns a pointer, so it does not fit the void function that Releaser expects;
    // the same holds for devices below.
    udev_unref(u);
}
void releaseDevice(udev_device* d) {
    udev_device_unref(d);
}
using Udev = std::unique_ptr<udev, Releaser<udev, releaseUdev>>;
using UdevDevice = std::unique_ptr<udev_device, Releaser<udev_device, releaseDevice>>;

std::string property(udev_device* device, const char* name) {
    return text(udev_device_get_property_value(device, name));
}

// Accepts a null device, which probeBlockDevice passes when a disk has no parent. Sysfs values can
// end in a line feed, so "1\n" becomes "1" and can be compared directly.
std::string attribute(udev_device* device, const char* name) {
    std::string value = device ? text(udev_device_get_sysattr_value(device, name)) : std::string();
    while (!value.empty() && (value.back() == '\n' || value.back() == ' '))
        value.pop_back();
    return value;
}

// The file system's UUID, type and label from its own header, where udev has no database.
void probeHeader(const std::string& node, BlockDevice& device) {
    // Opening the node takes read permission on it; without that the fields stay as udev left
    // them.
    blkid_probe probe = blkid_new_probe_from_filename(node.c_str());
    if (!probe)
        return;
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe,
                                      BLKID_SUBLKS_UUID | BLKID_SUBLKS_TYPE | BLKID_SUBLKS_LABEL);
    // Zero means one clear result. A header that matches several file systems gives another value,
    // and nothing is taken from it.
    if (blkid_do_safeprobe(probe) == 0) {
        const char* value = nullptr;
        // Only gaps are filled, so what udev knows wins. The value belongs to the probe and is
        // copied before the probe is freed.
        if (device.uuid.empty() && blkid_probe_lookup_value(probe, "UUID", &value, nullptr) == 0)
            device.uuid = text(value);
        if (device.fsType.empty() && blkid_probe_lookup_value(probe, "TYPE", &value, nullptr) == 0)
            device.fsType = text(value);
        if (device.label.empty() && blkid_probe_lookup_value(probe, "LABEL", &value, nullptr) == 0)
            device.label = text(value);
    }
    blkid_free_probe(probe);
}

// The only device below a mapped one (encryption, LVM over a single partition), or null.
UdevDevice singleSlave(udev* u, udev_device* device) {
    const char* sysPath = udev_device_get_syspath(device);
    if (!sysPath)
        return nullptr;
    // The names are collected first because only exactly one is useful: "dm-0" over "sda2" leads
    // to sda2, but a volume spread over two partitions has no single disk to describe it.
    std::vector<std::string> slaves;
    if (DIR* dir = ::opendir((std::string(sysPath) + "/slaves").c_str())) {
        while (const dirent* e = ::readdir(dir))
            if (e->d_name[0] != '.')
                slaves.emplace_back(e->d_name);
        ::closedir(dir);
    }
    if (slaves.size() != 1)
        return nullptr;
    return UdevDevice(udev_device_new_from_subsystem_sysname(u, "block", slaves[0].c_str()));
}

// Gives an empty BlockDevice for anything that is not a block device node, such as "tmpfs" or
// "host:/share"; kindOf then has only the type to go by. A failure further on returns what was
// found up to there.
BlockDevice probeBlockDevice(udev* u, const std::string& source) {
    BlockDevice device;
    struct stat st;
    if (!u || !source.starts_with("/dev/") || ::stat(source.c_str(), &st) != 0 ||
        !S_ISBLK(st.st_mode))
        return device;
    // Looked up by device number, so a link such as those in /dev/mapper finds the same device as
    // its plain node.
    UdevDevice node(udev_device_new_from_devnum(u, 'b', st.st_rdev));
    if (!node)
        return device;
    // The file system's facts belong to the device that is mounted, the kind to its disk.
    device.uuid = property(node.get(), "ID_FS_UUID");
    device.fsType = property(node.get(), "ID_FS_TYPE");
    device.label = property(node.get(), "ID_FS_LABEL");
    if (device.uuid.empty() || device.fsType.empty())
        probeHeader(source, device);

    // Walks down one layer at a time, for example dm-1, dm-0, sda2, and stops where there is no
    // single device below. The limit of four keeps the walk finite.
    for (int depth = 0; depth < 4; ++depth) {
        UdevDevice below = singleSlave(u, node.get());
        if (!below)
            break;
        node = std::move(below);
    }
    // `disk` and `hardware` are borrowed: udev's parents belong to their child, so they are not
    // released here and are valid only as long as `node`.
    udev_device* disk = node.get();
    if (text(udev_device_get_devtype(disk)) != "disk")
        disk = udev_device_get_parent_with_subsystem_devtype(disk, "block", "disk");
    if (!disk)
        return device;
    udev_device* hardware = udev_device_get_parent(disk); // the scsi, mmc or nvme device
    device.disk = text(udev_device_get_sysname(disk));
    // A card in a built-in reader can report itself as not removable, hence the look at its type,
    // which tells an SD card from soldered MMC storage.
    device.removable = attribute(disk, "removable") == "1" ||
                       (device.disk.starts_with("mmcblk") && attribute(hardware, "type") == "SD");
    // ID_BUS may be missing or name the bus behind a USB adapter, so a USB device among the
    // parents counts as well.
    device.usb = property(disk, "ID_BUS") == "usb" ||
                 udev_device_get_parent_with_subsystem_devtype(disk, "usb", "usb_device");
    // In SCSI, device type 5 is a CD or DVD drive; this works without udev's properties.
    device.optical = property(disk, "ID_CDROM") == "1" || device.disk.starts_with("sr") ||
                     attribute(hardware, "type") == "5";
    return device;
}

// Lists the drives themselves, whether or not a disc is in them, which the mount table cannot
// tell.
std::vector<std::string> opticalDisksOfSystem(udev* u) {
    std::vector<std::string> disks;
    if (!u)
        return disks;
    udev_enumerate* list = udev_enumerate_new(u);
    if (!list)
        return disks;
    udev_enumerate_add_match_subsystem(list, "block");
    udev_enumerate_add_match_sysname(list, "sr*");
    if (udev_enumerate_scan_devices(list) == 0) {
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(list)) {
            // Entry names are paths in /sys; the part after the last slash is the kernel's name,
            // as in "sr0", and equals BlockDevice::disk.
            const std::string path = text(udev_list_entry_get_name(entry));
            disks.push_back(path.substr(path.rfind('/') + 1));
        }
    }
    udev_enumerate_unref(list);
    // Sorted so that the result does not depend on the order in which udev lists the devices.
    std::sort(disks.begin(), disks.end());
    return disks;
}

// The live source: changed() tells cheaply whether volumes() is worth calling again. Both consume
// events of the same monitor. udev may be unavailable, in which case the device functions return
// empty results and kinds come from the mount types.
class SystemSource final : public VolumeSource {
public:
    SystemSource() : m_udev(udev_new()), m_monitor(mnt_new_monitor()) {
        // Without a monitor every question about drives reads the table again.
        if (m_monitor &&
            (mnt_monitor_enable_kernel(m_monitor, 1) != 0 || mnt_monitor_get_fd(m_monitor) < 0)) {
            mnt_unref_monitor(m_monitor);
            m_monitor = nullptr;
        }
    }
    ~SystemSource() override {
        if (m_monitor)
            mnt_unref_monitor(m_monitor);
    }

    // Stays true until the first volumes() call, and for good without a monitor. Otherwise it uses
    // up the events it reports, so a caller that gets true must read the volumes then: the next
    // call may say false.
    bool changed() override {
        if (m_first || !m_monitor)
            return true;
        bool changed = false;
        // A timeout of zero polls without blocking. The inner loop has to run until no change is
        // left, or the same event would be reported again.
        while (mnt_monitor_wait(m_monitor, 0) > 0) {
            while (mnt_monitor_next_change(m_monitor, nullptr, nullptr) == 0)
                changed = true;
        }
        return changed;
    }

    MountedVolumes volumes() override {
        if (m_first) {
            m_first = false;
        } else if (m_monitor) {
            // Events of the reading below belong to this state already.
            while (mnt_monitor_wait(m_monitor, 0) > 0)
                while (mnt_monitor_next_change(m_monitor, nullptr, nullptr) == 0) {
                }
        }
        // The reading follows the draining on purpose: a mount that arrives in between or during
        // the reading leaves its event pending, and the next changed() reports it. Draining
        // afterwards could lose it.
        std::vector<MountEntry> mounts;
        const Table table(mnt_new_table());
        if (table) {
            mnt_table_set_parser_errcb(table.get(), skipLine);
            // /proc/mounts is the fallback and lacks the root column, so bind mounts are not
            // recognised from it. If neither can be read, only the optical drives and an unfilled
            // system entry come out.
            if (mnt_table_parse_file(table.get(), "/proc/self/mountinfo") == 0 ||
                mnt_table_parse_file(table.get(), "/proc/mounts") == 0)
                mounts = entriesOf(table.get());
        }
        udev* u = m_udev.get();
        // The probe borrows the udev context, which m_udev keeps alive for the whole call.
        return VolumesFromMounts(mounts, opticalDisksOfSystem(u), [u](const std::string& source) {
            return probeBlockDevice(u, source);
        });
    }

private:
    Udev m_udev;
    libmnt_monitor* m_monitor = nullptr;
    bool m_first = true;
};

} // namespace

// libmount works out the format from the text itself, so both formats go through the same parser.
std::vector<MountEntry> ParseMountInfo(std::string_view text) {
    return parseText(text);
}

std::vector<MountEntry> ParseProcMounts(std::string_view text) {
    return parseText(text);
}

MountedVolumes VolumesFromMounts(const std::vector<MountEntry>& mounts,
                                 const std::vector<std::string>& opticalDisks,
                                 const BlockProbe& probe) {
    // A later mount on the same folder hides the earlier one; the map also gives the order.
    std::map<std::string, const MountEntry*> visible;
    // Entries have to come in mount order for this overwriting to pick the visible one.
    for (const MountEntry& m : mounts)
        visible[m.mountPoint] = &m;

    MountedVolumes result;
    std::vector<MountedVolume> others;
    std::vector<MountedVolume> optical;
    // One entry per drive in the order of opticalDisks, so a position in one list serves the
    // other. A drive starts as not ready and without a root until a mounted disc fills it in.
    for (const std::string& disk : opticalDisks)
        optical.push_back(MountedVolume{OpticalIdentity(disk),
                                        Drive{'?', 4, false, std::nullopt, {}, {}, {}}, true});

    for (const auto& [mountPoint, m] : visible) {
        // The root skips classify, which would drop an overlay, and goes to `system` instead of
        // the volumes that are given letters.
        if (mountPoint == "/") {
            const BlockDevice device = probe(m->source);
            const int16_t kind = kindOf(*m, device);
            result.system.kind =
                kind == 0 ? 2 : kind; // an overlay or similar root is still the disk
            result.system.fileSystem = device.fsType.empty() ? m->fsType : device.fsType;
            // A UUID stays the same when the device gets another name or folder; without one,
            // source and mount point together have to serve.
            result.system.identity = device.uuid.empty() ? MountIdentity(m->source, mountPoint)
                                                         : UuidIdentity(device.uuid);
            continue;
        }
        const MountClass mountClass = classify(*m);
        if (mountClass == MountClass::NotAVolume)
            continue;
        const BlockDevice device = probe(m->source);
        const auto disk = std::find(opticalDisks.begin(), opticalDisks.end(), device.disk);
        // A disc mounted in a user's place fills in its drive's entry rather than adding a volume.
        // One mounted in a system folder goes on below as an ordinary other volume.
        if (mountClass == MountClass::UsersVolume && !device.disk.empty() &&
            disk != opticalDisks.end()) {
            Drive& drive = optical[disk - opticalDisks.begin()].drive;
            // If a disc is mounted in several folders, the first in path order is kept.
            if (!drive.ready) {
                drive.ready = true;
                drive.root = mountPoint;
                drive.fileSystem = device.fsType.empty() ? m->fsType : device.fsType;
            }
            continue;
        }
        // '?' only holds the place; DrivesWithLetters sets the letter. The type found on the
        // device is preferred, because a FUSE mount may say just "fuseblk" where the device says
        // "ntfs".
        MountedVolume volume{device.uuid.empty() ? MountIdentity(m->source, mountPoint)
                                                 : UuidIdentity(device.uuid),
                             Drive{'?',
                                   kindOf(*m, device),
                                   true,
                                   std::nullopt,
                                   mountPoint,
                                   device.fsType.empty() ? m->fsType : device.fsType,
                                   {}},
                             mountClass == MountClass::UsersVolume};
        (volume.usersVolume ? result.volumes : others).push_back(std::move(volume));
    }
    // Optical drives come after the volumes so that each keeps its letter whether a disc is in
    // or not, even the first time.
    for (auto* group : {&optical, &others})
        for (MountedVolume& v : *group)
            result.volumes.push_back(std::move(v));
    return result;
}

std::vector<Drive> DrivesWithLetters(const MountedVolumes& mounted, const LetterChoice& choice) {
    std::vector<Drive> drives{mounted.system};
    // Volume i belongs to letter i. Should the lists differ in length, the surplus is ignored.
    for (size_t i = 0; i < mounted.volumes.size() && i < choice.letters.size(); ++i) {
        // A zero letter means that the volume got none, and it is left out of the drives.
        if (!choice.letters[i])
            continue;
        drives.push_back(mounted.volumes[i].drive);
        drives.back().letter = choice.letters[i];
        drives.back().identity = mounted.volumes[i].identity;
    }
    // The system drive was put in first but takes its place by letter like the others.
    std::sort(drives.begin(), drives.end(),
              [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
    return drives;
}

std::vector<Drive> DrivesFromMounts(const std::vector<MountEntry>& mounts,
                                    const std::vector<std::string>& opticalDisks,
                                    const BlockProbe& probe) {
    const MountedVolumes mounted = VolumesFromMounts(mounts, opticalDisks, probe);
    std::vector<std::string> identities;
    std::vector<bool> eligible;
    for (const MountedVolume& v : mounted.volumes) {
        identities.push_back(v.identity);
        eligible.push_back(v.usersVolume);
    }
    // Starts from no known volumes at time 0, so nothing remembered plays a part and the letters
    // follow from the arguments alone.
    return DrivesWithLetters(mounted, AssignLetters({}, identities, eligible, 0));
}

std::unique_ptr<VolumeSource> SystemVolumeSource() {
    return std::make_unique<SystemSource>();
}

// Gives an empty string when the path cannot be examined, the table cannot be read or no mount
// matches.
std::string FileSystemHolding(const std::string& native) {
    struct stat st;
    if (::stat(native.c_str(), &st) != 0)
        return {};
    const Table table(mnt_new_table());
    if (!table)
        return {};
    mnt_table_set_parser_errcb(table.get(), skipLine);
    // There is no fallback to /proc/mounts here, as it has no device numbers to compare.
    if (mnt_table_parse_file(table.get(), "/proc/self/mountinfo") != 0)
        return {};
    // Every mount of the volume (bind mounts too) has its device number and its type.
    const Iter iter(mnt_new_iter(MNT_ITER_FORWARD));
    libmnt_fs* fs = nullptr;
    while (iter && mnt_table_next_fs(table.get(), iter.get(), &fs) == 0) {
        // st_dev is the device of the file system that holds the path, so the mount point need not
        // be worked out from the path, and links are followed by stat.
        if (mnt_fs_get_devno(fs) != st.st_dev)
            continue;
        const Udev u(udev_new());
        const BlockDevice device = probeBlockDevice(u.get(), text(mnt_fs_get_source(fs)));
        // As in VolumesFromMounts, the device's own type comes first; network and memory file
        // systems have none and give the mount's type.
        return device.fsType.empty() ? text(mnt_fs_get_fstype(fs)) : device.fsType;
    }
    return {};
}

} // namespace tl::posix
