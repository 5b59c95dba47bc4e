// The kernel calls that a copy stops trying where a volume refused them: what counts as a refusal,
// what is remembered for which volumes, and, on file systems that really refuse them (exFAT and
// FAT through FUSE) or take them (tmpfs), that no copy ever replaces a file, whether nothing is
// known yet or the refusals are remembered.
#include "services/posix/RefusedCalls.h"

#include "LoopVolume.h"
#include "TempDir.h"
#include "Tmpfs.h"
#include "services/posix/FileCopy.h"
#include "services/posix/FileHandles.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tl {
namespace {

namespace fs = std::filesystem;
using posix::KernelCall;
using posix::KernelCalls;
using posix::VolumeKey;
using Strings = std::vector<std::string>;

struct ErrorCase {
    KernelCall call;
    int error;
    bool unsupported;
};

TEST(RefusedCalls, OnlyErrorsThatSayTheCallCannotWorkThereCountAsRefusals) {
    const ErrorCase cases[] = {
        {KernelCall::Reflink, EOPNOTSUPP, true},
        {KernelCall::Reflink, EXDEV, true},
        {KernelCall::Reflink, EINVAL, true},
        {KernelCall::Reflink, ENOTTY, true},
        {KernelCall::Reflink, EIO, false},
        {KernelCall::Reflink, ENOSPC, false},
        {KernelCall::CopyRange, EXDEV, true},
        {KernelCall::CopyRange, ENOSYS, true},
        {KernelCall::CopyRange, EIO, false},
        {KernelCall::CopyRange, ENOSPC, false},
        {KernelCall::CopyRange, EBADF, false},
        {KernelCall::RenameNoReplace, EINVAL, true},
        {KernelCall::RenameNoReplace, ENOSYS, true},
        // The answer to a name that is taken, or a failure of this one rename, is never a refusal.
        {KernelCall::RenameNoReplace, EEXIST, false},
        {KernelCall::RenameNoReplace, EPERM, false},
        {KernelCall::RenameNoReplace, EACCES, false},
        {KernelCall::RenameNoReplace, ENOSPC, false},
        {KernelCall::Link, EPERM, true},
        {KernelCall::Link, EOPNOTSUPP, true},
        {KernelCall::Link, EEXIST, false},
        {KernelCall::Link, EMLINK, false},
        {KernelCall::Link, EACCES, false},
        {KernelCall::Link, EIO, false},
        {KernelCall::UnnamedFile, EOPNOTSUPP, true},
        {KernelCall::UnnamedFile, EISDIR, true},
        {KernelCall::UnnamedFile, ENOSPC, false},
        {KernelCall::UnnamedFile, EACCES, false},
    };
    for (const ErrorCase& c : cases)
        EXPECT_EQ(posix::MeansUnsupported(c.call, c.error), c.unsupported)
            << "call " << static_cast<int>(c.call) << ", errno " << c.error;
}

TEST(RefusedCalls, KernelCopiesAreRememberedPerPairOfVolumesRenamesPerDestination) {
    const VolumeKey library{1, "ext4"};
    const VolumeKey otherLibrary{2, "btrfs"};
    const VolumeKey card{3, "exfat"};
    // A device number that another volume had before: the type tells it apart.
    const VolumeKey stickOnTheCardsNumber{3, "ext4"};
    posix::RefusedCalls refused;
    EXPECT_EQ(refused.allowed(library, card), KernelCalls{});

    KernelCalls found;
    found.reflink = false;
    found.renameNoReplace = false;
    refused.remember(library, card, found);
    EXPECT_EQ(refused.allowed(library, card), found);

    // Another source onto the same card: the rename stays refused, the reflink is tried again.
    KernelCalls fromElsewhere;
    fromElsewhere.renameNoReplace = false;
    EXPECT_EQ(refused.allowed(otherLibrary, card), fromElsewhere);
    EXPECT_EQ(refused.allowed(library, stickOnTheCardsNumber), KernelCalls{});
    EXPECT_EQ(refused.allowed(card, library), KernelCalls{});

    // Later refusals add to what is known; a copy that found everything allowed takes none back.
    KernelCalls more;
    more.copyRange = false;
    more.link = false;
    refused.remember(library, card, more);
    refused.remember(library, card, KernelCalls{});
    EXPECT_EQ(refused.allowed(library, card), (KernelCalls{false, false, false, false}));
    KernelCalls renamesOnly;
    renamesOnly.renameNoReplace = false;
    renamesOnly.link = false;
    EXPECT_EQ(refused.allowed(otherLibrary, card), renamesOnly);
}

// A file as the user left it: bytes, mode bits, length and modification time.
struct FileState {
    std::string bytes;
    mode_t mode = 0;
    off_t size = 0;
    int64_t mtimeSeconds = 0;
    long mtimeNanoseconds = 0;

    bool operator==(const FileState&) const = default;
};

FileState stateOf(const fs::path& file) {
    FileState state;
    struct stat st;
    if (::lstat(file.c_str(), &st) != 0)
        return state;
    state.bytes = test::ReadNative(file);
    state.mode = st.st_mode;
    state.size = st.st_size;
    state.mtimeSeconds = st.st_mtim.tv_sec;
    state.mtimeNanoseconds = st.st_mtim.tv_nsec;
    return state;
}

void PrintTo(const FileState& s, std::ostream* out) {
    *out << "\"" << s.bytes << "\" mode " << std::oct << s.mode << std::dec << " size " << s.size
         << " mtime " << s.mtimeSeconds << "." << s.mtimeNanoseconds;
}

uint64_t deviceOf(const fs::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_dev) : 0;
}

// A temporary file in `folder` that is to take the name of `target`, which another program has
// taken since the copy began: under every state of what is known it must give EEXIST and leave
// `target` exactly as it was. Returns the calls as the attempt left them.
KernelCalls raceForTheName(const fs::path& folder, const fs::path& target, KernelCalls known) {
    const FileState before = stateOf(target);
    posix::TempFile temp(folder.string());
    EXPECT_EQ(temp.error(), 0);
    EXPECT_FALSE(posix::WriteAll(temp.file().get(), "the copy", 8).has_value());
    EXPECT_EQ(temp.file().close(), 0);
    EXPECT_EQ(temp.renameBeside(target.string(), known), EEXIST);
    EXPECT_EQ(stateOf(target), before);
    return known;
}

// The same for a copy made as a file without a name, where the file system can make one: while
// it is written no entry shows it, and naming it where the name is taken gives EEXIST and leaves
// `target` as it was. Gives whether the file system made such a file.
bool raceUnnamedForTheName(const fs::path& folder, const fs::path& target) {
    const FileState before = stateOf(target);
    const Strings entries = test::EntriesOf(folder);
    bool unnamed = true;
    posix::TempFile temp(folder.string(), &unnamed);
    EXPECT_EQ(temp.error(), 0);
    EXPECT_EQ(unnamed, temp.unnamed());
    if (!temp.unnamed())
        return false;
    EXPECT_FALSE(posix::WriteAll(temp.file().get(), "the copy", 8).has_value());
    EXPECT_EQ(test::EntriesOf(folder), entries) << "the file without a name shows";
    EXPECT_EQ(temp.nameAs(target.string()), EEXIST);
    EXPECT_EQ(stateOf(target), before);
    const fs::path named = folder / "named.mp3";
    EXPECT_EQ(temp.nameAs(named.string()), 0);
    EXPECT_EQ(test::ReadNative(named), "the copy");
    fs::remove(named);
    return true;
}

// The copies onto `folder`: one onto the user's file, refused, and one onto a free name, which
// lands and teaches `refused` what the volume refuses.
void copyBothWays(const fs::path& source, const fs::path& folder, const fs::path& mine,
                  const std::string& freeName, const posix::CallMemory& memory) {
    const FileState before = stateOf(mine);
    int64_t copied = -1;
    const auto onMine =
        posix::CopyFileTo(source.string(), mine.string(), false, INT64_MAX, copied, memory);
    ASSERT_TRUE(onMine.has_value());
    EXPECT_EQ(onMine->code, EEXIST);
    EXPECT_EQ(stateOf(mine), before);

    const auto onFree = posix::CopyFileTo(source.string(), (folder / freeName).string(), false,
                                          INT64_MAX, copied, memory);
    EXPECT_FALSE(onFree.has_value()) << (onFree ? std::strerror(onFree->code) : "");
    EXPECT_EQ(copied, static_cast<int64_t>(test::ReadNative(source).size()));
    EXPECT_EQ(test::ReadNative(folder / freeName), test::ReadNative(source));
}

class RefusingFileSystem : public ::testing::TestWithParam<const char*> {};

// exFAT and FAT through FUSE refuse both renameat2 with RENAME_NOREPLACE and link, so a copy
// falls back to testing the name just before a plain rename. Once that is remembered the copies
// go straight to the fallback, which must still refuse a name that is taken.
TEST_P(RefusingFileSystem, NoCopyReplacesAFileBeforeOrAfterItsRefusalsAreRemembered) {
    const std::string format = GetParam();
    test::LoopVolume volume(format, 64);
    if (auto refused = volume.mount())
        GTEST_SKIP() << *refused;
    const fs::path card = volume.mountPoint() / "Music";
    fs::create_directory(card);
    test::TempDir library;
    const fs::path source = library.writeFile("song.mp3", std::string(70000, 'n'));
    const fs::path mine = card / "mine.mp3";
    {
        const int fd = ::open(mine.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "the user's own file", 19), 19);
        ASSERT_EQ(::close(fd), 0);
    }
    const FileState original = stateOf(mine);

    posix::RefusedCalls refused;
    const posix::CallMemory memory{&refused, "", format};
    const VolumeKey from{deviceOf(library.path()), ""};
    const VolumeKey onto{deviceOf(card), format};
    ASSERT_NE(onto.device, from.device);

    // The first copies: nothing is known yet.
    ASSERT_EQ(refused.allowed(from, onto), KernelCalls{});
    EXPECT_FALSE(raceUnnamedForTheName(card, mine)) << "the card made a file without a name";
    raceForTheName(card, mine, KernelCalls{});
    KernelCalls noRename;
    noRename.renameNoReplace = false;
    const KernelCalls afterLink = raceForTheName(card, mine, noRename);
    EXPECT_EQ(afterLink, noRename) << "a taken name is no refusal of link";
    copyBothWays(source, card, mine, "first.mp3", memory);

    // The file system's refusals are remembered, across file systems the reflink's too.
    const KernelCalls known = refused.allowed(from, onto);
    EXPECT_FALSE(known.renameNoReplace);
    EXPECT_FALSE(known.link);
    EXPECT_FALSE(known.reflink);
    EXPECT_FALSE(known.unnamedFile);

    // The later copies try neither, and still refuse the taken name.
    raceForTheName(card, mine, known);
    copyBothWays(source, card, mine, "later.mp3", memory);
    EXPECT_EQ(refused.allowed(from, onto), known);

    EXPECT_EQ(stateOf(mine), original);
    EXPECT_EQ(test::EntriesOf(card), (Strings{"first.mp3", "later.mp3", "mine.mp3"}));
}

INSTANTIATE_TEST_SUITE_P(Formats, RefusingFileSystem, ::testing::Values("exfat", "vfat"),
                         [](const auto& info) { return std::string(info.param); });

// tmpfs renames without replacing and links: neither is ever taken for refused, so its copies
// keep the rename that no other program can slip in front of.
TEST(RefusedCallsOnTmpfs, RenameWithoutReplacingStaysInUse) {
    test::TempDir temp;
    const fs::path ram = temp.makeFolder("ram");
    test::Tmpfs volume(ram, 1 << 20);
    if (!volume.mounted())
        GTEST_SKIP() << volume.why();
    const fs::path source = temp.writeFile("library/song.mp3", std::string(5000, 's'));
    const fs::path mine = ram / "mine.mp3";
    {
        const int fd = ::open(mine.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "mine", 4), 4);
        ASSERT_EQ(::close(fd), 0);
        ASSERT_EQ(::chmod(mine.c_str(), 0440), 0);
    }
    const FileState original = stateOf(mine);

    posix::RefusedCalls refused;
    const posix::CallMemory memory{&refused, "", "tmpfs"};
    const VolumeKey from{deviceOf(source), ""};
    const VolumeKey onto{deviceOf(ram), "tmpfs"};
    copyBothWays(source, ram, mine, "first.mp3", memory);
    const KernelCalls known = refused.allowed(from, onto);
    EXPECT_TRUE(known.renameNoReplace);
    EXPECT_TRUE(known.link);
    EXPECT_TRUE(known.unnamedFile);
    EXPECT_TRUE(raceUnnamedForTheName(ram, mine));
    EXPECT_FALSE(known.reflink) << "tmpfs has no reflink";
    EXPECT_EQ(raceForTheName(ram, mine, known), known);
    copyBothWays(source, ram, mine, "later.mp3", memory);

    EXPECT_EQ(stateOf(mine), original);
    EXPECT_EQ(test::EntriesOf(ram), (Strings{"first.mp3", "later.mp3", "mine.mp3"}));
}

// A user without the capability to name a file by its descriptor alone: the copy is named
// through /proc, and a taken name is still refused. In a child that has become nobody.
TEST(UnnamedCopies, AreNamedThroughProcForAnOrdinaryUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "becoming another user needs root";
    test::TempDir temp;
    const fs::path folder = temp.makeFolder("open");
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const fs::path taken = temp.writeFile("open/taken.mp3", "the user's");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        bool unnamed = true;
        posix::TempFile file(folder.string(), &unnamed);
        if (file.error() != 0 || !file.unnamed())
            ::_exit(11);
        if (posix::WriteAll(file.file().get(), "the copy", 8))
            ::_exit(12);
        if (file.nameAs(taken.string()) != EEXIST)
            ::_exit(13);
        if (file.nameAs((folder / "new.mp3").string()) != 0)
            ::_exit(14);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(test::ReadNative(taken), "the user's");
    EXPECT_EQ(test::ReadNative(folder / "new.mp3"), "the copy");
    EXPECT_EQ(test::EntriesOf(folder), (Strings{"new.mp3", "taken.mp3"}));
}

} // namespace
} // namespace tl
