// The platform's drives: which letters exist and are ready, their kinds, free space and
// volumes, and the conversions between the program's paths and native ones.
//
// A drive is named by its letter, "A".."Z" in either case. Nothing here throws or ends the
// program: failures come back as values whose message names the drive or the path.
#pragma once

#include "base/Result.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tl {

class DriveServices {
public:
    virtual ~DriveServices() = default;

    // --- Drive members ---

    // True when `letter` ("A".."Z", either case) names a drive, ready or not.
    virtual bool DriveExists(char16_t letter) = 0;
    // True when the drive has media. Only asked of a letter that DriveExists confirmed.
    virtual bool IsReady(char16_t letter) = 0;
    // The drive kind code 0 to 5.
    virtual int16_t DriveType(char16_t letter) = 0;
    // Free bytes available to the program on the drive, 64-bit.
    virtual Result<int64_t> FreeSpace(char16_t letter) = 0;

    // What identifies the volume that `letter` holds now, the same text whatever letter it has
    // and different for every other volume (a file system's UUID or serial number). Only asked
    // of a ready drive. The default knows no volume and gives an Error.
    virtual Result<std::u16string> VolumeIdentity(char16_t letter);

    // What the user knows the drive by, for the windows to show beside its letter: the folder
    // it is mounted on (POSIX), or its volume label (Windows); empty when there is none or the
    // drive is not ready. The default gives the native path of the drive's root.
    virtual std::u16string DriveDescription(char16_t letter);

    // --- Conversions for the windows ---

    // A native path (as a file manager drops it, UTF-8 on POSIX) in the program's form, or
    // nothing when no drive covers it.
    virtual std::optional<std::u16string> FromNativePath(const std::string& native) = 0;

    // The native path of `path` as text, for the window toolkit's own file calls (watching a
    // file for changes); nothing when it has none.
    virtual std::optional<std::u16string> NativePathText(const std::u16string& path) = 0;
};

} // namespace tl
