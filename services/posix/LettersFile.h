// The letters file: remembered drive letters in the user's folder for settings, kept up to date.
#pragma once

#include "services/posix/DriveLetters.h"
#include "services/posix/MountTable.h"

#include <string>
#include <vector>

namespace tl::posix {

// The name of the letters file in the user's folder for settings.
inline constexpr const char* lettersFileName = "tumbleload-letters.txt";

// Copies the letters file at `from`, which earlier versions kept beside the program, to `to` when
// nothing is there yet, so that every volume keeps its letter (and each profile its device);
// `from` stays as it is. Anything that fails leaves `to` missing, as it was.
void AdoptLettersFile(const std::string& from, const std::string& to);

class LettersFile {
public:
    // Reads the file at `path`. A missing file is an empty one. A file that cannot be read or
    // is damaged is moved aside (to "<name>.damaged", or "<name>.damaged-2" and so on, never
    // over an earlier one) and the letters start again from the mount table, with a notice; when
    // it cannot be moved aside it stays as it is and nothing is written over it.
    // With `makeFolder`, a missing folder of `path` is created (with its parents) before a save.
    // Without `remember`, nothing is ever written: letters for volumes the file does not know
    // are given for this object's life alone, and a damaged file stays where it is.
    explicit LettersFile(std::string path, bool makeFolder = false, bool remember = true);

    // The drives for `mounted`, with letters remembered in the file; the file is rewritten
    // atomically when what it says changes. `now` is in seconds since 1970.
    std::vector<Drive> drivesFor(const MountedVolumes& mounted, int64_t now);

    // What went wrong with the file since the last call, for people.
    std::vector<std::string> takeNotices();

    const std::vector<KnownVolume>& known() const { return m_known; }

private:
    std::string m_path;
    std::vector<KnownVolume> m_known;
    std::string m_written; // the file's text as last read or written
    bool m_makeFolder = false;
    bool m_writable = true;
    bool m_saveFailed = false;
    std::vector<std::string> m_notices;
};

} // namespace tl::posix
