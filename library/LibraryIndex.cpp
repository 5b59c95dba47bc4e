// The refresh: one scan of the stored stamps against the library's, the changed files read on
// a pool of threads while the calling thread stores them batch by batch.
#include "library/LibraryIndex.h"

#include "base/Text.h"
#include "library/IndexStore.h"
#include "library/TagReader.h"
#include "services/Services.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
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
        auto [at, added] = m_numbers.try_emplace(std::u16string(key), 0);
        if (added) {
            at->second = static_cast<int32_t>(m_names.size());
            m_names.emplace_back(key);
        }
        return at->second;
    }
    std::vector<std::u16string> take() { return std::move(m_names); }

private:
    std::unordered_map<std::u16string, int32_t> m_numbers;
    std::vector<std::u16string> m_names;
};

// Tags of files read on several threads; the caller takes them in order as they are done.
class TagPool {
public:
    TagPool(const std::vector<std::u16string>& natives, unsigned threads)
        : m_natives(natives), m_tags(natives.size()), m_done(natives.size()) {
        for (unsigned t = 0; t < threads; ++t) {
            try {
                m_threads.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break; // the threads started do the work; the caller reads the rest itself
            }
        }
    }
    ~TagPool() {
        m_next.store(m_natives.size());
        for (std::thread& t : m_threads)
            t.join();
    }
    // The tags of file k, waiting until a thread has read them (or reading them here when no
    // thread could be started).
    SongTags take(size_t k) {
        if (m_threads.empty())
            return ReadSongTags(m_natives[k]);
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return m_done[k] != 0; });
        return std::move(m_tags[k]);
    }

private:
    void work() {
        for (;;) {
            const size_t k = m_next.fetch_add(1);
            if (k >= m_natives.size())
                return;
            SongTags tags = ReadSongTags(m_natives[k]);
            {
                std::lock_guard lock(m_mutex);
                m_tags[k] = std::move(tags);
                m_done[k] = 1;
            }
            m_ready.notify_all();
        }
    }

    const std::vector<std::u16string>& m_natives;
    std::vector<SongTags> m_tags;
    std::vector<uint8_t> m_done;
    std::atomic<size_t> m_next{0};
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::vector<std::thread> m_threads;
};

IndexFacts factsOf(const SongTags& tags, AlbumNames& albums) {
    return {albums.number(AlbumKeyOf(tags)), small(tags.disc), small(tags.track), tags.stars};
}

} // namespace

LibraryIndex::LibraryIndex(Services& services, std::u16string indexPath,
                           std::u16string libraryFolder)
    : m_services(services), m_indexPath(std::move(indexPath)),
      m_libraryFolder(std::move(libraryFolder)) {
    open();
}

void LibraryIndex::open() {
    const std::u16string shown = m_services.NativePathText(m_indexPath).value_or(m_indexPath);
    auto inMemory = [&](const std::u16string& why) -> void {
        m_warnings.push_back(u"The library index " + shown + u" cannot be used (" + why +
                             u"): the songs' tags are read without keeping them.");
        StoreFailure ignored;
        m_store = IndexStore::Open("", ignored);
        m_stored = false;
    };
    const auto native = m_services.NativePathText(m_indexPath);
    if (!native)
        return inMemory(u"it is on no drive");
    if (Status made = makeFolders(m_services, parentOf(m_indexPath)); !made)
        return inMemory(made.error().message);
    const std::string utf8 = Utf16ToUtf8(*native);
    StoreFailure failure;
    m_store = IndexStore::Open(utf8, failure);
    if (failure.problem == StoreProblem::Damaged) {
        // Kept for whoever wants to look at it, never deleted; the index is made again.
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
        if (moved && m_services.EntryExists(m_indexPath + u"-wal", false))
            moved = moveAside(m_indexPath + u"-wal", aside + u"-wal");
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
        m_store = IndexStore::Open(utf8, failure);
    }
    if (failure)
        return inMemory(failure.message);
    m_stored = true;
}

LibraryIndex::~LibraryIndex() = default;

SongTags LibraryIndex::readFile(const std::u16string& path) {
    const auto native = m_services.NativePathText(join(m_libraryFolder, path));
    return native ? ReadSongTags(*native) : SongTags{};
}

IndexRefresh LibraryIndex::Refresh(const std::vector<IndexedFile>& files,
                                   const RefreshOptions& options) {
    IndexRefresh result;
    result.warnings = m_warnings;
    result.facts.resize(files.size());
    std::vector<uint8_t> current(files.size(), 0);
    AlbumNames albums;

    std::unordered_map<std::u16string_view, uint32_t> wanted;
    wanted.reserve(files.size());
    for (size_t i = 0; i < files.size(); ++i)
        wanted.emplace(files[i].path, static_cast<uint32_t>(i));
    std::vector<std::u16string> gone;
    StoreFailure scanned = m_store->ScanStamps([&](const StoredStamp& row) {
        const auto found = wanted.find(row.path);
        if (found == wanted.end()) {
            gone.emplace_back(row.path);
            return;
        }
        const IndexedFile& file = files[found->second];
        if (file.stamp.size != row.size || file.stamp.modified != row.modified ||
            m_unstored.count(file.path))
            return;
        current[found->second] = 1;
        result.facts[found->second] = {albums.number(row.albumKey), small(row.disc),
                                       small(row.track), row.stars};
    });
    if (scanned) {
        // What was taken from the rows may be only part of them: everything is read instead.
        std::fill(current.begin(), current.end(), 0);
        gone.clear();
        albums = AlbumNames();
        m_writable = false;
        m_warnings.push_back(u"The library index could not be read (" + scanned.message +
                             u"): the songs' tags are read without keeping them.");
        result.warnings.push_back(m_warnings.back());
    }
    wanted = {};
    const size_t goneCount = gone.size();

    std::vector<size_t> toRead;
    for (size_t i = 0; i < files.size(); ++i)
        if (!current[i])
            toRead.push_back(i);
    std::vector<std::u16string> natives;
    natives.reserve(toRead.size());
    for (size_t i : toRead)
        natives.push_back(
            m_services.NativePathText(join(m_libraryFolder, files[i].path)).value_or(u""));

    auto store = [&](std::vector<StoredSong>& batch) {
        if (m_writable) {
            if (StoreFailure failed = m_store->Write(batch, gone); failed) {
                m_writable = false;
                m_warnings.push_back(u"The library index could not be written (" + failed.message +
                                     u"): this run keeps the tags read in "
                                     u"memory only.");
                result.warnings.push_back(m_warnings.back());
            } else {
                gone.clear();
            }
        }
        if (!m_writable)
            for (const StoredSong& song : batch)
                m_unstored.insert(song.path);
        batch.clear();
    };

    unsigned threads = options.threads ? options.threads : std::thread::hardware_concurrency();
    threads = static_cast<unsigned>(std::min<size_t>(std::max(threads, 1u), toRead.size()));
    const size_t batchFiles = std::max<size_t>(options.batchFiles, 1);
    std::vector<StoredSong> batch;
    size_t storedFiles = 0;
    {
        TagPool pool(natives, threads);
        for (size_t k = 0; k < toRead.size(); ++k) {
            const IndexedFile& file = files[toRead[k]];
            SongTags tags = pool.take(k);
            result.facts[toRead[k]] = factsOf(tags, albums);
            ++result.tagsRead;
            if (file.stamp.size < 0) {
                m_unstored.insert(file.path); // a file that could not be measured is read again
                continue;
            }
            batch.push_back({file.path, file.stamp.size, file.stamp.modified, std::move(tags)});
            if (batch.size() >= batchFiles || k + 1 == toRead.size()) {
                const size_t count = batch.size();
                store(batch);
                storedFiles += count;
                if (options.stored && m_writable)
                    options.stored(storedFiles);
            }
        }
    }
    if (!gone.empty())
        store(batch);
    // Counted only when their rows are gone from the database.
    result.dropped = gone.empty() ? goneCount : 0;
    result.albums = albums.take();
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

std::vector<IndexedFile> StampLibraryFiles(FileServices& services,
                                           const std::u16string& libraryFolder,
                                           std::vector<std::u16string> paths) {
    // Each path's folder (the library folder and the path's own folders) and bare name.
    std::vector<std::u16string> folders;
    folders.reserve(paths.size());
    std::vector<FolderFile> batch;
    batch.reserve(paths.size());
    for (const std::u16string& path : paths) {
        const size_t slash = path.rfind(u'\\');
        std::u16string folder = libraryFolder;
        while (!folder.empty() && folder.back() == u'\\')
            folder.pop_back();
        if (slash != std::u16string::npos)
            folder += u'\\' + path.substr(0, slash);
        if (folders.empty() || folders.back() != folder)
            folders.push_back(std::move(folder));
        else
            folders.push_back(folders.back());
    }
    for (size_t i = 0; i < paths.size(); ++i) {
        const size_t slash = paths[i].rfind(u'\\');
        const std::u16string_view name = slash == std::u16string::npos
                                             ? std::u16string_view(paths[i])
                                             : std::u16string_view(paths[i]).substr(slash + 1);
        batch.push_back({folders[i], name});
    }
    const std::vector<FileStamp> stamps = services.FileStamps(batch);
    std::vector<IndexedFile> files(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        files[i].path = std::move(paths[i]);
        files[i].stamp = stamps[i];
    }
    return files;
}

} // namespace tl
