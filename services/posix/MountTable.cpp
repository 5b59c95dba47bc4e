// Mount table parsing, volume classification and the sysfs look-ups behind it.
#include "services/posix/MountTable.h"

#include "services/posix/FileIo.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <dirent.h>
#include <map>

namespace tl::posix {

namespace {

constexpr std::array<std::string_view, 30> pseudoTypes = {
    "proc",        "sysfs",      "devtmpfs",      "devpts",          "cgroup",        "cgroup2",
    "securityfs",  "debugfs",    "tracefs",       "configfs",        "fusectl",       "pstore",
    "bpf",         "mqueue",     "hugetlbfs",     "autofs",          "binfmt_misc",   "efivarfs",
    "rpc_pipefs",  "nsfs",       "selinuxfs",     "squashfs",        "overlay",       "nfsd",
    "fuse.portal", "fuse.lxcfs", "fuse.snapfuse", "fuse.gvfsd-fuse", "fuse.kio-fuse", "rootfs"};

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
    return path == folder || (path.starts_with(folder) && path[folder.size()] == '/');
}

// Undoes the kernel's \ooo escapes of blanks, tabs, newlines and backslashes in names.
std::string unescape(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string_view digits = field.substr(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(),
                            [](char c) { return c >= '0' && c <= '7'; })) {
                out.push_back(static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 +
                                                (digits[2] - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start < line.size()) {
        size_t end = line.find(' ', start);
        if (end == std::string_view::npos)
            end = line.size();
        if (end > start)
            parts.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

template <class ParseLine>
std::vector<MountEntry> parseLines(std::string_view text, ParseLine parse) {
    std::vector<MountEntry> entries;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::vector<std::string_view> parts = fields(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        MountEntry entry;
        if (parse(parts, entry))
            entries.push_back(std::move(entry));
    }
    return entries;
}

bool isUsersVolume(const MountEntry& m) {
    if (contains(pseudoTypes, m.fsType))
        return false;
    if (!m.mountPoint.starts_with('/'))
        return false;
    // udisks mounts removable media below /run/media/<user> on some distributions.
    const bool mediaFolder = m.mountPoint.starts_with("/run/media/");
    for (std::string_view folder : systemFolders)
        if (isAtOrBelow(m.mountPoint, folder) && !mediaFolder)
            return false;
    // A hidden folder on the way would hide the volume from every listing anyway.
    if (m.mountPoint.find("/.") != std::string::npos)
        return false;
    // A bind mount shows part of a volume that has its own letter or belongs to the system.
    if (m.root != "/" && !contains(networkTypes, m.fsType))
        return false;
    return true;
}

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
    return 0;
}

// --- sysfs ---

std::string sysText(const std::string& path) {
    std::string text;
    if (ReadAll(path, text, 4096) != 0)
        return {};
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::string realPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return {};
    std::string result(resolved);
    std::free(resolved);
    return result;
}

std::string baseName(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

BlockDevice probeBlockDevice(const std::string& source) {
    BlockDevice device;
    if (!source.starts_with("/dev/"))
        return device;
    std::string node = realPath(source);
    // A mapped device (encryption, LVM) over a single partition takes the kind of that disk.
    for (int depth = 0; depth < 4 && !node.empty(); ++depth) {
        const std::string sysEntry = realPath("/sys/class/block/" + baseName(node));
        if (sysEntry.empty())
            return device;
        const std::string diskFolder = sysText(sysEntry + "/partition").empty()
                                           ? sysEntry
                                           : sysEntry.substr(0, sysEntry.rfind('/'));
        std::vector<std::string> slaves;
        if (DIR* dir = ::opendir((diskFolder + "/slaves").c_str())) {
            while (const dirent* e = ::readdir(dir))
                if (e->d_name[0] != '.')
                    slaves.emplace_back(e->d_name);
            ::closedir(dir);
        }
        if (slaves.size() == 1) {
            node = "/dev/" + slaves[0];
            continue;
        }
        device.disk = baseName(diskFolder);
        device.removable =
            sysText(diskFolder + "/removable") == "1" ||
            (device.disk.starts_with("mmcblk") && sysText(diskFolder + "/device/type") == "SD");
        device.usb = diskFolder.find("/usb") != std::string::npos;
        device.optical =
            device.disk.starts_with("sr") || sysText(diskFolder + "/device/type") == "5";
        return device;
    }
    return device;
}

std::vector<std::string> opticalDisksOfSystem() {
    std::vector<std::string> disks;
    if (DIR* dir = ::opendir("/sys/block")) {
        while (const dirent* e = ::readdir(dir))
            if (std::string_view(e->d_name).starts_with("sr"))
                disks.emplace_back(e->d_name);
        ::closedir(dir);
    }
    std::sort(disks.begin(), disks.end());
    return disks;
}

} // namespace

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
    return parseLines(text, [](const std::vector<std::string_view>& parts, MountEntry& entry) {
        // id parent major:minor root mount-point options [optional fields...] - type source ...
        const auto dash = std::find(parts.begin() + std::min<size_t>(parts.size(), 6), parts.end(),
                                    std::string_view("-"));
        if (parts.size() < 6 || dash == parts.end() || parts.end() - dash < 3)
            return false;
        entry.root = unescape(parts[3]);
        entry.mountPoint = unescape(parts[4]);
        entry.fsType = unescape(dash[1]);
        entry.source = unescape(dash[2]);
        return true;
    });
}

std::vector<MountEntry> ParseProcMounts(std::string_view text) {
    return parseLines(text, [](const std::vector<std::string_view>& parts, MountEntry& entry) {
        if (parts.size() < 3)
            return false;
        entry.source = unescape(parts[0]);
        entry.mountPoint = unescape(parts[1]);
        entry.fsType = unescape(parts[2]);
        return true;
    });
}

std::vector<Drive> DrivesFromMounts(const std::vector<MountEntry>& mounts,
                                    const std::vector<std::string>& opticalDisks,
                                    const BlockProbe& probe) {
    // A later mount on the same folder hides the earlier one; the map also gives the order.
    std::map<std::string, const MountEntry*> visible;
    for (const MountEntry& m : mounts)
        visible[m.mountPoint] = &m;

    std::vector<Drive> drives;
    Drive system{'C', 2, true, std::nullopt, "/"};
    std::vector<Drive> volumes;
    std::vector<Drive> optical;
    optical.resize(opticalDisks.size(), Drive{'?', 4, false, std::nullopt, {}});

    for (const auto& [mountPoint, m] : visible) {
        if (mountPoint == "/") {
            const int16_t kind = kindOf(*m, probe(m->source));
            system.kind = kind == 0 ? 2 : kind; // an overlay or similar root is still the disk
            continue;
        }
        if (!isUsersVolume(*m))
            continue;
        const BlockDevice device = probe(m->source);
        const auto disk = std::find(opticalDisks.begin(), opticalDisks.end(), device.disk);
        if (!device.disk.empty() && disk != opticalDisks.end()) {
            Drive& drive = optical[disk - opticalDisks.begin()];
            if (!drive.ready) {
                drive.ready = true;
                drive.root = mountPoint;
            }
            continue;
        }
        volumes.push_back(Drive{'?', kindOf(*m, device), true, std::nullopt, mountPoint});
    }

    // Optical drives come last so that each keeps its letter whether a disc is in or not.
    drives.push_back(system);
    char letter = 'D';
    for (std::vector<Drive>* group : {&volumes, &optical}) {
        for (Drive& d : *group) {
            if (letter > 'Z')
                return drives;
            d.letter = letter++;
            drives.push_back(std::move(d));
        }
    }
    return drives;
}

std::vector<Drive> SystemDrives() {
    std::string text;
    std::vector<MountEntry> mounts;
    if (ReadAll("/proc/self/mountinfo", text, 16 << 20) == 0)
        mounts = ParseMountInfo(text);
    else if (ReadAll("/proc/mounts", text, 16 << 20) == 0)
        mounts = ParseProcMounts(text);
    return DrivesFromMounts(mounts, opticalDisksOfSystem(), probeBlockDevice);
}

} // namespace tl::posix
