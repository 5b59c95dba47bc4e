// Flushing copies per volume where that is as strong as per file, per file on a few threads
// elsewhere.
#include "services/posix/DeviceFlush.h"

#include "services/posix/FileHandles.h"
#include "services/posix/FileIo.h"
#include "services/posix/Parallel.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/utsname.h>
#include <sys/vfs.h>
#endif

namespace tl::posix {

namespace {

// File systems that the kernel keeps on a block device and whose syncfs writes all their data
// and metadata out before it returns (statfs magic numbers).
constexpr long blockFileSystems[] = {
    0xEF53,     // ext2, ext3, ext4
    0x58465342, // XFS
    0x9123683E, // Btrfs
    0xF2F52010, // F2FS
    0x4d44,     // FAT (vfat, msdos)
    0x2011BAB0, // exFAT
    0x7366746e, // NTFS (ntfs3)
    0x482b,     // HFS+
    0x01021994, // tmpfs: nothing to write out
};

constexpr long fuseFileSystem = 0x65735546;

// Flushes of one call run on this many threads, however many cores there are: each mostly
// waits, and the journal commits the fsyncs that wait together at once.
constexpr unsigned flushThreads = 32;

struct Folder {
    std::string path;
    std::string fileSystem;
    std::vector<size_t> files; // indexes into the files flushed
};

bool gone(int err) {
    return err == ENOENT || err == ENOTDIR;
}

} // namespace

FlushWay ChooseFlushWay(dev_t volume, long fsType, std::string_view fileSystem,
                        const std::vector<dev_t>& shared, bool syncfsReportsErrors) {
    if (!syncfsReportsErrors || std::find(shared.begin(), shared.end(), volume) != shared.end())
        return FlushWay::EachFile;
    if (std::find(std::begin(blockFileSystems), std::end(blockFileSystems), fsType) !=
        std::end(blockFileSystems))
        return FlushWay::WholeVolume;
    // FUSE on a block device has the device's number; elsewhere it has none of its own.
    const bool fuseOnDevice = fsType == fuseFileSystem && major(volume) != 0;
    return fuseOnDevice && fileSystem == "exfat" ? FlushWay::WholeVolume : FlushWay::EachFile;
}

bool SyncfsReportsErrors() {
#ifdef __linux__
    static const bool reports = [] {
        struct utsname name;
        int version = 0;
        int patchLevel = 0;
        if (::uname(&name) != 0 || std::sscanf(name.release, "%d.%d", &version, &patchLevel) != 2)
            return false;
        return version > 5 || (version == 5 && patchLevel >= 8);
    }();
    return reports;
#else
    return false;
#endif
}

bool OthersPendingIsSmall(int64_t pending, int64_t copied) {
    constexpr int64_t little = int64_t{64} << 20;
    return pending - copied <= copied + little;
}

std::optional<int64_t> PendingWritesIn(std::string_view meminfo) {
    int64_t kib = 0;
    int found = 0;
    size_t at = 0;
    while (at < meminfo.size()) {
        size_t end = meminfo.find('\n', at);
        if (end == std::string_view::npos)
            end = meminfo.size();
        const std::string line(meminfo.substr(at, end - at));
        at = end + 1;
        long long value = 0;
        char unit[8] = {};
        for (const char* field : {"Dirty:", "Writeback:"})
            if (line.starts_with(field) &&
                std::sscanf(line.c_str() + std::strlen(field), "%lld %7s", &value, unit) == 2 &&
                std::strcmp(unit, "kB") == 0 && value >= 0) {
                kib += value;
                ++found;
            }
    }
    if (found == 0)
        return std::nullopt;
    return kib * 1024;
}

std::optional<int64_t> PendingWrites() {
    std::string text;
    if (ReadAll("/proc/meminfo", text, 1 << 16, false) != 0)
        return std::nullopt;
    return PendingWritesIn(text);
}

// Every copy was renamed into place only after all its data was written (FileCopy.cpp), and
// none is flushed before its rename: a program that is killed leaves each copy whole under its
// name, or none, since what was written stays with the kernel. Only a device that loses power
// or is pulled before this flush can lose copies, and then nothing said that it was done.
int FlushToDevice(const std::vector<FlushTarget>& files, const std::vector<dev_t>& shared) {
    int firstError = 0;
    const auto note = [&](int err) {
        if (firstError == 0)
            firstError = err;
    };
    std::vector<Folder> folders;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string folder = ParentFolderOf(files[i].native);
        auto it = std::find_if(folders.begin(), folders.end(),
                               [&](const Folder& f) { return f.path == folder; });
        if (it == folders.end())
            it = folders.insert(folders.end(), Folder{folder, files[i].fileSystem, {}});
        it->files.push_back(i);
    }

    std::vector<size_t> eachFile;
    std::vector<dev_t> synced;
    std::vector<std::unique_ptr<Fd>> folderFds;
    for (const Folder& folder : folders) {
        auto dir =
            std::make_unique<Fd>(::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir->get() < 0) {
            if (!gone(errno))
                note(errno);
            continue; // copies whose folder went have nothing left to flush
        }
        FlushWay way = FlushWay::EachFile;
        struct stat st;
#ifdef __linux__
        struct statfs sf;
        if (::fstat(dir->get(), &st) == 0 && ::fstatfs(dir->get(), &sf) == 0)
            way = ChooseFlushWay(st.st_dev, static_cast<long>(sf.f_type), folder.fileSystem, shared,
                                 SyncfsReportsErrors());
#endif
        if (way == FlushWay::WholeVolume) {
#ifdef __linux__
            if (std::find(synced.begin(), synced.end(), st.st_dev) == synced.end()) {
                if (::syncfs(dir->get()) != 0)
                    note(errno);
                synced.push_back(st.st_dev);
            }
#endif
        } else {
            eachFile.insert(eachFile.end(), folder.files.begin(), folder.files.end());
        }
        folderFds.push_back(std::move(dir));
    }

    // Each fsync waits for its own write and the device's flush; run side by side, the journal
    // commits many of them at once instead of one disk flush per file in turn.
    std::vector<int> errors(eachFile.size(), 0);
    ForEachPiece(eachFile.size(), flushThreads, [&](size_t piece) {
        Fd fd(::open(files[eachFile[piece]].native.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        // A copy that another program took away meanwhile has nothing left to flush.
        if (fd.get() < 0 ? !gone(errno) : ::fsync(fd.get()) != 0)
            errors[piece] = errno;
    });
    for (const int err : errors)
        if (err != 0)
            note(err);

    // The names of the copies live in their folders. After a syncfs this also has the device
    // empty its own write cache, which a file system's syncfs may leave to fsync (FAT's does).
    for (const std::unique_ptr<Fd>& dir : folderFds)
        if (::fsync(dir->get()) != 0 && errno != EINVAL && errno != EROFS)
            note(errno); // some file systems cannot flush a folder; the files are flushed by then
    return firstError;
}

} // namespace tl::posix
