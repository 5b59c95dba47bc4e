// The kernel calls a copy tries before its plain fallbacks, and the memory of the volumes whose
// file systems refused them, so that a refused call is not tried again for every file.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tl::posix {

// The calls a copy may try; each has a fallback that does the same. A copy clears a call that the
// file system refused as not supported.
struct KernelCalls {
    bool reflink = true;         // ioctl FICLONE; else copy_file_range
    bool copyRange = true;       // copy_file_range; else reads and writes
    bool renameNoReplace = true; // renameat2 with RENAME_NOREPLACE; else link
    bool link = true;            // link, then unlink of the temporary name; else lstat and rename
    // A file without a name (O_TMPFILE) given its name by linkat once whole, which fails where
    // the name is taken; else a hidden temporary name and the calls above.
    bool unnamedFile = true;

    bool operator==(const KernelCalls&) const = default;
};

enum class KernelCall { Reflink, CopyRange, RenameNoReplace, Link, UnnamedFile };

// Whether `error`, from `call`, says that the file systems cannot do it at all (so every later
// attempt would fail the same way) rather than that this one attempt failed.
bool MeansUnsupported(KernelCall call, int error);

// A mounted volume: its device number (st_dev), and its file system's type (may be empty), which
// tells apart another volume given the same device number since.
struct VolumeKey {
    uint64_t device = 0;
    std::string fileSystem;

    bool operator==(const VolumeKey&) const = default;
};

// The calls refused so far, for the program's life. A reflink or a copy_file_range depends on both
// volumes (across file systems they fail with EXDEV), a rename or a link on the destination's
// alone. Safe to use from several threads.
class RefusedCalls {
public:
    // The calls still worth trying for a copy from `source` onto `destination`.
    KernelCalls allowed(const VolumeKey& source, const VolumeKey& destination) const;
    // Remembers the calls that a copy from `source` onto `destination` found refused, those that
    // `calls` has cleared. A call once refused stays refused.
    void remember(const VolumeKey& source, const VolumeKey& destination, const KernelCalls& calls);

private:
    struct PairRefusal {
        VolumeKey source;
        VolumeKey destination;
        bool reflink = false;
        bool copyRange = false;
    };
    struct VolumeRefusal {
        VolumeKey volume;
        bool renameNoReplace = false;
        bool link = false;
        bool unnamedFile = false;
    };

    mutable std::mutex m_mutex;
    std::vector<PairRefusal> m_pairs;
    std::vector<VolumeRefusal> m_volumes;
};

} // namespace tl::posix
