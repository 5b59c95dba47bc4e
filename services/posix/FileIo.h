// Whole-file operations on native paths: opening, reading, flushing, replacing and locking files
// safely. Copies are in FileCopy.h, their flush in DeviceFlush.h.
#pragma once

#include "services/posix/RefusedCalls.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tl::posix {

// Opens the native path with open(2)'s `flags` (and O_CLOEXEC), also a path longer than the
// system takes in one call: such a path is opened a piece at a time, each piece below the
// folder the one before it opened. Gives the descriptor, or -1 with errno set.
int OpenNative(const std::string& native, int flags);

// An open folder of a path of any length and the last name below it, for the calls that take a
// folder and a name; the folder is AT_FDCWD when the path fits one call.
struct NativeAt {
    int folder = AT_FDCWD;
    std::string name;
    NativeAt() = default;
    NativeAt(const NativeAt&) = delete;
    NativeAt& operator=(const NativeAt&) = delete;
    ~NativeAt() {
        if (folder >= 0)
            ::close(folder);
    }
};

// Opens the folder of the native path `native` into `at` when the path is too long for one
// call, and names the rest in `at.name`. False with errno set when the folder cannot be opened.
bool OpenAt(const std::string& native, NativeAt& at);

// stat(2) of the native path `native`, of any length: 0, or -1 with errno set.
int StatNative(const std::string& native, struct stat& st);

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

// Reads the first `count` bytes of the regular file at `path` (fewer when it is shorter) into
// `out`. Gives 0, or the errno value as ReadAll does.
int ReadStart(const std::string& path, std::string& out, size_t count);

// Removes the regular files of the program's temporary pattern directly in `folder`. Gives 0,
// or the errno value of the first failure (the other files are still tried).
int RemoveTemporaryFilesIn(const std::string& folder);

// Replaces the file `target` with `bytes`: written to a new hidden file beside it, flushed,
// renamed over it, and the folder flushed. An existing file keeps its permission bits. An entry
// at `target` that is no regular file (a folder gives EISDIR; a named pipe, a device, a socket or
// a symbolic link NotRegularFile) is refused before anything is written. Gives 0, or the errno
// value, in which case the old entry stays as it was.
int WriteAtomically(const std::string& target, std::string_view bytes);

// Lands `bytes` as the file `target` as a copy lands: written to a new hidden file beside it,
// not flushed, then renamed over a file there when `replace`, else given the name only where
// no entry has it (EEXIST otherwise, the entry staying as it was; `calls` as for a copy). An
// entry at `target` that is no regular file is refused as WriteAtomically refuses it. Gives 0,
// or the errno value, and then nothing was left behind.
int WriteBeside(const std::string& target, std::string_view bytes, bool replace,
                KernelCalls& calls);

// Opens (creating it when missing) the file `path` and takes an exclusive flock on it without
// waiting. A file that this user may only read is locked through a read-only descriptor, which
// flock takes as well. Gives 0 with the open descriptor in `fd`, EWOULDBLOCK when another open
// file description holds the lock, NotRegularFile (EISDIR for a folder) when the entry there is
// no regular file, or the errno value. Closing the descriptor, or the end of the process,
// releases the lock.
int LockFileExclusive(const std::string& path, int& fd);

} // namespace tl::posix
