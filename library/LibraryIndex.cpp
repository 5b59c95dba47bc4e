// The refresh: one scan of the stored stamps against the library's, the changed files read on
// a pool of threads while the calling thread stores them batch by batch.
#include "library/LibraryIndex.h"

#include "base/Text.h"
#include "library/IndexStore.h"
#include "library/TagReader.h"
#include "services/Services.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace tl {

namespace {

std::u16string join(const std::u16string& folder, std::u16string_view name) {
    std::u16string path = folder;
    if (path.empty() || path.back() != u'\\')
        path += u'\\';
    path += name;
    return path;
}

std::u16string parentOf(const std::u16string& path) {
    const size_t last = path.rfind(u'\\');
    if (last == std::u16string::npos || last + 1 == path.size())
        return {};
    return last == 2 ? path.substr(0, 3) : path.substr(0, last);
}

Status makeFolders(Services& services, const std::u16string& folder) {
    if (folder.empty() || services.IsFolder(folder))
        return {};
    const std::u16string parent = parentOf(folder);
    if (parent.empty() || parent == folder)
        return Error{std::make_error_code(std::errc::no_such_file_or_directory),
                     folder + u": the drive is not there"};
    if (Status s = makeFolders(services, parent); !s)
        return s;
    return services.MakeFolder(folder);
}

int16_t small(int32_t value) {
    return static_cast<int16_t>(std::clamp<int32_t>(value, 0, INT16_MAX));
}

// Numbers each album key once, in the order first met.
class AlbumNames {
public:
    int32_t number(std::u16string_view key) {
        if (key.empty())
            return -1;
        if (const auto found = m_numbers.find(key); found != m_numbers.end())
            return found->second;
        const auto number = static_cast<int32_t>(m_names.size());
        m_names.emplace_back(key);
        m_numbers.emplace(std::u16string(key), number);
        return number;
    }
    const std::u16string& name(int32_t number) const {
        return m_names[static_cast<size_t>(number)];
    }
    std::vector<std::u16string> take() { return std::move(m_names); }

private:
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::u16string_view key) const {
            return std::hash<std::u16string_view>()(key);
        }
    };
    std::unordered_map<std::u16string, int32_t, KeyHash, std::equal_to<>> m_numbers;
    std::vector<std::u16string> m_names;
};

// The tags of a few files read on one thread, packed so that the thread that stores them frees
// one text rather than each file's strings (freeing memory another thread took is slow while
// that thread keeps taking).
struct ReadPiece {
    std::u16string text; // every text of the piece's files, one after another
    struct Song {
        SongTags numbers;                                     // with its texts empty
        std::array<std::pair<uint32_t, uint32_t>, 7> texts{}; // where each text lies in `text`
    };
    std::vector<Song> songs;

    void add(SongTags tags) {
        Song song;
        const std::u16string key = AlbumKeyOf(tags);
        std::u16string* fields[] = {&tags.artist, &tags.albumArtist, &tags.album,
                                    &tags.title,  &tags.genre,       &tags.format};
        for (size_t f = 0; f < 6; ++f) {
            song.texts[f] = {static_cast<uint32_t>(text.size()),
                             static_cast<uint32_t>(fields[f]->size())};
            text += *fields[f];
            fields[f]->clear();
            fields[f]->shrink_to_fit();
        }
        song.texts[6] = {static_cast<uint32_t>(text.size()), static_cast<uint32_t>(key.size())};
        text += key;
        song.numbers = std::move(tags);
        songs.push_back(std::move(song));
    }
    std::u16string_view at(const Song& song, size_t field) const {
        return std::u16string_view(text).substr(song.texts[field].first, song.texts[field].second);
    }
};

// Tags of files read on several threads, a piece of a few files at a time; the caller takes
// the pieces in order as they are done, so that it and the threads meet once per piece.
class TagPool {
public:
    static constexpr size_t pieceFiles = 32;

    TagPool(const std::vector<std::u16string>& natives, unsigned threads)
        : m_natives(natives), m_pieces((natives.size() + pieceFiles - 1) / pieceFiles),
          m_done(m_pieces.size()) {
        for (unsigned t = 0; t < threads; ++t) {
            try {
                m_threads.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break; // the threads started do the work; the caller reads the rest itself
            }
        }
    }
    ~TagPool() {
        m_next.store(m_pieces.size());
        for (std::thread& t : m_threads)
            t.join();
    }
    size_t pieces() const { return m_pieces.size(); }
    // Piece p, waiting until a thread has read it (or reading it here when no thread could be
    // started).
    ReadPiece take(size_t p) {
        if (m_threads.empty())
            return read(p);
        std::unique_lock lock(m_mutex);
        m_waiting = true;
        m_ready.wait(lock, [&] { return m_done[p] != 0; });
        m_waiting = false;
        return std::move(m_pieces[p]);
    }

private:
    ReadPiece read(size_t p) const {
        ReadPiece piece;
        const size_t end = std::min(m_natives.size(), (p + 1) * pieceFiles);
        piece.songs.reserve(end - p * pieceFiles);
        piece.text.reserve((end - p * pieceFiles) * 96);
        for (size_t k = p * pieceFiles; k < end; ++k)
            piece.add(ReadSongTags(m_natives[k]));
        return piece;
    }

    void work() {
        for (;;) {
            const size_t p = m_next.fetch_add(1);
            if (p >= m_pieces.size())
                return;
            ReadPiece piece = read(p);
            bool wake;
            {
                std::lock_guard lock(m_mutex);
                m_pieces[p] = std::move(piece);
                m_done[p] = 1;
                wake = m_waiting;
            }
            if (wake)
                m_ready.notify_one();
        }
    }

    const std::vector<std::u16string>& m_natives;
    std::vector<ReadPiece> m_pieces; // under m_mutex until done
    std::vector<uint8_t> m_done;
    bool m_waiting = false;
    std::atomic<size_t> m_next{0};
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::vector<std::thread> m_threads;
};

// The files by their paths' hashes in one flat table: finding a stored row's file costs a probe
// of a small array and one comparison, not a walk through nodes scattered over the heap.
class PathTable {
public:
    explicit PathTable(const std::vector<IndexedFile>& files) : m_files(files) {
        size_t size = 16;
        while (size < files.size() * 2)
            size <<= 1;
        m_mask = size - 1;
        m_slots.assign(size, Slot{});
        for (size_t i = 0; i < files.size(); ++i) {
            const uint64_t hash = hashOf(files[i].path);
            size_t at = hash & m_mask;
            bool seen = false;
            for (; m_slots[at].index != empty; at = (at + 1) & m_mask)
                if (m_slots[at].hash == hash && files[m_slots[at].index].path == files[i].path) {
                    seen = true; // the same path twice: the first one is the file
                    break;
                }
            if (!seen)
                m_slots[at] = {hash, static_cast<uint32_t>(i)};
        }
    }
    // The number of the file at `path`, or -1.
    int64_t find(std::u16string_view path) const {
        const uint64_t hash = hashOf(path);
        for (size_t at = hash & m_mask; m_slots[at].index != empty; at = (at + 1) & m_mask)
            if (m_slots[at].hash == hash && m_files[m_slots[at].index].path == path)
                return m_slots[at].index;
        return -1;
    }

private:
    static constexpr uint32_t empty = UINT32_MAX;
    struct Slot {
        uint64_t hash = 0;
        uint32_t index = empty;
    };
    static uint64_t hashOf(std::u16string_view path) {
        return std::hash<std::u16string_view>()(path);
    }
    const std::vector<IndexedFile>& m_files;
    std::vector<Slot> m_slots;
    size_t m_mask = 0;
};

} // namespace

LibraryIndex::LibraryIndex(Services& services, std::u16string indexPath,
                           std::u16string libraryFolder)
    : m_services(services), m_indexPath(std::move(indexPath)),
      m_libraryFolder(std::move(libraryFolder)) {
    open({});
}

void LibraryIndex::open(StoreFailure damage) {
    m_store.reset();
    const std::u16string shown = m_services.NativePathText(m_indexPath).value_or(m_indexPath);
    auto inMemory = [&](const std::u16string& why) -> void {
        m_warnings.push_back(u"The library index " + shown + u" cannot be used (" + why +
                             u"): the songs' tags are read without keeping them.");
        StoreFailure ignored;
        m_store = IndexStore::Open("", false, ignored);
        m_stored = false;
    };
    const auto native = m_services.NativePathText(m_indexPath);
    if (!native)
        return inMemory(u"it is on no drive");
    if (Status made = makeFolders(m_services, parentOf(m_indexPath)); !made)
        return inMemory(made.error().message);
    const std::string utf8 = Utf16ToUtf8(*native);
    const std::u16string wal = m_indexPath + u"-wal";
    StoreFailure failure = damage;
    // A log left behind is a program that ended without closing the index, perhaps killed: the
    // whole database is checked then, rather than at every start.
    if (!failure)
        m_store = IndexStore::Open(utf8, m_services.EntryExists(wal, false), failure);
    if (failure.problem == StoreProblem::Damaged) {
        // Kept for whoever wants to look at it, never deleted; the index is made again.
        m_store.reset();
        std::u16string aside = m_indexPath + u".damaged";
        for (int n = 2; m_services.EntryExists(aside, true); ++n)
            aside = m_indexPath + u".damaged-" + Utf8ToUtf16(std::to_string(n));
        auto moveAside = [&](const std::u16string& from, const std::u16string& to) -> Status {
            auto bytes = m_services.ReadWholeFile(from);
            if (!bytes)
                return bytes.error();
            if (Status s = m_services.WriteFileAtomic(to, bytes.value()); !s)
                return s;
            return m_services.DeleteFile(from);
        };
        Status moved = moveAside(m_indexPath, aside);
        if (moved && m_services.EntryExists(wal, false))
            moved = moveAside(wal, aside + u"-wal");
        if (!moved)
            return inMemory(failure.message + u"; it could not be put aside: " +
                            moved.error().message);
        // The shared-memory index of the old log holds nothing of its own.
        if (m_services.EntryExists(m_indexPath + u"-shm", false))
            (void)m_services.DeleteFile(m_indexPath + u"-shm");
        m_warnings.push_back(u"The library index " + shown + u" was damaged (" + failure.message +
                             u"); it was put aside as " +
                             m_services.NativePathText(aside).value_or(aside) + u" and made anew.");
        failure = {};
        m_store = IndexStore::Open(utf8, false, failure);
    }
    if (failure)
        return inMemory(failure.message);
    m_stored = true;
}

LibraryIndex::~LibraryIndex() = default;

void LibraryIndex::keepPresent(std::vector<std::u16string>& rows) {
    if (rows.empty())
        return;
    std::vector<IndexedFile> files(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        files[i].path = std::move(rows[i]);
    // Measured together, as the refresh's own files are; a file that gives no stamp may still
    // be there (one that cannot be read), which only its own entry tells.
    StampInPlace(m_services, m_libraryFolder, files);
    rows.clear();
    for (IndexedFile& file : files)
        if (file.stamp.size < 0 && !m_services.EntryExists(join(m_libraryFolder, file.path), false))
            rows.push_back(std::move(file.path));
}

SongTags LibraryIndex::readFile(const std::u16string& path) {
    const auto native = m_services.NativePathText(join(m_libraryFolder, path));
    return native ? ReadSongTags(*native) : SongTags{};
}

IndexRefresh LibraryIndex::Refresh(const std::vector<IndexedFile>& files,
                                   const RefreshOptions& options) {
    return refresh(files, nullptr, options);
}

IndexRefresh LibraryIndex::Refresh(std::vector<std::u16string> paths,
                                   const RefreshOptions& options) {
    std::vector<IndexedFile> files(paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
        files[i].path = std::move(paths[i]);
    // Only the stamps are written while the rows are read, and only the paths are read.
    return refresh(
        files, [&] { StampInPlace(m_services, m_libraryFolder, files); }, options);
}

IndexRefresh LibraryIndex::refresh(const std::vector<IndexedFile>& files,
                                   const std::function<void()>& measure,
                                   const RefreshOptions& options) {
    IndexRefresh result;
    result.warnings = m_warnings;
    result.facts.resize(files.size());
    AlbumNames albums;

    // The stamps each file's row was stored with (a length of -2 for a file with no row).
    std::vector<FileStamp> stored(files.size(), FileStamp{-2, 0});
    std::optional<PathTable> wanted(std::in_place, files);
    std::vector<std::u16string> gone;
    std::u16string_view lastKey;
    int32_t lastAlbum = -1;
    const auto scan = [&](const StoredStamp& row) {
        const int64_t number = wanted->find(row.path);
        if (number < 0) {
            gone.emplace_back(row.path);
            return;
        }
        const auto at = static_cast<size_t>(number);
        // A row that does not know its cover's size is read again, whatever its stamp.
        if (row.coverBytes >= 0)
            stored[at] = {row.size, row.modified};
        // The rows come in the order of their paths, so one album's come together.
        if (row.albumKey.empty()) {
            result.facts[at].albumTag = -1;
        } else {
            if (lastAlbum < 0 || row.albumKey != lastKey) {
                lastAlbum = albums.number(row.albumKey);
                lastKey = albums.name(lastAlbum);
            }
            result.facts[at].albumTag = lastAlbum;
        }
        result.facts[at].disc = small(row.disc);
        result.facts[at].track = small(row.track);
        result.facts[at].stars = row.stars;
        result.facts[at].durationMs = row.durationMs;
        result.facts[at].lossless = row.lossless;
        result.facts[at].coverBytes = CoverBytesFact(row.coverBytes);
    };
    const auto forget = [&] {
        std::fill(stored.begin(), stored.end(), FileStamp{-2, 0});
        gone.clear();
        albums = AlbumNames();
        lastAlbum = -1;
    };

    // The files are measured while the rows are read: the two take about as long.
    std::thread measuring;
    if (measure) {
        try {
            measuring = std::thread(measure);
        } catch (const std::system_error&) {
            measure();
        }
    }
    StoreFailure scanned = m_store->ScanStamps(scan);
    // Done measuring before the services are asked anything else.
    if (measuring.joinable())
        measuring.join();
    if (scanned.problem == StoreProblem::Damaged && m_stored) {
        // Put aside and made anew; everything is read into the new one.
        forget();
        open(scanned);
        result.warnings = m_warnings;
        scanned = m_store->ScanStamps(scan);
    }
    if (scanned) {
        // What was taken from the rows may be only part of them: everything is read instead.
        forget();
        m_writable = false;
        m_warnings.push_back(u"The library index could not be read (" + scanned.message +
                             u"): the songs' tags are read without keeping them.");
        result.warnings.push_back(m_warnings.back());
    }
    wanted.reset();
    if (!options.dropOthers)
        keepPresent(gone);
    const size_t goneCount = gone.size();

    std::vector<uint8_t> current(files.size(), 0);
    for (size_t i = 0; i < files.size(); ++i)
        current[i] = files[i].stamp.size >= 0 && stored[i] == files[i].stamp &&
                     (m_unstored.empty() || !m_unstored.count(files[i].path));
    stored = {};

    std::vector<size_t> toRead;
    for (size_t i = 0; i < files.size(); ++i)
        if (!current[i])
            toRead.push_back(i);
    std::vector<std::u16string> natives;
    natives.reserve(toRead.size());
    for (size_t i : toRead)
        natives.push_back(
            m_services.NativePathText(join(m_libraryFolder, files[i].path)).value_or(u""));

    // The rows of a batch, and the pieces whose texts they show.
    std::vector<SongRow> batch;
    std::vector<std::unique_ptr<ReadPiece>> batchPieces;
    // `keepLast`: the piece being gone through stays for the rows still to come from it.
    auto store = [&](bool keepLast) {
        if (m_writable) {
            if (StoreFailure failed = m_store->Write(batch, gone); failed) {
                m_writable = false;
                m_warnings.push_back(u"The library index could not be written (" + failed.message +
                                     u"): this run keeps the tags read in memory only.");
                result.warnings.push_back(m_warnings.back());
            } else {
                gone.clear();
                if (!m_unstored.empty())
                    for (const SongRow& song : batch)
                        m_unstored.erase(std::u16string(song.path));
            }
        }
        if (!m_writable)
            for (const SongRow& song : batch)
                m_unstored.emplace(song.path);
        batch.clear();
        std::unique_ptr<ReadPiece> last =
            keepLast && !batchPieces.empty() ? std::move(batchPieces.back()) : nullptr;
        batchPieces.clear();
        if (last)
            batchPieces.push_back(std::move(last));
    };

    unsigned threads = options.threads ? options.threads : std::thread::hardware_concurrency();
    threads = static_cast<unsigned>(std::min<size_t>(std::max(threads, 1u), toRead.size()));
    const size_t batchFiles = std::max<size_t>(options.batchFiles, 1);
    size_t storedFiles = 0;
    {
        TagPool pool(natives, threads);
        size_t k = 0;
        for (size_t p = 0; p < pool.pieces(); ++p) {
            batchPieces.push_back(std::make_unique<ReadPiece>(pool.take(p)));
            const ReadPiece& piece = *batchPieces.back();
            for (const ReadPiece::Song& song : piece.songs) {
                const IndexedFile& file = files[toRead[k]];
                const std::u16string_view key = piece.at(song, 6);
                result.facts[toRead[k]] = {albums.number(key),
                                           small(song.numbers.disc),
                                           small(song.numbers.track),
                                           song.numbers.stars,
                                           song.numbers.durationMs,
                                           song.numbers.lossless,
                                           CoverBytesFact(song.numbers.coverBytes)};
                ++result.tagsRead;
                ++k;
                if (file.stamp.size < 0) {
                    m_unstored.insert(file.path); // a file that could not be measured is read again
                    continue;
                }
                batch.push_back({file.path, file.stamp.size, file.stamp.modified, piece.at(song, 0),
                                 piece.at(song, 1), piece.at(song, 2), piece.at(song, 3),
                                 piece.at(song, 4), piece.at(song, 5), key, &song.numbers});
                if (batch.size() >= batchFiles) {
                    const size_t count = batch.size();
                    store(true);
                    storedFiles += count;
                    if (options.stored && m_writable)
                        options.stored(storedFiles);
                }
            }
        }
    }
    if (!batch.empty() || !gone.empty()) {
        const size_t count = batch.size();
        store(false);
        storedFiles += count;
        if (options.stored && m_writable && count > 0)
            options.stored(storedFiles);
    }
    // Counted only when their rows are gone from the database.
    result.dropped = gone.empty() ? goneCount : 0;
    // Rows of files that changed named albums too: only those some file is in remain, in the
    // order first met.
    std::vector<std::u16string> names = albums.take();
    std::vector<int32_t> renumbered(names.size(), -1);
    for (IndexFacts& facts : result.facts) {
        if (facts.albumTag < 0)
            continue;
        int32_t& number = renumbered[static_cast<size_t>(facts.albumTag)];
        if (number < 0) {
            number = static_cast<int32_t>(result.albums.size());
            result.albums.push_back(std::move(names[static_cast<size_t>(facts.albumTag)]));
        }
        facts.albumTag = number;
    }
    return result;
}

std::vector<SongTags> LibraryIndex::Tags(const std::vector<std::u16string>& paths) {
    std::vector<SongTags> tags;
    tags.reserve(paths.size());
    for (const std::u16string& path : paths) {
        StoreFailure failure;
        std::optional<StoredSong> row;
        if (!m_unstored.count(path))
            row = m_store->Find(path, failure);
        tags.push_back(row ? std::move(row->tags) : readFile(path));
    }
    return tags;
}

void StampInPlace(FileServices& services, const std::u16string& libraryFolder,
                  std::vector<IndexedFile>& files) {
    std::u16string root = libraryFolder;
    while (!root.empty() && root.back() == u'\\')
        root.pop_back();
    // Each path's folder once for a run of paths in the same folder, and its bare name.
    std::vector<std::u16string> folders;
    std::vector<uint32_t> folderOf(files.size());
    std::u16string_view last;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::u16string_view path(files[i].path);
        const size_t slash = path.rfind(u'\\');
        const std::u16string_view below =
            slash == std::u16string::npos ? std::u16string_view() : path.substr(0, slash);
        if (folders.empty() || below != last) {
            folders.push_back(below.empty() ? root : root + u'\\' + std::u16string(below));
            last = below;
        }
        folderOf[i] = static_cast<uint32_t>(folders.size() - 1);
    }
    std::vector<FolderFile> batch;
    batch.reserve(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const std::u16string_view path(files[i].path);
        const size_t slash = path.rfind(u'\\');
        batch.push_back(
            {folders[folderOf[i]], slash == std::u16string::npos ? path : path.substr(slash + 1)});
    }
    const std::vector<FileStamp> stamps = services.FileStamps(batch);
    for (size_t i = 0; i < files.size(); ++i)
        files[i].stamp = i < stamps.size() ? stamps[i] : FileStamp{};
}

std::vector<IndexedFile> StampLibraryFiles(FileServices& services,
                                           const std::u16string& libraryFolder,
                                           std::vector<std::u16string> paths) {
    std::vector<IndexedFile> files(paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
        files[i].path = std::move(paths[i]);
    StampInPlace(services, libraryFolder, files);
    return files;
}

} // namespace tl
