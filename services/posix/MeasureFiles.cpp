// Lengths of many files: a stat of each name below its open folder, spread over the cores.
#include "services/posix/MeasureFiles.h"

#include "base/Text.h"
#include "services/posix/FileIo.h"
#include "services/posix/Parallel.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tl::posix {

namespace {

// A piece of work: some files of one group. Large folders are cut up so that one folder of a
// hundred thousand files is shared out too.
struct Piece {
    const MeasureGroup* group;
    size_t first;
    size_t count;
};

constexpr size_t pieceFiles = 256;
// Below this many files a batch is measured on the calling thread: starting threads would cost
// more than they save.
constexpr size_t filesPerThread = 2048;
constexpr unsigned maxThreads = 8;

// Calls found(i, st) for each file of the piece that is a plain file.
template <class Found>
void measurePiece(const Piece& piece, const std::vector<FolderFile>& files, Found found) {
    const int fd = OpenNative(piece.group->folder, O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return; // each stays -1, for FileLength to report the reason
    std::string native;
    for (size_t i = piece.first; i < piece.first + piece.count; ++i) {
        const std::u16string_view name = files[i].name;
        // A name that is no bare name would reach another folder's file.
        if (name.empty() || name.find_first_of(u"\\/") != std::u16string_view::npos)
            continue;
        native.clear();
        bool ascii = true;
        for (char16_t c : name) {
            ascii = ascii && c < 0x80;
            native.push_back(static_cast<char>(c));
        }
        if (!ascii)
            native = Utf16ToUtf8(name);
        struct stat st;
        if (::fstatat(fd, native.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode))
            found(i, st);
    }
    ::close(fd);
}

template <class Found>
void measureAll(const std::vector<MeasureGroup>& groups, const std::vector<FolderFile>& files,
                Found found) {
    std::vector<Piece> pieces;
    size_t total = 0;
    for (const MeasureGroup& group : groups) {
        const size_t end = std::min(group.first + group.count, files.size());
        for (size_t first = group.first; first < end; first += pieceFiles)
            pieces.push_back({&group, first, std::min(pieceFiles, end - first)});
        total += end > group.first ? end - group.first : 0;
    }

    // Each piece writes only its own files' lengths, so the threads share nothing else.
    const auto threads = static_cast<unsigned>(
        std::min<size_t>(UsefulThreads(maxThreads), total / filesPerThread + 1));
    ForEachPiece(pieces.size(), threads, [&](size_t p) { measurePiece(pieces[p], files, found); });
}

} // namespace

std::vector<int64_t> MeasureFiles(const std::vector<MeasureGroup>& groups,
                                  const std::vector<FolderFile>& files) {
    std::vector<int64_t> sizes(files.size(), -1);
    measureAll(groups, files, [&](size_t i, const struct stat& st) {
        sizes[i] = static_cast<int64_t>(st.st_size);
    });
    return sizes;
}

std::vector<FileStamp> StampFiles(const std::vector<MeasureGroup>& groups,
                                  const std::vector<FolderFile>& files) {
    std::vector<FileStamp> stamps(files.size());
    measureAll(groups, files, [&](size_t i, const struct stat& st) {
#ifdef __APPLE__
        const struct timespec when = st.st_mtimespec;
#else
        const struct timespec when = st.st_mtim;
#endif
        stamps[i] = {static_cast<int64_t>(st.st_size),
                     static_cast<int64_t>(when.tv_sec) * 1000000000 + when.tv_nsec};
    });
    return stamps;
}

} // namespace tl::posix
