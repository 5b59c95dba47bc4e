// CopyFile as every backend does it: content, time, replacing, and failing without leftovers.
#include "ServicesContract.h"

#include <chrono>

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::EntriesOf;
using test::ReadNative;

// Holds CopyFile to one behaviour through the services interface, while the native file system is
// used to set up the drives and check the outcome. Successful copies must carry content and time,
// and replace what was there. Failing ones run as a table over one common setup and must name the
// path at fault and leave the destination unchanged.
class CopyContract : public test::ContractFixture {};

TEST_F(CopyContract, CopiesContentAndModificationTime) {
    const std::string content = test::RandomBytes((3 << 20) + 17); // several buffers and a tail
    file(e / "a.mp3", content);
    // Moved 400 days back, so that a copy stamped with the current time cannot match by chance.
    const auto when = fs::last_write_time(e / "a.mp3") - std::chrono::hours(24 * 400);
    fs::last_write_time(e / "a.mp3", when);

    const Status copied = s.CopyFile(u"E:\\a.mp3", u"H:\\");
    ASSERT_TRUE(copied) << Utf16ToUtf8(copied.error().message);
    EXPECT_EQ(ReadNative(h / "a.mp3"), content);
    EXPECT_EQ(fs::last_write_time(h / "a.mp3"), when);
    // The exact listing also catches a temporary file left beside the copy.
    EXPECT_EQ(EntriesOf(h), (std::vector<std::string>{"a.mp3"}));
}

TEST_F(CopyContract, ReplacesAnExistingLongerFile) {
    file(e / "a.mp3", "new");
    // Longer than the new content on purpose: overwriting without truncating would leave "new old
    // and much longer content".
    file(h / "a.mp3", "the old and much longer content");
    ASSERT_TRUE(s.CopyFile(u"E:\\a.mp3", u"H:\\"));
    EXPECT_EQ(ReadNative(h / "a.mp3"), "new");

    // The destination folder may come without its closing backslash.
    fs::create_directory(h / "Music");
    file(h / "Music" / "a.mp3", "the old and much longer content");
    ASSERT_TRUE(s.CopyFile(u"E:\\a.mp3", u"H:\\Music"));
    EXPECT_EQ(ReadNative(h / "Music" / "a.mp3"), "new");
    EXPECT_EQ(EntriesOf(h), (std::vector<std::string>{"Music", "a.mp3"}));
    EXPECT_EQ(EntriesOf(h / "Music"), (std::vector<std::string>{"a.mp3"}));
}

struct FailureCase {
    const char* name;
    std::u16string source;
    std::u16string destFolder;
    // Text that the error message must contain. For a missing destination folder it is the full
    // target, folder plus source file name, and not the folder alone.
    const char* namedInMessage;
};

class CopyFailureContract : public CopyContract,
                            public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CopyFailureContract, LeavesTheDestinationAsItWas) {
    file(e / "a.mp3", "new");
    fs::create_directory(e / "Sub");
    fs::create_directory(e / "x");
    file(e / "x" / "Sub", "a file named like a folder of H:");
    file(h / "old.mp3", "old");
    fs::create_directory(h / "Sub");
    file(h / "Sub" / "inside", "kept");
    const std::vector<std::string> before = EntriesOf(h);

    const FailureCase& c = GetParam();
    const Status copied = s.CopyFile(c.source, c.destFolder);
    ASSERT_FALSE(copied);
    const std::string message = Utf16ToUtf8(copied.error().message);
    EXPECT_NE(message.find(c.namedInMessage), std::string::npos) << message;
    EXPECT_EQ(EntriesOf(h), before);
    EXPECT_EQ(ReadNative(h / "old.mp3"), "old");
    // Listed separately, since the listing of H: shows Sub only by name and would miss a file
    // copied into it.
    EXPECT_EQ(EntriesOf(h / "Sub"), (std::vector<std::string>{"inside"}));
}

// The last argument names each case after its first field, so these names must be unique and free
// of spaces or punctuation, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyFailureContract,
    ::testing::Values(FailureCase{"MissingSource", u"E:\\none.mp3", u"H:\\", "E:\\none.mp3"},
                      FailureCase{"SourceIsAFolder", u"E:\\Sub", u"H:\\", "E:\\Sub"},
                      FailureCase{"SourceDriveAbsent", u"K:\\a.mp3", u"H:\\", "K:\\a.mp3"},
                      FailureCase{"DestinationFolderMissing", u"E:\\a.mp3", u"H:\\Missing\\",
                                  "H:\\Missing\\a.mp3"},
                      FailureCase{"DestinationNameIsAFolder", u"E:\\x\\Sub", u"H:\\", "H:\\Sub"},
                      FailureCase{"DestinationDriveAbsent", u"E:\\a.mp3", u"K:\\", "K:\\"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tl
