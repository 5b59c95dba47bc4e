// The drives of the POSIX backend: a fixed drive table, or the volumes of the mount table with
// the letters they keep, read again whenever the mount table changed; program paths resolved to
// native ones under them; and the DriveServices operations over them.
#pragma once

#include "base/Result.h"
#include "services/posix/DriveTable.h"
#include "services/posix/LettersFile.h"
#include "services/posix/MountTable.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tl::posix {

// A program path under its drive.
struct Target {
    std::string native;
    std::string name;       // the last native name; empty for the drive's root
    std::string fileSystem; // of the drive
};

class DriveState {
public:
    // Over the fixed drives of a drive table.
    explicit DriveState(const std::vector<Drive>& drives);
    // Over the volumes of a mount table, with the letters remembered in `letters`.
    DriveState(std::shared_ptr<VolumeSource> volumes, std::unique_ptr<LettersFile> letters);

    // Reads the mount table again when it changed, so that a volume that left loses its drive
    // and one that came back has its letter again, wherever it is mounted now.
    void refresh(bool always = false);

    // The native form of the program path `path`, the drives read again first; an Error when
    // the path has no drive form or its drive is missing or not ready.
    Result<Target> resolve(const std::u16string& path);
    // As resolve, over the drives as they were last read.
    Result<Target> resolveKnown(const std::u16string& path) const;

    // The native folder `folder` in program form, or its text unchanged when no drive holds it.
    std::u16string programFormOf(const std::string& folder) const;

    // The operations of the same names of DriveServices and DesktopServices.
    bool DriveExists(char16_t letter);
    bool IsReady(char16_t letter);
    int16_t DriveType(char16_t letter);
    Result<int64_t> FreeSpace(char16_t letter);
    Result<std::u16string> VolumeIdentity(char16_t letter);
    std::optional<std::u16string> FromNativePath(const std::string& native);
    std::vector<std::u16string> TakeNotices();

private:
    void setDrives(const std::vector<Drive>& drives);

    DriveMap m_drives;
    std::vector<std::pair<char, std::string>> m_roots;
    // The mount table and the remembered letters; both null over a drive table.
    std::shared_ptr<VolumeSource> m_volumes;
    std::unique_ptr<LettersFile> m_letters;
    std::vector<std::string> m_notices;
};

} // namespace tl::posix
