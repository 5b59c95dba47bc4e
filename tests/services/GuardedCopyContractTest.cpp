// Copies that replace only when asked and stop at a byte limit, the identity of files, and the
// removal of the program's own stale temporary files, as every backend does them.
#include "ServicesContract.h"
#include "base/TemporaryName.h"

#include <chrono>

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::EntriesOf;
using test::ReadNative;

// Runs the copy, identity, time, flush and clean-up calls of the services `s` on two native
// folders, `e` and `h`, which the calls address as drives E: and H:. Tests prepare files natively,
// act through program paths, and then read contents, times, permissions and folder listings back
// natively, so the services do not vouch for their own results. Exact listings of `h` also reveal
// a temporary file that a copy left behind.
class GuardedCopy : public test::ContractFixture {
protected:
    // Looks at the owner's write bit only. For a missing file the status carries perms::unknown,
    // which has every bit set, so this returns true; callers check the content as well.
    bool writable(const fs::path& p) const {
        return (fs::status(p).permissions() & fs::perms::owner_write) != fs::perms::none;
    }
};

// What already occupies the target name when the copy starts.
struct TakenName {
    const char* name;
    bool readOnly; // the entry already there is read-only
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TakenName. Without it a failing case would be printed as raw bytes.
void PrintTo(const TakenName& c, std::ostream* out) {
    *out << c.name;
}

class CopyOntoTakenName : public GuardedCopy, public ::testing::WithParamInterface<TakenName> {};

TEST_P(CopyOntoTakenName, WithoutReplaceLeavesTheEntryThereAsItWas) {
    file(e / "a.mp3", "new content");
    file(h / "a.mp3", "kept");
    // The bit is removed only after the content is written, because a read-only file could not
    // normally be opened for writing.
    if (GetParam().readOnly)
        fs::permissions(h / "a.mp3", fs::perms::owner_write, fs::perm_options::remove);

    // With INT64_MAX as the limit, size cannot be the reason for a refusal, so the error must come
    // from the taken name.
    const auto copied = s.CopyFileWith(u"E:\\a.mp3", u"H:\\", CopyRules{false, INT64_MAX, {}});
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().code, std::errc::file_exists);
    EXPECT_NE(test::Message(copied.error()).find("H:\\a.mp3"), std::string::npos);
    EXPECT_NE(test::Message(copied.error()).find("already on the device"), std::string::npos);
    EXPECT_EQ(ReadNative(h / "a.mp3"), "kept");
    // A refused copy must not have cleared the read-only bit on its way to finding the name taken.
    EXPECT_EQ(writable(h / "a.mp3"), !GetParam().readOnly);
    EXPECT_EQ(EntriesOf(h), (std::vector<std::string>{"a.mp3"})) << "a temporary file was left";

    // Asked to replace, the same copy does.
    fs::permissions(h / "a.mp3", fs::perms::owner_write, fs::perm_options::add);
    const auto replaced = s.CopyFileWith(u"E:\\a.mp3", u"H:\\", CopyRules{true, INT64_MAX, {}});
    ASSERT_TRUE(replaced) << test::Message(replaced.error());
    // The returned value is the number of bytes copied: "new content" has 11.
    EXPECT_EQ(replaced.value(), 11);
    EXPECT_EQ(ReadNative(h / "a.mp3"), "new content");
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyOntoTakenName,
                         ::testing::Values(TakenName{"WritableFile", false},
                                           TakenName{"ReadOnlyFile", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LimitCase {
    const char* name;
    size_t size;
    int64_t limit;
    // True when size is at most limit, so the limit itself is still allowed.
    bool lands;
};

void PrintTo(const LimitCase& c, std::ostream* out) {
    *out << c.name;
}

class CopyWithinLimit : public GuardedCopy, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(CopyWithinLimit, LandsWholeOrNotAtAll) {
    const LimitCase& c = GetParam();
    const std::string content = test::RandomBytes(c.size);
    file(e / "a.mp3", content);
    // Moving the source 30 days into the past keeps the time check below from passing merely
    // because the copy was made moments later.
    const auto when = fs::last_write_time(e / "a.mp3") - std::chrono::hours(24 * 30);
    fs::last_write_time(e / "a.mp3", when);
    file(h / "old.mp3", "old");

    const auto copied = s.CopyFileWith(u"E:\\a.mp3", u"H:\\", CopyRules{false, c.limit, {}});
    if (c.lands) {
        ASSERT_TRUE(copied) << test::Message(copied.error());
        EXPECT_EQ(copied.value(), static_cast<int64_t>(c.size));
        EXPECT_EQ(ReadNative(h / "a.mp3"), content);
        EXPECT_EQ(fs::last_write_time(h / "a.mp3"), when);
        // The neighbour old.mp3 must still be listed, and nothing besides the finished copy may
        // have joined it.
        EXPECT_EQ(EntriesOf(h), (std::vector<std::string>{"a.mp3", "old.mp3"}));
    } else {
        ASSERT_FALSE(copied);
        // The code differs from the file_exists of a taken name, so a caller can tell the two
        // refusals apart.
        EXPECT_EQ(copied.error().code, std::errc::file_too_large);
        EXPECT_NE(test::Message(copied.error()).find("E:\\a.mp3"), std::string::npos);
        // Neither a shortened a.mp3 nor a temporary file may remain once the limit has stopped the
        // copy.
        EXPECT_EQ(EntriesOf(h), (std::vector<std::string>{"old.mp3"}));
    }
    EXPECT_EQ(ReadNative(e / "a.mp3"), content);
}

// The cases sit on both sides of the boundary: 1000 bytes with a limit of 1000 land, 1001 do not,
// and an empty file lands even with a limit of 0. The last case has 3145733 bytes against 1048576,
// so the limit is passed long before the source ends.
INSTANTIATE_TEST_SUITE_P(Cases, CopyWithinLimit,
                         ::testing::Values(LimitCase{"ShorterThanTheLimit", 1000, 1001, true},
                                           LimitCase{"ExactlyTheLimit", 1000, 1000, true},
                                           LimitCase{"EmptyWithNoRoomLeft", 0, 0, true},
                                           LimitCase{"OneByteOver", 1001, 1000, false},
                                           LimitCase{"ManyBuffersOver", (3 << 20) + 5, 1 << 20,
                                                     false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GuardedCopy, FileIdentityTellsFilesApart) {
    // Both files hold the same bytes, so an identity derived from content alone would fail the
    // comparison of a and b.
    file(e / "a.mp3", "same");
    file(e / "b.mp3", "same");
    auto a = s.FileIdentity(u"E:\\a.mp3");
    auto again = s.FileIdentity(u"E:\\a.mp3");
    auto b = s.FileIdentity(u"E:\\b.mp3");
    ASSERT_TRUE(a && again && b);
    EXPECT_EQ(a.value(), again.value());
    EXPECT_FALSE(a.value() == b.value());
    // A copy is another file.
    ASSERT_TRUE(s.CopyFile(u"E:\\a.mp3", u"H:\\"));
    auto copy = s.FileIdentity(u"H:\\a.mp3");
    ASSERT_TRUE(copy);
    EXPECT_FALSE(a.value() == copy.value());
    const auto missing = s.FileIdentity(u"E:\\none.mp3");
    ASSERT_FALSE(missing);
    EXPECT_NE(test::Message(missing.error()).find("E:\\none.mp3"), std::string::npos);
}

// The source is set 400 days back, so a copy stamped with the current time cannot pass. File b is
// one hour older than a, which fixes the unit: 3600 seconds times 1000000000 is the expected
// difference. It exceeds 32 bits, hence the int64_t.
TEST_F(GuardedCopy, ModificationTimeIsKeptByACopyAndCountsInNanoseconds) {
    file(e / "a.mp3", "data");
    file(e / "b.mp3", "data");
    const auto when = fs::last_write_time(e / "a.mp3") - std::chrono::hours(24 * 400);
    fs::last_write_time(e / "a.mp3", when);
    fs::last_write_time(e / "b.mp3", when - std::chrono::hours(1));
    ASSERT_TRUE(s.CopyFileWith(u"E:\\a.mp3", u"H:\\", CopyRules{false, INT64_MAX, {}}));
    auto a = s.ModificationTime(u"E:\\a.mp3");
    auto b = s.ModificationTime(u"E:\\b.mp3");
    auto copy = s.ModificationTime(u"H:\\a.mp3");
    ASSERT_TRUE(a && b && copy);
    EXPECT_EQ(copy.value(), a.value());
    EXPECT_EQ(a.value() - b.value(), int64_t{3600} * 1000000000);
    const auto missing = s.ModificationTime(u"E:\\none.mp3");
    ASSERT_FALSE(missing);
    EXPECT_NE(test::Message(missing.error()).find("E:\\none.mp3"), std::string::npos);
}

TEST_F(GuardedCopy, FlushingCopiesSucceedsAndPassesOverWhatIsGone) {
    file(e / "a.mp3", "data");
    ASSERT_TRUE(s.CopyFile(u"E:\\a.mp3", u"H:\\"));
    // A copy may be read-only, so flushing has to cope with a file that does not grant write
    // permission, and must not leave the bit altered.
    fs::permissions(h / "a.mp3", fs::perms::owner_write, fs::perm_options::remove);
    // gone.mp3 was never created; a missing file in the list must not turn the whole flush into a
    // failure.
    const Status flushed = s.FlushFiles({u"H:\\a.mp3", u"H:\\gone.mp3"});
    EXPECT_TRUE(flushed) << test::Message(flushed.error());
    EXPECT_EQ(ReadNative(h / "a.mp3"), "data");
    EXPECT_FALSE(writable(h / "a.mp3")) << "the flush changed the copy's read-only bit";
}

TEST_F(GuardedCopy, TemporaryNamesAreRecognisedAndNothingElse) {
    // Seeds 0 and ~0 are the ends of the 64-bit range, where a generator might yield a tail that
    // is too short or too long.
    for (uint64_t seed : {0ull, 1ull, 0x123456789abcdefull, ~0ull})
        EXPECT_TRUE(IsTemporaryName(MakeTemporaryName(seed))) << seed;
    // Tails of six and of eight letters and digits, in either case, are both accepted.
    for (const char16_t* name : {u".tumbleload-abcdef.part", u".tumbleload-Ab3dEf9h.part"})
        EXPECT_TRUE(IsTemporaryName(name)) << Utf16ToUtf8(name);
    // The near misses cover tails of five, nine and no characters, an underscore in the tail, a
    // missing leading dot, text after the ending, and other capitals in the fixed parts. The last
    // two names are shorter than the fixed parts together, so the check must not assume a minimum
    // length.
    for (const char16_t* name :
         {u".tumbleload-abcde.part", u".tumbleload-abcdefghi.part", u".tumbleload-abc_ef.part",
          u"tumbleload-abcdef.part", u".tumbleload-abcdef.part.mp3", u".tumbleload-abcdef.Part",
          u".Tumbleload-abcdef.part", u".tumbleload-.part", u".tumbleload-", u""})
        EXPECT_FALSE(IsTemporaryName(name)) << Utf16ToUtf8(name);
}

TEST_F(GuardedCopy, RemovesOnlyTheProgramsOwnTemporaryFiles) {
    // Left by killed copies and saves of this and earlier versions.
    const std::vector<std::string> stale = {".tumbleload-abcdef.part", ".tumbleload-0a1b2c3d.part",
                                            ".tumbleload-QWERTYui.part"};
    // A user's files that only look alike, a folder of the pattern and a stale file one level
    // down, which is not this folder's.
    const std::vector<std::string> users = {
        ".tumbleload-notes.txt",       "tumbleload-abcdef.part",   ".tumbleload-abc.part",
        ".tumbleload-abcdef.part.mp3", ".tumbleload-abc_def.part", "a.mp3"};
    for (const std::string& name : stale)
        file(h / name, std::string(5000, 'p'));
    for (const std::string& name : users)
        file(h / name, "user's " + name);
    // One stale file is read-only, and it has to be removed like the others.
    fs::permissions(h / stale[1], fs::perms::owner_write, fs::perm_options::remove);
    fs::create_directory(h / ".tumbleload-folder1.part");
    fs::create_directory(h / "Sub");
    file(h / "Sub" / ".tumbleload-abcdef.part", "deeper");

    const Status removed = s.RemoveTemporaryFiles(u"H:\\");
    ASSERT_TRUE(removed) << test::Message(removed.error());
    // The matching folder and the subfolder stay beside the user's files. The list is sorted
    // because the comparison of vectors depends on order.
    std::vector<std::string> expected = users;
    expected.push_back(".tumbleload-folder1.part");
    expected.push_back("Sub");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(EntriesOf(h), expected);
    for (const std::string& name : users)
        EXPECT_EQ(ReadNative(h / name), "user's " + name);
    EXPECT_EQ(ReadNative(h / "Sub" / ".tumbleload-abcdef.part"), "deeper");

    // A folder without such files, and one that is not there.
    EXPECT_TRUE(s.RemoveTemporaryFiles(u"H:\\Sub\\"));
    // A missing folder is an error here, unlike a missing file in FlushFiles.
    EXPECT_FALSE(s.RemoveTemporaryFiles(u"H:\\Missing\\"));
}

} // namespace
} // namespace tl
