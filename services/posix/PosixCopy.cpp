// Copies onto a device folder, refused up front where its file system cannot take the file.
#include "services/posix/PosixCopy.h"

#include "base/Text.h"
#include "services/posix/DeviceNames.h"
#include "services/posix/FileCopy.h"
#include "services/posix/FileIo.h"
#include "services/posix/NativePath.h"
#include "services/posix/PosixFailure.h"

#include <cerrno>
#include <climits>
#include <optional>
#include <sys/stat.h>
#include <utility>

namespace tl::posix {

namespace {

std::u16string withName(std::u16string folder, const std::string& name) {
    if (folder.empty() || folder.back() != u'\\')
        folder.push_back(u'\\');
    return folder + Utf8ToUtf16(name);
}

// Why the destination's file system cannot take the file of `size` bytes, before anything is
// written: the error the system would give is often a misleading "No such file or directory".
std::optional<std::pair<int, std::string>> deviceRefusal(const Target& from, const Target& folder,
                                                         int64_t size) {
    auto refused = DeviceRefusal(folder.fileSystem, from.name, size);
    if (!refused)
        return std::nullopt;
    return std::pair{refused->tooLarge ? EFBIG : EINVAL, refused->reason};
}

} // namespace

Result<int64_t> CopyToFolder(const Target& from, const Target& folder, const std::u16string& source,
                             const std::u16string& destFolder, const CopyRules& rules,
                             RefusedCalls& refused, uint64_t headStartFrom, dev_t& sourceVolume) {
    // The copy's name, where the rules give it one.
    Target named = from;
    if (!rules.name.empty())
        named.name = Utf16ToUtf8(rules.name);
    struct stat st;
    const bool measured = StatNative(from.native, st) == 0;
    sourceVolume = measured ? st.st_dev : 0;
    if (auto refused =
            deviceRefusal(named, folder, measured ? static_cast<int64_t>(st.st_size) : 0))
        return failure(refused->first, withName(destFolder, named.name), refused->second);
    const std::string destination = JoinNative(folder.native, {named.name});
    // A source deeper than one call can name is reached through its open folder.
    NativeAt sourceAt;
    std::string sourcePath = from.native;
    if (sourcePath.size() >= PATH_MAX) {
        if (!OpenAt(sourcePath, sourceAt))
            return failure(errno, source);
        sourcePath = "/proc/self/fd/" + std::to_string(sourceAt.folder) + "/" + sourceAt.name;
    }
    int64_t copied = 0;
    const CallMemory memory{&refused, from.fileSystem, folder.fileSystem, headStartFrom};
    if (auto failed =
            CopyFileTo(sourcePath, destination, rules.replace, rules.byteLimit, copied, memory)) {
        if (failed->atSource && failed->code == EFBIG)
            return failure(EFBIG, source, "the file is longer than the space left for it");
        if (failed->atSource)
            return failure(failed->code, source);
        std::u16string destPath = destFolder;
        if (destPath.empty() || destPath.back() != u'\\')
            destPath.push_back(u'\\');
        destPath += Utf8ToUtf16(named.name);
        if (failed->code == EEXIST)
            return failure(EEXIST, destPath, "a file of that name is already on the device");
        return failure(failed->code, destPath);
    }
    return copied;
}

} // namespace tl::posix
