// The kernel calls refused per volume.
#include "services/posix/RefusedCalls.h"

#include <algorithm>
#include <cerrno>

namespace tl::posix {

namespace {

// Volumes come and go in a long watch; the oldest refusals are forgotten past this many, which
// costs only one more failed call should that volume come back.
constexpr size_t remembered = 64;

template <typename List, typename Same> auto* findIn(List& list, Same same) {
    const auto found = std::find_if(list.begin(), list.end(), same);
    return found == list.end() ? nullptr : &*found;
}

template <typename List, typename Entry> auto& addTo(List& list, Entry entry) {
    if (list.size() >= remembered)
        list.erase(list.begin());
    list.push_back(std::move(entry));
    return list.back();
}

} // namespace

bool MeansUnsupported(KernelCall call, int error) {
    switch (call) {
    case KernelCall::Reflink:
        // EINVAL may come from one file only (Btrfs refuses a swap file); the copy_file_range that
        // follows still shares the blocks where the file system can.
        return error == EOPNOTSUPP || error == ENOTSUP || error == ENOTTY || error == EXDEV ||
               error == EINVAL || error == ENOSYS;
    case KernelCall::CopyRange:
        return error == EOPNOTSUPP || error == ENOTSUP || error == EXDEV || error == EINVAL ||
               error == ENOSYS;
    case KernelCall::RenameNoReplace:
        // FUSE file systems without the flag give EINVAL (exfat-fuse).
        return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
    case KernelCall::Link:
        // FAT and exFAT give EPERM, through the kernel or FUSE alike. The temporary file is the
        // program's own, so EPERM cannot be the kernel's guard against links to others' files.
        return error == EPERM || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS;
    case KernelCall::UnnamedFile:
        // A kernel without O_TMPFILE opens the folder itself, which cannot be written: EISDIR.
        return error == EOPNOTSUPP || error == ENOTSUP || error == EISDIR || error == EINVAL ||
               error == ENOSYS;
    }
    return false;
}

KernelCalls RefusedCalls::allowed(const VolumeKey& source, const VolumeKey& destination) const {
    KernelCalls calls;
    const std::lock_guard lock(m_mutex);
    if (const auto* pair = findIn(m_pairs, [&](const PairRefusal& p) {
            return p.source == source && p.destination == destination;
        })) {
        calls.reflink = !pair->reflink;
        calls.copyRange = !pair->copyRange;
    }
    if (const auto* volume =
            findIn(m_volumes, [&](const VolumeRefusal& v) { return v.volume == destination; })) {
        calls.renameNoReplace = !volume->renameNoReplace;
        calls.link = !volume->link;
        calls.unnamedFile = !volume->unnamedFile;
    }
    return calls;
}

void RefusedCalls::remember(const VolumeKey& source, const VolumeKey& destination,
                            const KernelCalls& calls) {
    const std::lock_guard lock(m_mutex);
    if (!calls.reflink || !calls.copyRange) {
        auto* pair = findIn(m_pairs, [&](const PairRefusal& p) {
            return p.source == source && p.destination == destination;
        });
        if (!pair)
            pair = &addTo(m_pairs, PairRefusal{source, destination});
        pair->reflink = pair->reflink || !calls.reflink;
        pair->copyRange = pair->copyRange || !calls.copyRange;
    }
    if (!calls.renameNoReplace || !calls.link || !calls.unnamedFile) {
        auto* volume =
            findIn(m_volumes, [&](const VolumeRefusal& v) { return v.volume == destination; });
        if (!volume)
            volume = &addTo(m_volumes, VolumeRefusal{destination});
        volume->renameNoReplace = volume->renameNoReplace || !calls.renameNoReplace;
        volume->link = volume->link || !calls.link;
        volume->unnamedFile = volume->unnamedFile || !calls.unnamedFile;
    }
}

} // namespace tl::posix
