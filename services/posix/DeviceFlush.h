// Flushing a device's copies to the device itself: one syncfs of a volume that holds nothing
// else of the user's, or else each file, several at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace tl::posix {

enum class FlushWay {
    WholeVolume, // one syncfs of the volume, then each folder once
    EachFile,    // an fsync of each file (a few threads at once), then each folder once
};

// A file to flush: its native path and the file system of its drive as the drives name it
// ("exfat", "ext4"; empty when unknown).
struct FlushTarget {
    std::string native;
    std::string fileSystem;
};

// How copies in a folder on the volume `volume` are flushed; statfs names its file system
// `fsType`, the drives `fileSystem`. The whole volume only when none of `shared` (the volumes
// of the system, the home folder, the program and the files copied from) is it, so that no
// other program's writes are waited for; when `syncfsReportsErrors` (older kernels drop the
// write errors that syncfs met); and when syncfs with a flush of the folder reaches the device:
// on a file system the kernel itself keeps on a block device, and on exFAT through FUSE on a
// block device, whose server (exfat-fuse) writes every file, its allocation and its device
// out at any fsync. Another FUSE server's syncfs never reaches the server, which may hold data
// of its own until each file's fsync.
FlushWay ChooseFlushWay(dev_t volume, long fsType, std::string_view fileSystem,
                        const std::vector<dev_t>& shared, bool syncfsReportsErrors);

// Whether this kernel's syncfs reports the write errors it met (Linux 5.8 and later).
bool SyncfsReportsErrors();

// Whether a syncfs of a volume shared with other programs is worth it, with `pending` bytes
// unwritten on the whole system of which `copied` may be this program's copies: when the
// others' are no more than the copies and a little, waiting for them costs less than flushing
// each copy on its own.
bool OthersPendingIsSmall(int64_t pending, int64_t copied);

// The bytes that the whole system holds written but not yet on their devices: /proc/meminfo's
// Dirty and Writeback in `meminfo`; nothing when it names neither.
std::optional<int64_t> PendingWritesIn(std::string_view meminfo);
// The same of this system now; nothing where it cannot be read.
std::optional<int64_t> PendingWrites();

// Flushes the files and their folders to their device, each folder's copies the way
// ChooseFlushWay gives. Files and folders that are gone are passed over. Gives 0, or the errno
// value of the first failure.
int FlushToDevice(const std::vector<FlushTarget>& files, const std::vector<dev_t>& shared);

} // namespace tl::posix
