// The library walk and the scans of the library and the device folder.
#include "Drives.h"
#include "EngineFixtures.h"
#include "ForwardingServices.h"
#include "base/Text.h"
#include "engine/FindFilesC.h"
#include "engine/FindFolderC.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace tl {
namespace {

namespace fs = std::filesystem;

// Runs the folder walk and the two file scans on real temporary directories mapped to drives L and
// E. The tests share one RunState through the context, and each step reads what an earlier one
// left there. The walk fills Folders, filter() sets the extensions, and CollectLibraryFiles needs
// both, while CollectDeviceFiles works from DevicePath and the extensions.
class Scan : public ::testing::Test {
protected:
    test::Drives drives{{{'L', 2}, {'E', 1}}};
    SetParState settings;
    test::RecordingDisplay display;
    test::FixedClock clock;
    RunState run;
    RunContext context{settings, drives.services(), display, clock, run};

    void file(const std::string& relative) { drives.temp().writeFile(relative, "x"); }
    std::vector<std::u16string> walk(const std::u16string& library) {
        BeginFolders(context, library);
        CollectFolders(context, run.Folders[0]);
        // FolderLast is the index of the last entry, not a count: seven folders give 6.
        EXPECT_EQ(run.FolderLast + 1, static_cast<int32_t>(run.Folders.size()));
        return run.Folders;
    }
    void filter(std::u16string_view text) {
        // -1 stands for an empty list, so a second filter in the same test does not build on the
        // first.
        run.ExtLast = -1;
        ParseExtensions(run, text);
    }
};

TEST_F(Scan, FoldersComeInGroupsInDepthFirstOrderOfTheirParents) {
    for (const char* f : {"R/A/A1/X", "R/A/A2", "R/B/B1"})
        drives.temp().makeFolder(std::string("drive-L/") + f);
    file("drive-L/R/file.mp3");
    drives.temp().makeFolder("drive-L/R/.hidden");
    // A folder's children are listed together before the walk goes down into the first of them. So
    // A and B come first, then A1 and A2, then X under A1, and B1 only after that whole branch.
    // The plain file and .hidden must not appear.
    const std::vector<std::u16string> expected = {
        u"L:\\R",        u"L:\\R\\A",        u"L:\\R\\B",     u"L:\\R\\A\\A1",
        u"L:\\R\\A\\A2", u"L:\\R\\A\\A1\\X", u"L:\\R\\B\\B1",
    };
    EXPECT_EQ(walk(u"L:\\R"), expected);
}

TEST_F(Scan, LinksBackIntoTheTreeAreNotFollowed) {
    drives.temp().makeFolder("drive-L/R/A/B");
    // The three links lead to R, to A from inside itself, and to A from beside it. Only R, A and B
    // may remain.
    fs::create_directory_symlink("../..", drives.root('L') / "R/A/B/up");
    fs::create_directory_symlink("../A", drives.root('L') / "R/A/again");
    fs::create_directory_symlink("A", drives.root('L') / "R/sameAsA");
    const auto folders = walk(u"L:\\R");
    EXPECT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[1], u"L:\\R\\A");
}

TEST_F(Scan, UnreadableFolderIsReportedAndTheWalkGoesOn) {
    drives.temp().makeFolder("drive-L/R/A");
    // A listing that fails: the folder vanished between its parent's listing and its own.
    struct Vanishing : test::ForwardingServices {
        using ForwardingServices::ForwardingServices;
        Result<std::vector<std::u16string>> ListFolder(const std::u16string& folder,
                                                       bool folders) override {
            // The walk asks with a trailing backslash, but the failure is expected without it. R's
            // own listing is passed on, so A is already in the list when its listing fails.
            if (folder == u"L:\\R\\A\\")
                return Error{std::make_error_code(std::errc::no_such_file_or_directory), folder};
            return m_inner.ListFolder(folder, folders);
        }
    } services(drives.services());
    RunContext failing{settings, services, display, clock, run};
    BeginFolders(failing, u"L:\\R");
    CollectFolders(failing, run.Folders[0]);
    EXPECT_EQ(run.FolderLast, 1);
    ASSERT_EQ(run.Failures.size(), 1u);
    EXPECT_EQ(run.Failures[0].path, u"L:\\R\\A");
}

TEST_F(Scan, LibraryFilesFollowFolderOrderAndTheFilter) {
    file("drive-L/R/b.mp3");
    file("drive-L/R/a.MP3");
    file("drive-L/R/Sub/c.mp3");
    file("drive-L/R/Sub/d.wma");
    drives.temp().makeFolder("drive-L/R/x.mp3");
    walk(u"L:\\R");
    filter(u".mp3");
    CollectLibraryFiles(context);
    // a.MP3 is left out because the filter tells case apart, and x.mp3 because it is a folder.
    const std::vector<std::u16string> expected = {u"L:\\R\\b.mp3", u"L:\\R\\Sub\\c.mp3"};
    EXPECT_EQ(run.LibFiles, expected);
    EXPECT_EQ(run.LibFileLast, 1);
    EXPECT_EQ(run.Picked, std::vector<int16_t>(2, 0));

    // A second device with its own filter starts from a clean list.
    run.Picked[0] = 1;
    filter(u".wma");
    CollectLibraryFiles(context);
    EXPECT_EQ(run.LibFiles, std::vector<std::u16string>{u"L:\\R\\Sub\\d.wma"});
    // The mark set on the first file must not carry over: one file found gives one zero.
    EXPECT_EQ(run.Picked, std::vector<int16_t>{0});

    filter(u".ogg");
    CollectLibraryFiles(context);
    EXPECT_EQ(run.LibFileLast, -1);
}

TEST_F(Scan, DeviceFilesAreTakenFromTheFolderAloneAndAnEmptyFilterTakesNothing) {
    file("drive-E/Music/a.mp3");
    file("drive-E/Music/Sub/b.mp3");
    file("drive-E/Music/notes.txt");
    run.DevicePath = u"E:\\Music";
    filter(u".mp3");
    CollectDeviceFiles(context);
    EXPECT_EQ(run.DevFiles, std::vector<std::u16string>{u"E:\\Music\\a.mp3"});
    EXPECT_EQ(run.DevKeep, std::vector<int16_t>{0});

    // Text holding only separators gives no extension. The first pass also shows that the file
    // found above is dropped.
    for (const char* text : {"", ";", ";;"}) {
        filter(U16(text));
        CollectDeviceFiles(context);
        EXPECT_EQ(run.DevFileLast, -1) << text;
    }
}

} // namespace
} // namespace tl
