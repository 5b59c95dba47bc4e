// Drive letters that stay with their volumes: which letter each volume has, remembered between
// starts in a small text file, as the Windows mount manager remembers them.
#pragma once

#include "base/Result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tl::posix {

// First and last letter given to volumes; C: is always "/", A: and B: stay free as on Windows.
inline constexpr char firstVolumeLetter = 'D';
inline constexpr char lastVolumeLetter = 'Z';

// A volume that has, or had, a letter.
struct KnownVolume {
    char letter = firstVolumeLetter;
    int64_t lastSeen = 0; // seconds since 1970 when it was last mounted
    std::string identity; // see VolumeIdentity
    friend bool operator==(const KnownVolume&, const KnownVolume&) = default;
};

// The identities by which a volume is known, as they appear in the letters file:
// "uuid 7F3A-FD53" for a file system with a UUID or serial number, "mount SOURCE MOUNT-POINT"
// for one without (network shares, tmpfs), "optical sr0" for the letter of an optical drive.
// Blanks, tabs, newlines and backslashes in the source and the mount point are written as the
// kernel writes them in its mount table (\040, \011, \012, \134).
std::string UuidIdentity(std::string_view uuid);
std::string MountIdentity(std::string_view source, std::string_view mountPoint);
std::string OpticalIdentity(std::string_view disk);

// Parses a letters file: one volume a line, "LETTER LAST-SEEN IDENTITY". Blank lines and lines
// beginning with "#" are skipped. A malformed line, a letter outside D to Z, and a letter or an
// identity that appears twice give an Error naming `sourceName` and the line.
Result<std::vector<KnownVolume>> ParseLetters(std::string_view text, std::string_view sourceName);

// The text of a letters file for `known`, in letter order, with a comment saying how to read
// and edit it. ParseLetters gives `known` back.
std::string FormatLetters(std::vector<KnownVolume> known);

// The letters for the volumes that are mounted now.
struct LetterChoice {
    std::vector<KnownVolume> known; // what to remember from now on
    std::vector<char> letters;      // one per mounted volume; '\0' for no letter
};

// Gives each of `mounted` (identities, most wanted first) its remembered letter, or the lowest
// letter that no known volume holds. When every letter is held, the letter of the volume that
// has been away the longest is given up for the new one; a mounted volume never loses its
// letter, so a volume beyond the last letter gets none. A letter is never given to two
// volumes, and `now` becomes the last-seen time of every mounted volume with a letter.
// `eligible`, parallel to `mounted` (empty: all), says which volumes may get a new letter; the
// others keep the letter the file gives them, if any.
LetterChoice AssignLetters(std::vector<KnownVolume> known, const std::vector<std::string>& mounted,
                           const std::vector<bool>& eligible, int64_t now);

} // namespace tl::posix
