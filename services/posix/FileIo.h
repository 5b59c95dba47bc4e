// Whole-file operations on native paths: reading, copying and replacing files safely.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tl::posix {

// A failed native operation: the errno value and whether the source file caused it.
struct IoError {
    int code = 0;
    bool atSource = false;
};

// Opens the native path with open(2)'s `flags` (and O_CLOEXEC), also a path longer than the
// system takes in one call: such a path is opened a piece at a time, each piece below the
// folder the one before it opened. Gives the descriptor, or -1 with errno set.
int OpenNative(const std::string& native, int flags);

// The error given for an entry that is there but is no regular file: a named pipe, a device or a
// socket, and where a file is written or locked also a symbolic link. Such an entry is opened
// without waiting (an ordinary open of a named pipe waits forever for a writer) and then left
// alone: nothing is read from it, written to it or put in its place.
inline constexpr int NotRegularFile = ENODEV;

// What kind of entry is at `path` when it is no regular file ("a named pipe", "a device", "a
// folder", "a socket", "a symbolic link"), without following a link; empty otherwise.
std::string NonRegularKind(const std::string& path);

// Opens the regular file `path` with open(2)'s `flags` (and O_CLOEXEC and O_NOCTTY) without
// waiting on what may be no file. Gives the descriptor, or -1 with errno set: EISDIR for a
// folder, NotRegularFile for any other entry that is no regular file.
int OpenRegular(const std::string& path, int flags);

// Reads the whole file at `path` into `out`. Gives 0, or the errno value (EFBIG when the file is
// longer than `limit`, EISDIR for a folder, NotRegularFile for another entry that is no file).
// With `anyEntry` a named pipe or a device is read to its end too, for a file the user named
// on purpose (such as a drive table given through a pipe).
int ReadAll(const std::string& path, std::string& out, size_t limit, bool anyEntry = false);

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

// Flushes the files and their folders to their device. Files and folders that are gone are
// passed over. Gives 0, or the errno value of the first failure.
int FlushToDevice(const std::vector<std::string>& files);

// Removes the regular files of the program's temporary pattern directly in `folder`. Gives 0,
// or the errno value of the first failure (the other files are still tried).
int RemoveTemporaryFilesIn(const std::string& folder);

// Replaces the file `target` with `bytes`: written to a new hidden file beside it, flushed,
// renamed over it, and the folder flushed. An existing file keeps its permission bits. An entry
// at `target` that is no regular file (a folder gives EISDIR; a named pipe, a device, a socket or
// a symbolic link NotRegularFile) is refused before anything is written. Gives 0, or the errno
// value, in which case the old entry stays as it was.
int WriteAtomically(const std::string& target, std::string_view bytes);

// Opens (creating it when missing) the file `path` and takes an exclusive flock on it without
// waiting. A file that this user may only read is locked through a read-only descriptor, which
// flock takes as well. Gives 0 with the open descriptor in `fd`, EWOULDBLOCK when another open
// file description holds the lock, NotRegularFile (EISDIR for a folder) when the entry there is
// no regular file, or the errno value. Closing the descriptor, or the end of the process,
// releases the lock.
int LockFileExclusive(const std::string& path, int& fd);

} // namespace tl::posix
