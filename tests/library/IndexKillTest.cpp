// A refresh killed with SIGKILL in the middle leaves an index whose every row is the file as it
// was or as it is now, and which the next refresh brings up to date.
#include "AudioFiles.h"
#include "Drives.h"
#include "IndexRows.h"
#include "PipedChild.h"
#include "library/LibraryIndex.h"

#include <gtest/gtest.h>
#include <map>

namespace tl {
namespace {

namespace fs = std::filesystem;

TEST(IndexKill, ARefreshKilledInTheMiddleLeavesEachRowOldOrNew) {
    test::Drives drives{{{'E', 2}}};
    const fs::path music = drives.root('E') / "Music";
    const fs::path database = drives.root('E') / "tumbleload-library.sqlite";
    constexpr int files = 300;
    std::vector<std::u16string> paths;
    for (int i = 0; i < files; ++i) {
        const std::string name = "song" + std::to_string(i) + ".flac";
        std::string why;
        if (!test::MakeAudio(test::AudioFormat::Flac, music / name, why))
            GTEST_SKIP() << why;
        ASSERT_TRUE(test::WriteTags(music / name, {"A", "", "B", "old", "", 1, 0, 0, {}, {}, {}}));
        paths.emplace_back(name.begin(), name.end());
    }
    {
        LibraryIndex index(drives.services(), u"E:\\tumbleload-library.sqlite", u"E:\\Music");
        ASSERT_EQ(index.Refresh(StampLibraryFiles(drives.services(), u"E:\\Music", paths)).tagsRead,
                  size_t(files));
    }
    for (int i = 0; i < files; ++i) {
        const fs::path file = music / ("song" + std::to_string(i) + ".flac");
        ASSERT_TRUE(test::WriteTags(file, {"A", "", "B", "new", "", 1, 0, 0, {}, {}, {}}));
        test::TouchLater(file, 2);
    }

    test::PipedChild child({TUMBLELOAD_INDEX_CHILD, "E:\\Music", "E:\\tumbleload-library.sqlite"});
    ASSERT_TRUE(child.waitFor("stored 2"));
    EXPECT_TRUE(child.kill()) << "the refresh ended before the kill";

    const auto rows = test::IndexTitles(database, test::IndexOpen::ReadWrite);
    ASSERT_EQ(rows.size(), size_t(files));
    size_t renewed = 0;
    for (const auto& [path, title] : rows) {
        EXPECT_TRUE(title == "old" || title == "new") << path << ": " << title;
        renewed += title == "new";
    }
    EXPECT_GE(renewed, 2u);

    // The next refresh finds the index sound and reads only what the killed one had not stored.
    LibraryIndex index(drives.services(), u"E:\\tumbleload-library.sqlite", u"E:\\Music");
    const IndexRefresh r = index.Refresh(StampLibraryFiles(drives.services(), u"E:\\Music", paths));
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(r.tagsRead, files - renewed);
    for (const auto& [path, title] : test::IndexTitles(database, test::IndexOpen::ReadWrite))
        EXPECT_EQ(title, "new") << path;
}

} // namespace
} // namespace tl
