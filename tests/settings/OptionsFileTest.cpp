// The options file beside the settings file: its text, records finding their profiles, damage.
#include "Drives.h"
#include "base/Text.h"
#include "settings/Func.h"
#include "settings/Options.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

SetParState Profiles(std::vector<std::pair<std::u16string, std::u16string>> list) {
    SetParState s;
    s.IniPath = u"C:\\Tumbleload\\tumbleload.ini";
    s.Header.LibraryPath = u"C:\\Music";
    for (auto& [name, dest] : list) {
        DeviceProfile p;
        p.Name = name;
        p.DestPath = dest;
        p.Extensions = u".mp3";
        p.CapacityMB = 1;
        s.Devices.push_back(p);
    }
    s.Header.DeviceCount = static_cast<int16_t>(s.Devices.size());
    return s;
}

ProfileOptions Fresh(int16_t refills, bool playlist = false,
                     std::u16string name = kDefaultPlaylistName) {
    ProfileOptions o;
    o.freshRefills = refills;
    o.playlist = playlist;
    o.playlistName = std::move(name);
    return o;
}

TEST(OptionsFile, ItsTextReadsBackAndRecordsFindTheirProfiles) {
    const SetParState three =
        Profiles({{u"音楽", u"E:\\Music"}, {u"Car", u"F:\\"}, {u"Car", u"G:\\"}});
    ProgramOptions options;
    options.askBeforeRun = true;
    options.profiles = {Fresh(9, true, u"新しい曲.m3u8"), Fresh(0), Fresh(20, true)};
    const std::string text = EncodeOptions(options, three);
    EXPECT_EQ(text.substr(0, 1), "#");
    EXPECT_NE(text.find("name=音楽\ndestination=E:\\Music\nfresh-refills=9\nplaylist=1\n"
                        "playlist-name=新しい曲.m3u8\n"),
              std::string::npos)
        << text;

    struct Case {
        const char* name;
        SetParState state;
        std::vector<ProfileOptions> expected;
    };
    const Case cases[] = {
        {"the same list, by position", three, options.profiles},
        {"a list edited elsewhere finds its records by name and destination",
         Profiles({{u"Car", u"G:\\"}, {u"New", u"H:\\"}}),
         {Fresh(20, true), Fresh(0)}},
        {"the first unused record of a name and destination",
         Profiles(
             {{u"Car", u"F:\\"}, {u"Car", u"G:\\"}, {u"Car", u"G:\\"}, {u"音楽", u"E:\\Music"}}),
         {Fresh(0), Fresh(20, true), Fresh(0), Fresh(9, true, u"新しい曲.m3u8")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OptionsLoad load = DecodeOptions(text, c.state);
        EXPECT_FALSE(load.problem);
        EXPECT_TRUE(load.options.askBeforeRun);
        EXPECT_EQ(load.options.profiles, c.expected);
    }
}

TEST(OptionsFile, TheRememberedVolumeReadsBackAndIsWrittenOnlyWhenThereIsOne) {
    const SetParState two = Profiles({{u"SD Card", u"E:\\SD Card"}, {u"Stick", u"F:\\"}});
    ProgramOptions options;
    options.profiles = {Fresh(3), Fresh(0)};
    options.profiles[0].volume = u"uuid 7F3A-FD53";
    const std::string text = EncodeOptions(options, two);
    EXPECT_NE(text.find("name=SD Card\ndestination=E:\\SD Card\nfresh-refills=3\nplaylist=0\n"
                        "playlist-name=tumbleload.m3u8\nauto-refill=0\nvolume=uuid 7F3A-FD53\n"
                        "[profile]\n"),
              std::string::npos)
        << text;
    // A profile without one has no such line: older files read as they always did.
    EXPECT_EQ(text.find("volume="), text.rfind("volume=")) << text;
    const OptionsLoad load = DecodeOptions(text, two);
    EXPECT_FALSE(load.problem);
    EXPECT_EQ(load.options.profiles, options.profiles);
    EXPECT_EQ(load.options.profiles[1].volume, u"");

    // The system's text comes back exactly, whatever it holds; a line that breaks the escapes
    // is a damaged record.
    options.profiles[0].volume = u"mount //nas/100%\tmusic\r /mnt/\u97f3\r";
    const OptionsLoad odd = DecodeOptions(EncodeOptions(options, two), two);
    EXPECT_FALSE(odd.problem);
    EXPECT_EQ(odd.options.profiles[0].volume, options.profiles[0].volume);
    for (const char* line : {"volume=100%\n", "volume=%4\n", "volume=%zz\n", "volume=a\tb\n"}) {
        const std::string broken =
            "[profile]\nname=SD Card\ndestination=E:\\SD Card\n" + std::string(line);
        EXPECT_TRUE(DecodeOptions(broken, two).problem) << line;
    }

    ProfileOptions p;
    EXPECT_FALSE(p.RememberVolume(u""));
    EXPECT_TRUE(p.RememberVolume(u"root /tmp/card"));
    EXPECT_FALSE(p.RememberVolume(u"root /tmp/card"));
    EXPECT_EQ(p.volume, u"root /tmp/card");
}

TEST(OptionsFile, DamageGivesTheDefaultsAndNeverLosesAProfile) {
    const SetParState two = Profiles({{u"A", u"E:\\"}, {u"B", u"F:\\"}});
    const char* damaged[] = {
        "ask-before-run=yes\n",
        "[profile]\nfresh-refills=21\n",
        "[profile]\nfresh-refills=-1\n",
        "[profile]\nfresh-refills=9x\n",
        "[profile]\nplaylist-name=..\\up.m3u8\n",
        "[profile]\nplaylist-name=\n",
        "[profile]\nwhat=1\n",
        "no equals sign\n",
        "\xFF\xFE binary",
    };
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        const OptionsLoad load = DecodeOptions(text, two);
        ASSERT_TRUE(load.problem);
        EXPECT_FALSE(load.options.askBeforeRun);
        EXPECT_EQ(load.options.profiles, std::vector<ProfileOptions>(2));
    }
    // A byte order mark, CR LF line ends and comments are fine.
    const OptionsLoad fine = DecodeOptions(
        "\xEF\xBB\xBF# note\r\nask-before-run=1\r\n[profile]\r\nfresh-refills=3\r\n", two);
    EXPECT_FALSE(fine.problem);
    EXPECT_EQ(fine.options.profiles, (std::vector<ProfileOptions>{Fresh(0), Fresh(0)}));
}

TEST(OptionsFile, LivesBesideTheSettingsFileWhichItNeverChanges) {
    test::Drives drives({{'C', 2}});
    drives.temp().makeFolder("drive-C/Tumbleload");
    Services& services = drives.services();
    SetParState state = Profiles({{u"A", u"E:\\"}});
    ASSERT_TRUE(SaveSettings(state, services));
    const auto ini = drives.root('C') / "Tumbleload/tumbleload.ini";
    const auto file = drives.root('C') / "Tumbleload/tumbleload-options.txt";
    const std::string iniBytes = test::ReadNative(ini);

    OptionsLoad missing = LoadOptions(state, services);
    EXPECT_FALSE(missing.existed);
    EXPECT_FALSE(missing.problem);
    EXPECT_EQ(missing.options.profiles, std::vector<ProfileOptions>(1));

    ProgramOptions options;
    options.profiles = {Fresh(5, true)};
    ASSERT_TRUE(SaveOptions(options, state, services));
    EXPECT_EQ(test::ReadNative(file), EncodeOptions(options, state));
    EXPECT_EQ(test::EntriesOf(drives.root('C') / "Tumbleload"),
              (std::vector<std::string>{"tumbleload-options.txt", "tumbleload.ini"}));
    EXPECT_EQ(LoadOptions(state, services).options.profiles, options.profiles);
    EXPECT_EQ(test::ReadNative(ini), iniBytes);

    drives.temp().writeFile("drive-C/Tumbleload/tumbleload-options.txt", "[profile]\nplaylist=2\n");
    const OptionsLoad bad = LoadOptions(state, services);
    ASSERT_TRUE(bad.problem);
    EXPECT_NE(bad.problem->find(u"tumbleload-options.txt"), std::u16string::npos);
    EXPECT_EQ(bad.options.profiles, std::vector<ProfileOptions>(1));
    EXPECT_EQ(test::ReadNative(ini), iniBytes);
}

TEST(OptionsFile, EachSettingsFileHasItsOwn) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"C:\\Apps\\tumbleload.ini", u"C:\\Apps\\tumbleload-options.txt"},
        {u"C:\\Apps\\other.ini", u"C:\\Apps\\other-options.txt"},
        {u"C:\\\\tumbleload.ini", u"C:\\\\tumbleload-options.txt"},
        {u"D:\\a.b\\car.v2.ini", u"D:\\a.b\\car.v2-options.txt"},
        {u"D:\\settings", u"D:\\settings-options.txt"},
        {u"D:\\.hidden", u"D:\\.hidden-options.txt"},
    };
    for (const auto& [ini, options] : cases)
        EXPECT_EQ(OptionsFilePath(ini), options) << Utf16ToUtf8(ini);
}

TEST(OptionsFile, ADamagedLineCostsOnlyItsOwnRecord) {
    const SetParState three = Profiles({{u"A", u"E:\\"}, {u"B", u"F:\\"}, {u"C", u"G:\\"}});
    const std::string records = "[profile]\nname=A\ndestination=E:\\\nfresh-refills=4\n"
                                "[profile]\nname=B\ndestination=F:\\\nfresh-refills=99\n"
                                "playlist=1\n"
                                "[profile]\nname=C\ndestination=G:\\\nplaylist=1\n"
                                "playlist-name=c.m3u8\nauto-refill=1\n";
    struct Case {
        const char* name;
        SetParState state;
        std::string text;
        std::vector<ProfileOptions> expected;
        bool ask;
    };
    ProfileOptions c = Fresh(0, true, u"c.m3u8");
    c.autoRefill = true;
    const Case cases[] = {
        {"by position", three, "ask-before-run=1\n" + records, {Fresh(4), {}, c}, true},
        {"by name: the damaged record still holds its place",
         Profiles({{u"C", u"G:\\"}, {u"B", u"F:\\"}}),
         "ask-before-run=1\n" + records,
         {c, {}},
         true},
        {"a damaged ask-before-run costs only itself",
         three,
         "ask-before-run=2\n" + records,
         {Fresh(4), {}, c},
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const OptionsLoad load = DecodeOptions(k.text, k.state);
        ASSERT_TRUE(load.problem);
        EXPECT_NE(load.problem->find(u"not understood"), std::u16string::npos);
        EXPECT_EQ(load.options.profiles, k.expected);
        EXPECT_EQ(load.options.askBeforeRun, k.ask);
    }
}

TEST(OptionsFile, ADamagedFileIsKeptAsideOnceAndNeverWrittenByLoading) {
    test::Drives drives({{'C', 2}});
    drives.temp().makeFolder("drive-C/Tumbleload");
    Services& services = drives.services();
    SetParState state = Profiles({{u"A", u"E:\\"}, {u"B", u"F:\\"}});
    const auto folder = drives.root('C') / "Tumbleload";
    const std::string damaged = "[profile]\nname=A\ndestination=E:\\\nfresh-refills=7\n"
                                "[profile]\nname=B\ndestination=F:\\\nfresh-refills=lots\n";
    drives.temp().writeFile("drive-C/Tumbleload/tumbleload-options.txt", damaged);
    for (int load = 1; load <= 3; ++load) {
        SCOPED_TRACE(load);
        const OptionsLoad loaded = LoadOptions(state, services);
        ASSERT_TRUE(loaded.problem);
        EXPECT_FALSE(loaded.unsafeToReplace);
        EXPECT_EQ(loaded.damagedCopy, u"C:\\Tumbleload\\tumbleload-options.txt.damaged");
        EXPECT_EQ(loaded.options.profiles, (std::vector<ProfileOptions>{Fresh(7), Fresh(0)}));
        EXPECT_EQ(
            test::EntriesOf(folder),
            (std::vector<std::string>{"tumbleload-options.txt", "tumbleload-options.txt.damaged"}));
        EXPECT_EQ(test::ReadNative(folder / "tumbleload-options.txt"), damaged);
        EXPECT_EQ(test::ReadNative(folder / "tumbleload-options.txt.damaged"), damaged);
    }
    // Another damage is kept beside the first copy, never over it.
    drives.temp().writeFile("drive-C/Tumbleload/tumbleload-options.txt", damaged + "x\n");
    EXPECT_EQ(LoadOptions(state, services).damagedCopy,
              u"C:\\Tumbleload\\tumbleload-options.txt.damaged-2");
    EXPECT_EQ(test::ReadNative(folder / "tumbleload-options.txt.damaged"), damaged);
    EXPECT_EQ(test::ReadNative(folder / "tumbleload-options.txt.damaged-2"), damaged + "x\n");
}

} // namespace
} // namespace tl
