// Each entry is two files: the converted audio, "tlc-<16 hex digits>.<ext>", and its record,
// "tlc-<same>.key", text lines with the whole key, the audio's size and when it was stored. The
// audio is written first and its record after, so a record always names a whole file; the
// record goes first when an entry is dropped. A hit is remembered in "tlc-uses.txt", one line an
// entry, written once for all the hits of a session rather than by rewriting each record.
#include "convert/ConversionCache.h"

#include "base/Text.h"
#include "convert/Converter.h"
#include "services/PathHelpers.h"
#include "services/Services.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <vector>

namespace tl {

namespace {

// Keeps converted audio on disk, each file beside a small record, with an index of the records in
// memory. Construction builds the index from the folder and then applies the remembered uses;
// later lookups go by the index and check each hit against the file on disk. Source and settings
// form a key text whose hash gives the file name, while the whole key in the record settles
// collisions. The public calls that touch the index take the one mutex, which is not recursive, so
// the private helpers take no lock and rely on their caller. Entries leave when damaged, replaced
// or beyond the bound.
constexpr std::u16string_view entryPrefix = u"tlc-";
constexpr std::u16string_view recordExtension = u".key";
// A 64-bit hash at four bits a digit.
constexpr size_t hashDigits = 16;
// Compared exactly when a record is loaded: with another text here, load deletes the records
// already in the folder, and their audio with them.
constexpr std::string_view recordHeader = "tumbleload conversion cache entry 1";
// An extension that a conversion can give must stand here and in startsAsItsContainer, or load
// refuses its record and a lookup drops its entry as damaged.
constexpr std::u16string_view audioExtensions[] = {u".mp3", u".m4a", u".opus"};
constexpr std::u16string_view usesName = u"tlc-uses.txt";
constexpr std::string_view usesHeader = "tumbleload conversion cache uses 1";
// What startsAsItsContainer reads of an entry.
constexpr size_t containerHeadBytes = 12;

// Whether the file starts as its container does (MP3: an ID3v2 tag or a frame's sync word; MP4:
// its "ftyp" box; Opus: an Ogg page), from its first bytes. What a cut short file fails on is
// its length.
bool startsAsItsContainer(std::string_view head, std::u16string_view extension) {
    if (head.size() < containerHeadBytes)
        return false;
    const auto at = [&](size_t i) { return static_cast<unsigned char>(head[i]); };
    // A frame's sync word is eleven set bits, the whole first byte and the top three of the
    // second. The bytes FF FB pass, since FB & E0 is E0.
    if (extension == u".mp3")
        return head.starts_with("ID3") || (at(0) == 0xFF && (at(1) & 0xE0) == 0xE0);
    // An MP4 box starts with its four-byte length, so its type stands at offset 4.
    if (extension == u".m4a")
        return head.substr(4, 4) == "ftyp";
    if (extension == u".opus")
        return head.starts_with("OggS");
    return false;
}

// The result becomes part of file names, so any change here makes entries stored earlier
// unreachable; they would stay until the bound pushes them out. Bytes are taken unsigned so that
// the hash does not depend on the platform's char.
uint64_t fnv1a(std::string_view text) {
    uint64_t hash = 1469598103934665603ull;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string keyText(const SourceIdentity& source, const ConversionSettings& settings) {
    return "source=" + Utf16ToUtf8(source.path) + "\nsize=" + std::to_string(source.size) +
           "\nmodified=" + std::to_string(source.modified) + "\nsettings=" + settings.Key();
}

std::string entryName(const std::string& key) {
    static constexpr char digits[] = "0123456789abcdef";
    const uint64_t hash = fnv1a(key);
    std::string name = "tlc-";
    // Goes from the highest four bits to the lowest and so keeps leading zeros: a hash of 0x1f
    // gives fourteen zeros and "1f". isHexName depends on this fixed length and on the lowercase
    // digits.
    for (int shift = 60; shift >= 0; shift -= 4)
        name += digits[(hash >> shift) & 15];
    return name;
}

bool isHexName(std::u16string_view stem) {
    if (stem.size() != entryPrefix.size() + hashDigits || stem.substr(0, 4) != entryPrefix)
        return false;
    return std::all_of(stem.begin() + 4, stem.end(), [](char16_t c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
}

std::optional<int64_t> numberOf(std::string_view text) {
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "12a", an empty text and a value too large for 64 bits give
    // nothing.
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

bool IsCacheEntryName(std::u16string_view name) {
    if (name == usesName)
        return true;
    // Name and extension are both checked, since load deletes files by this answer.
    // "tlc-0123456789abcdef.mp3" passes; the same name with capital digits or ending in ".wav"
    // does not.
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string_view::npos || !isHexName(name.substr(0, dot)))
        return false;
    const std::u16string_view extension = name.substr(dot);
    return extension == recordExtension ||
           std::find(std::begin(audioExtensions), std::end(audioExtensions), extension) !=
               std::end(audioExtensions);
}

ConversionCache::ConversionCache(Services& services, std::u16string folder, int64_t boundBytes)
    : m_services(services), m_folder(std::move(folder)), m_bound(boundBytes) {
    // Trailing backslashes go because each path here adds its own. A root such as "C:\" is three
    // characters long and keeps its backslash.
    while (m_folder.size() > 3 && m_folder.back() == u'\\')
        m_folder.pop_back();
    if (!m_services.IsFolder(m_folder))
        (void)MakePath(m_services, m_folder);
    (void)m_services.RemoveTemporaryFiles(m_folder);
    // The order matters: loadUses only updates entries that load has already put in the index.
    load();
    loadUses();
}

ConversionCache::~ConversionCache() {
    SaveUses();
}

void ConversionCache::SaveUses() {
    const std::lock_guard lock(m_mutex);
    saveUses();
}

void ConversionCache::saveUses() {
    // Without a hit since the last save there is nothing to write, as Store puts an entry's first
    // use into its own record.
    if (!m_usesChanged)
        return;
    std::string text(usesHeader);
    for (const auto& [name, record] : m_records)
        text += "\n" + name + " " + std::to_string(record.used);
    // Only the order in which entries leave rests on it: a failure, or a file lost with the
    // system's write cache, costs nothing else, so it is renamed into place whole but not
    // flushed to the disk at once (that wait was most of what a refill from the cache cost
    // beyond its copies).
    CopyRules whole;
    whole.replace = true;
    // After a failed write the flag stays set, so the next save tries again.
    if (m_services.WriteFileWith(m_folder + u"\\" + std::u16string(usesName), text, whole))
        m_usesChanged = false;
}

void ConversionCache::loadUses() {
    auto text = m_services.ReadWholeFile(m_folder + u"\\" + std::u16string(usesName));
    if (!text)
        return;
    std::string_view rest = text.value();
    const size_t first = std::min(rest.find('\n'), rest.size());
    if (rest.substr(0, first) != usesHeader)
        return;
    // The min keeps the count within the text when the last line has no newline after it; the loop
    // below does the same.
    rest.remove_prefix(std::min(first + 1, rest.size()));
    while (!rest.empty()) {
        const size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        const size_t space = line.find(' ');
        if (space == std::string_view::npos)
            continue;
        const auto found = m_records.find(std::string(line.substr(0, space)));
        const std::optional<int64_t> used = numberOf(line.substr(space + 1));
        // A line for an entry that is gone, or whose number does not read, is skipped and the rest
        // still count.
        if (found == m_records.end() || !used)
            continue;
        // The later of the two times wins: an entry stored again after the uses were last written
        // has the newer one in its record.
        found->second.used = std::max(found->second.used, *used);
        // Keeps the counter at or above each time loaded, so that nextUse gives later ones.
        m_lastUse = std::max(m_lastUse, found->second.used);
    }
}

void ConversionCache::load() {
    auto names = m_services.ListFolder(m_folder + u"\\", false);
    if (!names)
        return;
    std::vector<std::u16string> audio;
    for (const std::u16string& name : names.value()) {
        if (!IsCacheEntryName(name) || name == usesName)
            continue;
        const size_t dot = name.rfind(u'.');
        if (name.substr(dot) != recordExtension) {
            // Audio is only collected here, because its record may come later in the listing. It
            // is judged once all the records are read.
            audio.push_back(name);
            continue;
        }
        auto text = m_services.ReadWholeFile(m_folder + u"\\" + name);
        Record record;
        bool sound = text.ok();
        std::string_view rest = sound ? std::string_view(text.value()) : std::string_view();
        std::vector<std::string_view> lines;
        while (!rest.empty()) {
            const size_t end = std::min(rest.find('\n'), rest.size());
            lines.push_back(rest.substr(0, end));
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
        // header, source, size, modified, settings, extension, bytes, used
        sound = sound && lines.size() == 8 && lines[0] == recordHeader;
        std::optional<int64_t> bytes, used;
        if (sound) {
            record.source = std::string(lines[1]) + "\n" + std::string(lines[2]) + "\n" +
                            std::string(lines[3]) + "\n" + std::string(lines[4]);
            // "extension=" is ten characters long. The min keeps substr within a shorter line,
            // which the starts_with check below then refuses.
            const std::string_view ext = lines[5].substr(std::min<size_t>(10, lines[5].size()));
            record.extension = Utf8ToUtf16(ext);
            bytes = lines[6].starts_with("bytes=") ? numberOf(lines[6].substr(6)) : std::nullopt;
            used = lines[7].starts_with("used=") ? numberOf(lines[7].substr(5)) : std::nullopt;
            // A record counts only with a known extension and both numbers readable; otherwise it
            // is deleted, and its audio follows in the second pass.
            sound = lines[5].starts_with("extension=") && bytes && used &&
                    std::find(std::begin(audioExtensions), std::end(audioExtensions),
                              record.extension) != std::end(audioExtensions);
        }
        const std::string stem = Utf16ToUtf8(name.substr(0, dot));
        if (!sound) {
            // A record the cache cannot read names nothing: it and its audio go.
            (void)m_services.DeleteFile(m_folder + u"\\" + name);
            continue;
        }
        record.bytes = *bytes;
        record.used = *used;
        m_lastUse = std::max(m_lastUse, record.used);
        m_records[stem] = std::move(record);
    }
    // Audio without a record is what a killed store left before writing the record.
    for (const std::u16string& name : audio) {
        const size_t dot = name.rfind(u'.');
        const auto found = m_records.find(Utf16ToUtf8(name.substr(0, dot)));
        // The extension must match too: a record for ".mp3" does not keep an ".opus" file of the
        // same stem.
        if (found == m_records.end() || found->second.extension != name.substr(dot))
            (void)m_services.DeleteFile(m_folder + u"\\" + name);
    }
}

int64_t ConversionCache::nextUse() {
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // Each use gets a time later than the one before, even when the clock stands still or is set
    // back: with the last use at 1000 and the clock at 900 the result is 1001. Without this,
    // entries used later could leave first.
    m_lastUse = std::max(now, m_lastUse + 1);
    return m_lastUse;
}

Status ConversionCache::writeRecord(const std::string& name, const Record& record) {
    // These are the eight lines load expects, in its order: the header, the four of the key, then
    // extension, bytes and used.
    std::string text = std::string(recordHeader) + "\n" + record.source +
                       "\nextension=" + Utf16ToUtf8(record.extension) +
                       "\nbytes=" + std::to_string(record.bytes) +
                       "\nused=" + std::to_string(record.used);
    return m_services.WriteFileAtomic(m_folder + u"\\" + Utf8ToUtf16(name) + u".key", text);
}

void ConversionCache::drop(const std::string& name) {
    // The index is what tells the audio's extension. For a name it does not hold, only a record
    // file is deleted.
    const auto found = m_records.find(name);
    const std::u16string stem = m_folder + u"\\" + Utf8ToUtf16(name);
    (void)m_services.DeleteFile(stem + u".key");
    if (found != m_records.end()) {
        (void)m_services.DeleteFile(stem + found->second.extension);
        m_records.erase(found);
    }
}

std::optional<CacheEntry> ConversionCache::Lookup(const SourceIdentity& source,
                                                  const ConversionSettings& settings) {
    // LookupAll gives one result for each source, so front() exists.
    return std::move(LookupAll({source}, settings).front());
}

std::vector<std::optional<CacheEntry>>
ConversionCache::LookupAll(const std::vector<SourceIdentity>& sources,
                           const ConversionSettings& settings) {
    const std::lock_guard lock(m_mutex);
    std::vector<std::optional<CacheEntry>> found(sources.size());
    // The records that name the sources, then one measure of all their audio files.
    std::vector<size_t> hits;
    std::vector<std::string> names;
    std::vector<std::u16string> files;
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::string key = keyText(sources[i], settings);
        std::string name = entryName(key);
        const auto record = m_records.find(name);
        // The stored key is compared whole, since two keys can share a hash. A different key under
        // the same name is a miss but is not dropped here; only a Store under that name replaces
        // it.
        if (record == m_records.end() || record->second.source != key ||
            record->second.extension != settings.Extension())
            continue;
        hits.push_back(i);
        // The file name is built before `name` is moved from on the next line. hits, files and
        // names stay parallel: the same index in each means the same entry.
        files.push_back(Utf8ToUtf16(name) + record->second.extension);
        names.push_back(std::move(name));
    }
    std::vector<FolderFile> measured;
    measured.reserve(files.size());
    for (const std::u16string& file : files)
        measured.push_back({m_folder, file});
    const std::vector<FileStamp> stamps = m_services.FileStamps(measured);
    for (size_t h = 0; h < hits.size(); ++h) {
        // A source named twice finds the entry that its first lookup dropped gone.
        const auto record = m_records.find(names[h]);
        if (record == m_records.end())
            continue;
        const std::u16string path = m_folder + u"\\" + files[h];
        // Results are matched to files by position, and the check on h covers a list shorter than
        // asked for.
        FileStamp stamp = h < stamps.size() ? stamps[h] : FileStamp{};
        if (stamp.size < 0) {
            // Not measured with the others: asked alone, before the entry is given up.
            auto length = m_services.FileLength(path);
            auto modified = m_services.ModificationTime(path);
            if (length && modified)
                stamp = {length.value(), modified.value()};
        }
        // The size is compared first, so the file is opened only when its length is right. A file
        // that could not be measured even alone keeps its negative size and counts as damaged.
        bool whole = stamp.size == record->second.bytes;
        if (whole) {
            auto head = m_services.ReadFileStart(path, containerHeadBytes);
            whole = head && startsAsItsContainer(head.value(), record->second.extension);
        }
        if (!whole) {
            drop(names[h]);
            continue;
        }
        // Only the index and the flag change here; the disk sees the new time when the uses are
        // saved.
        record->second.used = nextUse();
        m_usesChanged = true;
        // hits[h] is the position in `sources`, so the results keep the caller's order and misses
        // stay empty. With sources A, B, C and B a miss, hits is 0 and 2.
        found[hits[h]] = CacheEntry{path, record->second.bytes, stamp.modified, sources[hits[h]]};
    }
    return found;
}

Result<CacheEntry> ConversionCache::Store(const SourceIdentity& source,
                                          const ConversionSettings& settings,
                                          const std::string& bytes) {
    const std::lock_guard lock(m_mutex);
    const std::string key = keyText(source, settings);
    const std::string name = entryName(key);
    // Drops the older entry first, be it the same key again or another key with the same hash. If
    // the writing below then fails, neither the old nor the new entry is left.
    if (m_records.count(name))
        drop(name);
    Record record{key, settings.Extension(), int64_t(bytes.size()), nextUse()};
    const std::u16string path = m_folder + u"\\" + Utf8ToUtf16(name) + record.extension;
    if (Status written = m_services.WriteFileAtomic(path, bytes); !written)
        return written.error();
    if (Status recorded = writeRecord(name, record); !recorded) {
        (void)m_services.DeleteFile(path);
        return recorded.error();
    }
    // The index learns of the entry only after both files are written, so a failed Store leaves
    // nothing for a lookup to find.
    m_records[name] = record;
    enforceBound(name);
    // The audio is already stored, so an unreadable modification time becomes 0 instead of failing
    // the call.
    return CacheEntry{path, record.bytes, m_services.ModificationTime(path).valueOr(0), source};
}

void ConversionCache::enforceBound(const std::string& kept) {
    int64_t total = totalBytes();
    if (total <= m_bound)
        return;
    std::vector<std::pair<int64_t, std::string>> byUse;
    // The entry just stored is left out, so it stays even when it alone is larger than the bound.
    for (const auto& [name, record] : m_records)
        if (name != kept)
            byUse.emplace_back(record.used, name);
    // Pairs sort by time and then by name, so the longest unused come first. With a bound of 100
    // and entries of 40 (oldest), 50 and a new one of 30, the total of 120 falls to 80 after the
    // first drop and the loop stops.
    std::sort(byUse.begin(), byUse.end());
    for (const auto& [used, name] : byUse) {
        if (total <= m_bound)
            break;
        // The size is taken before drop erases the record; afterwards operator[] would create an
        // empty one.
        total -= m_records[name].bytes;
        drop(name);
    }
}

int64_t ConversionCache::TotalBytes() const {
    const std::lock_guard lock(m_mutex);
    return totalBytes();
}

int64_t ConversionCache::totalBytes() const {
    int64_t total = 0;
    // Sums the recorded sizes of the audio; the record files and the uses file do not count
    // towards the bound.
    for (const auto& [name, record] : m_records)
        total += record.bytes;
    return total;
}

Result<CacheEntry> ConversionCache::Obtain(const Converter& converter,
                                           const std::u16string& sourcePath,
                                           const SourceIdentity& source,
                                           const ConversionSettings& settings,
                                           const std::atomic<bool>* stop, bool* converted) {
    if (converted)
        *converted = false;
    // Lookup and Store each take the lock themselves, so it must not be held here. In between it
    // is free, so two threads that miss the same source both convert it, and the later Store
    // replaces the earlier entry.
    if (auto entry = Lookup(source, settings))
        return *entry;
    Converted facts;
    auto bytes = converter.ConvertToBytes(sourcePath, settings, stop, facts);
    if (!bytes)
        return bytes.error();
    // Set before Store, so the caller learns of the conversion even when keeping its result fails.
    if (converted)
        *converted = true;
    return Store(source, settings, bytes.value());
}

} // namespace tl
