// The POSIX services on symbolic links (attributes of the entry itself, never of its target) and
// the byte limit of a copy that meets a longer source than it was told.
#include "ServicesContract.h"
#include "services/posix/FileCopy.h"
#include "services/posix/FileIo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::ReadNative;

struct LinkCase {
    const char* name;
    const char* target; // relative to the drive's root; "" for a link that leads nowhere
    bool targetReadOnly;
};

void PrintTo(const LinkCase& c, std::ostream* out) {
    *out << c.name;
}

class LinkEntry : public ::testing::TestWithParam<LinkCase> {
protected:
    test::Drives drives{{{'E', 1, true}, {'L', 2, true}}};
    Services& s = drives.services();
    fs::path e = drives.root('E');
    fs::path l = drives.root('L');

    static fs::perms permsOf(const fs::path& p) { return fs::status(p).permissions(); }
};

TEST_P(LinkEntry, AttributesAndDeletionNeverReachTheTarget) {
    const LinkCase& c = GetParam();
    const fs::path target = l / "Music" / "song.mp3";
    test::WriteBytes((fs::create_directories(l / "Music"), target), "the only copy");
    if (c.targetReadOnly)
        fs::permissions(target,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    const fs::perms before = permsOf(target);
    fs::create_symlink(*c.target ? fs::path(c.target) : fs::path("nowhere"), e / "link.mp3");

    // A link is never read-only itself, so nothing is made writable for its deletion.
    auto attributes = s.Attributes(u"E:\\link.mp3");
    ASSERT_TRUE(attributes) << test::Message(attributes.error());
    EXPECT_EQ(attributes.value(), 0);
    ASSERT_TRUE(s.SetAttributes(u"E:\\link.mp3", 0));
    EXPECT_EQ(permsOf(target), before);
    ASSERT_TRUE(s.SetAttributes(u"E:\\link.mp3", AttrReadOnly));
    EXPECT_EQ(permsOf(target), before);

    // Never taken for a plain file that could be written over.
    EXPECT_EQ(s.EntryKindOf(u"E:\\link.mp3").valueOr(EntryKind::PlainFile), EntryKind::Other);

    ASSERT_TRUE(s.DeleteFile(u"E:\\link.mp3"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(e / "link.mp3")));
    EXPECT_EQ(ReadNative(target), "the only copy");
    EXPECT_EQ(permsOf(target), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkEntry,
    ::testing::Values(LinkCase{"ToAReadOnlyFile", "../drive-L/Music/song.mp3", true},
                      LinkCase{"ToAWritableFile", "../drive-L/Music/song.mp3", false},
                      LinkCase{"LeadingNowhere", "", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A link to an empty folder is not a folder of the device's: neither it nor its target goes.
TEST(LinkFolder, RemoveEmptyFolderLeavesALinkAndItsTarget) {
    test::Drives drives{{{'E', 1, true}}};
    const fs::path e = drives.root('E');
    fs::create_directories(e / "Target");
    fs::create_directory_symlink(e / "Target", e / "Link");

    EXPECT_FALSE(drives.services().RemoveEmptyFolder(u"E:\\Link"));
    EXPECT_TRUE(fs::is_symlink(e / "Link"));
    EXPECT_TRUE(fs::is_directory(e / "Target"));
}

TEST(LinkIdentity, ALinkAndItsTargetAreOneFile) {
    test::Drives drives{{{'E', 1, true}, {'L', 2, true}}};
    Services& s = drives.services();
    test::WriteBytes(drives.root('L') / "song.mp3", "data");
    fs::create_symlink(drives.root('L') / "song.mp3", drives.root('E') / "link.mp3");
    fs::create_hard_link(drives.root('L') / "song.mp3", drives.root('L') / "hard.mp3");
    auto target = s.FileIdentity(u"L:\\song.mp3");
    auto link = s.FileIdentity(u"E:\\link.mp3");
    auto hard = s.FileIdentity(u"L:\\hard.mp3");
    ASSERT_TRUE(target && link && hard);
    EXPECT_EQ(link.value(), target.value());
    EXPECT_EQ(hard.value(), target.value());
}

class CopyContentsLimit : public ::testing::TestWithParam<bool> {};

// The size is checked before a copy starts; this is the source that grows while it is copied,
// as the copy finds it.
TEST_P(CopyContentsLimit, StopsOneBytePastTheLimit) {
    test::TempDir temp;
    const std::string content = test::RandomBytes((2 << 20) + 9);
    const fs::path from = temp.writeFile("from", content);
    for (const uint64_t limit : {uint64_t{0}, uint64_t{4096}, uint64_t{1} << 20,
                                 uint64_t{content.size()} - 1, uint64_t{content.size()}}) {
        const fs::path toPath = temp.path() / ("to-" + std::to_string(limit));
        const int in = ::open(from.c_str(), O_RDONLY);
        const int out = ::open(toPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(in, 0);
        ASSERT_GE(out, 0);
        const auto failed = posix::CopyContents(in, out, GetParam(), limit);
        ::close(in);
        ::close(out);
        if (limit >= content.size()) {
            EXPECT_FALSE(failed.has_value()) << limit;
            EXPECT_EQ(ReadNative(toPath), content);
        } else {
            ASSERT_TRUE(failed.has_value()) << limit;
            EXPECT_EQ(failed->code, EFBIG);
            EXPECT_TRUE(failed->atSource);
            // A reflink shares all blocks at no cost, so only the copying ways are bounded.
            struct stat st;
            ASSERT_EQ(::stat(toPath.c_str(), &st), 0);
            if (static_cast<uint64_t>(st.st_size) != content.size() || !GetParam()) {
                EXPECT_LE(static_cast<uint64_t>(st.st_size), limit + 1)
                    << "copied on past the limit";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, CopyContentsLimit, ::testing::Values(true, false),
                         [](const auto& info) {
                             return std::string(info.param ? "KernelCopy" : "ReadAndWrite");
                         });

} // namespace
} // namespace tl
