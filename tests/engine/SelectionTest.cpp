// The random selection within a device's capacity.
#include "Drives.h"
#include "EngineFixtures.h"
#include "ForwardingServices.h"
#include "base/NameCase.h"
#include "base/Text.h"
#include "engine/FindFilesC.h"
#include "engine/FindFolderC.h"
#include "engine/RandomDraw.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace tl {
namespace {

namespace fs = std::filesystem;
constexpr int64_t MB = 1048576;

// Counts FileLength calls per path.
struct CountingServices : test::ForwardingServices {
    using ForwardingServices::ForwardingServices;
    std::map<std::u16string, int> lengths;
    std::vector<std::u16string> measured; // in the order asked
    std::set<std::u16string> vanished;
    Result<int64_t> FileLength(const std::u16string& path) override {
        ++lengths[path];
        measured.push_back(path);
        if (vanished.count(path))
            return Error{std::make_error_code(std::errc::no_such_file_or_directory), path};
        return m_inner.FileLength(path);
    }
};

class Selection : public ::testing::Test {
protected:
    test::Drives drives{{{'L', 2}}};
    CountingServices services{drives.services()};
    SetParState settings;
    test::RecordingDisplay display;
    test::FixedClock clock;
    RunState run;
    RunContext context{settings, services, display, clock, run};

    // Library files of the given sizes (sparse, so that gigabytes cost nothing).
    void library(const std::vector<int64_t>& sizes) {
        run.LibFiles.clear();
        for (size_t i = 0; i < sizes.size(); ++i) {
            const std::string name = "f" + std::to_string(i) + ".mp3";
            const fs::path p = drives.temp().writeFile("drive-L/" + name, "");
            fs::resize_file(p, static_cast<uintmax_t>(sizes[i]));
            run.LibFiles.push_back(u"L:\\" + std::u16string(name.begin(), name.end()));
        }
        run.LibFileLast = static_cast<int32_t>(sizes.size()) - 1;
        run.Picked.assign(sizes.size(), 0);
    }
    // Small library files written out (a shrinking resize of a file that an earlier test left
    // gigabytes long is refused under Wine).
    void smallLibrary(const std::vector<int64_t>& sizes) {
        run.LibFiles.clear();
        for (size_t i = 0; i < sizes.size(); ++i) {
            const std::string name = "f" + std::to_string(i) + ".mp3";
            drives.temp().writeFile("drive-L/" + name,
                                    std::string(static_cast<size_t>(sizes[i]), 'x'));
            run.LibFiles.push_back(u"L:\\" + std::u16string(name.begin(), name.end()));
        }
        run.LibFileLast = static_cast<int32_t>(sizes.size()) - 1;
        run.Picked.assign(sizes.size(), 0);
    }
    std::set<std::u16string> selected() const {
        std::set<std::u16string> s;
        for (const SelectedFile& f : run.Selection)
            s.insert(f.Path);
        return s;
    }
};

TEST_F(Selection, EmptyLibraryDrawsNothing) {
    library({});
    PickFiles(context, 128);
    EXPECT_EQ(run.SelLast, -1);
    EXPECT_EQ(run.TotalBytes, 0);
    EXPECT_TRUE(services.lengths.empty());
}

TEST_F(Selection, WholeLibraryFitsEveryFileOnceAndAgainForTheNextDevice) {
    library({10, 20, 30, 40, 50, 60, 70, 80});
    for (int device = 0; device < 2; ++device) {
        run.Picked.assign(run.LibFiles.size(), 0);
        PickFiles(context, 1);
        EXPECT_EQ(run.SelLast, run.LibFileLast);
        EXPECT_EQ(selected().size(), run.LibFiles.size());
        EXPECT_EQ(run.TotalBytes, 360);
        EXPECT_EQ(run.OnDevice, std::vector<int16_t>(run.LibFiles.size(), 0));
        for (const SelectedFile& f : run.Selection)
            EXPECT_EQ(f.Size, 10 * (f.Path[4] - u'0' + 1));
    }
    // Each file is measured once per device; picked files are not measured again.
    for (const auto& [path, count] : services.lengths)
        EXPECT_EQ(count, 2) << std::string(path.begin(), path.end());
}

TEST_F(Selection, ExactBudgetFitsAndBudgetsDoNotWrapAt32Bits) {
    struct Case {
        const char* name;
        std::vector<int64_t> sizes;
        int32_t capacityMB;
        int selected;
    };
    const Case cases[] = {
        {"one file exactly the budget", {MB}, 1, 1},
        {"two files summing to the budget", {MB / 2, MB / 2}, 1, 2},
        {"capacity 0 takes empty files", {0, 0}, 0, 2},
        {"4096 MB takes 4 GiB", {2048 * MB, 2048 * MB}, 4096, 2},
        {"a byte over 4 GiB misses", {2048 * MB, 2048 * MB + 1}, 4096, 1},
        {"every file too large", {2 * MB, 3 * MB}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        library(c.sizes);
        PickFiles(context, c.capacityMB);
        EXPECT_EQ(run.SelLast + 1, c.selected);
        int64_t sum = 0;
        for (const SelectedFile& f : run.Selection)
            sum += f.Size;
        EXPECT_EQ(run.TotalBytes, sum);
        EXPECT_LE(run.TotalBytes, int64_t{c.capacityMB} * MB);
    }
}

TEST_F(Selection, ThreeMissesEndTheSelection) {
    library({5 * MB, 5 * MB, 5 * MB, 5 * MB});
    PickFiles(context, 1);
    int measured = 0;
    for (const auto& [path, count] : services.lengths)
        measured += count;
    EXPECT_EQ(measured, 3);
    EXPECT_EQ(run.SelLast, -1);
}

// A still clock that counts its readings: the selection reads it once for each draw.
class CountingClock : public Clock {
public:
    explicit CountingClock(uint64_t ticks) : m_ticks(ticks) {}
    uint64_t Ticks() override {
        ++readings;
        return m_ticks;
    }
    int readings = 0;

private:
    uint64_t m_ticks;
};

TEST_F(Selection, TheThirdMissEndsTheDrawEvenWhenAFourthWouldHaveFoundAFit) {
    // One file too large for the budget and one that fits. Whether the small one is selected
    // depends only on how many misses end the draw: the large one, once measured, is drawn
    // again without being measured, so only the outcome tells the rule. Seeds are found whose
    // draws (each over the two files still to draw, in library order) begin as the case says.
    library({2 * MB, 100});
    struct Case {
        const char* name;
        std::vector<int64_t> draws; // 0: the large file, 1: the small one
        bool smallSelected;
    };
    const Case cases[] = {
        {"three misses, then a draw that would fit", {0, 0, 0, 1}, false},
        {"two misses, then the fit", {0, 0, 1}, true},
        {"one miss, then the fit", {0, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t seed = 0;
        for (uint64_t ticks = 1; ticks < 10000 && seed == 0; ++ticks) {
            test::FixedClock still(ticks);
            RandomDraw random(still);
            bool same = true;
            for (int64_t expected : c.draws) {
                random.Reseed();
                same = same && random.NextIndex(2) == expected;
            }
            if (same)
                seed = ticks;
        }
        ASSERT_NE(seed, 0u) << "no seed begins with these draws";
        CountingClock seeded(seed);
        RunContext drawing{settings, services, display, seeded, run};
        run.Picked.assign(2, 0);
        PickFiles(drawing, 1);
        if (c.smallSelected) {
            EXPECT_EQ(selected(), std::set<std::u16string>{run.LibFiles[1]});
            EXPECT_EQ(run.TotalBytes, 100);
            EXPECT_EQ(run.Picked, (std::vector<int16_t>{0, 1}));
            // The large file alone is left: it is drawn until the third miss.
            EXPECT_EQ(seeded.readings, 4);
        } else {
            EXPECT_EQ(run.SelLast, -1);
            EXPECT_EQ(run.TotalBytes, 0);
            EXPECT_EQ(run.Picked, (std::vector<int16_t>{0, 0}));
            EXPECT_EQ(seeded.readings, 3);
        }
    }
}

TEST_F(Selection, AFileThatVanishedIsReportedAndNeverSelected) {
    library({10, 20, 30});
    services.vanished.insert(run.LibFiles[1]);
    PickFiles(context, 1);
    EXPECT_EQ(run.SelLast, 1);
    EXPECT_EQ(selected().count(run.LibFiles[1]), 0u);
    ASSERT_EQ(run.Failures.size(), 1u);
    EXPECT_EQ(run.Failures[0].path, run.LibFiles[1]);
}

// Services whose device folders compare names as the test says, and that record what was asked.
struct NamingServices : CountingServices {
    using CountingServices::CountingServices;
    bool ignoreCase = false;
    std::vector<std::u16string> asked;
    bool NamesIgnoreCase(const std::u16string& folder) override {
        asked.push_back(folder);
        return ignoreCase;
    }
};

TEST_F(Selection, AFileWhoseNameIsTakenIsPassedOverAndTheDrawGoesOn) {
    // Every album begins with its "01 Intro.mp3" (in one case or another where the device
    // ignores case); each also has a song of its own. All of them fit.
    struct Case {
        const char* name;
        bool ignoreCase;
        std::vector<std::string> intros; // the name of each album's intro
        size_t names;                    // different names on the device
    };
    const std::vector<std::string> same(10, "01 Intro.mp3");
    const std::vector<std::string> cases10 = {
        "01 Intro.mp3", "01 INTRO.mp3", "01 intro.MP3", "01 Intro.mp3",      "01 İntro.mp3",
        "01 ÍNTRO.mp3", "01 íntro.mp3", "01 Intro.mp3", "01 ＩＮＴＲＯ.mp3", "01 ｉｎｔｒｏ.mp3"};
    const Case table[] = {
        {"the same name, a device that tells case apart", false, same, 11},
        {"the same name, a device that ignores case", true, same, 11},
        // Exactly: eight different intros. Ignoring case: "INTRO", "İNTRO" (a capital of its
        // own), "ÍNTRO" and the full-width "ＩＮＴＲＯ".
        {"names in several cases, a device that tells case apart", false, cases10, 18},
        {"names in several cases, a device that ignores case", true, cases10, 14},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        NamingServices naming(drives.services());
        naming.ignoreCase = c.ignoreCase;
        run.DevicePath = u"L:\\Device";
        run.LibFiles.clear();
        for (size_t album = 0; album < c.intros.size(); ++album) {
            const std::string folder = "Album" + std::to_string(album) + "/";
            drives.temp().writeFile("drive-L/" + folder + c.intros[album], std::string(100, 'i'));
            drives.temp().writeFile("drive-L/" + folder + "song" + std::to_string(album) + ".mp3",
                                    std::string(100, 's'));
            for (const std::string& name :
                 {c.intros[album], "song" + std::to_string(album) + ".mp3"})
                run.LibFiles.push_back(U16("L:\\Album" + std::to_string(album) + "\\" + name));
        }
        run.LibFileLast = static_cast<int32_t>(run.LibFiles.size()) - 1;
        for (uint64_t ticks : {1u, 2u, 3u, 4u, 5u}) {
            test::FixedClock seeded(ticks);
            RunContext drawing{settings, naming, display, seeded, run};
            run.Picked.assign(run.LibFiles.size(), 0);
            PickFiles(drawing, 1);
            // Every different name once: a file passed over is no miss, so the draw went on
            // until each name had its file.
            std::set<std::u16string> names;
            for (const SelectedFile& f : run.Selection) {
                std::u16string name = f.Path.substr(f.Path.rfind(u'\\') + 1);
                if (c.ignoreCase)
                    for (char16_t& ch : name)
                        ch = UpperCaseOf(ch);
                EXPECT_TRUE(names.insert(name).second) << Utf16ToUtf8(f.Path);
            }
            EXPECT_EQ(names.size(), c.names);
            EXPECT_EQ(run.Selection.size(), c.names);
            EXPECT_EQ(run.TotalBytes, 100 * static_cast<int64_t>(c.names));
        }
        ASSERT_FALSE(naming.asked.empty());
        EXPECT_EQ(naming.asked.front(), u"L:\\Device");
    }
}

TEST_F(Selection, ThousandsOfNamesInTwoFoldersAreEachTakenOnce) {
    run.LibFiles.clear();
    constexpr int names = 3000;
    for (int i = 0; i < names; ++i)
        for (const char* folder : {"A", "B"})
            run.LibFiles.push_back(
                U16(std::string("L:\\") + folder + "\\song" + std::to_string(i) + ".mp3"));
    run.LibSizes.assign(run.LibFiles.size(), 10); // as a listing gives them: nothing is measured
    run.LibFileLast = static_cast<int32_t>(run.LibFiles.size()) - 1;
    run.Picked.assign(run.LibFiles.size(), 0);
    PickFiles(context, 1);
    std::set<std::u16string> taken;
    for (const SelectedFile& f : run.Selection)
        EXPECT_TRUE(taken.insert(f.Path.substr(f.Path.rfind(u'\\') + 1)).second)
            << Utf16ToUtf8(f.Path);
    EXPECT_EQ(taken.size(), static_cast<size_t>(names));
    EXPECT_TRUE(services.measured.empty());
}

// A clock that moves on at every reading, so that each selection starts from another seed.
class SteppingClock : public Clock {
public:
    uint64_t Ticks() override { return m_ticks += 7919; }

private:
    uint64_t m_ticks = 1;
};

TEST_F(Selection, ListsFilesInTheOrderDrawnAndRecentFilesAfterTheOthers) {
    // Each file fits and is measured when first drawn, so the order of the measures is the
    // order of the draws. Files 0, 3, 6 and 9 were on the device recently; 4 and 9 vanished.
    std::vector<int64_t> sizes(12, 100);
    library(sizes);
    run.Recent.assign(12, 0);
    for (size_t i : {0, 3, 6, 9})
        run.Recent[i] = 1;
    services.vanished = {run.LibFiles[4], run.LibFiles[9]};
    PickFiles(context, 1);

    std::vector<std::u16string> drawn;
    for (const std::u16string& path : services.measured)
        if (!services.vanished.count(path))
            drawn.push_back(path);
    std::vector<std::u16string> selectedInOrder;
    for (const SelectedFile& f : run.Selection) {
        selectedInOrder.push_back(f.Path);
        EXPECT_EQ(f.Size, 100);
    }
    EXPECT_EQ(selectedInOrder, drawn);
    ASSERT_EQ(selectedInOrder.size(), 10u);
    EXPECT_EQ(run.SelLast, 9);
    EXPECT_EQ(run.OnDevice.size(), 10u);
    EXPECT_EQ(run.TotalBytes, 1000);
    const std::set<std::u16string> recent = {run.LibFiles[0], run.LibFiles[3], run.LibFiles[6]};
    for (size_t k = 0; k < selectedInOrder.size(); ++k)
        EXPECT_EQ(recent.count(selectedInOrder[k]) == 1, k >= 7) << k;
    EXPECT_EQ(run.Failures.size(), 2u);
}

TEST_F(Selection, FirstPicksAndWholeOrdersAreEvenlySpread) {
    // Five files that all fit: every one of the 120 orders must be equally likely, and so must
    // each file as the first pick. A pool that favoured a slot (a draw over one slot too few, a
    // swap that moved the wrong file) shows up in one of the two spreads.
    smallLibrary({1, 2, 3, 4, 5});
    SteppingClock stepping;
    RunContext seeded{settings, services, display, stepping, run};
    constexpr int runs = 24000;
    std::map<std::u16string, int> orders;
    std::vector<int> first(5);
    for (int i = 0; i < runs; ++i) {
        run.Picked.assign(5, 0);
        PickFiles(seeded, 1);
        ASSERT_EQ(run.SelLast, 4);
        std::u16string order;
        for (const SelectedFile& f : run.Selection)
            order.push_back(f.Path[4]);
        ++orders[order];
        ++first[static_cast<size_t>(order[0] - u'0')];
    }
    ASSERT_LE(orders.size(), 120u);
    const auto chiSquare = [](const std::vector<int>& hits, double expected) {
        double chi = 0;
        for (int h : hits)
            chi += (h - expected) * (h - expected) / expected;
        return chi;
    };
    std::vector<int> orderHits(120, 0);
    size_t k = 0;
    for (const auto& [order, hits] : orders)
        orderHits[k++] = hits;
    // Far beyond chance: 4 degrees of freedom give 25 about once in 20,000; 119 give 200
    // about once in a million.
    EXPECT_LT(chiSquare(first, runs / 5.0), 25.0);
    EXPECT_LT(chiSquare(orderHits, runs / 120.0), 200.0);
}

// Services that measure many files at once, as the POSIX backend does, counting both ways of
// measuring.
struct BatchMeasuringServices : CountingServices {
    using CountingServices::CountingServices;
    int batches = 0;
    std::vector<int64_t> FileLengths(const std::vector<FolderFile>& files) override {
        ++batches;
        std::vector<int64_t> sizes;
        for (const FolderFile& f : files) {
            const std::u16string path = std::u16string(f.folder) + u"\\" + std::u16string(f.name);
            sizes.push_back(vanished.count(path) ? -1 : m_inner.FileLength(path).valueOr(-1));
        }
        return sizes;
    }
};

TEST_F(Selection, MeasuringManyFilesAtOnceSelectsAsMeasuringEachFile) {
    struct Case {
        const char* name;
        int32_t capacityMB;
        bool vanish;
        size_t selected;
        bool atOnce; // expected: the budget takes most files, so the rest are measured together
    };
    // 30 files of 100 KiB (sparse) in three folders.
    const Case cases[] = {
        {"everything fits", 3, false, 30, true},
        {"everything fits, one file vanished", 3, true, 29, true},
        {"a third fits", 1, false, 10, false},
        {"nothing fits", 0, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 30; ++i) {
            const fs::path p = drives.temp().writeFile(
                "drive-L/Album " + std::to_string(i % 3) + "/t" + std::to_string(i) + ".mp3", "");
            fs::resize_file(p, 102400);
        }
        BatchMeasuringServices measuring(drives.services());
        run = RunState();
        RunContext batched{settings, measuring, display, clock, run};
        BeginFolders(batched, u"L:");
        CollectFolders(batched, run.Folders[0]);
        run.ExtLast = -1;
        ParseExtensions(run, u".mp3");
        CollectLibraryFiles(batched);
        ASSERT_EQ(run.LibFileLast, 29);
        if (c.vanish)
            measuring.vanished.insert(run.LibFiles[17]);
        PickFiles(batched, c.capacityMB);

        EXPECT_EQ(measuring.batches > 0, c.atOnce);
        EXPECT_EQ(static_cast<size_t>(run.SelLast + 1), c.selected);
        std::set<std::u16string> distinct;
        for (const SelectedFile& f : run.Selection) {
            EXPECT_EQ(f.Size, 102400);
            distinct.insert(f.Path);
        }
        EXPECT_EQ(distinct.size(), c.selected);
        EXPECT_EQ(run.TotalBytes, static_cast<int64_t>(c.selected) * 102400);
        // Measured together, most files are not asked about one by one.
        int single = 0;
        for (const auto& [path, times] : measuring.lengths)
            single += times;
        if (c.atOnce) {
            EXPECT_LT(single, 12);
        }
        // A vanished file is still reported once, through FileLength, with its path.
        ASSERT_EQ(run.Failures.size(), c.vanish ? 1u : 0u);
        if (c.vanish) {
            EXPECT_EQ(run.Failures[0].path, run.LibFiles[17]);
        }
    }
}

TEST_F(Selection, SizesFromTheListingAreNotMeasuredAgain) {
    smallLibrary({10, 20, 30});
    run.LibSizes = {10, -1, 30};
    PickFiles(context, 1);
    EXPECT_EQ(run.SelLast, 2);
    EXPECT_EQ(run.TotalBytes, 60);
    EXPECT_EQ(services.lengths, (std::map<std::u16string, int>{{run.LibFiles[1], 1}}));
}

} // namespace
} // namespace tl
