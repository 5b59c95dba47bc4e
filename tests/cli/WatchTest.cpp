// Refilling when a device is connected: the decisions alone, then the watcher over the POSIX
// backend's mount table with volumes plugged in and out.
#include "cli/Watch.h"

#include "EngineFixtures.h"
#include "FakeVolumes.h"
#include "ForwardingServices.h"
#include "TempDir.h"
#include "engine/PlugWatch.h"
#include "services/Services.h"
#include "services/posix/PosixServices.h"
#include "settings/AutoRefill.h"
#include "settings/Func.h"
#include "settings/MainC.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::FakeVolumes;
using test::ReadNative;

// Walks one PlugWatch through the table in order, so each row's expectation depends on the rows
// before it. Moving or removing a row changes what the later ones mean.
TEST(PlugWatch, EachConnectionMakesAProfileDueOnce) {
    // Two profiles: A with the option, B without. Each look gives where each folder was found.
    struct Look {
        const char* what;
        // The folder alone tells one connection from the next. An empty string is absence, and a
        // different folder counts as a new connection without an absence in between: A going from
        // D:\Music to F:\Music is due again at once.
        std::u16string a, b; // folders found; empty while absent
        // Indexes into the sightings given to Due, where A is 0 and B is 1. The first row's list
        // is not compared, as that row goes to Begin.
        std::vector<size_t> due;
        // When false, Started is not called for the due profiles, so the same connection must be
        // reported again at the next look.
        bool start = true; // the due refills start (false: the program was busy)
    };
    const std::vector<Look> looks = {
        {"A already connected when watching begins", u"D:\\Music", u"", {}},
        {"still connected", u"D:\\Music", u"", {}},
        {"A leaves", u"", u"", {}},
        {"A comes back", u"D:\\Music", u"", {0}},
        {"still there after its refill", u"D:\\Music", u"", {}},
        {"B without the option comes", u"D:\\Music", u"E:\\Card", {}},
        {"A found on another volume", u"F:\\Music", u"E:\\Card", {0}},
        {"A leaves, B stays", u"", u"E:\\Card", {}},
        {"A comes while the program is busy", u"D:\\Music", u"E:\\Card", {0}, false},
        {"still due at the next look", u"D:\\Music", u"E:\\Card", {0}},
        {"and then done", u"D:\\Music", u"E:\\Card", {}},
    };
    PlugWatch watch;
    for (size_t i = 0; i < looks.size(); ++i) {
        const Look& l = looks[i];
        SCOPED_TRACE(l.what);
        const std::vector<ProfileSighting> sightings = {{u"A", true, l.a}, {u"B", false, l.b}};
        // The first look only sets the starting point. A device already connected then is known
        // rather than new, which is why the second row expects nothing due.
        if (i == 0) {
            watch.Begin(sightings);
            continue;
        }
        const std::vector<size_t> due = watch.Due(sightings);
        EXPECT_EQ(due, l.due);
        // Due by itself does not use a connection up; Started does. The busy row gives {0} and
        // skips this step, the next row gives {0} again and takes it, and the last row gives
        // nothing.
        if (l.start)
            for (size_t d : due)
                watch.Started(sightings[d].key);
    }
}

// A connection seen while the option is off is used up all the same. A is found with the option
// off, then on, then is absent, and only its return makes index 0 due.
TEST(PlugWatch, TurningTheOptionOnWhileConnectedWaitsForTheNextConnection) {
    PlugWatch watch;
    // Begins with no profiles at all, so A first appears in a later look, and with its option off.
    watch.Begin({});
    EXPECT_TRUE(watch.Due({{u"A", false, u"D:\\Music"}}).empty());
    EXPECT_TRUE(watch.Due({{u"A", true, u"D:\\Music"}}).empty());
    EXPECT_TRUE(watch.Due({{u"A", true, u""}}).empty());
    EXPECT_EQ(watch.Due({{u"A", true, u"D:\\Music"}}), std::vector<size_t>{0});
}

// Services that unplug a volume after the first copy onto it.
class UnplugDuringCopy : public test::ForwardingServices {
public:
    UnplugDuringCopy(Services& inner, std::shared_ptr<FakeVolumes> volumes)
        : ForwardingServices(inner), m_volumes(std::move(volumes)) {}
    Result<int64_t> CopyFileWith(const std::u16string& source, const std::u16string& destFolder,
                                 const CopyRules& rules) override {
        // The real copy runs before the unplugging, so the first song lands whole and it is the
        // next copy that meets the missing volume.
        auto copied = ForwardingServices::CopyFileWith(source, destFolder, rules);
        // An empty identity means nothing is to be unplugged. A failed copy leaves the request
        // standing, and a successful one clears it, so the volume leaves once per request.
        if (!unplug.empty() && copied) {
            m_volumes->unplug(unplug);
            unplug.clear();
        }
        return copied;
    }
    // Kept here and not forwarded, so no test puts a message on the desktop. Title and text are
    // joined with a colon and a space, the form the tests compare.
    Status ShowNotification(const std::u16string& title, const std::u16string& text) override {
        notifications.push_back(title + u": " + text);
        return {};
    }
    // Identity of the volume to unplug after the next successful copy; a test sets it before the
    // look that refills.
    std::string unplug;
    std::vector<std::u16string> notifications;

private:
    std::shared_ptr<FakeVolumes> m_volumes;
};

// A library of four songs, a settings file with two profiles of which only Stick refills by
// itself, and two volumes that are both out when a test begins. Tests make a session, call Begin,
// then change the volumes and call Look, which returns how many refills it started.
class Watching : public ::testing::Test {
protected:
    test::TempDir temp;
    fs::path app = temp.makeFolder("app");
    fs::path ini = app / "tumbleload.ini";
    std::shared_ptr<FakeVolumes> volumes = std::make_shared<FakeVolumes>();
    FakeVolumes::Volume stick{"uuid 7F3A-FD53", temp.path() / "media/STICK", 1, "exfat"};
    FakeVolumes::Volume backup{"uuid 0b9c-backup", temp.path() / "media/BACKUP", 2, "ext4"};
    std::unique_ptr<Services> posix;
    // Wraps the object in posix by reference, so it is declared after it and destroyed before it.
    std::unique_ptr<UnplugDuringCopy> services;
    cli::Options options;
    // A folder of its own, so the session's output stays out of the tree with the settings, the
    // library and the volumes.
    test::TempDir outputs;
    std::FILE* out = nullptr;

    void SetUp() override {
        // Each song has its own letter, 'a' + i, so contents can be told apart: song1 is 500 times
        // 'b', song2 500 times 'c'.
        for (int i = 1; i <= 4; ++i)
            temp.writeFile("lib/song" + std::to_string(i) + ".mp3", std::string(500, 'a' + i));
        // The stick is seen once before watching, so that it has D: from the letters file.
        volumes->plug(stick);
        // Shows whether a refill took place: old.mp3 is not in the library, so it stays until a
        // refill deletes it.
        temp.writeFile("media/STICK/Music/old.mp3", "old");
        auto created = CreatePosixServices(test::VolumeOptions(volumes, app));
        ASSERT_TRUE(created);
        posix = std::move(created.value());
        services = std::make_unique<UnplugDuringCopy>(*posix, volumes);
        // Stick's profile below names D:\Music, so the tests mean nothing unless the stick really
        // has that letter.
        ASSERT_EQ(posix->FromNativePath((stick.root / "Music").string()), u"D:\\Music");
        volumes->unplug(stick.identity);

        SetParState state;
        state.IniPath = *posix->FromNativePath(ini.string());
        state.Header.LibraryPath = *posix->FromNativePath((temp.path() / "lib").string());
        state.Devices.push_back(test::MakeProfile(u"Stick", u"D:\\Music", u".mp3", 128));
        state.Devices.push_back(test::MakeProfile(u"Card", u"E:\\Card", u".mp3", 128));
        state.Header.DeviceCount = 2;
        ASSERT_TRUE(SaveSettings(state, *posix));
        ASSERT_TRUE(SaveAutoRefill(*posix, state, {u"Stick"}));
        options.watch = true;
        options.settingsFile = ini.string();
        out = std::fopen((outputs.path() / "out.txt").c_str(), "w+");
    }
    void TearDown() override {
        if (out)
            std::fclose(out);
    }
    // Options are handed over here, so a test that narrows them must do so before calling this.
    // Both output streams are the one file, and the services are the wrapper that records
    // notifications and can unplug.
    cli::WatchSession session() {
        return cli::WatchSession(options, *services, cli::Streams{out, out, false, {}},
                                 *posix->FromNativePath(ini.string()));
    }
    std::vector<std::string> music() const { return test::EntriesOf(stick.root / "Music"); }
};

TEST_F(Watching, OneRefillPerPlugInAndNoneForAVolumeNoProfileNames) {
    const std::string settings = ReadNative(ini);
    cli::WatchSession watch = session();
    watch.Begin();
    EXPECT_EQ(watch.Look(), 0);

    volumes->plug(backup);
    temp.writeFile("media/BACKUP/Music/mine.mp3", "mine");
    EXPECT_EQ(watch.Look(), 0);
    EXPECT_EQ(test::EntriesOf(backup.root / "Music"), std::vector<std::string>{"mine.mp3"});

    volumes->plug(stick);
    EXPECT_EQ(watch.Look(), 1);
    // The library's songs and nothing else, so old.mp3 must be gone as well.
    const std::vector<std::string> refilled = {"song1.mp3", "song2.mp3", "song3.mp3", "song4.mp3"};
    EXPECT_EQ(music(), refilled);
    EXPECT_EQ(ReadNative(stick.root / "Music/song2.mp3"), std::string(500, 'c'));

    // Still plugged in: a file put there now is not refilled away.
    temp.writeFile("media/STICK/Music/new.mp3", "new");
    EXPECT_EQ(watch.Look(), 0);
    EXPECT_EQ(watch.Look(), 0);
    EXPECT_EQ(ReadNative(stick.root / "Music/new.mp3"), "new");

    // Out and in again: a new plug-in, one more refill.
    volumes->unplug(stick.identity);
    // The absence gets a look of its own before the stick returns to the same folder.
    EXPECT_EQ(watch.Look(), 0);
    volumes->plug(stick);
    EXPECT_EQ(watch.Look(), 1);
    // new.mp3, left alone while the stick stayed in, is gone after the second plug-in.
    EXPECT_EQ(music(), refilled);
    EXPECT_EQ(test::EntriesOf(backup.root / "Music"), std::vector<std::string>{"mine.mp3"});
    EXPECT_EQ(ReadNative(ini), settings);
}

TEST_F(Watching, NoRefillWhileTheProgramRunsOnTheSettingsFile) {
    cli::WatchSession watch = session();
    watch.Begin();
    {
        // Two conditions: the call worked, and the lock was really obtained. It is held to the end
        // of this block, which stands for the running program.
        auto lock = posix->LockInstance(LockFilePath(*posix->FromNativePath(ini.string())));
        ASSERT_TRUE(lock && lock.value());
        volumes->plug(stick);
        EXPECT_EQ(watch.Look(), 0);
        EXPECT_EQ(watch.Look(), 0);
        EXPECT_EQ(music(), std::vector<std::string>{"old.mp3"});
        // The desktop hears of the wait once, whoever watches the terminal.
        const std::u16string folder = *posix->FromNativePath((stick.root / "Music").string());
        EXPECT_EQ(services->notifications,
                  std::vector<std::u16string>{u"Tumbleload: Stick (" + folder +
                                              u") waits: Tumbleload is running. It is refilled "
                                              u"once Tumbleload has ended."});
    }
    // Once it has ended, the connection that waited is refilled, once.
    services->notifications.clear();
    // The stick was not plugged in again; the connection made while the lock was held is still
    // due. The list was cleared just before, so the two notifications counted next belong to this
    // refill.
    EXPECT_EQ(watch.Look(), 1);
    ASSERT_EQ(services->notifications.size(), 2u);
    EXPECT_TRUE(services->notifications[0].starts_with(u"Tumbleload: Refilling Stick"));
    EXPECT_EQ(music().size(), 4u);
    EXPECT_EQ(watch.Look(), 0);
}

TEST_F(Watching, EachRefillFirstRemovesTheProgramsOwnTemporariesBesideTheSettings) {
    const std::string part = ".tumbleload-Zx81Qw00.part";
    // Starts like the program's temporaries but ends in .txt, so a removal that looked only at the
    // start of the name would take it.
    const std::string usersFile = ".tumbleload-notmine.part.txt";
    cli::WatchSession watch = session();
    watch.Begin();
    // Left by a killed call on these settings after watching began.
    temp.writeFile("app/" + part, "half an options file");
    temp.writeFile("app/" + usersFile, "the user's");
    EXPECT_EQ(watch.Look(), 0);
    EXPECT_TRUE(fs::exists(app / part)); // no refill, no lock taken: not yet
    volumes->plug(stick);
    EXPECT_EQ(watch.Look(), 1);
    EXPECT_FALSE(fs::exists(app / part));
    EXPECT_EQ(ReadNative(app / usersFile), "the user's");
    EXPECT_EQ(music().size(), 4u);
}

TEST_F(Watching, AVolumeThatLeavesDuringTheRefillEndsItCleanly) {
    cli::WatchSession watch = session();
    watch.Begin();
    volumes->plug(stick);
    services->unplug = stick.identity;
    // A refill that breaks off still counts as one started.
    EXPECT_EQ(watch.Look(), 1);
    // One copy landed before the volume left; the next one failed whole, with no partial file,
    // and found the volume gone: one line says so, and neither the other copies nor a flush
    // were tried, so it is not called safe.
    const std::vector<std::string> left = music();
    ASSERT_EQ(left.size(), 1u);
    // The one file left is a song, so old.mp3 was deleted before the copying began.
    EXPECT_EQ(left[0].rfind("song", 0), 0u) << left[0];
    // The file is read back by its path, which shows only what has left the stream's buffer.
    std::fflush(out);
    const std::string said = ReadNative(outputs.path() / "out.txt");
    EXPECT_NE(said.find("Stick: the device was removed after 1 of 4 files\n"), std::string::npos)
        << said;
    EXPECT_NE(said.find("1 failure."), std::string::npos) << said;
    EXPECT_NE(said.find("Stick was not fully refilled: 1 failure "), std::string::npos) << said;
    EXPECT_EQ(said.find("safe to remove"), std::string::npos) << said;
    // Back again: a new plug-in, refilled in full.
    EXPECT_EQ(watch.Look(), 0);
    volumes->plug(stick);
    EXPECT_EQ(watch.Look(), 1);
    EXPECT_EQ(music().size(), 4u);
}

TEST_F(Watching, AChosenProfileIsNeverGivenAnotherProfilesRecord) {
    // Only Card's record is there, with the option; watching Stick alone must not take it.
    const std::string record = "[profile]\nname=Card\ndestination=E:\\Card\nplaylist=1\n"
                               "auto-refill=1\n";
    temp.writeFile("app/tumbleload-options.txt", record);
    // Set before the session is made, as session() passes the options on.
    options.profiles = {"Stick"};
    cli::WatchSession watch = session();
    watch.Begin();
    volumes->plug(stick);
    EXPECT_EQ(watch.Look(), 0);
    EXPECT_EQ(music(), std::vector<std::string>{"old.mp3"});
    EXPECT_EQ(ReadNative(app / "tumbleload-options.txt"), record);
}

TEST_F(Watching, ADamagedSettingsFileIsSaidAndKeptOnceUntilItChanges) {
    cli::WatchSession watch = session();
    watch.Begin();
    const std::string good = ReadNative(ini);
    // Name and content together, so the comparison also shows which damaged state each copy holds.
    const auto copies = [&] {
        std::vector<std::string> kept;
        for (const std::string& name : test::EntriesOf(app))
            if (name.find(".damaged") != std::string::npos)
                kept.push_back(name + "=" + ReadNative(app / name));
        return kept;
    };
    const auto said = [&](const std::string& what) {
        std::fflush(out);
        const std::string all = ReadNative(outputs.path() / "out.txt");
        size_t n = 0;
        for (size_t at = all.find(what); at != std::string::npos; at = all.find(what, at + 1))
            ++n;
        return n;
    };
    // Cut off after 30 bytes. The five looks that follow see the same damage, and only the first
    // may report it and keep a copy.
    temp.writeFile("app/tumbleload.ini", good.substr(0, 30));
    for (int look = 0; look < 5; ++look)
        EXPECT_EQ(watch.Look(), 0);
    EXPECT_EQ(copies(), std::vector<std::string>{"tumbleload.ini.damaged=" + good.substr(0, 30)});
    EXPECT_EQ(said("is damaged"), 1u);

    // Damaged otherwise: said and kept once more.
    temp.writeFile("app/tumbleload.ini", good.substr(0, 40));
    for (int look = 0; look < 5; ++look)
        EXPECT_EQ(watch.Look(), 0);
    // The second copy gets a numbered name, so the first one is not overwritten.
    EXPECT_EQ(copies(),
              (std::vector<std::string>{"tumbleload.ini.damaged=" + good.substr(0, 30),
                                        "tumbleload.ini.damaged-2=" + good.substr(0, 40)}));
    EXPECT_EQ(said("is damaged"), 2u);

    // Whole again: the watch goes on.
    temp.writeFile("app/tumbleload.ini", good);
    EXPECT_EQ(watch.Look(), 0);
    volumes->plug(stick);
    EXPECT_EQ(watch.Look(), 1);
    EXPECT_EQ(music().size(), 4u);
    EXPECT_EQ(copies().size(), 2u);
}

} // namespace
} // namespace tl
