// Synchronising a device folder: marking, deleting, the budget and copying.
#include "Drives.h"
#include "EngineFixtures.h"
#include "FaultyServices.h"
#include "base/Text.h"
#include "engine/FindFilesC.h"
#include "engine/RefillPlan.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace tl {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Runs SyncDevice on temporary folders that stand for drives, then checks the files left in the
// device folder, the display's events and the arrays in the run state. A test first makes its
// files, then fills the run state through deviceFiles and selection, and only then starts the sync
// through a context tied to that same run state. The device list and the selection are each paired
// with an array of marks, which the sync sets to 1 for a file that stays. The last test checks the
// rounding of the percentages on its own.
class Sync : public ::testing::Test {
protected:
    test::Drives drives{{{'L', 2}, {'E', 1, true, "1000"}}};
    SetParState settings;
    test::RecordingDisplay display;
    test::FixedClock clock;
    RunState run;
    // Members are initialised in the order of their declaration, so this one has to come after all
    // those it is built from.
    RunContext context{settings, drives.services(), display, clock, run};

    fs::path native(char drive, const std::string& relative) const {
        return drives.root(drive) / relative;
    }
    // Writes `size` bytes of 'x' and returns the path as the program spells it: make('E',
    // "Music/a.mp3", 1) writes drive-E/Music/a.mp3 and returns E:\Music\a.mp3.
    std::u16string make(char drive, const std::string& relative, size_t size) {
        drives.temp().writeFile(std::string("drive-") + drive + "/" + relative,
                                std::string(size, 'x'));
        std::string program = std::string(1, drive) + ":\\" + relative;
        for (char& c : program)
            if (c == '/')
                c = '\\';
        return U16(program);
    }
    // DevFileLast is the last valid index, not a count, so an empty list gives -1. DevKeep must be
    // as long as DevFiles, since the two share their indexes.
    void deviceFiles(std::vector<std::u16string> files) {
        run.DevFiles = std::move(files);
        run.DevFileLast = static_cast<int32_t>(run.DevFiles.size()) - 1;
        run.DevKeep.assign(run.DevFiles.size(), 0);
    }
    // Lengths are read here, so the files must exist before the call; one whose length can't be
    // read is entered with 0 bytes.
    void selection(std::vector<std::u16string> files) {
        run.Selection.clear();
        for (auto& f : files)
            run.Selection.push_back({f, drives.services().FileLength(f).valueOr(0)});
        run.SelLast = static_cast<int32_t>(run.Selection.size()) - 1;
        run.OnDevice.assign(run.Selection.size(), 0);
    }
    Strings names(char drive, const std::string& folder) const {
        return test::EntriesOf(native(drive, folder));
    }
};

TEST_F(Sync, DeletesUnselectedFilesWithPercentagesAndClearsTheLabels) {
    fs::create_directories(native('E', "Music"));
    deviceFiles(
        {make('E', "Music/a.mp3", 1), make('E', "Music/b.mp3", 1), make('E', "Music/c.mp3", 1)});
    make('E', "Music/keep.txt", 1);
    // Without write permission on b.mp3, the deletion also has to cope with a read-only file.
    fs::permissions(native('E', "Music/b.mp3"), fs::perms::owner_write, fs::perm_options::remove);
    selection({});
    SyncDevice(context, u"E:\\Music", 1);
    // keep.txt survives because it was never put in the device list.
    EXPECT_EQ(names('E', "Music"), Strings{"keep.txt"});
    EXPECT_EQ(display.percentagesAtYields(), (Strings{"33", "66", "100"}));
    EXPECT_TRUE(run.Failures.empty());
    EXPECT_EQ(display.WorkL, u"");
    EXPECT_EQ(display.PercL, u"");
    EXPECT_EQ(display.PercT, u"");
}

TEST_F(Sync, CopiesWithinTheFreeSpaceAndStopsAtTheFirstFileThatDoesNotFit) {
    fs::create_directories(native('E', "Music"));
    deviceFiles({});
    // The table gives E: 1000 free bytes, far below the 1 MB capacity.
    selection({make('L', "a.mp3", 600), make('L', "b.mp3", 400), make('L', "c.mp3", 1),
               make('L', "d.mp3", 0)});
    SyncDevice(context, u"E:\\Music", 1);
    // 600 + 400 uses up the 1000 bytes exactly, so the one byte of c.mp3 is too much. The empty
    // d.mp3 would still fit, but it comes after the stop and is not copied.
    EXPECT_EQ(names('E', "Music"), (Strings{"a.mp3", "b.mp3"}));
    // Two of the four files give 25 and 50, each with a yield; the stop at the third goes straight
    // to 100 without one. The DEL stage is announced even with no file to delete.
    const Strings expected = {"WorkL=DEL", "PercL=%", "PercT=0",  "WorkL=COPY",
                              "PercT=25",  "yield",   "PercT=50", "yield",
                              "PercT=100", "WorkL=",  "PercL=",   "PercT="};
    EXPECT_EQ(display.events, expected);
}

TEST_F(Sync, SelectedFilesInTheDeviceFolderStayAndCostNothing) {
    // The device folder is a library folder, spelled once as the walk spelled it and once
    // with a trailing backslash.
    for (const std::u16string folderSpelling : {u"E:\\Music", u"E:\\Music\\"}) {
        SCOPED_TRACE(Utf16ToUtf8(folderSpelling));
        // The round before removed b.mp3 and added c.mp3, so each spelling starts from an empty
        // folder.
        fs::remove_all(native('E', "Music"));
        const auto a = make('E', "Music/a.mp3", 900);
        const auto b = make('E', "Music/b.mp3", 900);
        run.Folders = {folderSpelling};
        run.FolderIds = {drives.services().FolderIdentity(u"E:\\Music").value()};
        // For the second spelling this doubles the backslash, giving E:\Music\\a.mp3, which
        // differs as text from the walked path of the same file.
        const std::u16string prefix = folderSpelling + u"\\";
        deviceFiles({a, b});
        selection({prefix + u"a.mp3", make('L', "c.mp3", 100)});
        display.events.clear();
        SyncDevice(context, u"E:\\Music", 1);
        EXPECT_EQ(names('E', "Music"), (Strings{"a.mp3", "c.mp3"}));
        // OnDevice follows the selection (a.mp3, c.mp3) and DevKeep the device list (a.mp3,
        // b.mp3), so the equal values speak of different files.
        EXPECT_EQ(run.OnDevice, (std::vector<int16_t>{1, 0}));
        EXPECT_EQ(run.DevKeep, (std::vector<int16_t>{1, 0}));
        EXPECT_TRUE(run.Failures.empty());
    }
}

TEST_F(Sync, EachSpellingOfTheDeviceFolderKeepsItsSelectedFilesWithoutFileIdentities) {
    // As above, on services that cannot tell any file's identity: the selected file in the
    // device folder is known by its path alone (spelled as the walk spelled it) or by its
    // folder's identity alone (spelled otherwise), and must stay as it was.
    for (const std::u16string folderSpelling : {u"E:\\Music", u"E:\\Music\\"}) {
        SCOPED_TRACE(Utf16ToUtf8(folderSpelling));
        test::FaultyServices noIdentities(drives.services());
        noIdentities.failFrom(test::Operation::FileIdentity, 1, std::errc::io_error);
        // Shares the run state and display with the fixture's context; only the services differ.
        // The lists and the folder identity below still come from the working services.
        RunContext blind{settings, noIdentities, display, clock, run};
        // Windows removes no read-only file: the last round's is made writable first.
        if (fs::exists(native('E', "Music/a.mp3")))
            fs::permissions(native('E', "Music/a.mp3"), fs::perms::owner_write,
                            fs::perm_options::add);
        fs::remove_all(native('E', "Music"));
        const auto a = make('E', "Music/a.mp3", 900);
        const auto b = make('E', "Music/b.mp3", 900);
        fs::permissions(native('E', "Music/a.mp3"), fs::perms::owner_write,
                        fs::perm_options::remove);
        const auto mode = fs::status(native('E', "Music/a.mp3")).permissions();
        run.Folders = {folderSpelling};
        run.FolderIds = {drives.services().FolderIdentity(u"E:\\Music").value()};
        deviceFiles({a, b});
        selection({folderSpelling + u"\\a.mp3", make('L', "c.mp3", 100)});
        SyncDevice(blind, u"E:\\Music", 1);
        EXPECT_EQ(names('E', "Music"), (Strings{"a.mp3", "c.mp3"}));
        // The name alone would not show a file that was deleted and copied anew, or damaged by a
        // copy onto itself, so content and permissions are compared too.
        EXPECT_EQ(test::ReadNative(native('E', "Music/a.mp3")), std::string(900, 'x'));
        EXPECT_EQ(fs::status(native('E', "Music/a.mp3")).permissions(), mode);
        EXPECT_EQ(test::ReadNative(native('E', "Music/c.mp3")), std::string(100, 'x'));
        EXPECT_EQ(run.OnDevice, (std::vector<int16_t>{1, 0}));
        EXPECT_EQ(run.DevKeep, (std::vector<int16_t>{1, 0}));
        EXPECT_TRUE(run.Failures.empty());
    }
}

TEST_F(Sync, FailuresSkipTheFileAndTheRunGoesOn) {
    fs::create_directories(native('E', "Music"));
    deviceFiles({u"E:\\Music\\gone.mp3", make('E', "Music/old.mp3", 1)});
    selection({make('L', "a.mp3", 10), make('L', "b.mp3", 10)});
    // Removed only after selection() has read its length, so the file passes as 10 bytes long and
    // fails when it is copied.
    fs::remove(native('L', "a.mp3"));
    SyncDevice(context, u"E:\\Music", 1);
    EXPECT_EQ(names('E', "Music"), Strings{"b.mp3"});
    // gone.mp3 was listed but never made. Its failure comes first because deletions run before
    // copies.
    ASSERT_EQ(run.Failures.size(), 2u);
    EXPECT_EQ(run.Failures[0].path, u"E:\\Music\\gone.mp3");
    EXPECT_EQ(run.Failures[1].path, u"L:\\a.mp3");
}

TEST(Percentage, RoundsDownTheQuotientTimesAHundred) {
    EXPECT_EQ(Percentage(1, 3), 33);
    EXPECT_EQ(Percentage(2, 3), 66);
    EXPECT_EQ(Percentage(3, 3), 100);
    EXPECT_EQ(Percentage(29, 100), 28); // 0.29 * 100 is just below 29 in double precision
}

} // namespace
} // namespace tl
