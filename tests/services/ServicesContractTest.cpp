// What every services backend does alike: listings, entries, lengths, attributes, deleting,
// making folders and whole files. The backends' own tests hold what differs.
#include "ServicesContract.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::ExistsCase;
using test::Message;

using Names = std::vector<std::u16string>;

// Derives from the shared fixture to give these tests a suite of their own. GoogleTest builds a
// fresh fixture for each test, so every test makes the files it needs on E: and H: itself and
// relies on none left by another.
class ServicesContract : public test::ContractFixture {};

// A folder counts as listable with or without the closing backslash. With folders counted, an
// empty one still gives "." and "..", so the fallback {} of a failed listing cannot pass for the
// right answer.
TEST_F(ServicesContract, EmptyAndMissingFolders) {
    fs::create_directory(e / "Empty");
    EXPECT_EQ(s.ListFolder(u"E:\\Empty\\", true).valueOr({}), (Names{u".", u".."}));
    EXPECT_EQ(s.ListFolder(u"E:\\Empty", true).valueOr({}), (Names{u".", u".."}));
    // Kept as a Result, since a fallback of an empty list would make a failed listing look like a
    // folder without files.
    auto files = s.ListFolder(u"E:\\Empty\\", false);
    ASSERT_TRUE(files);
    EXPECT_TRUE(files.value().empty());
    // An empty drive root has no entries at all on Windows, not even "." and "..".
    EXPECT_EQ(s.ListFolder(u"H:\\", true).valueOr({}), (Names{u".", u".."}));
    // The fallback holds one name, so a listing that fails is not empty and the check catches it.
    EXPECT_TRUE(s.ListFolder(u"H:\\", false).valueOr({u"?"}).empty());

    // Three ways to have nothing to list: a folder missing on a drive that is there, a drive that
    // is absent, and a path with no drive at all. Each must be an error, not an empty list.
    test::ExpectListingsFail(s, {u"E:\\Missing\\", u"K:\\", u"nowhere"});
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test beside the one that ServicesContract already has.
class EntryExistsContract : public ServicesContract,
                            public ::testing::WithParamInterface<ExistsCase> {};

// Every row runs against the same three entries, made anew for it, and asks about its one path
// twice. Only the Folder and DriveRoot rows change their answer with the flag; the dot file stays
// unseen under both.
TEST_P(EntryExistsContract, PlainVisibleFilesAndFolders) {
    file(e / "a.mp3");
    file(e / ".hidden");
    fs::create_directories(e / "Sub");
    const ExistsCase& c = GetParam();
    EXPECT_EQ(s.EntryExists(c.path, false), c.withoutFolders);
    EXPECT_EQ(s.EntryExists(c.path, true), c.withFolders);
}

// The lambda turns each row's name into the end of the test's name, so names must be unique and
// hold only letters, digits and underscores. A new row needs its own.
INSTANTIATE_TEST_SUITE_P(
    Paths, EntryExistsContract,
    ::testing::Values(ExistsCase{"File", u"E:\\a.mp3", true, true},
                      ExistsCase{"LowerCaseDrive", u"e:\\a.mp3", true, true},
                      ExistsCase{"DoubledBackslash", u"E:\\\\a.mp3", true, true},
                      ExistsCase{"DotFile", u"E:\\.hidden", false, false},
                      ExistsCase{"Folder", u"E:\\Sub", false, true},
                      ExistsCase{"DriveRoot", u"E:\\", false, true},
                      ExistsCase{"Missing", u"E:\\b.mp3", false, false},
                      ExistsCase{"MissingFolder", u"E:\\No\\a.mp3", false, false},
                      ExistsCase{"AbsentDrive", u"K:\\a.mp3", false, false},
                      ExistsCase{"NotDriveForm", u"a.mp3", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServicesContract, FileLengthIsSixtyFourBits) {
    // 3 << 30 is 3221225472, past the signed 32-bit limit of 2147483647, so a length squeezed into
    // such an integer would come back as -1073741824. The int64_t{3} matters too: shifting a plain
    // int that far would overflow it.
    test::MakeSparseFile(e / "big.bin", int64_t{3} << 30);
    EXPECT_EQ(s.FileLength(u"E:\\big.bin").valueOr(-1), int64_t{3} << 30);
    file(e / "small.bin", "12345");
    EXPECT_EQ(s.FileLength(u"E:\\small.bin").valueOr(-1), 5);
    fs::create_directory(e / "Sub");
    // A folder has no length to give, so the answer is an error rather than 0, which would read as
    // an empty file.
    EXPECT_FALSE(s.FileLength(u"E:\\Sub"));
    const auto missing = s.FileLength(u"E:\\none.bin");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, std::errc::no_such_file_or_directory);
    EXPECT_NE(Message(missing.error()).find("E:\\none.bin"), std::string::npos);
}

// The fallback 99 is none of the expected words. Without it a call that failed could pass for the
// 0 of a file with no attributes.
TEST_F(ServicesContract, ReadOnlyBitComesAndGoesAndFoldersStayFolders) {
    file(e / "a.mp3");
    fs::create_directory(e / "Sub");
    EXPECT_EQ(s.Attributes(u"E:\\a.mp3").valueOr(99), 0);
    EXPECT_EQ(s.Attributes(u"E:\\Sub").valueOr(99), AttrFolder);

    ASSERT_TRUE(s.SetAttributes(u"E:\\a.mp3", AttrReadOnly));
    EXPECT_EQ(s.Attributes(u"E:\\a.mp3").valueOr(99), AttrReadOnly);
    // The caller clears the bit by writing back the word less 1.
    ASSERT_TRUE(s.SetAttributes(u"E:\\a.mp3", 0));
    EXPECT_EQ(s.Attributes(u"E:\\a.mp3").valueOr(99), 0);

    // Writing back the word that was read from a folder has to succeed and change nothing, so a
    // caller may read, alter and write without treating folders apart.
    ASSERT_TRUE(s.SetAttributes(u"E:\\Sub", AttrFolder));
    EXPECT_EQ(s.Attributes(u"E:\\Sub").valueOr(99), AttrFolder);
    EXPECT_FALSE(s.Attributes(u"E:\\none"));
    EXPECT_FALSE(s.SetAttributes(u"E:\\none", 0));
}

// Each fallback is a kind other than the expected one: Missing where a file or folder is there,
// Other where nothing is. A failed call therefore never matches.
TEST_F(ServicesContract, EntryKindTellsPlainFilesFromEverythingElse) {
    file(e / "a.mp3");
    fs::create_directory(e / "Sub");
    EXPECT_EQ(s.EntryKindOf(u"E:\\a.mp3").valueOr(EntryKind::Missing), EntryKind::PlainFile);
    EXPECT_EQ(s.EntryKindOf(u"E:\\Sub").valueOr(EntryKind::Missing), EntryKind::Other);
    EXPECT_EQ(s.EntryKindOf(u"E:\\none").valueOr(EntryKind::Other), EntryKind::Missing);
    // A missing parent folder gives Missing as a value, the same as a missing file in a folder
    // that exists, and not an error.
    EXPECT_EQ(s.EntryKindOf(u"E:\\Gone\\a.mp3").valueOr(EntryKind::Other), EntryKind::Missing);
    // A drive that is not there: nothing to write over either way.
    const auto absent = s.EntryKindOf(u"K:\\a.mp3");
    // Backends may differ here: one may report an error, another Missing. What none may say is
    // PlainFile or Other, which would claim that something stands at that path.
    EXPECT_TRUE(!absent || absent.value() == EntryKind::Missing);
}

TEST_F(ServicesContract, DeleteFileRemovesOneFileButNoFolder) {
    file(e / "a.mp3");
    fs::create_directory(e / "Sub");

    EXPECT_TRUE(s.DeleteFile(u"E:\\a.mp3"));
    EXPECT_FALSE(fs::exists(e / "a.mp3"));
    // Sub is empty, so its contents are not what protects it: a folder is refused as such, and
    // RemoveEmptyFolder is the call for it.
    EXPECT_FALSE(s.DeleteFile(u"E:\\Sub"));
    EXPECT_TRUE(fs::is_directory(e / "Sub"));
    // The same path a second time, now that the file is gone: deleting nothing is an error that
    // names the path, not a quiet success.
    const auto missing = s.DeleteFile(u"E:\\a.mp3");
    ASSERT_FALSE(missing);
    EXPECT_NE(Message(missing.error()).find("E:\\a.mp3"), std::string::npos);
}

// Many at once, each as DeleteFile alone: its status in its place, the others still removed.
TEST_F(ServicesContract, DeleteFilesGivesEachFilesStatusInItsPlace) {
    std::vector<std::u16string> paths;
    for (int i = 0; i < 40; ++i) {
        file(e / (std::to_string(i) + ".mp3"), std::to_string(i));
        paths.push_back(u"E:\\" + Utf8ToUtf16(std::to_string(i)) + u".mp3");
    }
    fs::create_directory(e / "Sub");
    file(e / "Sub" / "inside.mp3");
    // The three bad paths go in by rising position, so a later insertion never moves an earlier
    // one and they end at exactly 5, 17 and 30 among 43 paths. The files around them shift: 5.mp3
    // moves to 6, 16.mp3 to 18 and 28.mp3 to 31. Inserting in another order would break the
    // indexes tested below.
    paths.insert(paths.begin() + 5, u"E:\\Sub");
    paths.insert(paths.begin() + 17, u"E:\\missing.mp3");
    paths.insert(paths.begin() + 30, u"K:\\a.mp3");

    const std::vector<Status> statuses = s.DeleteFiles(paths);
    // The loop below indexes both vectors with one counter, so a wrong count has to end the test
    // here.
    ASSERT_EQ(statuses.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        const bool fails = i == 5 || i == 17 || i == 30;
        EXPECT_EQ(statuses[i].ok(), !fails) << Utf16ToUtf8(paths[i]);
        if (fails) {
            EXPECT_NE(Message(statuses[i].error()).find(Utf16ToUtf8(paths[i])), std::string::npos);
        }
    }
    // All 40 files are gone though three paths among them failed, and the folder that was refused
    // still holds its file.
    EXPECT_EQ(test::EntriesOf(e), std::vector<std::string>{"Sub"});
    EXPECT_EQ(test::EntriesOf(e / "Sub"), std::vector<std::string>{"inside.mp3"});
    EXPECT_TRUE(s.DeleteFiles({}).empty());
}

TEST_F(ServicesContract, MakeFolderCreatesOneFolder) {
    EXPECT_TRUE(s.MakeFolder(u"E:\\New"));
    EXPECT_TRUE(fs::is_directory(e / "New"));
    // A folder that already exists is a failure, so success tells the caller that this call made
    // it.
    EXPECT_FALSE(s.MakeFolder(u"E:\\New"));
    // Only the last part of a path is created. The check after it makes sure the failed call left
    // no parent folder behind either.
    EXPECT_FALSE(s.MakeFolder(u"E:\\Missing\\New"));
    EXPECT_FALSE(fs::exists(e / "Missing"));
}

// Only an empty folder goes; one that holds anything, even a hidden file, stays whole, and a
// file is never taken for a folder.
TEST_F(ServicesContract, RemoveEmptyFolderRemovesOnlyAnEmptyFolder) {
    fs::create_directories(e / "Empty");
    fs::create_directories(e / "Full");
    file(e / "Full" / "song.mp3", "the user's song");
    fs::create_directories(e / "Hidden");
    file(e / "Hidden" / ".hidden", "hidden");
    file(e / "a.mp3", "a file");

    // The answer has three forms: true when the folder was removed, false when it was kept because
    // it holds something, and an error when there was no folder to judge. Testing the Result
    // itself asks only whether there was an error; value() tells the other two apart.
    const auto empty = s.RemoveEmptyFolder(u"E:\\Empty");
    ASSERT_TRUE(empty) << Message(empty.error());
    EXPECT_TRUE(empty.value());
    EXPECT_FALSE(fs::exists(e / "Empty"));
    for (const char16_t* kept : {u"E:\\Full", u"E:\\Hidden"}) {
        const auto full = s.RemoveEmptyFolder(kept);
        ASSERT_TRUE(full) << Message(full.error());
        EXPECT_FALSE(full.value()) << Utf16ToUtf8(kept);
    }
    EXPECT_EQ(test::ReadNative(e / "Full" / "song.mp3"), "the user's song");
    EXPECT_EQ(test::ReadNative(e / "Hidden" / ".hidden"), "hidden");
    // This tests for the error, not for the value false: a plain file is a wrong argument, whereas
    // a full folder is an ordinary answer.
    EXPECT_FALSE(s.RemoveEmptyFolder(u"E:\\a.mp3"));
    EXPECT_EQ(test::ReadNative(e / "a.mp3"), "a file");
    const auto missing = s.RemoveEmptyFolder(u"E:\\Missing");
    ASSERT_FALSE(missing);
    EXPECT_NE(Message(missing.error()).find("E:\\Missing"), std::string::npos);
}

// The first text is 21 bytes and the second 6. Writing over the old file without cutting it would
// leave "second longer content", which the read that follows would show.
TEST_F(ServicesContract, WriteFileAtomicReplacesWholeFileAndLeavesNothingBeside) {
    ASSERT_TRUE(s.WriteFileAtomic(u"E:\\tumbleload.ini", "first, longer content"));
    ASSERT_TRUE(s.WriteFileAtomic(u"E:\\tumbleload.ini", "second"));
    EXPECT_EQ(s.ReadWholeFile(u"E:\\tumbleload.ini").valueOr(""), "second");

    // A folder that holds something stands where the file should go. The write must fail and leave
    // the folder and its contents in place.
    fs::create_directory(e / "Folder.ini");
    file(e / "Folder.ini" / "inside", "kept");
    EXPECT_FALSE(s.WriteFileAtomic(u"E:\\Folder.ini", "x"));
    EXPECT_EQ(test::ReadNative(e / "Folder.ini" / "inside"), "kept");
    const auto missing = s.WriteFileAtomic(u"E:\\Missing\\a.ini", "x");
    ASSERT_FALSE(missing);
    EXPECT_NE(Message(missing.error()).find("E:\\Missing\\a.ini"), std::string::npos);
    EXPECT_FALSE(s.WriteFileAtomic(u"K:\\a.ini", "x"));
    // Checked last, so that it covers the failed writes as well as the successful ones: no
    // temporary file may remain after either.
    EXPECT_EQ(test::EntriesOf(e), (std::vector<std::string>{"Folder.ini", "tumbleload.ini"}));
}

TEST_F(ServicesContract, WriteFileWithLandsAWholeFileAndReplacesOnlyWhenTold) {
    // Default rules do not replace, which is no hindrance while the name is free. The value
    // returned is the number of bytes written, 9 for "converted".
    const auto written = s.WriteFileWith(u"E:\\song.mp3", "converted", CopyRules{});
    ASSERT_TRUE(written);
    EXPECT_EQ(written.value(), 9);
    EXPECT_EQ(test::ReadNative(e / "song.mp3"), "converted");

    const auto refused = s.WriteFileWith(u"E:\\song.mp3", "another", CopyRules{});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, std::make_error_code(std::errc::file_exists));
    EXPECT_EQ(test::ReadNative(e / "song.mp3"), "converted");
    // The first rule allows replacing and the second is the largest length allowed, here no limit
    // in practice.
    ASSERT_TRUE(s.WriteFileWith(u"E:\\song.mp3", "replaced", CopyRules{true, INT64_MAX}));
    EXPECT_EQ(test::ReadNative(e / "song.mp3"), "replaced");

    // Five bytes against a limit of 4. The name is free, so the length alone causes the refusal,
    // and it has an error code of its own.
    const auto large = s.WriteFileWith(u"E:\\large.mp3", "12345", CopyRules{false, 4});
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error().code, std::make_error_code(std::errc::file_too_large));

    fs::create_directory(e / "Folder.mp3");
    file(e / "Folder.mp3" / "inside", "kept");
    // Leave to replace covers files only: a folder of that name is still refused, even with the
    // rule set.
    EXPECT_FALSE(s.WriteFileWith(u"E:\\Folder.mp3", "x", CopyRules{true, INT64_MAX}));
    EXPECT_EQ(test::ReadNative(e / "Folder.mp3" / "inside"), "kept");
    const auto missing = s.WriteFileWith(u"E:\\Missing\\a.mp3", "x", CopyRules{});
    ASSERT_FALSE(missing);
    EXPECT_NE(Message(missing.error()).find("E:\\Missing\\a.mp3"), std::string::npos);
    // Nothing beside: no temporary file, no file over the limit.
    EXPECT_EQ(test::EntriesOf(e), (std::vector<std::string>{"Folder.mp3", "song.mp3"}));
}

// The paths are a missing file, a folder, a file on an absent drive and a name without a drive.
// Each error must hold the path just as the caller wrote it.
TEST_F(ServicesContract, ReadWholeFileFailsWithThePath) {
    fs::create_directory(e / "Sub");
    for (const char16_t* path : {u"E:\\none", u"E:\\Sub", u"K:\\a", u"a"}) {
        const auto read = s.ReadWholeFile(path);
        ASSERT_FALSE(read) << Utf16ToUtf8(path);
        EXPECT_NE(read.error().message.find(path), std::u16string::npos);
    }
    file(e / "empty", "");
    // An empty file is a success with no bytes. The fallback "?" keeps a failed read from looking
    // the same.
    EXPECT_EQ(s.ReadWholeFile(u"E:\\empty").valueOr("?"), "");
}

// The count is an upper bound: asking for 12 bytes of a 2-byte file gives those 2 without an
// error, and asking for 0 gives an empty success. Errors are left for paths that cannot be read as
// files, as with ReadWholeFile.
TEST_F(ServicesContract, ReadFileStartGivesTheFirstBytesOrTheWholeShorterFile) {
    file(e / "song.mp3", "ID3 and the rest of the song");
    file(e / "short", "ID");
    file(e / "empty", "");
    const struct {
        const char16_t* path;
        size_t count;
        std::string start;
    } reads[] = {
        {u"E:\\song.mp3", 3, "ID3"},
        {u"E:\\song.mp3", 0, ""},
        {u"E:\\short", 12, "ID"},
        {u"E:\\empty", 12, ""},
    };
    for (const auto& r : reads)
        EXPECT_EQ(s.ReadFileStart(r.path, r.count).valueOr("?"), r.start)
            << Utf16ToUtf8(r.path) << " " << r.count;
    fs::create_directory(e / "Sub");
    for (const char16_t* path : {u"E:\\none", u"E:\\Sub", u"K:\\a", u"a"}) {
        const auto read = s.ReadFileStart(path, 12);
        ASSERT_FALSE(read) << Utf16ToUtf8(path);
        EXPECT_NE(read.error().message.find(path), std::u16string::npos);
    }
    EXPECT_EQ(test::ReadNative(e / "song.mp3"), "ID3 and the rest of the song");
}

// LockInstance answers in three ways: an error when the lock file cannot be opened or made, a null
// value when someone else holds it, and an object that holds the lock for as long as it lives. A
// caller must test for both the error and the null.
TEST_F(ServicesContract, LockInstanceHoldsOneAtATimeAndReleasesOnDestruction) {
    file(e / "tumbleload.ini.lock", "left by an earlier run");
    struct Case {
        const char* name;
        std::u16string path;
        const char* file;
    };
    const Case cases[] = {
        {"a new lock file", u"E:\\new.lock", "new.lock"},
        {"a lock file left behind", u"E:\\tumbleload.ini.lock", "tumbleload.ini.lock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What the file held before locking, or nothing where it did not exist. The same
        // comparison below then proves that an old file keeps its text and a new one stays empty.
        const std::string before =
            fs::exists(e / c.file) ? test::ReadNative(e / c.file) : std::string();
        auto first = s.LockInstance(c.path);
        ASSERT_TRUE(first) << Message(first.error());
        ASSERT_NE(first.value(), nullptr);
        // Another hold on the same file, even from the same process, is refused.
        auto second = s.LockInstance(c.path);
        ASSERT_TRUE(second) << Message(second.error());
        EXPECT_EQ(second.value(), nullptr);
        // Destroying the holder is what frees the lock. The file stays on disk, so its presence
        // alone never means that it is locked.
        first.value().reset();
        auto third = s.LockInstance(c.path);
        ASSERT_TRUE(third);
        EXPECT_NE(third.value(), nullptr);
        // The lock file is made where missing but never written.
        EXPECT_TRUE(fs::is_regular_file(e / c.file));
        EXPECT_EQ(test::ReadNative(e / c.file), before);
    }
    // Where no lock file can be made the answer is an error and not null, since null would wrongly
    // say that another instance is running.
    for (const char16_t* path : {u"E:\\Missing\\a.lock", u"K:\\a.lock"}) {
        const auto refused = s.LockInstance(path);
        ASSERT_FALSE(refused) << Utf16ToUtf8(path);
        EXPECT_NE(refused.error().message.find(path), std::u16string::npos);
    }
}

} // namespace
} // namespace tl

namespace tl {
namespace {

// Tests for the calls that read folders and measure files in bulk. Their answers are held against
// the calls that take one path at a time, so the two ways of asking cannot drift apart.
class WalkContract : public test::ContractFixture {
protected:
    // What the path-based operations say of `folder`: its files, and its subfolders with their
    // identities.
    void expectSameAsByPath(const FolderContents& got, const std::u16string& folder) {
        const std::u16string base = folder + u"\\";
        // Whole vectors are compared, so the order of the names counts too. A failed listing gives
        // "?", a name that Windows and these tests never use for a file.
        EXPECT_EQ(got.files, s.ListFolder(base, false).valueOr({u"?"}));
        std::vector<std::u16string> folders;
        for (const std::u16string& name : s.ListFolder(base, true).valueOr({}))
            if (name != u"." && name != u".." && s.IsFolder(base + name))
                folders.push_back(name);
        // ListFolder with folders counted also gives files, "." and "..", which the loop above
        // filters out. The sizes must match before the loop indexes both lists; a failed ASSERT
        // leaves only this helper, and the calling test goes on.
        ASSERT_EQ(got.folders.size(), folders.size());
        for (size_t i = 0; i < folders.size(); ++i) {
            EXPECT_EQ(got.folders[i].name, folders[i]);
            ASSERT_TRUE(got.folders[i].id);
            EXPECT_EQ(got.folders[i].id.value(), s.FolderIdentity(base + folders[i]).value());
        }
        // Sizes are optional: a backend may leave them all out, but if it gives any it must give
        // one for each file, in the same order. The fallback -2 is no length, and it differs from
        // the -1 that the bulk calls use for an entry they could not measure.
        if (!got.sizes.empty()) {
            ASSERT_EQ(got.sizes.size(), got.files.size());
            for (size_t i = 0; i < got.files.size(); ++i)
                EXPECT_EQ(got.sizes[i], s.FileLength(base + got.files[i]).valueOr(-2));
        }
    }
};

TEST_F(WalkContract, ReadFolderGivesWhatTheListingsGiveByPathAndThroughItsParent) {
    fs::create_directories(e / "Lib/Sub/Deeper");
    fs::create_directories(e / "Lib/Another");
    file(e / "Lib/b.mp3", "12345");
    file(e / "Lib/a.txt", "1");
    file(e / "Lib/Sub/c.mp3", "123");
    // The top of a walk has no parent, so it is opened by its path alone, with a null parent and
    // an empty name.
    auto lib = s.OpenFolder(u"E:\\Lib", nullptr, u"");
    ASSERT_TRUE(lib);
    auto contents = s.ReadFolder(*lib.value(), u"E:\\Lib");
    ASSERT_TRUE(contents);
    expectSameAsByPath(contents.value(), u"E:\\Lib");
    // The files come in name order although b.mp3 was made first, and the subfolders are not among
    // them.
    EXPECT_EQ(contents.value().files, (std::vector<std::u16string>{u"a.txt", u"b.mp3"}));

    // A subfolder is opened through its parent's handle and its bare name, with the full path
    // passed as well. The pointer is only lent: `lib` still owns the parent and keeps it alive
    // here.
    auto sub = s.OpenFolder(u"E:\\Lib\\Sub", lib.value().get(), u"Sub");
    ASSERT_TRUE(sub);
    auto subContents = s.ReadFolder(*sub.value(), u"E:\\Lib\\Sub");
    ASSERT_TRUE(subContents);
    expectSameAsByPath(subContents.value(), u"E:\\Lib\\Sub");

    for (const char16_t* missing : {u"E:\\Missing", u"K:\\Lib"}) {
        auto opened = s.OpenFolder(missing, nullptr, u"");
        // A backend may notice a missing folder when opening it or only when reading it. Both are
        // folded into one Result, so the test asks for an error that names the path and not for
        // the step that finds it.
        const Result<FolderContents> listed = opened ? s.ReadFolder(*opened.value(), missing)
                                                     : Result<FolderContents>(opened.error());
        ASSERT_FALSE(listed) << Utf16ToUtf8(missing);
        EXPECT_NE(listed.error().message.find(missing), std::u16string::npos)
            << Message(listed.error());
    }
}

TEST_F(WalkContract, FileLengthsAgreeWithFileLengthOrLeaveItToIt) {
    fs::create_directories(e / "Lib/Sub");
    file(e / "Lib/b.mp3", "12345");
    file(e / "Lib/a.txt", "");
    file(e / "Lib/Sub/c.mp3", "123");
    // Files of several folders, a missing folder among them, and names that are no bare names.
    const std::vector<FolderFile> files = {
        {u"E:\\Lib", u"b.mp3"},      {u"E:\\Lib", u"a.txt"},     {u"E:\\Lib", u"gone.mp3"},
        {u"E:\\Lib", u"Sub"},        {u"E:\\Missing", u"b.mp3"}, {u"E:\\Lib\\Sub", u"c.mp3"},
        {u"E:\\Lib", u"Sub\\c.mp3"}, {u"E:\\Lib", u"Sub/c.mp3"}, {u"K:\\Lib", u"b.mp3"},
    };
    const std::vector<int64_t> sizes = s.FileLengths(files);
    // An empty vector means that the backend measures nothing in bulk and leaves it to FileLength.
    // That is accepted only where MeasuresInBatches is false.
    if (test::MeasuresInBatches || !sizes.empty()) {
        // One number for each file, in the order asked: 5 bytes, 0 for the empty file, which is a
        // real length, and 3 for c.mp3 in its own folder. The rest are -1: missing files, a
        // folder, an absent drive, and Sub\c.mp3 and Sub/c.mp3, which exist but are not bare
        // names.
        EXPECT_EQ(sizes, (std::vector<int64_t>{5, 0, -1, -1, -1, 3, -1, -1, -1}));
    }
}

TEST_F(WalkContract, FileLengthsOfAFolderOfManyFilesAgreeWithFileLength) {
    // Enough files that a backend shares them out among threads.
    fs::create_directories(e / "Many");
    std::vector<std::u16string> names;
    for (int i = 0; i < 5000; ++i) {
        names.push_back(u"t" + Utf8ToUtf16(std::to_string(i)) + u".mp3");
        const fs::path p = e / "Many" / Utf16ToUtf8(names.back());
        file(p, "");
        // Lengths step by 7 and wrap at 1000: file 142 gets 994 and file 143 gets 1. As 7 and 1000
        // share no factor, any 1000 files in a row all differ in length, so an answer put in a
        // neighbour's place shows.
        fs::resize_file(p, static_cast<uintmax_t>(i * 7 % 1000));
    }
    std::vector<FolderFile> files;
    for (const std::u16string& name : names)
        files.push_back({u"E:\\Many", name});
    const std::vector<int64_t> sizes = s.FileLengths(files);
    // Nothing to compare where the backend leaves lengths to FileLength. A backend that must
    // measure in bulk goes on and fails the size check instead.
    if (!test::MeasuresInBatches && sizes.empty())
        return;
    ASSERT_EQ(sizes.size(), files.size());
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(sizes[static_cast<size_t>(i)], i * 7 % 1000) << i;
}

TEST_F(WalkContract, FileStampsAgreeWithFileLengthAndModificationTime) {
    fs::create_directories(e / "Lib/Sub");
    file(e / "Lib/b.mp3", "12345");
    file(e / "Lib/a.txt", "");
    file(e / "Lib/Sub/c.mp3", "123");
    const std::vector<FolderFile> files = {
        {u"E:\\Lib", u"b.mp3"},      {u"E:\\Lib", u"a.txt"},     {u"E:\\Lib", u"gone.mp3"},
        {u"E:\\Lib", u"Sub"},        {u"E:\\Missing", u"b.mp3"}, {u"E:\\Lib\\Sub", u"c.mp3"},
        {u"E:\\Lib", u"Sub\\c.mp3"}, {u"E:\\Lib", u"Sub/c.mp3"}, {u"K:\\Lib", u"b.mp3"},
    };
    const std::vector<FileStamp> stamps = s.FileStamps(files);
    // Unlike FileLengths, this call may not answer with an empty vector: it owes one stamp for
    // each file on every backend.
    ASSERT_EQ(stamps.size(), files.size());
    const std::vector<int64_t> sizes = {5, 0, -1, -1, -1, 3, -1, -1, -1};
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stamps[i].size, sizes[i]);
        // An entry without a length is missing, a folder or badly named, so there is no time to
        // compare it with.
        if (sizes[i] < 0)
            continue;
        const std::u16string path =
            std::u16string(files[i].folder) + u"\\" + std::u16string(files[i].name);
        EXPECT_EQ(stamps[i].modified, s.ModificationTime(path).valueOr(-1));
    }
    // An edit that keeps the length shows in the time.
    fs::last_write_time(e / "Lib/b.mp3",
                        fs::last_write_time(e / "Lib/b.mp3") + std::chrono::seconds(3));
    // Asking for one file alone has to work as well. Its length is still 5, so only the time tells
    // that it changed.
    const std::vector<FileStamp> later = s.FileStamps({files[0]});
    EXPECT_EQ(later[0].size, 5);
    EXPECT_NE(later[0].modified, stamps[0].modified);
}

TEST_F(WalkContract, FileStampsOfAFolderOfManyFilesAgreeWithEachFile) {
    fs::create_directories(e / "Many");
    std::vector<std::u16string> names;
    for (int i = 0; i < 3000; ++i) {
        names.push_back(u"t" + Utf8ToUtf16(std::to_string(i)) + u".mp3");
        const fs::path p = e / "Many" / Utf16ToUtf8(names.back());
        file(p, "");
        fs::resize_file(p, static_cast<uintmax_t>(i * 7 % 1000));
    }
    std::vector<FolderFile> files;
    for (const std::u16string& name : names)
        files.push_back({u"E:\\Many", name});
    // The lengths follow the same pattern of 7 as in the FileLengths test, so a stamp in the wrong
    // place shows here too.
    const std::vector<FileStamp> stamps = s.FileStamps(files);
    ASSERT_EQ(stamps.size(), files.size());
    for (int i = 0; i < 3000; ++i) {
        const auto k = static_cast<size_t>(i);
        // The length is checked for all 3000 files, the time for every 37th from 0 to 2997, which
        // makes 82 of them. ASSERT stops at the first mismatch instead of printing thousands.
        ASSERT_EQ(stamps[k].size, i * 7 % 1000) << i;
        // The times of a sample: each one asked alone is slow under Wine.
        if (i % 37 == 0)
            ASSERT_EQ(stamps[k].modified, s.ModificationTime(u"E:\\Many\\" + names[k]).valueOr(-1))
                << i;
    }
}

} // namespace
} // namespace tl
