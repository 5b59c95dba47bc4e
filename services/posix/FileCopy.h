// Copying regular files safely: through a temporary file in the destination's folder, renamed
// into place, with the kernel's own copy where the file system has one.
#pragma once

#include "services/posix/FileHandles.h"
#include "services/posix/RefusedCalls.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tl::posix {

// Copies the regular file `source` to `destination`. The data goes to a new hidden file in the
// destination's folder first, which is then renamed over `destination`; so a failed copy leaves
// no partial file, an existing file stays as it was, and a symbolic link at `destination` is
// replaced rather than written through. The modification time is kept. Not flushed to disk.
std::optional<IoError> CopyFileReplacing(const std::string& source, const std::string& destination);

// What a copy learns from and teaches: the calls refused so far (null to try every call each
// time), and the file system types of the source's and the destination's drives (may be empty).
struct CallMemory {
    RefusedCalls* refused = nullptr;
    std::string sourceFileSystem;
    std::string destinationFileSystem;
    // Copies of at least this many bytes start going to the device at once, so that their
    // flush waits for writes mostly done. Copies flushed one by one gain from it whatever their
    // size; a volume flushed whole writes small ones out faster together.
    uint64_t headStartFrom = 0;
};

// Copies as CopyFileReplacing does, but an entry already at `destination` is replaced only with
// `replace` (otherwise it stays and the copy fails with EEXIST), and a source longer than
// `byteLimit` fails with EFBIG without anything landing. `copied` gets the bytes copied. The
// calls that `memory` has seen refused between the two volumes are not tried, and those refused
// now are added to it.
std::optional<IoError> CopyFileTo(const std::string& source, const std::string& destination,
                                  bool replace, int64_t byteLimit, int64_t& copied,
                                  const CallMemory& memory = {});

// Copies all of the open file `from` into the empty open file `to`. With `kernelCopy` it tries a
// reflink, then copy_file_range, and reads and writes only where those are not supported. More
// than `byteLimit` bytes fail with EFBIG (at the source), after at most one byte more was copied.
std::optional<IoError> CopyContents(int from, int to, bool kernelCopy,
                                    uint64_t byteLimit = UINT64_MAX);

// The same, trying only the kernel's ways that `calls` allows and clearing those that the file
// systems refused as not supported. `copied` gets the length of the copy.
std::optional<IoError> CopyContents(int from, int to, KernelCalls& calls, uint64_t byteLimit,
                                    uint64_t& copied);

} // namespace tl::posix
