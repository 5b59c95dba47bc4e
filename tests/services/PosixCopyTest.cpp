// CopyFile on POSIX: replacing files and links, keeping times, and failing without leftovers.
#include "ServicesContract.h"
#include "base/Text.h"
#include "services/posix/FileCopy.h"
#include "services/posix/FileIo.h"

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::Drives;
using test::EntriesOf;
using test::RandomBytes;
using test::ReadNative;

class PosixCopyTest : public ::testing::Test {
protected:
    // Has to be declared before the members below, whose initializers call into it. The F entry is
    // listed but not ready.
    Drives drives{{{'E', 1, true}, {'F', 1, false}, {'G', 1, true}}};
    Services& s = drives.services();
    fs::path e = drives.root('E');
    fs::path g = drives.root('G');

    void file(const fs::path& p, const std::string& bytes) { test::WriteBytes(p, bytes); }
};

TEST_F(PosixCopyTest, KeepsTheTimeToTheNanosecondAndTakesTheUmask) {
    file(e / "a.mp3", "tune");
    // The first entry is the access time and the second the modification time. A copy that kept
    // only microseconds would give 123456000 instead of 123456789 nanoseconds and fail.
    const timespec times[2] = {{1000000000, 0}, {1234567890, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (e / "a.mp3").c_str(), times, 0), 0);
    // The umask belongs to the whole process, so the old one is put back right after the copy,
    // before an assertion can leave the test. 0666 without the bits of 022 gives the 0644 checked
    // below.
    const mode_t oldMask = ::umask(022);

    const Status copied = s.CopyFile(u"E:\\a.mp3", u"G:\\");
    ::umask(oldMask);
    ASSERT_TRUE(copied) << Utf16ToUtf8(copied.error().message);
    struct stat st;
    ASSERT_EQ(::stat((g / "a.mp3").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, times[1].tv_sec);
    EXPECT_EQ(st.st_mtim.tv_nsec, times[1].tv_nsec);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// The link on G leads to a file on E. Opening the destination for writing would follow it and
// overwrite elsewhere.mp3, so the copy has to replace the entry itself.
TEST_F(PosixCopyTest, ReplacesALinkInsteadOfWritingThroughIt) {
    file(e / "a.mp3", "new");
    file(e / "elsewhere.mp3", "must stay");
    fs::create_symlink(e / "elsewhere.mp3", g / "a.mp3");
    ASSERT_TRUE(s.CopyFile(u"E:\\a.mp3", u"G:\\"));
    EXPECT_FALSE(fs::is_symlink(g / "a.mp3"));
    EXPECT_EQ(ReadNative(g / "a.mp3"), "new");
    EXPECT_EQ(ReadNative(e / "elsewhere.mp3"), "must stay");
}

TEST_F(PosixCopyTest, WriteFailureHalfwayRemovesThePartialFile) {
    // 3 MiB is three times the limit set below, so the failure comes after data has already been
    // written.
    file(e / "a.mp3", RandomBytes(3 << 20));
    file(g / "a.mp3", "old");
    // A file size limit makes the kernel refuse the writes past 1 MiB, even for root.
    rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // A write past the limit also raises SIGXFSZ, which by default ends the process. Once ignored,
    // the write just fails with EFBIG, which is the file_too_large expected below.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit goes down. The hard limit stays, so the saved value can be restored
    // without privileges.
    limited.rlim_cur = 1 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const Status copied = s.CopyFile(u"E:\\a.mp3", u"G:\\");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().code, std::errc::file_too_large);
    EXPECT_NE(copied.error().message.find(u"G:\\a.mp3"), std::u16string::npos);
    EXPECT_EQ(ReadNative(g / "a.mp3"), "old");
    // EntriesOf lists dot names too, so a temporary file left by the failed copy would show up
    // here.
    EXPECT_EQ(EntriesOf(g), (std::vector<std::string>{"a.mp3"}));
}

class CopyContentsTest : public ::testing::TestWithParam<bool> {};

TEST_P(CopyContentsTest, CopiesEveryByte) {
    test::TempDir temp;
    // 2621440 + 3 = 2621443 bytes, an odd length that no even buffer size divides, so the last
    // piece is a short one.
    const std::string content = RandomBytes((5 << 19) + 3);
    const fs::path from = temp.writeFile("from", content);
    const int in = ::open(from.c_str(), O_RDONLY);
    const int out = ::open((temp.path() / "to").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    const auto failed = posix::CopyContents(in, out, GetParam());
    ::close(in);
    ::close(out);
    // CopyContents returns a value only when it fails; an empty result means success.
    EXPECT_FALSE(failed.has_value());
    EXPECT_EQ(ReadNative(temp.path() / "to"), content);
}

INSTANTIATE_TEST_SUITE_P(Ways, CopyContentsTest, ::testing::Values(true, false),
                         [](const auto& info) {
                             return std::string(info.param ? "KernelCopy" : "ReadAndWrite");
                         });

} // namespace
} // namespace tl
