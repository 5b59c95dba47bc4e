// The conversion cache over real converted files: hits and misses by source and settings, the
// bound kept by dropping the least recently used, damaged entries dropped and converted again,
// and a folder whose other files stay exactly as they were.
#include "convert/ConversionCache.h"

#include "ConvertAudio.h"
#include "Drives.h"
#include "convert/Converter.h"

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <thread>

namespace tl {
namespace {

namespace fs = std::filesystem;

// The fixture lays three FLAC sources and the user's files on a drive E of its own; a test then
// opens a cache over E:\Cache, stores entries through obtain() and judges the result by Lookup and
// by what lies in the folder. Caches are often opened in an inner scope and again after it, so
// that the second one knows only what the first left on disk. An entry is two files, audio and
// record, which is why the expected file counts are twice the number of entries.
const ConversionSettings small{TargetCodec::Mp3, 64};

// Files that the user put into the cache's folder, some named nearly like its entries.
const std::vector<std::pair<std::string, std::string>> usersFiles = {
    {"notes.txt", "the user's notes"},
    {"song.mp3", "the user's song"},
    {"tlc-0123.mp3", "short of the entries' digits"},
    {"tlc-0123456789ABCDEF.mp3", "capital digits"},
    {"tlc-0123456789abcdef.flac", "not an extension of the cache's"},
};

// The members depend on their order: root and converter are initialized from drives, so drives is
// declared first and destroyed last.
class ConversionCacheTest : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so a missing encoder is reported as
    // skipped with its reason and not as a failed cache.
    void SetUp() override {
        std::string why;
        for (const char* name : {"a", "b", "c"})
            if (!test::MakeSource(test::SourceFormat::Flac, test::Signal::Noise,
                                  root / "Music" / (std::string(name) + ".flac"), why))
                GTEST_SKIP() << why;
        // Written before a cache is opened, so the clean-up done on opening meets these files too.
        for (const auto& [name, content] : usersFiles)
            drives.temp().writeFile("drive-E/Cache/" + name, content);
    }

    // Size and time are read from the file at the call, so the result matches a stored entry only
    // while the source is unchanged; a missing source makes value() fail.
    SourceIdentity identity(const char* name) {
        const std::u16string path = u"E:\\Music\\" + fs::path(name).u16string() + u".flac";
        return {path, drives.services().FileLength(path).value(),
                drives.services().ModificationTime(path).value()};
    }

    // The source converted and stored, or found in the cache.
    CacheEntry obtain(ConversionCache& cache, const char* name, bool* converted = nullptr,
                      const ConversionSettings& settings = small) {
        const SourceIdentity source = identity(name);
        // The cache gets the path to convert and the identity to file the result under; here both
        // name the same source.
        auto entry = cache.Obtain(converter, source.path, source, settings, nullptr, converted);
        // A failure is recorded without ending the test, and the caller goes on with an empty
        // CacheEntry; ASSERT_TRUE cannot be used in a function that returns a value.
        EXPECT_TRUE(entry.ok()) << (entry.ok() ? "" : fs::path(entry.error().message).string());
        return entry.ok() ? entry.value() : CacheEntry{};
    }

    // Compares contents and not mere presence, so a file that was replaced or cut is noticed as
    // well.
    void expectUsersFilesStay() {
        for (const auto& [name, content] : usersFiles)
            EXPECT_EQ(test::ReadNative(root / "Cache" / name), content) << name;
    }

    // The cache's own entries in its folder: audio and records.
    std::vector<std::string> entries() {
        std::vector<std::string> own;
        // The entries' audio and records; the one file of their uses is no entry.
        for (const std::string& name : test::EntriesOf(root / "Cache"))
            if (IsCacheEntryName(fs::path(name).u16string()) && name != "tlc-uses.txt")
                own.push_back(name);
        return own;
    }

    // Entries carry program-form paths such as E:\Cache\...; the filesystem calls and the decoder
    // need the system's own path.
    fs::path native(const CacheEntry& entry) {
        return fs::path(drives.services().NativePathText(entry.path).value());
    }

    test::Drives drives{{{'E', 1}}};
    fs::path root = drives.root('E');
    Converter converter{drives.services()};
};

// The order matters: a miss on the empty cache, a store, a hit, near misses, and then a second
// cache over the same folder.
TEST_F(ConversionCacheTest, FindsAnEntryOnlyForTheSameSourceAndSettings) {
    ConversionCache cache(drives.services(), u"E:\\Cache");
    EXPECT_FALSE(cache.Lookup(identity("a"), small));
    bool converted = false;
    const CacheEntry stored = obtain(cache, "a", &converted);
    EXPECT_TRUE(converted);
    EXPECT_TRUE(test::DecodeFile(native(stored)).ok);
    // The bytes of an entry are those of its audio file alone, which the totals further down rely
    // on.
    EXPECT_EQ(int64_t(fs::file_size(native(stored))), stored.bytes);

    const auto found = cache.Lookup(identity("a"), small);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, stored.path);
    // The flag still holds true from the first call, so this also shows that Obtain sets it to
    // false on a hit.
    obtain(cache, "a", &converted);
    EXPECT_FALSE(converted);

    SourceIdentity changed = identity("a");
    // Apart from the first row, a row differs from the stored entry in one value only, such as 96
    // for 64 kbps or Opus for MP3 at the same 64, so a failure names the value that the lookup
    // ignored.
    const struct {
        const char* name;
        SourceIdentity source;
        ConversionSettings settings;
    } misses[] = {
        {"another path", identity("b"), small},
        {"another size", {changed.path, changed.size + 1, changed.modified}, small},
        {"another time", {changed.path, changed.size, changed.modified + 1}, small},
        {"other settings", changed, {TargetCodec::Mp3, 96}},
        {"another codec", changed, {TargetCodec::Opus, 64}},
    };
    // These misses must leave the entry of a alone: it is looked up again below.
    for (const auto& miss : misses)
        EXPECT_FALSE(cache.Lookup(miss.source, miss.settings)) << miss.name;

    // A cache opened again over the folder knows its entries.
    ConversionCache reopened(drives.services(), u"E:\\Cache");
    EXPECT_TRUE(reopened.Lookup(identity("a"), small));
    // Neither the record nor the user's files count towards the total.
    EXPECT_EQ(reopened.TotalBytes(), stored.bytes);
    expectUsersFilesStay();
}

TEST_F(ConversionCacheTest, LooksUpManySourcesAtOnceEachInItsPlace) {
    std::map<std::string, CacheEntry> stored;
    {
        // This cache is closed before the damage is done, so the next one has to find it out from
        // the disk.
        ConversionCache cache(drives.services(), u"E:\\Cache");
        for (const char* name : {"a", "b", "c"})
            stored[name] = obtain(cache, name);
    }
    // b's audio no longer starts as an MP3 does: it alone is dropped.
    const std::string junk(fs::file_size(native(stored["b"])), 'x');
    // The temporary stream is closed at the end of the statement, so the junk is on disk before
    // the next cache opens. Its length equals the old one, so the size alone gives nothing away.
    std::ofstream(native(stored["b"]), std::ios::binary | std::ios::trunc) << junk;
    ConversionCache cache(drives.services(), u"E:\\Cache");
    SourceIdentity changed = identity("a");
    ++changed.modified;
    // A shuffled order with a stale identity, a damaged entry and a repeated source: results that
    // were packed together, sorted or merged would land at the wrong index.
    const std::vector<SourceIdentity> sources = {identity("c"), changed, identity("b"),
                                                 identity("a"), identity("a")};
    const auto found = cache.LookupAll(sources, small);
    // A miss keeps its place as an empty result, so the sizes are equal; the indexing below needs
    // that.
    ASSERT_EQ(found.size(), sources.size());
    EXPECT_FALSE(found[1]);
    EXPECT_FALSE(found[2]);
    for (const size_t i : {0u, 3u, 4u}) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(found[i]);
        const std::string name = i == 0 ? "c" : "a";
        EXPECT_EQ(found[i]->path, stored[name].path);
        EXPECT_EQ(found[i]->bytes, int64_t(fs::file_size(native(*found[i]))));
        EXPECT_EQ(found[i]->modified, drives.services().ModificationTime(found[i]->path).value());
        EXPECT_EQ(found[i]->source.path, sources[i].path);
        EXPECT_EQ(found[i]->source.size, sources[i].size);
        EXPECT_EQ(found[i]->source.modified, sources[i].modified);
    }
    // a's and c's audio and records stay; b's are gone, and so is nothing of the user's.
    EXPECT_EQ(entries().size(), 4u);
    EXPECT_FALSE(fs::exists(native(stored["b"])));
    expectUsersFilesStay();
}

// The order of use is a, b, a again, then c in a new cache, so b has to go although a was stored
// first.
TEST_F(ConversionCacheTest, DropsTheLeastRecentlyUsedBeyondItsBound) {
    int64_t entryBytes = 0;
    {
        // Measured in a folder of its own, so that the probe leaves no entry or use behind in the
        // cache under test.
        ConversionCache probe(drives.services(), u"E:\\Probe");
        entryBytes = obtain(probe, "a").bytes;
    }
    // With a bound of 0 the checks below would say nothing about the order of dropping.
    ASSERT_GT(entryBytes, 0);
    // Room for two entries of about this size, not three.
    const int64_t bound = entryBytes * 5 / 2;
    {
        ConversionCache cache(drives.services(), u"E:\\Cache", bound);
        obtain(cache, "a");
        obtain(cache, "b");
        // a is used again: b is now the least recently used.
        ASSERT_TRUE(cache.Lookup(identity("a"), small));
    }
    // The order of use outlives the process that made it.
    ConversionCache cache(drives.services(), u"E:\\Cache", bound);
    // Storing the third entry goes over the bound. If an entry has 24,000 bytes, the bound is
    // 60,000: two take 48,000 and fit, three would take 72,000.
    obtain(cache, "c");
    EXPECT_TRUE(cache.Lookup(identity("a"), small));
    EXPECT_TRUE(cache.Lookup(identity("c"), small));
    EXPECT_FALSE(cache.Lookup(identity("b"), small));
    EXPECT_LE(cache.TotalBytes(), bound);
    // Two entries, each an audio file and its record; nothing of b's is left.
    EXPECT_EQ(entries().size(), 4u);
    expectUsersFilesStay();
}

// The cases run one after another in the same folder, so each has to leave it without entries for
// the next.
TEST_F(ConversionCacheTest, ADamagedEntryIsDroppedAndConvertedAgain) {
    const struct {
        const char* name;
        void (*damage)(const fs::path& audio);
    } cases[] = {
        {"cut short",
         [](const fs::path& audio) { fs::resize_file(audio, fs::file_size(audio) / 2); }},
        {"overwritten at its size",
         [](const fs::path& audio) {
             // The size stays as recorded, so only a look at the content can tell this damage.
             const std::string junk(fs::file_size(audio), 'x');
             std::ofstream(audio, std::ios::binary | std::ios::trunc) << junk;
         }},
        {"removed", [](const fs::path& audio) { fs::remove(audio); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path audio;
        {
            ConversionCache cache(drives.services(), u"E:\\Cache");
            audio = native(obtain(cache, "a"));
        }
        c.damage(audio);
        ConversionCache cache(drives.services(), u"E:\\Cache");
        // The lookup must do more than miss: it also removes what is left of the entry, as the
        // check after it shows.
        EXPECT_FALSE(cache.Lookup(identity("a"), small));
        // Its audio and its record are gone; nothing else is.
        EXPECT_TRUE(entries().empty());
        expectUsersFilesStay();
        bool converted = false;
        const CacheEntry again = obtain(cache, "a", &converted);
        EXPECT_TRUE(converted);
        EXPECT_TRUE(test::DecodeFile(native(again)).ok);
        EXPECT_TRUE(cache.Lookup(identity("a"), small));
        // Removing the audio and looking it up drops the record too, which clears the folder for
        // the next case.
        fs::remove(native(again));
        ASSERT_FALSE(cache.Lookup(identity("a"), small));
    }
}

TEST_F(ConversionCacheTest, APoolOfThreadsConvertsIntoOneCache) {
    ConversionCache cache(drives.services(), u"E:\\Cache");
    const ConversionSettings settings[] = {{TargetCodec::Mp3, 64},
                                           {TargetCodec::Mp3, 96},
                                           {TargetCodec::Opus, 64},
                                           {TargetCodec::Aac, 64}};
    // The shared counter hands each number from 0 to 11 to exactly one thread; a thread stops at
    // its first number of 12 or more.
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < 4; ++t)
        pool.emplace_back([&] {
            // The quotient picks the source and the remainder the settings: 6 gives 6 / 4 = 1,
            // source b, and 6 % 4 = 2, Opus at 64. The twelve pairs are all different, so each job
            // stores an entry of its own.
            for (int n; (n = next.fetch_add(1)) < 12;)
                obtain(cache, n / 4 == 0 ? "a" : n / 4 == 1 ? "b" : "c", nullptr, settings[n % 4]);
        });
    for (auto& thread : pool)
        thread.join();
    // Added up from the files themselves, to show that no thread's addition to the cache's total
    // was lost.
    int64_t total = 0;
    for (const char* name : {"a", "b", "c"})
        for (const ConversionSettings& s : settings) {
            const auto found = cache.Lookup(identity(name), s);
            ASSERT_TRUE(found) << name << " " << s.Key();
            EXPECT_EQ(int64_t(fs::file_size(native(*found))), found->bytes);
            total += found->bytes;
        }
    EXPECT_EQ(cache.TotalBytes(), total);
    // Three sources times four settings are 12 entries of two files each.
    EXPECT_EQ(entries().size(), 24u);
}

TEST_F(ConversionCacheTest, WhatAKilledStoreLeftIsRemovedWhenTheCacheOpens) {
    drives.temp().writeFile("drive-E/Cache/.tumbleload-AbCd1234.part", "half a song");
    // Audio of the cache's naming whose record was never written.
    drives.temp().writeFile("drive-E/Cache/tlc-00112233445566ff.mp3", "audio without record");
    // A record that is not whole.
    drives.temp().writeFile("drive-E/Cache/tlc-00112233445566ee.key", "tumbleload conv");
    drives.temp().writeFile("drive-E/Cache/tlc-00112233445566ee.m4a", "its audio");
    // Opening alone has to do the cleaning; no lookup or store follows.
    ConversionCache cache(drives.services(), u"E:\\Cache");
    EXPECT_TRUE(entries().empty());
    EXPECT_FALSE(fs::exists(root / "Cache" / ".tumbleload-AbCd1234.part"));
    expectUsersFilesStay();
    // Counts the whole folder and not just entries(), so a leftover under a name that entries()
    // passes over would show.
    EXPECT_EQ(test::EntriesOf(root / "Cache").size(), usersFiles.size());
}

// The refused names are near misses: 15 and 17 digits, capitals, a g among the digits, a wrong
// prefix, and an extension that is foreign or absent. A name taken wrongly here could cost the
// user a file.
TEST(ConversionCacheNames, OnlyTheCachesOwnNamesAreItsEntries) {
    for (const char16_t* own : {u"tlc-0123456789abcdef.mp3", u"tlc-0123456789abcdef.m4a",
                                u"tlc-0123456789abcdef.opus", u"tlc-0123456789abcdef.key"})
        EXPECT_TRUE(IsCacheEntryName(own)) << fs::path(own).string();
    for (const char16_t* other :
         {u"tlc-0123456789abcde.mp3", u"tlc-0123456789abcdef0.mp3", u"tlc-0123456789ABCDEF.mp3",
          u"tlc-0123456789abcdef.flac", u"tlc-0123456789abcdef", u"xlc-0123456789abcdef.mp3",
          u"tlc-0123456789abcdeg.mp3", u"song.mp3", u".tumbleload-AbCd1234.part"})
        EXPECT_FALSE(IsCacheEntryName(other)) << fs::path(other).string();
}

} // namespace
} // namespace tl
