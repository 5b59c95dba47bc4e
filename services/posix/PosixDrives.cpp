// Drives over a drive table or the mount table, and program paths resolved under them.
#include "services/posix/PosixDrives.h"

#include "base/Text.h"
#include "services/posix/NativePath.h"
#include "services/posix/PosixFailure.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace tl::posix {

// Maps drive letters to native folders and back, and answers what callers ask about a drive.
// setDrives builds both lookups from one list: m_drives from letter to drive, m_roots from native
// root to letter. Over a mount table, the operations on a letter or path call refresh first, so
// they see volumes that came or went; resolveKnown, programFormOf and TakeNotices use what the
// last refresh left. Over a fixed drive table m_volumes is null and refresh does nothing.
DriveState::DriveState(const std::vector<Drive>& drives) {
    setDrives(drives);
}

// The forced refresh fills the drives before the first question, whatever changed() would say.
// `letters` must not be null when `volumes` is given, since refresh uses both.
DriveState::DriveState(std::shared_ptr<VolumeSource> volumes, std::unique_ptr<LettersFile> letters)
    : m_volumes(std::move(volumes)), m_letters(std::move(letters)) {
    refresh(true);
}

void DriveState::setDrives(const std::vector<Drive>& drives) {
    m_drives = DriveMap(drives);
    m_roots.clear();
    // A root reached through a symbolic link is also matched by its resolved form, which
    // is what the executable's path and many file managers give.
    for (const Drive& d : m_drives.all()) {
        // A native path is thus never matched to a drive that resolve would refuse as not ready.
        if (!d.ready)
            continue;
        m_roots.emplace_back(d.letter, d.root);
        // With /media/usb linking to /mnt/disk1, both spellings are stored under the same letter.
        // realpath gives null when the root cannot be resolved, and then only the given spelling
        // counts.
        if (char* resolved = ::realpath(d.root.c_str(), nullptr)) {
            if (d.root != resolved)
                m_roots.emplace_back(d.letter, resolved);
            std::free(resolved);
        }
    }
}

void DriveState::refresh(bool always) {
    if (!m_volumes || (!always && !m_volumes->changed()))
        return;
    setDrives(m_letters->drivesFor(m_volumes->volumes(), static_cast<int64_t>(std::time(nullptr))));
    for (std::string& notice : m_letters->takeNotices()) {
        std::fprintf(stderr, "tumbleload: %s\n", notice.c_str());
        // Moved only after printing, which still needs the text. Notices pile up over refreshes
        // until TakeNotices collects them.
        m_notices.push_back(std::move(notice));
    }
}

Result<Target> DriveState::resolve(const std::u16string& path) {
    refresh();
    return resolveKnown(path);
}

Result<Target> DriveState::resolveKnown(const std::u16string& path) const {
    const std::optional<ProgramPath> parsed = ParseProgramPath(path);
    if (!parsed)
        return failure(EINVAL, path, "the path cannot be mapped to a native path");
    const Drive* drive = m_drives.find(static_cast<char16_t>(parsed->letter));
    if (!drive)
        return failure(ENODEV, path, "there is no such drive");
    if (!drive->ready)
        return failure(ENODEV, path, "the drive is not ready");
    Target target{JoinNative(drive->root, parsed->names),
                  parsed->names.empty() ? std::string() : parsed->names.back(), drive->fileSystem};
    return target;
}

std::u16string DriveState::programFormOf(const std::string& folder) const {
    return ProgramPathOf(folder, m_roots).value_or(Utf8ToUtf16(folder));
}

bool DriveState::DriveExists(char16_t letter) {
    refresh();
    return m_drives.find(letter) != nullptr;
}

bool DriveState::IsReady(char16_t letter) {
    refresh();
    const Drive* drive = m_drives.find(letter);
    struct stat st;
    // The ready flag is only as fresh as the last table read, so the root is also checked to be a
    // folder now.
    return drive && drive->ready && ::stat(drive->root.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int16_t DriveState::DriveType(char16_t letter) {
    refresh();
    const Drive* drive = m_drives.find(letter);
    return drive ? drive->kind : 0;
}

Result<int64_t> DriveState::FreeSpace(char16_t letter) {
    refresh();
    const Drive* drive = m_drives.find(letter);
    if (!drive || !drive->ready)
        return failure(ENODEV, driveName(letter), "the drive is not ready");
    // A figure that the drive itself carries goes before the file system's answer.
    if (drive->freeBytes)
        return *drive->freeBytes;
    struct statvfs vfs;
    if (::statvfs(drive->root.c_str(), &vfs) != 0)
        return failure(errno, driveName(letter) + u"\\");
    // Widened before multiplying, so that 2,000,000 blocks of 4096 bytes give 8,192,000,000 even
    // where the fields have 32 bits. f_bavail leaves out the blocks reserved for privileged users.
    const unsigned long long bytes = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
    // Capped first, because a larger value would turn negative in the signed result.
    return static_cast<int64_t>(std::min<unsigned long long>(bytes, INT64_MAX));
}

Result<std::u16string> DriveState::VolumeIdentity(char16_t letter) {
    refresh();
    const Drive* drive = m_drives.find(letter);
    if (!drive || !drive->ready)
        return failure(ENODEV, driveName(letter), "the drive is not ready");
    // A drive of a drive table is its folder.
    return Utf8ToUtf16(drive->identity.empty() ? "root " + drive->root : drive->identity);
}

std::optional<std::u16string> DriveState::FromNativePath(const std::string& native) {
    refresh();
    return ProgramPathOf(native, m_roots);
}

// Hands over each notice once, including those from the constructor's refresh.
std::vector<std::u16string> DriveState::TakeNotices() {
    std::vector<std::u16string> notices;
    for (const std::string& n : m_notices)
        notices.push_back(Utf8ToUtf16(n));
    m_notices.clear();
    return notices;
}

} // namespace tl::posix
