// The tray's watch: a device connected while the main window waits in the tray is refilled
// once per plug-in, only for a profile with the option, and never beside a run.
#include "windows/TrayWatch.h"

#include "TempDir.h"
#include "WindowTest.h"
#include "settings/AutoRefill.h"

#include <QAction>
#include <filesystem>

namespace tl::test {
namespace {

namespace fs = std::filesystem;

// Tests the refill from the tray by renaming the folder that stands for drive E: and calling Look
// by hand, so each test decides when the drives are examined. SetUp leaves two tracks in the
// library, a stale file on the device and the option saved for Player. Each test then enters the
// tray, changes the drive and reads the result from three places: the number Look returns, the
// last message and the files on the device.
class TrayWatching : public WindowTest {
protected:
    // The E: drive's folder moved away and back: its drive is there or not, for the backend.
    void unplug() { fs::rename(Native('E'), drives.temp().path() / "E-away"); }
    // Needs an unplug before it, since renaming a folder that is not there throws.
    void plug() { fs::rename(drives.temp().path() / "E-away", Native('E')); }
    std::vector<std::string> music() const { return EntriesOf(Native('E', "Music")); }

    // The option is saved after the start because it goes through the state that the start has
    // loaded. The file old.mp3 is not in the library, so its disappearance proves a refill. Card
    // lies on F:, which is not among the fixture's drives.
    void SetUp() override {
        drives.temp().writeFile("drive-C/Music/a.mp3", std::string(300, 'a'));
        drives.temp().writeFile("drive-C/Music/b.mp3", std::string(400, 'b'));
        drives.temp().writeFile("drive-E/Music/old.mp3", "old");
        StartWith({Profile("Player", "E:\\Music"), Profile("Card", "F:\\Card")});
        ASSERT_TRUE(SaveAutoRefill(services, state, {u"Player"}));
    }
};

TEST_F(TrayWatching, RefillsOncePerPlugInWhileInTheTray) {
    TrayWatch tray(flow);
    // The drive is away before the tray is entered, so that the later plug counts as a new
    // connection.
    unplug();
    tray.EnterTray();
    EXPECT_TRUE(tray.Watching());
    EXPECT_FALSE(Window("MainF")); // hidden in the tray
    EXPECT_EQ(tray.Look(), 0);

    plug();
    EXPECT_EQ(tray.Look(), 1);
    EXPECT_EQ(music(), (std::vector<std::string>{"a.mp3", "b.mp3"}));
    EXPECT_EQ(tray.LastMessage(),
              QStringLiteral("Player の補充が終わりました。安全に取り外せます。"));

    // A file put on the device by hand. It outlasts the next Look because the drive has stayed
    // connected since its refill.
    drives.temp().writeFile("drive-E/Music/new.mp3", "new");
    EXPECT_EQ(tray.Look(), 0);
    EXPECT_EQ(music(), (std::vector<std::string>{"a.mp3", "b.mp3", "new.mp3"}));

    unplug();
    // Looks once while the drive is away, which makes the next plug a second connection. That
    // refill removes new.mp3 again.
    EXPECT_EQ(tray.Look(), 0);
    plug();
    EXPECT_EQ(tray.Look(), 1);
    EXPECT_EQ(music(), (std::vector<std::string>{"a.mp3", "b.mp3"}));

    tray.LeaveTray();
    EXPECT_FALSE(tray.Watching());
    EXPECT_TRUE(Window("MainF"));
    // Out of the tray nothing is watched.
    unplug();
    plug();
    // A refill would remove this file as it did above, so finding it untouched shows that none
    // ran.
    drives.temp().writeFile("drive-E/Music/new.mp3", "new");
    EXPECT_EQ(tray.Look(), 0);
    EXPECT_EQ(ReadNative(Native('E', "Music/new.mp3")), "new");
}

TEST_F(TrayWatching, WithoutALockNoDeviceIsRefilledAndTheTraySaysWhy) {
    flow.ReportNoInstanceLock(Error{std::make_error_code(std::errc::read_only_file_system),
                                    u"C:\\Tumbleload\\tumbleload.ini.lock: Read-only file system"});
    TrayWatch tray(flow);
    unplug();
    tray.EnterTray();
    plug();
    EXPECT_EQ(tray.Look(), 0);
    // The stale file is still there and no track has arrived, so the refill was refused before it
    // changed anything.
    EXPECT_EQ(music(), std::vector<std::string>{"old.mp3"});
    EXPECT_EQ(ReadNative(Native('E', "Music/old.mp3")), "old");
    EXPECT_TRUE(tray.LastMessage().startsWith(QStringLiteral("Player は補充されませんでした。")))
        << tray.LastMessage().toStdString();
    EXPECT_TRUE(tray.LastMessage().contains("tumbleload.ini.lock: Read-only file system"));
    // The device is still connected, and a second Look does not try again.
    EXPECT_EQ(tray.Look(), 0);
    EXPECT_EQ(music(), std::vector<std::string>{"old.mp3"});
}

TEST_F(TrayWatching, AProfileWithoutTheOptionIsLeftAlone) {
    // Takes the place of the list saved in SetUp, so Player no longer has the option although its
    // drive is the one plugged in.
    ASSERT_TRUE(SaveAutoRefill(services, state, {u"Card"}));
    TrayWatch tray(flow);
    unplug();
    tray.EnterTray();
    plug();
    EXPECT_EQ(tray.Look(), 0);
    EXPECT_EQ(music(), std::vector<std::string>{"old.mp3"});
}

TEST_F(TrayWatching, TheMenuShowsTheWatchedProfiles) {
    TrayWatch tray(flow);
    QStringList texts;
    // Separators are left out because they have no text. Card has no entry, as the option is saved
    // for Player alone.
    for (QAction* a : tray.Menu().actions())
        if (!a->isSeparator())
            texts << a->text();
    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("Tumbleload を表示"),
                           QStringLiteral("接続したら補充: Player"), QStringLiteral("終了")}));
}

} // namespace
} // namespace tl::test
