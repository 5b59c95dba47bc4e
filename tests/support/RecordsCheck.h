// A check of a device folder whose profile keeps folders: what lies below it that is the
// program's is in the program's records.
#pragma once

#include "FileSnapshot.h"

#include <string>

namespace tl {
class Services;
}

namespace tl::test {

// Every entry of `now` (a snapshot of the device folder `deviceFolder`) that is not in `users`
// is recorded: a folder by its path, a file by its path, length and modification time. The
// device folder's own files are passed over (the flat rules hold for them), and with
// `temporaryPassedOver` any file or folder under a temporary name. With `exactly`, every
// record names what is there too.
void ExpectRecordsMatch(Services& services, const std::u16string& deviceFolder, const Snapshot& now,
                        const Snapshot& users, bool exactly, bool temporaryPassedOver = false);

} // namespace tl::test
