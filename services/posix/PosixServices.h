// The POSIX backend of the platform services, with emulated drive letters.
//
// Each drive letter stands for a native folder. The drives come from the file that the
// environment variable TUMBLELOAD_DRIVES names, when it is set (one drive a line:
// "letter kind ready|absent free-bytes root", see ParseDriveTable), read once; otherwise from the
// mount table: C: is "/" and the volumes a user would recognise get D: to Z:, each keeping its
// letter while it is away as the letters file in the user's folder for settings remembers
// (LettersFile).
// The mount table is read again whenever it changed, before the drives are asked about and
// before anything is written.
//
// Program paths turn into native paths only inside the backend: E:\Music\a.mp3 becomes
// <root of E:>/Music/a.mp3. Native names that are not valid UTF-8 keep their bytes through the
// lone-surrogate escape of Text.h; names that hold a backslash, and hidden names (beginning with
// "."), are never listed. AppFolder gives the executable's folder in program form, or, when no
// drive holds it (possible with a drive table file), its native path text unchanged.
#pragma once

#include "services/Services.h"
#include "services/posix/MountTable.h"

#include <memory>
#include <string>

namespace tl {

struct PosixServicesOptions {
    // The drive table file; empty for the drives of the mount table.
    std::string driveTable;
    // The native folder that AppFolder reports; empty for the folder of the running executable.
    std::string appFolder;
    // The letters file; empty for tumbleload-letters.txt in the user's folder for settings
    // (UserFolders.h).
    std::string lettersFile;
    // False for a program that only reads: letters for volumes that the letters file does not
    // know are given for this process alone, and neither that file nor its folder is written
    // (a missing file in the user's folder is read from beside the program, where earlier
    // versions kept it, without being carried over).
    bool rememberLetters = true;
    // The mount table; null for the system's. Not used with a drive table.
    std::shared_ptr<posix::VolumeSource> volumes;
};

// POSIX services over the drives that `options` name. Fails when the drive table file cannot
// be read or has a malformed line.
Result<std::unique_ptr<Services>> CreatePosixServices(const PosixServicesOptions& options);

} // namespace tl
