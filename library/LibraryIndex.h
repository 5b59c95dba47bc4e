// The library index: what the tags of each library file say, read once and kept in a database
// so that a later run reads only the files that changed. A cache: whatever happens to its
// database, a refresh gives every file's facts (a damaged database is put aside and made anew,
// a locked one is passed over for the run), and a file whose tags cannot be read is a file
// with no tags.
#pragma once

#include "library/SongTags.h"
#include "services/FileServices.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace tl {

class Services;
class IndexStore;
struct StoreFailure;

// A library file to index: its path below the library folder (Rock\a.mp3) and its stamp.
struct IndexedFile {
    std::u16string path;
    FileStamp stamp;
};

// What the draws need of one file, a few bytes each.
struct IndexFacts {
    int32_t albumTag = -1; // index into IndexRefresh::albums; -1 without an album tag
    int16_t disc = 0;      // 0 when not tagged
    int16_t track = 0;
    int8_t stars = kUnrated; // 0..5
    int32_t durationMs = 0;  // 0 when not known
    bool lossless = false;   // its coding keeps every sample (FLAC, WAV, AIFF, ALAC, WavPack)
    // The bytes of the cover a conversion carries, 0 without one; four bytes suffice (no tag
    // holds a larger picture) and keep the facts small.
    uint32_t coverBytes = 0;
};

// A cover's size as the facts keep it.
inline uint32_t CoverBytesFact(int64_t bytes) {
    return static_cast<uint32_t>(std::clamp<int64_t>(bytes, 0, UINT32_MAX));
}

struct IndexRefresh {
    std::vector<IndexFacts> facts;      // parallel to the files refreshed
    std::vector<std::u16string> albums; // "Album Artist - Album" (album artist, else artist)
    size_t tagsRead = 0;                // files whose tags were read in this refresh
    size_t dropped = 0;                 // rows of files no longer in the library
    // What the user may want to know: the database was damaged and put aside, or could not be
    // used and the facts were read without keeping them.
    std::vector<std::u16string> warnings;
};

struct RefreshOptions {
    // Files read and stored in one transaction.
    size_t batchFiles = 512;
    // Threads that read tags; 0 for one per core of the machine.
    unsigned threads = 0;
    // Called after each batch is stored, with the number of files stored so far.
    std::function<void(size_t)> stored;
    // The rows of files not refreshed are dropped: off for a refresh of part of the library
    // (the files some devices' extensions take), which must not forget the others; it then
    // drops only the rows of files that are gone from the library.
    bool dropOthers = true;
};

class LibraryIndex {
public:
    // The index at `indexPath` (program form; its folder is made when missing) for the library
    // folder `libraryFolder`. Never fails: an index that cannot be opened is kept in memory for
    // as long as this object lives, and Warnings() says why.
    LibraryIndex(Services& services, std::u16string indexPath, std::u16string libraryFolder);
    ~LibraryIndex();
    LibraryIndex(const LibraryIndex&) = delete;
    LibraryIndex& operator=(const LibraryIndex&) = delete;

    // Brings the index up to `files`, the whole library: files whose stamp is unchanged are
    // not read again, new and changed ones are read on a pool of threads and stored one
    // transaction per batch, the rows of files not in `files` are dropped (with
    // options.dropOthers off, only those of files gone from the library). Gives each file's
    // facts in the order of `files`.
    IndexRefresh Refresh(const std::vector<IndexedFile>& files, const RefreshOptions& options = {});
    // The same for the files at `paths` (below the library folder), measured here with
    // FileServices::FileStamps while the stored rows are read, which is faster than measuring
    // first. The services are not used by any other thread meanwhile.
    IndexRefresh Refresh(std::vector<std::u16string> paths, const RefreshOptions& options = {});

    // The whole tags of a few files (paths below the library folder), as last refreshed; a file
    // the index does not hold is read.
    std::vector<SongTags> Tags(const std::vector<std::u16string>& paths);

    // True while the index is kept in its database file, false when it lives in memory.
    bool Stored() const { return m_stored; }
    // What opening the index had to say (a damaged database put aside, a locked one passed
    // over); each refresh's warnings include these.
    const std::vector<std::u16string>& Warnings() const { return m_warnings; }

private:
    // Opens the database; one found damaged (here, or by a refresh: `damage`) is put aside and
    // made anew, one that cannot be used is replaced by one in memory.
    void open(StoreFailure damage);
    IndexRefresh refresh(const std::vector<IndexedFile>& files,
                         const std::function<void()>& measure, const RefreshOptions& options);
    SongTags readFile(const std::u16string& path);
    // Leaves of `rows` (paths of rows that a refresh does not cover) those whose file is gone.
    void keepPresent(std::vector<std::u16string>& rows);

    Services& m_services;
    std::u16string m_indexPath;
    std::u16string m_libraryFolder;
    std::unique_ptr<IndexStore> m_store;
    bool m_stored = false;
    // Once a write fails the index stops writing for this object's life; the files read since
    // are not in the database, and Tags reads them again.
    bool m_writable = true;
    std::unordered_set<std::u16string> m_unstored;
    std::vector<std::u16string> m_warnings;
};

// The stamps of library files given by their paths below `libraryFolder`, measured together
// (FileServices::FileStamps), into the files or as new ones.
void StampInPlace(FileServices& files, const std::u16string& libraryFolder,
                  std::vector<IndexedFile>& indexed);
std::vector<IndexedFile> StampLibraryFiles(FileServices& files, const std::u16string& libraryFolder,
                                           std::vector<std::u16string> paths);

} // namespace tl
