// Converted files kept in a folder of their own, so that a song converted once is copied from
// there the next time: keyed by the source's identity and the conversion's settings, bounded in
// bytes (the least recently used go first), each entry whole or absent.
#pragma once

#include "base/Result.h"
#include "convert/ConversionSettings.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tl {

class Converter;
class Services;

// What makes a source the same file as before: its path (library-relative or absolute), its
// length and its modification time.
struct SourceIdentity {
    std::u16string path;
    int64_t size = -1;
    int64_t modified = 0;
};

struct CacheEntry {
    std::u16string path; // the converted file, in the cache's folder
    int64_t bytes = 0;
    int64_t modified = 0; // its modification time (as ModificationTime gives it), which copies keep
    SourceIdentity source; // what it was converted from
};

// Safe to use from several threads at once (a pool converting into it): each call holds the
// cache's lock over its records, and Obtain converts outside it.
class ConversionCache {
public:
    static constexpr int64_t DefaultBound = int64_t(5) * 1024 * 1024 * 1024;

    // The cache in `folder` (program form; made when missing), holding at most `boundBytes`.
    // What a killed conversion or store left there (temporary files, an entry without its
    // record) is removed; nothing else in the folder that the cache did not name is touched.
    ConversionCache(Services& services, std::u16string folder, int64_t boundBytes = DefaultBound);
    // Writes the uses of this session's lookups.
    ~ConversionCache();
    ConversionCache(const ConversionCache&) = delete;
    ConversionCache& operator=(const ConversionCache&) = delete;

    // Keeps when each entry was last used (one file for all of them, written only when a
    // lookup found something since the last time); the destructor does it too.
    void SaveUses();

    // The whole entry of this source converted with these settings, marked as used now; nothing
    // when there is none. A damaged entry (not its recorded size, or not starting as its
    // container does) is dropped and is a miss.
    std::optional<CacheEntry> Lookup(const SourceIdentity& source,
                                     const ConversionSettings& settings);
    // Lookup of each of `sources`, in order, with one measure of all the entries found.
    std::vector<std::optional<CacheEntry>> LookupAll(const std::vector<SourceIdentity>& sources,
                                                     const ConversionSettings& settings);

    // Keeps `bytes`, the source converted with the settings, as its entry (replacing an older
    // one), then drops the least recently used entries beyond the bound (never this one). The
    // file is written under a temporary name and renamed when whole, then its record.
    Result<CacheEntry> Store(const SourceIdentity& source, const ConversionSettings& settings,
                             const std::string& bytes);

    // The entry from Lookup, or else the source (program path `sourcePath`) converted and
    // stored. `converted`, when given, is set when a conversion was made.
    Result<CacheEntry> Obtain(const Converter& converter, const std::u16string& sourcePath,
                              const SourceIdentity& source, const ConversionSettings& settings,
                              const std::atomic<bool>* stop, bool* converted = nullptr);

    // The bytes of every entry together.
    int64_t TotalBytes() const;
    const std::u16string& Folder() const { return m_folder; }

private:
    struct Record {
        std::string source; // the identity and settings, whole, to rule out a name's collision
        std::u16string extension;
        int64_t bytes = 0;
        int64_t used = 0;
    };
    void load();
    void loadUses();
    void saveUses();
    void drop(const std::string& name);
    void enforceBound(const std::string& kept);
    Status writeRecord(const std::string& name, const Record& record);
    int64_t nextUse();

    int64_t totalBytes() const;

    Services& m_services;
    mutable std::mutex m_mutex;
    std::u16string m_folder;
    int64_t m_bound;
    std::map<std::string, Record> m_records; // by entry name without extension
    int64_t m_lastUse = 0;
    bool m_usesChanged = false; // a lookup found an entry since the uses were last written
};

// True for a name the cache gives its entries and their records, and for no other: only such
// files are ever removed from the cache's folder.
bool IsCacheEntryName(std::u16string_view name);

} // namespace tl
