// What a run must never do, over real folders: touch a device when the library cannot be read
// or holds nothing for it, reach through a link, overwrite a file it did not copy, overrun the
// budget with a file that grew, call a device done before its copies are flushed, or leave a
// killed copy's temporary file behind for good.
#include "Drives.h"
#include "EngineFixtures.h"
#include "FaultyServices.h"
#include "ForwardingServices.h"
#include "base/TemporaryName.h"
#include "base/Text.h"
#include "engine/FindFilesC.h"
#include "engine/RefillPlan.h"
#include "engine/StartRun.h"
#include "settings/MainC.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::Operation;

// One entry as the user would find it: a file's content and permissions, a link's target.
struct Entry {
    // One of "link", "file" or "folder". A path that turns from a file into a link therefore
    // differs in a comparison even when the bytes read through it are the same.
    std::string kind;
    std::string content;
    // Stays at none for a link, because SnapshotOf fills in only the kind and the target there.
    // Files and folders carry their real modes, so a run that clears a read-only mode and changes
    // nothing else still shows up.
    fs::perms perms = fs::perms::none;
    friend bool operator==(const Entry&, const Entry&) = default;
};
using Snapshot = std::map<std::string, Entry>;

// GoogleTest finds this by argument-dependent lookup when a comparison fails. The content is cut
// to 40 characters because some tests write files of hundreds of kilobytes. The modes come out as
// a decimal number, not octal.
void PrintTo(const Entry& e, std::ostream* out) {
    *out << e.kind << " " << e.content.substr(0, 40) << " " << static_cast<int>(e.perms);
}

// Every entry below `root`, links not followed.
Snapshot SnapshotOf(const fs::path& root) {
    Snapshot snapshot;
    // With an error code in place of exceptions, a root that does not exist gives an empty map,
    // and an error on the way ends the walk with what was gathered so far.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // symlink_status looks at the link itself, where status would report what it points to.
        // The iterator does not enter linked folders by default either, so a link back to a parent
        // cannot make the walk endless.
        const fs::file_status status = it->symlink_status();
        Entry entry;
        if (fs::is_symlink(status)) {
            entry = {"link", fs::read_symlink(it->path()).string()};
        } else if (fs::is_regular_file(status)) {
            entry = {"file", test::ReadNative(it->path()), status.permissions()};
        } else {
            entry = {"folder", "", status.permissions()};
        }
        // Keys are relative to the root with forward slashes, such as "Music/Sub/b.mp3". Two
        // snapshots of the same root thus compare entry by entry, and an added or lost entry makes
        // them unequal.
        snapshot[it->path().lexically_relative(root).generic_string()] = entry;
    }
    return snapshot;
}

// Lists one level only, with subfolders and links among the names. Unlike SnapshotOf it throws
// when the folder is missing, which fails the calling test.
std::set<std::string> NamesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

bool Contains(const std::u16string& text, const char* part) {
    return Utf16ToUtf8(text).find(part) != std::string::npos;
}

// Arranges files directly on the native folders and then runs the engine through the
// fault-injecting wrapper. What a test writes is therefore not counted as a service call; what the
// run does is.
class RunSafety : public ::testing::Test {
public:
    test::Drives drives{{{'C', 2}, {'L', 2}, {'E', 1}, {'F', 1}}};
    // Wraps the services of `drives`, so it has to be declared after that member: members are
    // built in declaration order and destroyed in reverse.
    test::FaultyServices services{drives.services()};
    SetParState settings;
    test::RecordingDisplay display;
    test::FixedClock clock;
    RunState run;

    // An empty relative path returns the root itself, because joining a path with "" would add a
    // trailing separator and leave it with an empty file name.
    fs::path native(char drive, const std::string& relative = {}) const {
        return relative.empty() ? drives.root(drive) : drives.root(drive) / relative;
    }
    // Drive letters map to folders below the temporary one: write('E', "Music/x.mp3", ...) creates
    // drive-E/Music/x.mp3. With readOnly the three write bits are taken away and the read bits
    // stay, so the tests can still compare the content.
    fs::path write(char drive, const std::string& relative, const std::string& content,
                   bool readOnly = false) {
        const fs::path p =
            drives.temp().writeFile(std::string("drive-") + drive + "/" + relative, content);
        if (readOnly)
            fs::permissions(
                p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                fs::perm_options::remove);
        return p;
    }
    void profile(std::u16string name, std::u16string dest, std::u16string extensions,
                 int32_t capacityMB, int16_t kind = 1) {
        settings.Devices.push_back(test::MakeProfile(std::move(name), std::move(dest),
                                                     std::move(extensions), capacityMB, kind, 0));
        // The header holds its own count of the profiles, so it is brought into step after each
        // push_back.
        settings.Header.DeviceCount = static_cast<int16_t>(settings.Devices.size());
    }
    // Takes the services as an argument so that a test can put another layer over the fixture's
    // wrapper. The fixture's `run` can be read after the call, as KeptFile does with its
    // selection.
    RunReport start(Services& with) {
        RunContext context{settings, with, display, clock, run};
        return StartRun(context);
    }
    RunReport start() { return start(services); }

    // Looks at both sides: no changing call reached the wrapper, and the display's texts are empty
    // with the display enabled again. The call counts also catch a change that was made and then
    // undone, which a snapshot would miss.
    void expectNothingChanged() const {
        EXPECT_EQ(services.calls(Operation::DeleteFile), 0);
        EXPECT_EQ(services.calls(Operation::SetAttributes), 0);
        EXPECT_EQ(services.calls(Operation::CopyFile), 0);
        EXPECT_EQ(display.WorkL, u"");
        EXPECT_EQ(display.PercL, u"");
        EXPECT_EQ(display.PercT, u"");
        EXPECT_TRUE(display.enabled);
    }
};

struct UnreadableLibrary {
    const char* name;
    const char16_t* libraryPath;
    bool refusesListing; // the folder is there, but listing it fails (as without permission)
    // Only a part of the expected reason, matched with Contains, so the wording around it may
    // change without breaking the case.
    const char* reason;
};

void PrintTo(const UnreadableLibrary& c, std::ostream* out) {
    *out << c.name;
}

class LibraryUnreadable : public RunSafety,
                          public ::testing::WithParamInterface<UnreadableLibrary> {};

TEST_P(LibraryUnreadable, TouchesNoDeviceAndSaysSoOnce) {
    const UnreadableLibrary& c = GetParam();
    // The files are written first, so the library folder exists with matching songs in it and the
    // refused listing is the only thing wrong. In the other two cases nothing is written to L at
    // all.
    if (c.refusesListing) {
        write('L', "Music/a.mp3", "a");
        write('L', "Music/Sub/b.mp3", "b");
        // Root may read any folder whatever its modes, so the refusal comes from the wrapper.
        services.failFrom(Operation::ListFolder, 1, std::errc::permission_denied, u"L:\\Music");
    }
    write('E', "Music/old1.mp3", "one");
    // The read-only file matters: a run that starts to clear attributes before noticing the
    // library is unreadable would change its modes, and the snapshot holds the modes.
    write('E', "Music/old2.mp3", "two", true);
    write('E', "Music/notes.txt", "notes");
    write('F', "Card/x.mp3", "x", true);
    settings.Header.LibraryPath = c.libraryPath;
    profile(u"Stick", u"E:\\Music", u".mp3", 1);
    profile(u"Card", u"F:\\Card", u".mp3", 1);
    // Taken after everything is arranged and directly before the run, so any difference later
    // comes from the run.
    const Snapshot library = SnapshotOf(native('L')), e = SnapshotOf(native('E')),
                   f = SnapshotOf(native('F'));

    const RunReport report = start();

    EXPECT_EQ(SnapshotOf(native('E')), e);
    EXPECT_EQ(SnapshotOf(native('F')), f);
    EXPECT_EQ(SnapshotOf(native('L')), library);
    // An ASSERT, because the next lines dereference the optional.
    ASSERT_TRUE(report.libraryUnreadable.has_value());
    EXPECT_EQ(report.libraryUnreadable->path, c.libraryPath);
    EXPECT_TRUE(Contains(report.libraryUnreadable->reason, c.reason))
        << Utf16ToUtf8(report.libraryUnreadable->reason);
    // The streamed text is evaluated only when the check fails, and then the list has a first
    // entry, so at(0) does not throw on the empty list of a passing test.
    EXPECT_TRUE(report.failures.empty()) << Utf16ToUtf8(report.failures.at(0).reason);
    EXPECT_TRUE(report.skipped.empty());
    EXPECT_EQ(report.devicesDone, 0);
    EXPECT_EQ(display.MessL, u"No Library.");
    // Even the clean-up of stale temporary files must not happen: without a readable library a
    // device is not touched for any reason. With two profiles set up, this covers both devices.
    EXPECT_EQ(services.calls(Operation::RemoveTemporaryFiles), 0);
    expectNothingChanged();
}

// L has no Music folder in the first case, Q is not among the fixture's drives in the second, and
// the third has the folder but is refused its listing. The case names become part of the test
// names, where GoogleTest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LibraryUnreadable,
                         ::testing::Values(UnreadableLibrary{"FolderMissing", u"L:\\Music", false,
                                                             "No such file or directory"},
                                           UnreadableLibrary{"DriveUnplugged", u"Q:\\Music", false,
                                                             "Q:\\Music"},
                                           UnreadableLibrary{"FolderCannotBeRead", u"L:\\Music",
                                                             true, "Permission denied"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunSafety, ADeviceFolderThatCannotBeListedIsReportedOnceAndKeepsItsFiles) {
    write('L', "Music/a.mp3", "a");
    write('E', "Music/old.mp3", "old", true);
    settings.Header.LibraryPath = u"L:\\Music";
    profile(u"Stick", u"E:\\Music", u".mp3", 1);
    // Two operations fail for the same folder, the listing and the removal of temporary files, yet
    // the test expects exactly one failure. A maintainer who adds a report to one of these steps
    // must keep the other from repeating it.
    services.failFrom(Operation::ListFolder, 1, std::errc::permission_denied, u"E:\\Music");
    services.failFrom(Operation::RemoveTemporaryFiles, 1, std::errc::permission_denied,
                      u"E:\\Music");
    // Each entry of this snapshot is looked up again after the run, and at() throws if one is
    // gone. Entries added by the run are not compared, so the test is about losing files, not
    // about gaining them.
    const Snapshot e = SnapshotOf(native('E'));

    const RunReport report = start();

    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].path, u"E:\\Music");
    EXPECT_TRUE(Contains(report.failures[0].reason, "Permission denied"));
    EXPECT_EQ(services.calls(Operation::DeleteFile), 0);
    // Nothing listed, nothing deleted: what was there stays.
    for (const auto& [path, entry] : e)
        EXPECT_EQ(SnapshotOf(native('E')).at(path), entry) << path;
}

struct NothingToRefill {
    const char* name;
    const char16_t* extensions;
    int32_t capacityMB;
    // The reason the report has to give for the first device; the second device is an ordinary one
    // in both cases.
    SkipReason reason;
};

void PrintTo(const NothingToRefill& c, std::ostream* out) {
    *out << c.name;
}

class UntouchedDevice : public RunSafety, public ::testing::WithParamInterface<NothingToRefill> {};

TEST_P(UntouchedDevice, KeepsItsFilesIsReportedAndNotCounted) {
    const NothingToRefill& c = GetParam();
    write('L', "Music/a.wma", "a");
    write('L', "Music/Sub/b.wma", "b");
    write('E', "Music/old1.mp3", "one");
    write('E', "Music/old2.mp3", "two", true);
    // Together with the two .mp3 files this gives the device something that matches the extensions
    // in each case, so a run that deletes before it knows what it can copy would be caught.
    write('E', "Music/old.wma", "three", true);
    // This file has to be gone afterwards, with a.wma and b.wma in its place. The second comes
    // from the library's Sub folder but lands directly in Card, since copies are not put into
    // subfolders.
    write('F', "Card/f.wma", "f");
    settings.Header.LibraryPath = u"L:\\Music";
    profile(u"Stick", u"E:\\Music", c.extensions, c.capacityMB);
    // The second profile shows that skipping one device does not end the run for those after it.
    profile(u"Card", u"F:\\Card", u".wma", 1);
    const Snapshot e = SnapshotOf(native('E')), library = SnapshotOf(native('L'));

    const RunReport report = start();

    EXPECT_EQ(SnapshotOf(native('E')), e);
    EXPECT_EQ(SnapshotOf(native('L')), library);
    ASSERT_EQ(report.skipped.size(), 1u);
    EXPECT_EQ(report.skipped[0].name, u"Stick");
    EXPECT_EQ(report.skipped[0].folder, u"E:\\Music");
    EXPECT_EQ(report.skipped[0].reason, c.reason);
    EXPECT_FALSE(report.libraryUnreadable.has_value());
    EXPECT_TRUE(report.failures.empty());
    // The other device is refilled as always, and it alone is counted.
    EXPECT_EQ(NamesIn(native('F', "Card")), (std::set<std::string>{"a.wma", "b.wma"}));
    EXPECT_EQ(report.devicesDone, 1);
    EXPECT_EQ(display.MessL, u"1 Finished.");
    EXPECT_EQ(display.WorkL, u"");
}

// In the first case the library holds only .wma files while the device asks for .mp3. In the
// second the extensions do match the library, so the capacity of -1 is the only thing that can
// cause the skip.
INSTANTIATE_TEST_SUITE_P(Cases, UntouchedDevice,
                         ::testing::Values(NothingToRefill{"NoMatchingLibraryFile", u".mp3", 1,
                                                           SkipReason::NoMatchingLibraryFile},
                                           NothingToRefill{"NegativeCapacity", u".wma;.mp3", -1,
                                                           SkipReason::NegativeCapacity}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LinkCase {
    const char* name;
    // Makes the link; `t` gives the native paths.
    std::function<void(RunSafety& t)> arrange;
    // The exact names in E:\Music after the run, links included. A name left out here is a claim
    // too: it must have been deleted or must not have been copied.
    std::set<std::string> deviceAfter;
    // Files elsewhere that must keep content and permissions, by drive and relative path.
    std::vector<std::pair<char, std::string>> untouched;
};

void PrintTo(const LinkCase& c, std::ostream* out) {
    *out << c.name;
}

class Links : public RunSafety, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(Links, NeverChangeOrLoseWhatTheyLeadTo) {
    const LinkCase& c = GetParam();
    write('L', "Music/song.mp3", "the song", true);
    write('L', "Music/other.mp3", "the other song");
    write('L', "Music/cover.ogg", "the cover", true);
    write('C', "elsewhere.mp3", "somebody's file", true);
    // Exists only on the device and matches the extension, so an ordinary refill deletes it. It is
    // missing from the expected names in every case but the one where the library links to it.
    write('E', "Music/dev.mp3", "only on the device");
    settings.Header.LibraryPath = u"L:\\Music";
    profile(u"Stick", u"E:\\Music", u".mp3", 1);
    // Comes after the files because the links lead to them, and before the snapshots so that the
    // links themselves are part of what is compared.
    c.arrange(*this);
    std::map<std::pair<char, std::string>, Entry> before;
    for (const auto& [drive, relative] : c.untouched)
        before[{drive, relative}] = SnapshotOf(native(drive, fs::path(relative).parent_path()))
                                        .at(fs::path(relative).filename().string());
    // Compares the whole library drive, so a link placed in the library has to survive as a link
    // with the same target.
    const Snapshot library = SnapshotOf(native('L'));

    const RunReport report = start();

    EXPECT_TRUE(report.failures.empty()) << Utf16ToUtf8(report.failures.at(0).reason);
    EXPECT_EQ(report.devicesDone, 1);
    EXPECT_EQ(NamesIn(native('E', "Music")), c.deviceAfter);
    EXPECT_EQ(SnapshotOf(native('L')), library);
    for (const auto& [where, entry] : before) {
        const Snapshot now = SnapshotOf(native(where.first, fs::path(where.second).parent_path()));
        const std::string name = fs::path(where.second).filename().string();
        // Checked before at() is used, so a lost file fails with its name in the message and not
        // with an exception.
        ASSERT_EQ(now.count(name), 1u) << where.second << " is gone";
        EXPECT_EQ(now.at(name), entry) << where.second;
    }
    // Whatever is on the device is a whole copy, or what was there.
    for (const std::string& name : c.deviceAfter) {
        const fs::path p = native('E', "Music/" + name);
        // Links and dev.mp3 have no library file of the same name to compare with. Each other name
        // must hold exactly the bytes of its library file, which rules out a copy that was cut
        // short.
        if (!fs::is_symlink(p) && name != "dev.mp3") {
            EXPECT_EQ(test::ReadNative(p), test::ReadNative(native('L', "Music/" + name)));
        }
    }
}

const LinkCase linkCases[] = {
    {"DeviceLinkToAnUnselectedReadOnlyLibraryFile",
     [](RunSafety& t) {
         // Changing modes follows links, so clearing a read-only mode through link.mp3 would make
         // cover.ogg writable. The expected names show that the link itself is removed, while the
         // untouched list holds its target to the old content and modes.
         fs::create_symlink(t.native('L', "Music/cover.ogg"), t.native('E', "Music/link.mp3"));
     },
     {"other.mp3", "song.mp3"},
     {{'L', "Music/cover.ogg"}}},
    {"DeviceLinkToAReadOnlyFileElsewhere",
     [](RunSafety& t) {
         // The same trap with a target outside the library, so it is not enough to protect the
         // paths below the library folder.
         fs::create_symlink(t.native('C', "elsewhere.mp3"), t.native('E', "Music/link.mp3"));
     },
     {"other.mp3", "song.mp3"},
     {{'C', "elsewhere.mp3"}}},
    {"DeviceLinkToASelectedLibraryFile",
     [](RunSafety& t) {
         // song.mp3 is missing from the expected names: the device already has that file by way of
         // the link. Deleting through the link, or copying onto it, would hit the library's own
         // file.
         fs::create_symlink(t.native('L', "Music/song.mp3"), t.native('E', "Music/link.mp3"));
     },
     // The link is that file: it stays, and the file is not copied beside it.
     {"link.mp3", "other.mp3"},
     {{'L', "Music/song.mp3"}, {'E', "Music/link.mp3"}}},
    {"LibraryLinkToADeviceFile",
     [](RunSafety& t) {
         // The link's name linked.mp3 is not expected on the device either, because the file it
         // leads to is already there as dev.mp3.
         fs::create_symlink(t.native('E', "Music/dev.mp3"), t.native('L', "Music/linked.mp3"));
     },
     // The device file is the selected file: deleting it would lose the only copy.
     {"dev.mp3", "other.mp3", "song.mp3"},
     {{'E', "Music/dev.mp3"}, {'L', "Music/song.mp3"}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Links, ::testing::ValuesIn(linkCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct TakenName {
    const char* name;
    std::function<void(RunSafety& t)> arrange;
    const char* devicePath;  // the profile's folder
    // The first character is the drive letter and the path starts at the third: "E/Music/x.mp3"
    // becomes the root of E joined with "Music/x.mp3". The file name has to be x.mp3, as the test
    // looks for that name.
    const char* keptFile;    // native, below drive L or E: "L/Music/A/x.mp3"
    // Written in the drive-letter form the engine reports, such as L:\Music\x.mp3, since it is
    // compared with the paths of failures and of the selection.
    const char* otherSource; // the library file of the same name that must not land
    // Its copy is tried and refused with a report; else the selection passes it over.
    bool copyRefused;
};

void PrintTo(const TakenName& c, std::ostream* out) {
    *out << c.name;
}

class KeptFile : public RunSafety, public ::testing::WithParamInterface<TakenName> {};

TEST_P(KeptFile, IsNeverOverwrittenByAnotherFileOfItsName) {
    const TakenName& c = GetParam();
    settings.Header.LibraryPath = u"L:\\Music";
    c.arrange(*this);
    const fs::path kept = drives.root(c.keptFile[0]) / (c.keptFile + 2);
    const Entry before = SnapshotOf(kept.parent_path()).at("x.mp3");

    const RunReport report = start();

    EXPECT_EQ(SnapshotOf(kept.parent_path()).at("x.mp3"), before);
    // The refusal of one file must not end the refill: y.mp3 still has to arrive with its full
    // content.
    EXPECT_EQ(test::ReadNative(kept.parent_path() / "y.mp3"),
              test::ReadNative(native('L', "Music/y.mp3")))
        << "the file after the skipped one was not copied";
    // Searches by source path, not by position, so other failures in the list do not disturb the
    // check.
    const auto skipped =
        std::find_if(report.failures.begin(), report.failures.end(),
                     [&](const RunFailure& f) { return f.path == U16(c.otherSource); });
    if (c.copyRefused) {
        ASSERT_NE(skipped, report.failures.end());
        EXPECT_TRUE(Contains(skipped->reason, "already on the device"))
            << Utf16ToUtf8(skipped->reason);
    } else {
        EXPECT_TRUE(report.failures.empty()) << Utf16ToUtf8(report.failures.at(0).reason);
        // Without a refused copy the file must already be absent from the selection, so that no
        // copy of it was ever due.
        for (const SelectedFile& f : run.Selection)
            EXPECT_NE(f.Path, U16(c.otherSource));
    }
    // Walks the whole drive, not just the device folder, to see that the refused copy left no
    // temporary file anywhere on it.
    for (const auto& [path, entry] : SnapshotOf(drives.root(c.keptFile[0])))
        EXPECT_FALSE(IsTemporaryName(U16(fs::path(path).filename().string()))) << path;
}

const TakenName takenNames[] = {
    {"DeviceFileWhoseDeletionFailed",
     [](RunSafety& t) {
         t.write('L', "Music/x.mp3", "the library's x");
         t.write('L', "Music/y.mp3", "y");
         t.write('E', "Music/x.mp3", "the device's own x", true);
         // The refused deletion leaves the device's own x.mp3 in place although the run meant to
         // remove it. The library's x.mp3 then finds its name taken by a file the run did not
         // copy.
         t.services.failFrom(Operation::DeleteFile, 1, std::errc::permission_denied,
                             u"E:\\Music\\x.mp3");
         t.profile(u"Stick", u"E:\\Music", u".mp3", 1);
     },
     "E:\\Music", "E/Music/x.mp3", "L:\\Music\\x.mp3", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, KeptFile, ::testing::ValuesIn(takenNames),
                         [](const auto& info) { return std::string(info.param.name); });

// The synchronisation alone, over a selection in a known order and a device with 1000 bytes
// free.
class SyncSafety : public ::testing::Test {
public:
    test::Drives drives{{{'L', 2}, {'E', 1, true, "1000"}}};
    test::FaultyServices services{drives.services()};
    SetParState settings;
    test::RecordingDisplay display;
    test::FixedClock clock;
    RunState run;
    // Declared last because it is built from the members above. The tests hand it to SyncDevice
    // and then read the outcome from `run`.
    RunContext context{settings, services, display, clock, run};

    fs::path device() const { return drives.root('E') / "Music"; }
    // Fills the file with the first letter of its path: "A/x.mp3" holds only 'A' and "B/x.mp3"
    // only 'B', so the content tells which source a copy came from. The result has drive form with
    // backslashes, as in L:\A\x.mp3.
    std::u16string library(const std::string& relative, size_t size) {
        drives.temp().writeFile("drive-L/" + relative, std::string(size, relative[0]));
        std::u16string path = u"L:\\" + U16(relative);
        std::replace(path.begin(), path.end(), u'/', u'\\');
        return path;
    }
    // Sets up by hand what the earlier steps of a run would leave behind. The lengths are asked of
    // the real services, not the wrapper, so these calls are not counted and meet no injected
    // error. A length that cannot be read becomes -1.
    void select(const std::vector<std::u16string>& files) {
        for (const auto& f : files)
            run.Selection.push_back({f, drives.services().FileLength(f).valueOr(-1)});
        // An index, not a count: two files give 1 and an empty selection gives -1. OnDevice needs
        // one entry per selected file, and DevFileLast at -1 says that the device listing found
        // nothing.
        run.SelLast = static_cast<int32_t>(run.Selection.size()) - 1;
        run.OnDevice.assign(run.Selection.size(), 0);
        run.DevFileLast = -1;
    }
    uintmax_t bytesOnDevice() const {
        uintmax_t total = 0;
        for (const auto& e : fs::directory_iterator(device()))
            total += e.file_size();
        return total;
    }
};

TEST_F(SyncSafety, ASkippedCopyGivesItsSizeBackToTheBudget) {
    // Something the device listing did not show (as a hidden file, or another case of the name
    // on a device that ignores case) sits at the name.
    drives.temp().writeFile("drive-E/Music/x.mp3", "the user's own");
    select({library("A/x.mp3", 600), library("y.mp3", 300)});
    SyncDevice(context, u"E:\\Music", 1);
    EXPECT_EQ(test::ReadNative(device() / "x.mp3"), "the user's own");
    EXPECT_EQ(fs::file_size(device() / "y.mp3"), 300u);
    // One failure and no more, named by its library path L:\A\x.mp3 and not by the place on the
    // device where the name was taken.
    ASSERT_EQ(run.Failures.size(), 1u);
    EXPECT_EQ(run.Failures[0].path, u"L:\\A\\x.mp3");
    EXPECT_TRUE(Contains(run.Failures[0].reason, "already on the device"));
}

TEST_F(SyncSafety, TheSameNameTwiceInTheSelectionIsCopiedOverOnlyItsOwnEarlierCopy) {
    fs::create_directories(device());
    // Both files land at E:\Music\x.mp3, 200 bytes of 'A' first and then 300 bytes of 'B'. The
    // second may replace the first because this run made that copy; a file of the user's at that
    // name is refused, as the test before shows.
    select({library("A/x.mp3", 200), library("B/x.mp3", 300)});
    SyncDevice(context, u"E:\\Music", 1);
    EXPECT_TRUE(run.Failures.empty());
    EXPECT_EQ(test::ReadNative(device() / "x.mp3"), std::string(300, 'B'));
}

struct Growth {
    const char* name;
    size_t grownTo; // the size of a.mp3 (100 bytes when selected) when its copy starts
    bool aLands;
    bool bLands; // b.mp3, 300 bytes, is copied after it
};

void PrintTo(const Growth& c, std::ostream* out) {
    *out << c.name;
}

class GrowingFile : public SyncSafety, public ::testing::WithParamInterface<Growth> {};

TEST_P(GrowingFile, IsChargedWhatIsCopiedAndNeverOverrunsTheBudget) {
    const Growth& c = GetParam();
    fs::create_directories(device());
    const std::u16string a = library("a.mp3", 100);
    select({a, library("b.mp3", 300)});
    // Rewrites the file at the moment its copy starts. The selection still holds the 100 bytes
    // measured by select, so a budget that trusts this number would be wrong from here on.
    services.before(
        Operation::CopyFile, 1,
        [&] { drives.temp().writeFile("drive-L/a.mp3", std::string(c.grownTo, 'g')); }, u"a.mp3");

    SyncDevice(context, u"E:\\Music", 1);

    // The rule shared by all cases, whichever files land: the device never holds more than the
    // 1000 bytes that were free.
    EXPECT_LE(bytesOnDevice(), 1000u);
    EXPECT_EQ(fs::exists(device() / "a.mp3"), c.aLands);
    if (c.aLands) {
        EXPECT_EQ(test::ReadNative(device() / "a.mp3"), std::string(c.grownTo, 'g'));
    }
    EXPECT_EQ(fs::exists(device() / "b.mp3"), c.bLands);
    const bool reported = !run.Failures.empty() && run.Failures[0].path == a;
    // a.mp3 is reported exactly when it did not land. A b.mp3 that stays out for lack of room is
    // not looked at here.
    EXPECT_EQ(reported, !c.aLands);
    if (reported) {
        EXPECT_TRUE(Contains(run.Failures[0].reason, "longer than the space left"))
            << Utf16ToUtf8(run.Failures[0].reason);
    }
    for (const auto& e : fs::directory_iterator(device()))
        EXPECT_FALSE(IsTemporaryName(U16(e.path().filename().string())));
}

// At 1500 bytes a.mp3 exceeds the 1000 and is dropped, so b.mp3 with 300 fits. At 800 it fits and
// leaves 200, too little for b.mp3; charged at the old 100 it would have let b.mp3 in and made
// 1100. At 50 both fit, 350 in all.
INSTANTIATE_TEST_SUITE_P(Cases, GrowingFile,
                         ::testing::Values(Growth{"PastWhatIsLeft", 1500, false, true},
                                           Growth{"WithinWhatIsLeft", 800, true, false},
                                           Growth{"Shrunk", 50, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FlushCase {
    const char* name;
    // Zero is a valid capacity, unlike a negative one: the device is still counted as done, but
    // nothing is copied to it.
    int32_t capacityMB;
    bool fails;
};

void PrintTo(const FlushCase& c, std::ostream* out) {
    *out << c.name;
}

class Flush : public RunSafety, public ::testing::WithParamInterface<FlushCase> {};

TEST_P(Flush, FollowsTheLastCopyAndItsFailureIsReported) {
    const FlushCase& c = GetParam();
    write('L', "Music/a.mp3", "a");
    write('L', "Music/b.mp3", "b");
    write('E', "Music/old.mp3", "old");
    settings.Header.LibraryPath = u"L:\\Music";
    profile(u"Stick", u"E:\\Music", u".mp3", c.capacityMB);
    if (c.fails)
        services.failFrom(Operation::FlushFiles, 1, std::errc::io_error);

    const RunReport report = start();

    const std::vector<Operation>& order = services.order();
    const auto index = [&](Operation op, bool last) {
        // The reverse search gives an iterator whose base() lies one past the match, hence the -
        // 1. In {CopyFile, CopyFile, FlushFiles} the last CopyFile has base() at 2 and so index 1.
        // This form needs the operation to occur, and it is used only when copies were made.
        auto it = last ? std::find(order.rbegin(), order.rend(), op).base() - 1
                       : std::find(order.begin(), order.end(), op);
        return it - order.begin();
    };
    const bool copies = c.capacityMB > 0;
    EXPECT_EQ(services.calls(Operation::FlushFiles), copies ? 1 : 0);
    if (copies) {
        // Compares the first flush with the last copy. Flushing any earlier could leave later
        // copies in the system's write cache when the device is pulled out.
        EXPECT_GT(index(Operation::FlushFiles, false), index(Operation::CopyFile, true));
        EXPECT_EQ(NamesIn(native('E', "Music")), (std::set<std::string>{"a.mp3", "b.mp3"}));
    }
    // Stale temporary files go before the deletions and before the free space is read.
    ASSERT_EQ(services.calls(Operation::RemoveTemporaryFiles), 1);
    // An operation that never happened gets the index order.size(), so it counts as later than
    // everything and these comparisons also hold in a case without it.
    EXPECT_LT(index(Operation::RemoveTemporaryFiles, false), index(Operation::DeleteFile, false));
    EXPECT_LT(index(Operation::RemoveTemporaryFiles, false), index(Operation::FreeSpace, false));
    // A failed flush does not take the device out of the count. It shows in `flushed` and in the
    // list of failures instead.
    EXPECT_EQ(report.devicesDone, 1);
    // Only a device whose copies reached it is safe to remove; nothing to flush is no failure.
    ASSERT_EQ(report.devices.size(), 1u);
    EXPECT_EQ(report.devices[0].flushed, !c.fails);
    if (c.fails) {
        ASSERT_EQ(report.failures.size(), 1u);
        EXPECT_EQ(report.failures[0].path, u"E:\\Music");
        EXPECT_TRUE(Contains(report.failures[0].reason, "Input/output error"));
    } else {
        EXPECT_TRUE(report.failures.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Flush,
                         ::testing::Values(FlushCase{"Succeeds", 1, false},
                                           FlushCase{"Fails", 1, true},
                                           FlushCase{"NothingCopied", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Raising SIGKILL from the handler ends the process on the spot: it cannot be caught, and no
// destructor or clean-up code gets to remove the half-written file. It also gives the parent a
// definite signal to check for.
void killOnFileSizeLimit(int) {
    ::raise(SIGKILL);
}

TEST_F(RunSafety, ACopyKilledHalfwayLeavesNothingThatTheNextRunKeeps) {
    // 1 MiB, sixteen times the 64 KiB limit set below, so the copy cannot finish in the child.
    // small.mp3 stays far under the limit.
    write('L', "Music/big.mp3", std::string(1 << 20, 'B'));
    write('L', "Music/small.mp3", "small");
    write('E', "Music/old.mp3", "old");
    // A user's files that only look like the program's temporary files.
    write('E', "Music/.tumbleload-notes.txt", "the user's notes");
    // Lacks the leading dot of the program's temporary names, and the next file has three
    // characters where the name to be removed further down has eight. Both must survive the
    // clean-up.
    write('E', "Music/tumbleload-abcdef.part", "the user's part");
    write('E', "Music/.tumbleload-abc.part", "the user's short part");
    settings.Header.LibraryPath = u"L:\\Music";
    profile(u"Stick", u"E:\\Music", u".mp3", 4);
    const Snapshot library = SnapshotOf(native('L'));

    // The child works on its own copy of the fixture's memory and shares only the folders on disk.
    // The parent's `run` and `report` are therefore untouched by the killed run, as if the program
    // had been started anew.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // Past 64 KiB the kernel signals the write, and the handler kills the process there:
        // in the middle of copying big.mp3, with its temporary file half written.
        std::signal(SIGXFSZ, killOnFileSizeLimit);
        struct rlimit limit;
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // Lowers only the soft limit and keeps the hard one that was just read. The limit belongs
        // to the child, so the parent's own run later copies the full file.
        limit.rlim_cur = 64 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Should this return, _exit ends the child without running the fixture's destructors,
        // which would otherwise remove folders the parent still needs. The parent then sees a
        // normal exit and fails on WIFSIGNALED.
        start(drives.services());
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the copy was not interrupted";
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    // The half copy has no name where the file system makes files without one; elsewhere it
    // is one temporary file. Never is it big.mp3.
    std::vector<std::string> left;
    for (const std::string& name : NamesIn(native('E', "Music")))
        if (IsTemporaryName(U16(name)))
            left.push_back(name);
    ASSERT_LE(left.size(), 1u);
    // Finding nothing is a valid outcome too. A file that is left must hold some bytes, which
    // shows that the kill came during the writing and not before it.
    if (!left.empty()) {
        EXPECT_GT(fs::file_size(native('E', "Music/" + left[0])), 0u);
    }
    EXPECT_FALSE(fs::exists(native('E', "Music/big.mp3"))) << "the copy was not cut off";
    // What an earlier killed run left under a temporary name goes as well.
    write('E', "Music/.tumbleload-Ab3dEf9h.part", "half a copy");

    const RunReport report = start();

    EXPECT_TRUE(report.failures.empty()) << Utf16ToUtf8(report.failures.at(0).reason);
    // old.mp3 and the files under temporary names are gone, both songs are there, and the three
    // look-alikes remain. Their endings are not .mp3, so the deletions of the refill do not
    // concern them either.
    EXPECT_EQ(NamesIn(native('E', "Music")),
              (std::set<std::string>{".tumbleload-abc.part", ".tumbleload-notes.txt", "big.mp3",
                                     "small.mp3", "tumbleload-abcdef.part"}));
    EXPECT_EQ(test::ReadNative(native('E', "Music/big.mp3")), std::string(1 << 20, 'B'));
    EXPECT_EQ(test::ReadNative(native('E', "Music/small.mp3")), "small");
    EXPECT_EQ(test::ReadNative(native('E', "Music/.tumbleload-notes.txt")), "the user's notes");
    EXPECT_EQ(test::ReadNative(native('E', "Music/tumbleload-abcdef.part")), "the user's part");
    EXPECT_EQ(test::ReadNative(native('E', "Music/.tumbleload-abc.part")), "the user's short part");
    EXPECT_EQ(SnapshotOf(native('L')), library);
}

// A folder bound over another (as root), undone when it goes.
class BindMount {
public:
    // `onto` must already exist. A refused mount, usual without root rights, is kept as text
    // instead of thrown, so that the test can skip itself. errno is read directly after the call,
    // before anything else can overwrite it.
    BindMount(const fs::path& from, const fs::path& onto) : m_onto(onto) {
        if (::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) == 0)
            m_mounted = true;
        else
            m_why = std::strerror(errno);
    }
    // Unmounts only what this object mounted. MNT_DETACH takes the mount out of the tree at once
    // even if something still uses it, so a later removal of the temporary folders does not reach
    // the library through the mount.
    ~BindMount() {
        if (m_mounted)
            ::umount2(m_onto.c_str(), MNT_DETACH);
    }
    // A copy would unmount the same place a second time when it goes, so an instance is held by
    // unique_ptr where it has to be handed over.
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;
    bool mounted() const { return m_mounted; }
    const std::string& why() const { return m_why; }

private:
    fs::path m_onto;
    bool m_mounted = false;
    std::string m_why;
};

struct OverlapCase {
    const char* name;
    // Builds the device folder's way into the library; gives why it cannot be built here, or "".
    std::function<std::string(RunSafety& t, std::unique_ptr<BindMount>& bind)> arrange;
    const char16_t* devicePath;
    SkipReason reason;
};

void PrintTo(const OverlapCase& c, std::ostream* out) {
    *out << c.name;
}

class LibraryOverlap : public RunSafety, public ::testing::WithParamInterface<OverlapCase> {};

// The library's files are the only copy of the user's music: a device folder that leads into
// the library, however it is reached, is left exactly as it is, and so is the library.
TEST_P(LibraryOverlap, DeviceFolderIsSkippedAndNoFileAnywhereChanges) {
    const OverlapCase& c = GetParam();
    settings.Header.LibraryPath = u"L:\\Music";
    // Eight songs of which a capacity of 1 MB selects two.
    for (char n = 'a'; n < 'i'; ++n)
        write('L', std::string("Music/") + n + ".mp3", std::string(400 << 10, n), n == 'c');
    write('L', "Music/Sub/s.mp3", "sub");
    write('L', "Music/Sub/t.mp3", "sub too");
    write('L', "x.mp3", "beside the library, on its drive");
    // Local to the test body, so it is destroyed, and the mount undone, before the fixture takes
    // its drives down.
    std::unique_ptr<BindMount> bind;
    if (const std::string why = c.arrange(*this, bind); !why.empty())
        GTEST_SKIP() << why;
    // The eight songs take 3276800 bytes against a capacity of 1 MB. A run that took this folder
    // for an ordinary device would have unselected songs to delete, and they would be the
    // library's own.
    profile(u"Player", c.devicePath, u".mp3", 1, 2);
    // Covers all drives at once and comes after arrange, so links, the bound folder and files
    // reached on another drive are compared as well.
    const Snapshot before = SnapshotOf(drives.temp().path());
    // Eight songs, two files in Sub and x.mp3 make 11. The check keeps the comparison below from
    // passing on two empty snapshots, since SnapshotOf does not throw when it cannot read the
    // folder.
    ASSERT_GE(before.size(), 11u);

    RunContext previewing{settings, services, display, clock, run};
    // Runs before the real run on the same state, and the call counts below cover both. The plan
    // must give the same reason as the report, so the user is told of the skip before anything
    // starts.
    const RunPlan plan = PreviewRun(previewing);
    const RunReport report = start();

    EXPECT_EQ(SnapshotOf(drives.temp().path()), before);
    EXPECT_EQ(services.calls(Operation::DeleteFile), 0);
    EXPECT_EQ(services.calls(Operation::CopyFile), 0);
    EXPECT_EQ(report.devicesDone, 0);
    EXPECT_TRUE(report.devices.empty());
    ASSERT_EQ(report.skipped.size(), 1u);
    EXPECT_EQ(report.skipped[0].reason, c.reason);
    // The folder comes back as the profile spells it, trailing backslash included, while `detail`
    // names the library folder it collides with.
    EXPECT_EQ(report.skipped[0].folder, c.devicePath);
    EXPECT_EQ(report.skipped[0].detail, u"L:\\Music");
    EXPECT_TRUE(plan.devices.empty());
    ASSERT_EQ(plan.skipped.size(), 1u);
    EXPECT_EQ(plan.skipped[0].reason, c.reason);
    EXPECT_EQ(plan.skipped[0].detail, u"L:\\Music");
}

// InsideLibrary also stands for the library folder itself; ContainsLibrary is for a device folder
// with the library somewhere below it. Comparing path texts would settle only some of these cases,
// as the others reach the library through links or a mount.
const OverlapCase overlapCases[] = {
    {"TheLibraryFolderItself", [](RunSafety&, auto&) { return std::string(); }, u"L:\\Music",
     SkipReason::InsideLibrary},
    {"TheLibraryFolderSpelledWithATrailingBackslash",
     [](RunSafety&, auto&) { return std::string(); }, u"L:\\Music\\", SkipReason::InsideLibrary},
    {"ASubfolderOfTheLibrary", [](RunSafety&, auto&) { return std::string(); }, u"L:\\Music\\Sub",
     SkipReason::InsideLibrary},
    {"ALinkToTheLibrary",
     [](RunSafety& t, auto&) {
         fs::create_symlink(t.native('L', "Music"), t.native('E', "Music"));
         return std::string();
     },
     u"E:\\Music", SkipReason::InsideLibrary},
    {"ALinkOnThePathToTheLibrarysDriveRoot",
     [](RunSafety& t, auto&) {
         // The link sits in the middle of the path, and the last part, Music, is a real folder.
         // Testing only the device folder itself for being a link would miss this.
         fs::create_symlink(t.native('L'), t.native('E', "Music2"));
         return std::string();
     },
     u"E:\\Music2\\Music", SkipReason::InsideLibrary},
    {"AFolderTheWalkEnteredThroughALink",
     [](RunSafety& t, auto&) {
         // F:\Other lies outside L:\Music, yet its files belong to the library because the walk
         // enters it through Linked. It therefore counts as inside the library, though no parent
         // of it is the library folder.
         t.write('F', "Other/o.mp3", "reached from the library");
         fs::create_symlink(t.native('F', "Other"), t.native('L', "Music/Linked"));
         return std::string();
     },
     u"F:\\Other", SkipReason::InsideLibrary},
    {"TheLibrarysDriveRoot", [](RunSafety&, auto&) { return std::string(); }, u"L:\\",
     SkipReason::ContainsLibrary},
    {"AFolderHoldingTheLibraryThroughALink",
     [](RunSafety& t, auto&) {
         fs::create_symlink(t.native('L'), t.native('E', "Whole"));
         return std::string();
     },
     u"E:\\Whole", SkipReason::ContainsLibrary},
    {"ABindMountOfTheLibrary",
     [](RunSafety& t, std::unique_ptr<BindMount>& bind) {
         // A bind mount needs a folder to cover. Afterwards E:\Music contains no link that could
         // be resolved, but it has the same device and inode numbers as the library folder, so
         // only the folder's identity gives it away.
         fs::create_directories(t.native('E', "Music"));
         bind = std::make_unique<BindMount>(t.native('L', "Music"), t.native('E', "Music"));
         return bind->mounted() ? std::string() : "the bind mount was refused: " + bind->why();
     },
     u"E:\\Music", SkipReason::InsideLibrary},
};

INSTANTIATE_TEST_SUITE_P(Cases, LibraryOverlap, ::testing::ValuesIn(overlapCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunSafety, DeviceFolderWhosePlaceCannotBeReadIsLeftAlone) {
    settings.Header.LibraryPath = u"L:\\Music";
    write('L', "Music/a.mp3", "a");
    write('E', "Music/old.mp3", "the device's own");
    profile(u"Stick", u"E:\\Music", u".mp3", 1);
    // Refuses the ancestry for paths on E only and passes the rest on to the fixture's wrapper, so
    // the library's own place can still be read. Not knowing where the device folder lies has to
    // count as a reason to leave it alone.
    struct NoPlace : test::ForwardingServices {
        using ForwardingServices::ForwardingServices;
        Result<std::vector<FolderId>> FolderAncestry(const std::u16string& path) override {
            if (path.starts_with(u"E:"))
                return Error{std::make_error_code(std::errc::permission_denied),
                             path + u": denied"};
            return m_inner.FolderAncestry(path);
        }
    } noPlace(services);
    const Snapshot before = SnapshotOf(drives.temp().path());
    const RunReport report = start(noPlace);
    EXPECT_EQ(SnapshotOf(drives.temp().path()), before);
    ASSERT_EQ(report.skipped.size(), 1u);
    EXPECT_EQ(report.skipped[0].reason, SkipReason::PlaceUnknown);
    // The error's own text is passed through as the detail: the path followed by ": denied".
    EXPECT_EQ(report.skipped[0].detail, u"E:\\Music: denied");
}

// A first start that ended before the user chose anything leaves a nameless profile whose
// destination is the program's folder, which is also the library; the settings file lies there.
TEST_F(RunSafety, InterruptedFirstRunDeletesNothingAnywhere) {
    write('C', "Apps/a.mp3", "a song beside the program");
    write('C', "Apps/b.mp3", std::string(2 << 20, 'b'));
    write('C', "Apps/Sub/c.mp3", "c");
    // Sits on top of the fixture's wrapper, so what Main and the run do through it is still
    // counted in `services`.
    test::AppFolderServices app(services, u"C:\\Apps");
    // Stands for a user who closes everything without choosing: no dialog sets a value, so the
    // settings keep what the first start put there.
    struct Windows : StartupWindows {
        void ShowMainWindow() override {}
        void ShowLibraryDialog() override {}
        void ShowDeviceDialog() override {}
        void ReportDamagedSettings(const LoadReport&) override {}
        void ReportSaveFailure(const Error&) override {}
        void KeepInstanceLock(std::unique_ptr<InstanceLock>) override {}
        void WakeRunningInstance() override {}
        void ReportNoInstanceLock(const Error&) override {}
    } windows;
    Main(settings, app, windows);
    // These four checks pin down the state the test is about. If the first start ever left other
    // defaults, the test would stop here instead of passing for the wrong reason.
    ASSERT_EQ(settings.EditMode, EditFirstRun);
    ASSERT_TRUE(fs::exists(native('C', "Apps/tumbleload.ini")));
    ASSERT_EQ(settings.Devices(1).DestPath, u"C:\\Apps");
    ASSERT_EQ(settings.Header.LibraryPath, u"C:\\Apps");
    // Taken after Main, so the settings file it wrote is included and the run must leave that
    // unchanged too.
    const Snapshot before = SnapshotOf(drives.temp().path());

    const RunReport report = start(app);

    EXPECT_EQ(SnapshotOf(drives.temp().path()), before);
    EXPECT_EQ(services.calls(Operation::DeleteFile), 0);
    EXPECT_EQ(report.devicesDone, 0);
    ASSERT_EQ(report.skipped.size(), 1u);
    EXPECT_EQ(report.skipped[0].reason, SkipReason::InsideLibrary);
    EXPECT_EQ(report.skipped[0].detail, u"C:\\Apps");
}

} // namespace
} // namespace tl
