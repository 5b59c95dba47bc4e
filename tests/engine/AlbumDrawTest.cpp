// The draws of a profile that knows its songs: whole albums, favoured and minimum ratings, and
// the landing places of copies kept in folders.
#include "Drives.h"
#include "EngineFixtures.h"
#include "ForwardingServices.h"
#include "base/NameCase.h"
#include "base/Text.h"
#include "engine/DeviceLayout.h"
#include "engine/FindFilesC.h"
#include "engine/FindFolderC.h"
#include "engine/SelectionAlbums.h"
#include "engine/UnitDraw.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace tl {
namespace {

namespace fs = std::filesystem;
constexpr int64_t KiB = 1024;

// Measures files one by one (or, when asked, many at once), counting both, with files that
// vanished and a device that compares names as the test says.
struct DrawServices : test::ForwardingServices {
    using ForwardingServices::ForwardingServices;
    std::map<std::u16string, int> lengths;
    std::set<std::u16string> vanished;
    bool ignoreCase = false;
    bool atOnce = false;
    int batches = 0;
    Result<int64_t> FileLength(const std::u16string& path) override {
        ++lengths[path];
        if (vanished.count(path))
            return Error{std::make_error_code(std::errc::no_such_file_or_directory), path};
        return m_inner.FileLength(path);
    }
    std::vector<int64_t> FileLengths(const std::vector<FolderFile>& files) override {
        if (!atOnce)
            return {};
        ++batches;
        std::vector<int64_t> sizes;
        for (const FolderFile& f : files)
            sizes.push_back(
                m_inner.FileLength(std::u16string(f.folder) + u"\\" + std::u16string(f.name))
                    .valueOr(-1));
        return sizes;
    }
    bool NamesIgnoreCase(const std::u16string&) override { return ignoreCase; }
};

// A library file as a test writes it: its path below the library ("Artist/Album/01.mp3"), its
// length and what the library index knows of it.
struct Song {
    std::string path;
    int64_t size = KiB;
    int32_t album = -1;
    int16_t disc = 0;
    int16_t track = 0;
    int8_t stars = -1;
};

class AlbumDraw : public ::testing::Test {
protected:
    test::Drives drives{{{'L', 2}}};
    DrawServices services{drives.services()};
    SetParState settings;
    test::RecordingDisplay display;
    test::FixedClock clock;
    RunState run;

    // Writes the songs (sparse), walks and scans the library as a run does, and gives the
    // library index's facts to each file; without `withFacts` LibSongs stays empty.
    void library(const std::vector<Song>& songs, std::vector<std::u16string> albumTags = {},
                 bool withFacts = true) {
        std::map<std::u16string, SongFacts> facts;
        for (const auto& entry : fs::directory_iterator(drives.root('L')))
            fs::remove_all(entry.path()); // a table's earlier library
        for (const Song& s : songs) {
            const fs::path p = drives.temp().writeFile("drive-L/" + s.path, "");
            fs::resize_file(p, static_cast<uintmax_t>(s.size));
            facts[path(s.path)] = {s.album, s.disc, s.track, s.stars};
        }
        run = RunState();
        RunContext context{settings, services, display, clock, run};
        BeginFolders(context, u"L:");
        CollectFolders(context, run.Folders[0]);
        run.ExtLast = -1;
        ParseExtensions(run, u".mp3");
        CollectLibraryFiles(context);
        ASSERT_EQ(run.LibFiles.size(), songs.size());
        run.DevicePath = u"L:\\Device";
        run.AlbumTags = std::move(albumTags);
        if (withFacts)
            for (size_t i = 0; i < run.LibFiles.size(); ++i)
                run.LibSongs.push_back(facts.at(run.LibFiles[i]));
    }
    static std::u16string path(const std::string& relative) {
        std::string p = "L:\\" + relative;
        std::replace(p.begin(), p.end(), '/', '\\');
        return U16(p);
    }
    // The draw with `options` from a clock at `ticks`.
    void draw(const ProfileOptions& options, int32_t capacityMB, uint64_t ticks = 42) {
        test::FixedClock at(ticks);
        run.Picked.assign(run.LibFiles.size(), 0);
        RunContext context{settings, services, display, at, run};
        PickFiles(context, capacityMB, options);
    }
    // The selection as library-relative paths with slashes, in order.
    std::vector<std::string> selected() const {
        std::vector<std::string> paths;
        for (size_t i = 0; i < run.Selection.size(); ++i) {
            std::string p = Utf16ToUtf8(run.Selection.PathOf(i)).substr(3);
            std::replace(p.begin(), p.end(), '\\', '/');
            paths.push_back(p);
        }
        return paths;
    }
    static ProfileOptions albums() {
        ProfileOptions o;
        o.fill = FillMode::Albums;
        return o;
    }
};

// Cuts `paths` into the albums `expected` lists, each whole, in its order: returns the albums'
// places in `expected` in the order they were selected, or fails.
std::vector<size_t> cutIntoAlbums(const std::vector<std::string>& paths,
                                  const std::vector<std::vector<std::string>>& expected) {
    std::vector<size_t> order;
    for (size_t at = 0; at < paths.size();) {
        size_t album = 0;
        while (album < expected.size() && expected[album].front() != paths[at])
            ++album;
        if (album == expected.size()) {
            ADD_FAILURE() << paths[at] << " begins no album";
            return order;
        }
        for (const std::string& track : expected[album]) {
            EXPECT_LT(at, paths.size());
            if (at < paths.size()) {
                EXPECT_EQ(paths[at], track);
            }
            ++at;
        }
        order.push_back(album);
    }
    return order;
}

TEST_F(AlbumDraw, AlbumsAreDrawnWholeWithTheirTracksInDiscAndTrackOrder) {
    library(
        {
            // One tagged album over two folders: disc, then track (a missing disc counts as the
            // first, missing tracks come after the numbered ones, by name).
            {"Art1/Alb1/b.mp3", KiB, 0, 1, 2},
            {"Art1/Alb1/a.mp3", KiB, 0, 0, 3},
            {"Art1/Alb1/c.mp3", KiB, 0, 1, 1},
            {"Art1/Alb1/CD2/x.mp3", KiB, 0, 2, 1},
            {"Art1/Alb1/z.mp3", KiB, 0, 1, 4},
            {"Art1/Alb1/m.mp3", KiB, 0},
            {"Art1/Alb1/k.mp3", KiB, 0},
            // An untagged file beside it is its folder's album.
            {"Art1/Alb1/bonus.mp3", KiB},
            // Equal track numbers go by name.
            {"Art2/Alb2/02 b.mp3", KiB, 1, 0, 2},
            {"Art2/Alb2/02 a.mp3", KiB, 1, 0, 2},
            {"Art2/Alb2/01 c.mp3", KiB, 1, 0, 1},
            // Untagged files: their folder, by name.
            {"Loose/y.mp3", KiB},
            {"Loose/w.mp3", KiB},
        },
        {u"Art1 - Alb1", u"Art2 - Alb2"});
    const std::vector<std::vector<std::string>> expected = {
        {"Art1/Alb1/c.mp3", "Art1/Alb1/b.mp3", "Art1/Alb1/a.mp3", "Art1/Alb1/z.mp3",
         "Art1/Alb1/k.mp3", "Art1/Alb1/m.mp3", "Art1/Alb1/CD2/x.mp3"},
        {"Art1/Alb1/bonus.mp3"},
        {"Art2/Alb2/01 c.mp3", "Art2/Alb2/02 a.mp3", "Art2/Alb2/02 b.mp3"},
        {"Loose/w.mp3", "Loose/y.mp3"},
    };
    std::set<std::vector<size_t>> orders;
    for (uint64_t ticks = 1; ticks <= 12; ++ticks) {
        SCOPED_TRACE(ticks);
        draw(albums(), 1, ticks);
        const std::vector<size_t> order = cutIntoAlbums(selected(), expected);
        EXPECT_EQ(std::set<size_t>(order.begin(), order.end()).size(), expected.size());
        EXPECT_EQ(run.TotalBytes, 13 * KiB);
        ASSERT_EQ(run.SelAlbums.size(), expected.size());
        orders.insert(order);
    }
    EXPECT_GT(orders.size(), 3u); // the albums come in a random order
}

TEST_F(AlbumDraw, AnAlbumLargerThanTheRoomLeftIsAMissAndTheThirdMissEndsTheDraw) {
    // A budget of 1024 KiB. Where a small album lies beside one that never fits, the small one
    // is missed out only when the large one is drawn three times before it: with two albums
    // drawn evenly, once in eight. (Two misses ending the draw would make that one in four, a
    // miss that kept the large album's names taken one in two.)
    struct Case {
        const char* name;
        std::vector<Song> songs;
        size_t selected;   // files, when the small album is not missed out
        double emptyShare; // of the draws that select nothing
    };
    const Case cases[] = {
        {"an album over the budget misses although each track fits",
         {{"A/1.mp3", 600 * KiB, 0}, {"A/2.mp3", 600 * KiB, 0}},
         0,
         1.0},
        {"an album of exactly the budget is taken",
         {{"A/1.mp3", 512 * KiB, 0}, {"A/2.mp3", 512 * KiB, 0}},
         2,
         0.0},
        {"untagged folders over the budget miss",
         {{"A/1.mp3", 600 * KiB},
          {"A/2.mp3", 600 * KiB},
          {"B/3.mp3", 700 * KiB},
          {"B/4.mp3", 700 * KiB}},
         0,
         1.0},
        {"a small album beside one over the budget",
         {{"A/1.mp3", 600 * KiB, 0}, {"A/2.mp3", 600 * KiB, 0}, {"S/3.mp3", 300 * KiB, 1}},
         1,
         0.125},
        {"a missed album leaves its names to the others",
         {{"A/1.mp3", 300 * KiB, 0}, {"A/2.mp3", 900 * KiB, 0}, {"S/1.mp3", 300 * KiB, 1}},
         1,
         0.125},
    };
    constexpr int runs = 4000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        library(c.songs, {u"A", u"S"});
        int empty = 0;
        for (uint64_t ticks = 1; ticks <= runs; ++ticks) {
            draw(albums(), 1, ticks * 104729);
            const size_t taken = run.Selection.size();
            ASSERT_TRUE(taken == 0 || taken == c.selected) << taken;
            EXPECT_LE(run.TotalBytes, 1024 * KiB);
            empty += taken == 0 ? 1 : 0;
        }
        // Six standard deviations and more from the wrong shares.
        EXPECT_NEAR(static_cast<double>(empty) / runs, c.emptyShare, 0.03);
    }
}

TEST_F(AlbumDraw, UntaggedFilesMakeOneAlbumOfEachFolder) {
    // A budget of one folder: one whole folder is drawn and the others miss.
    const std::vector<Song> songs = {
        {"A/2.mp3", 300 * KiB}, {"A/1.mp3", 300 * KiB}, {"A/3.mp3", 300 * KiB},
        {"B/b.mp3", 400 * KiB}, {"B/a.mp3", 400 * KiB}, {"C/x.mp3", 1000 * KiB},
    };
    const std::vector<std::vector<std::string>> folders = {
        {"A/1.mp3", "A/2.mp3", "A/3.mp3"}, {"B/a.mp3", "B/b.mp3"}, {"C/x.mp3"}};
    for (bool withFacts : {false, true}) {
        SCOPED_TRACE(withFacts ? "facts without album tags" : "no facts at all");
        library(songs, {}, withFacts);
        std::set<size_t> seen;
        for (uint64_t ticks = 1; ticks <= 10; ++ticks) {
            draw(albums(), 1, ticks);
            const std::vector<size_t> order = cutIntoAlbums(selected(), folders);
            ASSERT_EQ(order.size(), 1u);
            seen.insert(order[0]);
        }
        EXPECT_EQ(seen.size(), 3u);
    }
}

TEST_F(AlbumDraw, FilesOfTheirOwnPathsMakeAnAlbumOfEachFolderToo) {
    // Paths of their own, as a folder listed afresh gives them: grouped by their folder's text.
    for (const char* name : {"A/2.mp3", "A/1.mp3", "B/3.mp3", "B/4.mp3"}) {
        const fs::path p = drives.temp().writeFile(std::string("drive-L/") + name, "");
        fs::resize_file(p, 400 * KiB);
        run.LibFiles.push_back(path(name));
    }
    run.LibFileLast = 3;
    std::set<std::vector<std::string>> seen;
    for (uint64_t ticks = 1; ticks <= 10; ++ticks) {
        draw(albums(), 1, ticks);
        seen.insert(selected());
        ASSERT_EQ(SelectionAlbums(run).size(), 1u);
        EXPECT_EQ(SelectionAlbums(run)[0].name, selected()[0][0] == 'A' ? u"L:\\A" : u"L:\\B");
    }
    EXPECT_EQ(seen,
              (std::set<std::vector<std::string>>{{"A/1.mp3", "A/2.mp3"}, {"B/3.mp3", "B/4.mp3"}}));
}

TEST_F(AlbumDraw, AnEmptyLibraryDrawsNothingInEveryMode) {
    library({});
    for (FillMode fill : {FillMode::Songs, FillMode::Albums})
        for (bool favour : {false, true}) {
            ProfileOptions options;
            options.fill = fill;
            options.favourRated = favour;
            options.keepFolders = true;
            draw(options, 1);
            EXPECT_EQ(run.SelLast, -1);
            EXPECT_EQ(run.TotalBytes, 0);
            EXPECT_TRUE(SelectionAlbums(run).empty());
        }
}

TEST_F(AlbumDraw, OnlySongsOfTheMinimumRatingTakePart) {
    // Every song fits. An unrated song counts as 2.5 stars.
    const std::vector<Song> songs = {
        {"A/u.mp3", KiB, -1, 0, 7, -1}, {"A/0.mp3", KiB, -1, 0, 6, 0},
        {"A/1.mp3", KiB, -1, 0, 5, 1},  {"A/2.mp3", KiB, -1, 0, 4, 2},
        {"A/3.mp3", KiB, -1, 0, 3, 3},  {"A/4.mp3", KiB, -1, 0, 2, 4},
        {"A/5.mp3", KiB, -1, 0, 1, 5},
    };
    struct Case {
        int8_t minRating;
        std::vector<std::string> album; // in track order
    };
    const Case cases[] = {
        {0, {"A/5.mp3", "A/4.mp3", "A/3.mp3", "A/2.mp3", "A/1.mp3", "A/0.mp3", "A/u.mp3"}},
        {1, {"A/5.mp3", "A/4.mp3", "A/3.mp3", "A/2.mp3", "A/1.mp3", "A/u.mp3"}},
        {2, {"A/5.mp3", "A/4.mp3", "A/3.mp3", "A/2.mp3", "A/u.mp3"}},
        {3, {"A/5.mp3", "A/4.mp3", "A/3.mp3"}},
        {5, {"A/5.mp3"}},
    };
    library(songs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minRating);
        for (FillMode fill : {FillMode::Songs, FillMode::Albums}) {
            ProfileOptions options;
            options.fill = fill;
            options.minRating = c.minRating;
            draw(options, 1);
            const std::vector<std::string> got = selected();
            if (fill == FillMode::Albums) {
                EXPECT_EQ(got, c.album); // the album without the songs left out
            } else {
                EXPECT_EQ(std::set<std::string>(got.begin(), got.end()),
                          std::set<std::string>(c.album.begin(), c.album.end()));
            }
        }
    }
}

double chiSquare(const std::vector<int>& hits, const std::vector<double>& weights) {
    double total = 0, sum = 0;
    for (double w : weights)
        total += w;
    int runs = 0;
    for (int h : hits)
        runs += h;
    for (size_t k = 0; k < hits.size(); ++k) {
        const double expected = runs * weights[k] / total;
        sum += (hits[k] - expected) * (hits[k] - expected) / expected;
    }
    return sum;
}

TEST_F(AlbumDraw, FavouredSongsComeFirstAsOftenAsTheirWeightsSay) {
    // Weights 1 + stars, unrated 3.5: the first song drawn over many seeds follows them. The
    // bound is chi-square's at p = 0.001 for 6 degrees of freedom.
    library({{"A/u.mp3", KiB, -1, 0, 0, -1},
             {"A/0.mp3", KiB, -1, 0, 0, 0},
             {"A/1.mp3", KiB, -1, 0, 0, 1},
             {"A/2.mp3", KiB, -1, 0, 0, 2},
             {"A/3.mp3", KiB, -1, 0, 0, 3},
             {"A/4.mp3", KiB, -1, 0, 0, 4},
             {"A/5.mp3", KiB, -1, 0, 0, 5}});
    ProfileOptions options;
    options.favourRated = true;
    const std::map<std::string, size_t> place = {{"A/u.mp3", 0}, {"A/0.mp3", 1}, {"A/1.mp3", 2},
                                                 {"A/2.mp3", 3}, {"A/3.mp3", 4}, {"A/4.mp3", 5},
                                                 {"A/5.mp3", 6}};
    std::vector<int> first(7, 0);
    for (uint64_t ticks = 1; ticks <= 14000; ++ticks) {
        draw(options, 1, ticks * 104729);
        ASSERT_EQ(run.Selection.size(), 7u); // drawn without putting back
        ++first[place.at(selected()[0])];
    }
    EXPECT_LT(chiSquare(first, {3.5, 1, 2, 3, 4, 5, 6}), 22.46);
    EXPECT_GT(chiSquare(first, {1, 1, 1, 1, 1, 1, 1}), 1000.0); // not merely even
}

TEST_F(AlbumDraw, AlbumsAreDrawnEvenlyOrByTheirSongsMeanWeight) {
    // One five-star song (6), three songs of no star (1 each), two unrated (3.5 each). The bound
    // is chi-square's at p = 0.001 for 2 degrees of freedom.
    library({{"A/a1.mp3", KiB, 0, 0, 1, 5},
             {"B/b1.mp3", KiB, 1, 0, 1, 0},
             {"B/b2.mp3", KiB, 1, 0, 2, 0},
             {"B/b3.mp3", KiB, 1, 0, 3, 0},
             {"C/c1.mp3", KiB, 2, 0, 1, -1},
             {"C/c2.mp3", KiB, 2, 0, 2, -1}},
            {u"A", u"B", u"C"});
    for (bool favour : {false, true}) {
        SCOPED_TRACE(favour);
        ProfileOptions options = albums();
        options.favourRated = favour;
        std::vector<int> first(3, 0);
        for (uint64_t ticks = 1; ticks <= 6000; ++ticks) {
            draw(options, 1, ticks * 104729);
            ASSERT_EQ(run.Selection.size(), 6u);
            ++first[static_cast<size_t>(selected()[0][0] - 'A')];
        }
        const std::vector<double> weights =
            favour ? std::vector<double>{6, 1, 3.5} : std::vector<double>{1, 1, 1};
        EXPECT_LT(chiSquare(first, weights), 13.82);
    }
}

TEST_F(AlbumDraw, AlbumsWithARecentSongWaitUntilTheOthersAreDrawn) {
    library({{"A/a1.mp3", KiB, 0, 0, 1},
             {"A/a2.mp3", KiB, 0, 0, 2},
             {"B/b1.mp3", KiB, 1, 0, 1},
             {"B/b2.mp3", KiB, 1, 0, 2},
             {"C/c1.mp3", KiB, 2, 0, 1}},
            {u"A", u"B", u"C"});
    const std::vector<std::vector<std::string>> expected = {
        {"A/a1.mp3", "A/a2.mp3"}, {"B/b1.mp3", "B/b2.mp3"}, {"C/c1.mp3"}};
    for (FillMode fill : {FillMode::Albums, FillMode::Songs}) {
        for (uint64_t ticks = 1; ticks <= 8; ++ticks) {
            SCOPED_TRACE(ticks);
            run.Recent.assign(run.LibFiles.size(), 0);
            for (size_t i = 0; i < run.LibFiles.size(); ++i)
                if (run.LibFiles[i] == path("B/b2.mp3"))
                    run.Recent[i] = 1;
            ProfileOptions options;
            options.fill = fill;
            options.favourRated = true;
            draw(options, 1, ticks);
            const std::vector<std::string> got = selected();
            ASSERT_EQ(got.size(), 5u);
            if (fill == FillMode::Albums) {
                EXPECT_EQ(cutIntoAlbums(got, expected).back(), 1u);
            } else {
                EXPECT_EQ(got.back(), "B/b2.mp3");
            }
        }
    }
}

TEST_F(AlbumDraw, ACopyIsPassedOverOnlyWhereItWouldLandOnAnother) {
    struct Case {
        const char* name;
        FillMode fill;
        bool keepFolders;
        bool ignoreCase;
        std::vector<Song> songs;
        std::vector<std::u16string> tags;
        size_t selected;
    };
    // Two albums that each begin with "01 Intro.mp3".
    const std::vector<Song> intros = {{"Art1/Alb1/01 Intro.mp3", KiB, 0, 0, 1},
                                      {"Art1/Alb1/02 Song.mp3", KiB, 0, 0, 2},
                                      {"Art2/Alb2/01 Intro.mp3", KiB, 1, 0, 1},
                                      {"Art2/Alb2/02 Other.mp3", KiB, 1, 0, 2}};
    // A two-disc album whose discs' folders both hold "01.mp3".
    const std::vector<Song> discs = {{"Art/Alb/CD1/01.mp3", KiB, 0, 1, 1},
                                     {"Art/Alb/CD1/02.mp3", KiB, 0, 1, 2},
                                     {"Art/Alb/CD2/01.mp3", KiB, 0, 2, 1}};
    // The same, its first disc's files without a disc number.
    const std::vector<Song> untaggedDisc = {{"Art/Alb/CD1/01.mp3", KiB, 0, 0, 1},
                                            {"Art/Alb/CD1/02.mp3", KiB, 0, 0, 2},
                                            {"Art/Alb/CD2/01.mp3", KiB, 0, 2, 1}};
    // Two files of one disc that have one name, and the second disc's file of that name.
    const std::vector<Song> sameDisc = {{"Art/Alb/A/01.mp3", KiB, 0, 1, 1},
                                        {"Art/Alb/B/01.mp3", KiB, 0, 1, 2},
                                        {"Art/Alb/CD2/01.mp3", KiB, 0, 2, 1}};
    const std::vector<std::u16string> twoTags = {u"Art1 - Alb1", u"Art2 - Alb2"};
    const std::vector<std::u16string> tagsInTwoCases = {u"Art - Alb", u"ART - ALB"};
    const Case cases[] = {
        {"flat albums: the second intro drawn is dropped, its album stays", FillMode::Albums, false,
         false, intros, twoTags, 3},
        {"albums in their folders: both intros land", FillMode::Albums, true, false, intros,
         twoTags, 4},
        {"flat songs", FillMode::Songs, false, false, intros, twoTags, 3},
        {"songs in their library folders", FillMode::Songs, true, false, intros, twoTags, 4},
        {"album folders equal ignoring case, on a device that ignores it", FillMode::Albums, true,
         true, intros, tagsInTwoCases, 3},
        {"album folders equal ignoring case, on a device that tells it", FillMode::Albums, true,
         false, intros, tagsInTwoCases, 4},
        {"a two-disc album whose discs repeat a name lands a folder per disc",
         FillMode::Albums,
         true,
         false,
         discs,
         {u"Art - Alb"},
         3},
        {"files without a disc number land in the first disc's folder",
         FillMode::Albums,
         true,
         false,
         untaggedDisc,
         {u"Art - Alb"},
         3},
        {"two files of one disc with one name: the later is passed over",
         FillMode::Albums,
         true,
         false,
         sameDisc,
         {u"Art - Alb"},
         2},
        {"a flat two-disc album keeps one file of each name",
         FillMode::Albums,
         false,
         false,
         discs,
         {u"Art - Alb"},
         2},
        {"a two-disc album's songs in their library folders",
         FillMode::Songs,
         true,
         false,
         discs,
         {u"Art - Alb"},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        library(c.songs, c.tags);
        services.ignoreCase = c.ignoreCase;
        ProfileOptions options;
        options.fill = c.fill;
        options.keepFolders = c.keepFolders;
        options.favourRated = true; // so that a draw of songs takes this draw too
        for (uint64_t ticks = 1; ticks <= 6; ++ticks) {
            draw(options, 1, ticks);
            EXPECT_EQ(run.Selection.size(), c.selected);
            // Where each copy lands, as the device compares names: every one somewhere else.
            std::set<std::u16string> landings;
            for (size_t e = 0; e < run.Selection.size(); ++e) {
                const std::u16string file = run.Selection.PathOf(e);
                size_t i = 0;
                while (run.LibFiles[i] != file)
                    ++i;
                std::u16string landing = DeviceSubfolder(run, options, i) + u"\\" +
                                         std::u16string(run.Selection.NameOf(e));
                if (c.ignoreCase)
                    for (char16_t& ch : landing)
                        ch = UpperCaseOf(ch);
                EXPECT_TRUE(landings.insert(landing).second) << Utf16ToUtf8(landing);
            }
            if (c.fill == FillMode::Albums) {
                EXPECT_EQ(SelectionAlbums(run).size(), c.tags.size() == 1 ? 1u : 2u);
            }
        }
    }
}

TEST_F(AlbumDraw, OnlyAnAlbumWhoseFilesShareANameLandsAFolderPerDisc) {
    struct Case {
        const char* name;
        bool ignoreCase;
        FillMode fill;
        bool keepFolders;
        // The subfolder of each song below, in order.
        std::vector<std::string> subfolders;
    };
    // Album 0 repeats "01.mp3" on its second disc; album 1's discs have names of their own
    // but for case; the loose file has no album tag.
    const std::vector<Song> songs = {
        {"A/CD1/01.mp3", KiB, 0, 1, 1},    {"A/CD1/02.mp3", KiB, 0, 0, 2},
        {"A/CD2/01.mp3", KiB, 0, 2, 1},    {"B/CD1/Intro.mp3", KiB, 1, 1, 1},
        {"B/CD2/intro.mp3", KiB, 1, 2, 1}, {"B/CD3/Outro.mp3", KiB, 1, 3, 1},
        {"Loose/01.mp3", KiB, -1, 2, 1}};
    const Case cases[] = {
        {"a device that tells case",
         false,
         FillMode::Albums,
         true,
         {"One\\Disc 1", "One\\Disc 1", "One\\Disc 2", "Two", "Two", "Two", "Loose"}},
        {"a device that ignores case",
         true,
         FillMode::Albums,
         true,
         {"One\\Disc 1", "One\\Disc 1", "One\\Disc 2", "Two\\Disc 1", "Two\\Disc 2", "Two\\Disc 3",
          "Loose"}},
        {"songs in their library folders",
         true,
         FillMode::Songs,
         true,
         {"A\\CD1", "A\\CD1", "A\\CD2", "B\\CD1", "B\\CD2", "B\\CD3", "Loose"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        library(songs, {u"One", u"Two"});
        services.ignoreCase = c.ignoreCase;
        ProfileOptions options;
        options.fill = c.fill;
        options.keepFolders = c.keepFolders;
        draw(options, 1);
        EXPECT_EQ(run.Selection.size(), songs.size());
        for (size_t s = 0; s < songs.size(); ++s) {
            size_t i = 0;
            while (run.LibFiles[i] != path(songs[s].path))
                ++i;
            EXPECT_EQ(Utf16ToUtf8(DeviceSubfolder(run, options, i)), c.subfolders[s])
                << songs[s].path;
        }
    }
}

TEST_F(AlbumDraw, WithoutTheNewOptionsTheDrawIsTodaysOne) {
    // Files of several sizes, some too large for the budget, some recent; the index's facts
    // are there but must change nothing.
    std::vector<Song> songs;
    for (int i = 0; i < 24; ++i)
        songs.push_back({"F" + std::to_string(i % 4) + "/s" + std::to_string(i) + ".mp3",
                         (50 + 90 * (i % 7)) * KiB, i % 3, 0, static_cast<int16_t>(i),
                         static_cast<int8_t>(i % 6)});
    library(songs, {u"A", u"B", u"C"});
    ProfileOptions options;
    options.freshRefills = 3; // options of before leave the draw as it was too
    options.playlist = true;
    for (bool recent : {false, true})
        for (int32_t capacityMB : {1, 3, 20})
            for (uint64_t ticks : {1u, 7u, 99u, 12345u}) {
                SCOPED_TRACE(std::to_string(capacityMB) + " MB, clock " + std::to_string(ticks));
                run.Recent.assign(recent ? run.LibFiles.size() : 0, 0);
                for (size_t i = 0; i < run.Recent.size(); i += 5)
                    run.Recent[i] = 1;
                run.Picked.assign(run.LibFiles.size(), 0);
                test::FixedClock at(ticks);
                RunContext context{settings, services, display, at, run};
                PickFiles(context, capacityMB);
                const std::vector<std::string> before = selected();
                const std::vector<int16_t> picked = run.Picked;
                const int64_t total = run.TotalBytes;
                draw(options, capacityMB, ticks);
                EXPECT_EQ(selected(), before);
                EXPECT_EQ(run.Picked, picked);
                EXPECT_EQ(run.TotalBytes, total);
                EXPECT_TRUE(run.SelAlbums.empty());
                EXPECT_TRUE(SelectionAlbums(run).empty());
            }
}

TEST_F(AlbumDraw, AVanishedTrackIsReportedOnceAndTheRestOfItsAlbumTaken) {
    library({{"A/1.mp3", KiB, 0, 0, 1}, {"A/2.mp3", KiB, 0, 0, 2}, {"A/3.mp3", KiB, 0, 0, 3}},
            {u"A"});
    services.vanished.insert(path("A/2.mp3"));
    draw(albums(), 1);
    EXPECT_EQ(selected(), (std::vector<std::string>{"A/1.mp3", "A/3.mp3"}));
    ASSERT_EQ(run.Failures.size(), 1u);
    EXPECT_EQ(run.Failures[0].path, path("A/2.mp3"));
    EXPECT_EQ(run.TotalBytes, 2 * KiB);
}

TEST_F(AlbumDraw, FilesMeasuredAtOnceGiveTheSameSelection) {
    std::vector<Song> songs;
    for (int i = 0; i < 40; ++i)
        songs.push_back({"F" + std::to_string(i % 5) + "/s" + std::to_string(i) + ".mp3", 20 * KiB,
                         i % 8, 0, static_cast<int16_t>(i)});
    library(songs, {u"0", u"1", u"2", u"3", u"4", u"5", u"6", u"7"});
    for (FillMode fill : {FillMode::Albums, FillMode::Songs}) {
        ProfileOptions options;
        options.fill = fill;
        options.favourRated = true;
        services.atOnce = false;
        services.lengths.clear();
        draw(options, 1, 5);
        const std::vector<std::string> oneByOne = selected();
        services.atOnce = true;
        services.lengths.clear();
        draw(options, 1, 5);
        EXPECT_GT(services.batches, 0);
        EXPECT_LT(services.lengths.size(), 20u);
        EXPECT_EQ(selected(), oneByOne);
        EXPECT_EQ(oneByOne.size(), 40u);
    }
}

TEST_F(AlbumDraw, SelectionAlbumsGiveEachAlbumsTracksAndBytes) {
    library({{"Art/Alb/1.mp3", 10 * KiB, 0, 0, 1},
             {"Art/Alb/2.mp3", 20 * KiB, 0, 0, 2},
             {"Loose/Deep/a.mp3", 5 * KiB},
             {"Loose/Deep/b.mp3", 6 * KiB},
             {"Loose/Deep/c.mp3", 7 * KiB},
             {"top.mp3", 1 * KiB}},
            {u"Artist - Album"});
    draw(albums(), 1);
    const std::vector<SelectionAlbum> got = SelectionAlbums(run);
    ASSERT_EQ(got.size(), 3u);
    std::map<std::u16string, SelectionAlbum> byName;
    int32_t entry = 0;
    int64_t bytes = 0;
    for (const SelectionAlbum& a : got) {
        EXPECT_EQ(a.firstEntry, entry);
        entry += a.tracks;
        bytes += a.bytes;
        byName[a.name] = a;
    }
    EXPECT_EQ(entry, static_cast<int32_t>(run.Selection.size()));
    EXPECT_EQ(bytes, run.TotalBytes);
    ASSERT_EQ(byName.count(u"Artist - Album"), 1u);
    EXPECT_TRUE(byName[u"Artist - Album"].tagged);
    EXPECT_EQ(byName[u"Artist - Album"].tracks, 2);
    EXPECT_EQ(byName[u"Artist - Album"].bytes, 30 * KiB);
    ASSERT_EQ(byName.count(u"Loose\\Deep"), 1u);
    EXPECT_FALSE(byName[u"Loose\\Deep"].tagged);
    EXPECT_EQ(byName[u"Loose\\Deep"].tracks, 3);
    EXPECT_EQ(byName[u"Loose\\Deep"].bytes, 18 * KiB);
    // The library folder's own files are named by the library folder.
    EXPECT_EQ(byName.count(run.Folders[0]), 1u);

    // A selection of songs has no albums; neither has one the walk emptied.
    draw(ProfileOptions{}, 1);
    EXPECT_TRUE(SelectionAlbums(run).empty());
    draw(albums(), 1);
    run.Selection.clear();
    EXPECT_TRUE(SelectionAlbums(run).empty());
}

} // namespace
} // namespace tl
