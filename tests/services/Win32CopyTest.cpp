// CopyFile on Windows: replacing files, keeping times and attributes, and failing without
// leftovers.
#include "ServicesContract.h"
#include "Win32Files.h"
#include "base/Text.h"
#include "services/win32/Win32Services.h"

#include <fstream>
#include <gtest/gtest.h>

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::Drives;
using test::EntriesOf;
using test::RandomBytes;
using test::ReadNative;

class Win32CopyTest : public ::testing::Test {
protected:
    Drives drives{{{'E', 1, true}, {'K', 1, false}, {'H', 1, true}}};
    std::unique_ptr<Services> owned = CreateWin32Services({});
    Services& s = *owned;
    fs::path e = drives.root('E');
    fs::path h = drives.root('H');

    void file(const fs::path& p, const std::string& bytes) { test::WriteBytes(p, bytes); }
};

TEST_F(Win32CopyTest, AReadOnlyFileIsReplacedAndTheCopyHasTheSourcesAttributes) {
    // Two library files of one name, the first read-only: the second copy replaces the first,
    // as a rename over it does on POSIX.
    fs::create_directories(e / "Rock");
    fs::create_directories(e / "Pop");
    file(e / "Rock" / "a.mp3", "rock");
    file(e / "Pop" / "a.mp3", "pop");
    fs::permissions(e / "Rock" / "a.mp3", fs::perms::owner_write, fs::perm_options::remove);

    ASSERT_TRUE(s.CopyFile(u"E:\\Rock\\a.mp3", u"H:\\"));
    EXPECT_TRUE(test::HasReadOnlyAttribute(h / "a.mp3"));
    ASSERT_TRUE(s.CopyFile(u"E:\\Pop\\a.mp3", u"H:\\"));
    EXPECT_EQ(ReadNative(h / "a.mp3"), "pop");
    EXPECT_FALSE(test::HasReadOnlyAttribute(h / "a.mp3"));
    EXPECT_EQ(EntriesOf(h), (std::vector<std::string>{"a.mp3"}));
}

TEST_F(Win32CopyTest, NonAsciiNamesAreCopied) {
    drives.temp().writeFile("drive-E/日本語/曲 ①.mp3", "tune");
    fs::create_directory(h / u8"音楽");
    ASSERT_TRUE(s.CopyFile(u"E:\\日本語\\曲 ①.mp3", u"H:\\音楽\\"));
    EXPECT_EQ(ReadNative(h / u8"音楽" / u8"曲 ①.mp3"), "tune");
}

struct FailureCase {
    const char* name;
    std::u16string source;
    std::u16string destFolder;
    const char* namedInMessage;
};

class CopyFailureTest : public Win32CopyTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CopyFailureTest, LeavesTheDestinationAsItWas) {
    file(e / "a.mp3", "new");
    file(e / "old.mp3", "newer");
    fs::create_directory(e / "Sub");
    fs::create_directory(e / "x");
    file(e / "x" / "Sub", "a file named like a folder of H:");
    file(h / "old.mp3", "old");
    fs::create_directory(h / "Sub");
    file(h / "Sub" / "inside", "kept");
    const std::vector<std::string> before = EntriesOf(h);

    const FailureCase& c = GetParam();
    // The player still plays the old song: it cannot be replaced.
    test::HeldOpen held(h / "old.mp3");
    const Status copied = s.CopyFile(c.source, c.destFolder);
    ASSERT_FALSE(copied);
    const std::string message = Utf16ToUtf8(copied.error().message);
    EXPECT_NE(message.find(c.namedInMessage), std::string::npos) << message;
    EXPECT_EQ(EntriesOf(h), before);
    EXPECT_EQ(ReadNative(h / "old.mp3"), "old");
    EXPECT_EQ(EntriesOf(h / "Sub"), (std::vector<std::string>{"inside"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyFailureTest,
                         // The cases every backend shares are in CopyContractTest.
                         ::testing::Values(FailureCase{"DestinationHeldOpen", u"E:\\old.mp3",
                                                       u"H:\\", "H:\\old.mp3"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Win32CopyTest, ReadFailureHalfwayLeavesNoPartialFile) {
    const std::string content = RandomBytes(3 << 20);
    file(e / "a.mp3", content);
    file(h / "a.mp3", "old");
    // Another program locks the second half: the copy stops there with part of it written.
    test::LockedTail lock(e / "a.mp3", 3 << 19);
    std::ifstream probe(e / "a.mp3", std::ios::binary);
    probe.seekg(3 << 19);
    const bool locksHoldBackReads = probe.get() == std::ifstream::traits_type::eof();
    probe.close();

    const Status copied = s.CopyFile(u"E:\\a.mp3", u"H:\\");
    if (locksHoldBackReads) {
        ASSERT_FALSE(copied);
        EXPECT_NE(copied.error().message.find(u"a.mp3"), std::u16string::npos);
        EXPECT_EQ(ReadNative(h / "a.mp3"), "old");
    } else {
        // Wine does not enforce byte-range locks on reads, so there the copy goes through,
        // and whole; the failed move of DestinationHeldOpen covers the clean-up instead.
        ASSERT_TRUE(copied);
        EXPECT_EQ(ReadNative(h / "a.mp3"), content);
    }
    EXPECT_EQ(EntriesOf(h), (std::vector<std::string>{"a.mp3"}));
}

} // namespace
} // namespace tl
