// Copying regular files safely: through a temporary file in the destination's folder, renamed
// into place, with the kernel's own copy where the file system has one.
#pragma once

#include "services/posix/FileHandles.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tl::posix {

// Copies the regular file `source` to `destination`. The data goes to a new hidden file in the
// destination's folder first, which is then renamed over `destination`; so a failed copy leaves
// no partial file, an existing file stays as it was, and a symbolic link at `destination` is
// replaced rather than written through. The modification time is kept. Not flushed to disk.
std::optional<IoError> CopyFileReplacing(const std::string& source, const std::string& destination);

// Copies as CopyFileReplacing does, but an entry already at `destination` is replaced only with
// `replace` (otherwise it stays and the copy fails with EEXIST), and a source longer than
// `byteLimit` fails with EFBIG without anything landing. `copied` gets the bytes copied.
std::optional<IoError> CopyFileTo(const std::string& source, const std::string& destination,
                                  bool replace, int64_t byteLimit, int64_t& copied);

// Copies all of the open file `from` into the empty open file `to`. With `kernelCopy` it tries a
// reflink, then copy_file_range, and reads and writes only where those are not supported. More
// than `byteLimit` bytes fail with EFBIG (at the source), after at most one byte more was copied.
std::optional<IoError> CopyContents(int from, int to, bool kernelCopy,
                                    uint64_t byteLimit = UINT64_MAX);

} // namespace tl::posix
