// tumbleload-cli killed with SIGKILL at random moments of refills and option changes, over and
// over. After each kill: the library and every file of the user's on the devices are as they
// were, the settings file keeps its bytes, the options file and the program's records on the
// devices are whole, and a file under a song's name is a whole copy of a song. The next refill
// that runs to its end leaves no temporary file on the devices or beside the settings.
#include "ChildProcess.h"
#include "Drives.h"
#include "EngineFixtures.h"
#include "FileSnapshot.h"
#include "Tmpfs.h"
#include "base/TemporaryName.h"
#include "base/Text.h"
#include "engine/DeviceRecords.h"
#include "services/posix/DriveLetters.h"
#include "services/posix/LettersFile.h"
#include "settings/Func.h"
#include "settings/Options.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::ReadNative;

using test::Snapshot;
using test::SnapshotOf;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// One device of the soak: its profile and what lay in its folder at the start.
struct Device {
    std::string profile; // UTF-8, as given on the command line
    fs::path folder;
    std::vector<std::string> extensions;
    std::string playlist;
    Snapshot usersFiles; // everything that matches no extension, or lies hidden or below
    Snapshot oldSongs;   // the matching files: a refill may delete them, never change them

    bool matches(const std::string& name) const {
        if (name.empty() || name[0] == '.' || name.find('/') != std::string::npos)
            return false;
        for (const std::string& ext : extensions)
            if (name.size() > ext.size() && name.ends_with(ext))
                return true;
        return false;
    }
};

class KillSoak : public ::testing::Test {
protected:
    test::Drives drives{{{'C', 2}, {'E', 1}, {'F', 1}}};
    // The devices are memory volumes where the machine lets a test mount them, as memory cards
    // are: their flushes then wait for no disk that other programs keep busy. Declared after
    // the drives, so unmounted before their folders are removed.
    std::optional<test::Tmpfs> deviceVolumes[2];
    fs::path settingsFolder = drives.root('C');
    fs::path library = drives.root('C') / "ミュージック";
    SetParState settings;
    ProgramOptions options;
    std::vector<Device> devices;
    // The library's files by bare name: their contents (a name may be in several folders).
    std::map<std::string, std::set<std::string>> songsByName;
    Snapshot libraryAtStart;
    std::set<std::string> besideSettingsAtStart; // names in the settings file's folder
    std::string iniAtStart;

    void SetUp() override {
        for (int i = 0; i < 2; ++i) {
            const fs::path root = drives.root("EF"[i]);
            fs::create_directories(root);
            deviceVolumes[i].emplace(root, 32u << 20);
        }
        makeLibrary();
        Device walkman{"Walkman", drives.root('E') / "Music", {".mp3"}, "tumbleload.m3u8", {}, {}};
        Device card{"カード", drives.root('F') / "Card", {".mp3", ".ogg"}, "カード.m3u8", {}, {}};
        write(walkman.folder / "notes.txt", "the user's notes");
        write(walkman.folder / "readme.txt", "read only", true);
        write(walkman.folder / ".hidden", "hidden");
        write(walkman.folder / ".hidden.mp3", "a hidden song is not listed");
        write(walkman.folder / "SONG.MP3", "another case is another extension");
        write(walkman.folder / "old.mp3.bak", "a backup");
        write(walkman.folder / "Podcasts/episode.mp3", "below the device folder");
        write(walkman.folder / "Podcasts/list.txt", "episodes");
        write(walkman.folder / "old 1.mp3", "an old song");
        write(walkman.folder / "old 2.mp3", "an old read-only song", true);
        write(card.folder / "photo.jpg", "a photo");
        write(card.folder / "DCIM/IMG_0001.ogg", "a recording below");
        write(card.folder / ".Trash/x.mp3", "in a hidden folder");
        write(card.folder / "古い.ogg", "an old song");
        devices = {walkman, card};
        for (Device& d : devices)
            for (auto& [path, entry] : SnapshotOf(d.folder))
                (d.matches(path) ? d.oldSongs : d.usersFiles)[path] = entry;

        settings.IniPath = u"C:\\tumbleload.ini";
        settings.Header.LibraryPath = u"C:\\ミュージック";
        settings.Devices.push_back(test::MakeProfile(u"Walkman", u"E:\\Music", u".mp3", 1, 1, 0));
        settings.Devices.push_back(
            test::MakeProfile(u"カード", u"F:\\Card", u".mp3;.ogg", 1, 1, 0));
        settings.Header.DeviceCount = 2;
        ASSERT_TRUE(SaveSettings(settings, drives.services()));
        settings.Devices(1).Options = {3, true, u"tumbleload.m3u8", false, false, {}};
        settings.Devices(2).Options = {2, true, u"カード.m3u8", true, false, {}};
        ASSERT_TRUE(SaveOptions(options, settings, drives.services()));

        libraryAtStart = SnapshotOf(library);
        for (const auto& e : fs::directory_iterator(settingsFolder))
            besideSettingsAtStart.insert(e.path().filename().string());
        iniAtStart = ReadNative(settingsFolder / "tumbleload.ini");
    }

    void write(const fs::path& file, const std::string& content, bool readOnly = false) {
        fs::create_directories(file.parent_path());
        drives.temp().writeFile(file.lexically_relative(drives.temp().path()).string(), content);
        if (readOnly)
            fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
    }

    // 36 songs of 30 to 60 KiB, more than either device's megabyte holds, each of its own
    // bytes, in three folders; every fifth one read-only. And two files that are no songs.
    void makeLibrary() {
        const char* folders[] = {"", "アルバム A/", "Live/Disc 2/"};
        const char* names[] = {"曲", "Chanson é", "Lied ü", "song", "Ωδή", "trăm"};
        std::mt19937 bytes(7);
        for (int i = 0; i < 36; ++i) {
            const std::string name = std::string(names[i % 6]) + " " + std::to_string(i) +
                                     (i % 4 == 3 ? ".ogg" : ".mp3");
            std::string content(30 * 1024 + (i * 7919) % (30 * 1024), '\0');
            for (char& c : content)
                c = static_cast<char>(bytes());
            write(library / (std::string(folders[i % 3]) + name), content, i % 5 == 0);
            songsByName[name].insert(content);
        }
        write(library / "cover.jpg", "a cover");
        write(library / "アルバム A/notes.txt", "liner notes", true);
    }

    std::vector<std::string> withSettings(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--settings", (settingsFolder / "tumbleload.ini").string()});
        return args;
    }

    // Everything that a kill must never cost, whenever it came. Gives the number of the
    // program's temporary files left on the devices.
    int expectWhole() {
        int temporaries = 0;
        EXPECT_EQ(SnapshotOf(library), libraryAtStart) << "the library changed";
        EXPECT_EQ(ReadNative(settingsFolder / "tumbleload.ini"), iniAtStart);
        expectOptionsWhole();
        expectSettingsFolderClean();
        for (const Device& d : devices)
            temporaries += expectDeviceWhole(d);
        return temporaries;
    }

    void expectOptionsWhole() {
        const std::string text = ReadNative(settingsFolder / "tumbleload-options.txt");
        SetParState read = settings;
        const OptionsLoad load = DecodeOptions(text, read);
        ASSERT_FALSE(load.problem.has_value()) << Utf16ToUtf8(*load.problem) << "\n" << text;
        // Whole: exactly what the program writes for what it reads.
        EXPECT_EQ(EncodeOptions(load.options, read), text);
        EXPECT_EQ(load.options, options);
        for (int i = 1; i <= 2; ++i) {
            ProfileOptions now = read.Devices(i).Options, before = settings.Devices(i).Options;
            // The options that the commands change: refill on connection, and the volume that
            // a refill remembers.
            now.autoRefill = before.autoRefill;
            now.volume = before.volume;
            EXPECT_EQ(now, before) << "profile " << i;
        }
    }

    // Beside the settings: only the lock, the options file and temporary files are new.
    void expectSettingsFolderClean() {
        for (const auto& e : fs::directory_iterator(settingsFolder)) {
            const std::string name = e.path().filename().string();
            if (besideSettingsAtStart.count(name) || name == "tumbleload.ini.lock" ||
                IsTemporaryName(U16(name)))
                continue;
            ADD_FAILURE() << "new beside the settings: " << name;
        }
        const fs::path letters = settingsFolder / posix::lettersFileName;
        if (fs::exists(letters)) {
            const auto parsed = posix::ParseLetters(ReadNative(letters), letters.string());
            EXPECT_TRUE(parsed) << Utf16ToUtf8(parsed.error().message);
        }
    }

    int expectDeviceWhole(const Device& d) {
        int temporaries = 0;
        const Snapshot now = SnapshotOf(d.folder);
        for (const auto& [path, entry] : d.usersFiles) {
            const auto it = now.find(path);
            if (it == now.end())
                ADD_FAILURE() << d.profile << ": the user's " << path << " is gone";
            else
                EXPECT_EQ(it->second, entry) << d.profile << ": the user's " << path;
        }
        for (const auto& [path, entry] : now) {
            if (d.usersFiles.count(path))
                continue;
            if (IsTemporaryName(U16(path))) {
                ++temporaries;
            } else if (path == Utf16ToUtf8(std::u16string(HistoryFileName))) {
                expectHistoryWhole(d, entry.content);
            } else if (path == d.playlist) {
                expectPlaylistWhole(d, entry.content);
            } else if (d.oldSongs.count(path)) {
                EXPECT_EQ(entry, d.oldSongs.at(path)) << d.profile << ": " << path;
            } else if (d.matches(path) && !entry.folder) {
                const auto songs = songsByName.find(path);
                EXPECT_TRUE(songs != songsByName.end() && songs->second.count(entry.content))
                    << d.profile << ": " << path << " (" << entry.content.size()
                    << " bytes) is no whole song";
            } else {
                ADD_FAILURE() << d.profile << ": unexpected " << path;
            }
        }
        return temporaries;
    }

    void expectHistoryWhole(const Device& d, const std::string& text) {
        const RefillHistory history = DecodeHistory(text);
        EXPECT_EQ(EncodeHistory(history), text) << d.profile << ": torn history\n" << text;
        EXPECT_FALSE(history.empty()) << d.profile;
        for (const auto& refill : history)
            for (const std::u16string& file : refill) {
                std::string relative = Utf16ToUtf8(file);
                std::replace(relative.begin(), relative.end(), '\\', '/');
                EXPECT_TRUE(libraryAtStart.count(relative))
                    << d.profile << ": the history names " << relative;
            }
    }

    // The playlist's names, in order; a playlist that is not whole fails the test.
    std::vector<std::string> expectPlaylistWhole(const Device& d, const std::string& text) {
        std::vector<std::string> lines = Lines(text);
        std::vector<std::u16string> names;
        std::vector<std::string> plain;
        // Two lines of header, then a name a line.
        for (size_t i = 2; i < lines.size(); ++i) {
            const std::string name = lines[i].starts_with("./#") ? lines[i].substr(2) : lines[i];
            names.push_back(U16(name));
            plain.push_back(name);
            EXPECT_TRUE(songsByName.count(name)) << d.profile << ": the playlist names " << name;
        }
        EXPECT_EQ(EncodePlaylist(U16(d.profile), names), text) << d.profile << ": torn playlist\n"
                                                               << text;
        return plain;
    }

    // A refill that runs to its end: every device holds a whole selection within its megabyte,
    // its playlist and newest history name just that selection, and nothing temporary is left.
    void refillToTheEnd() {
        const test::ChildResult r = test::RunCli(withSettings({"--run"}));
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(expectWhole(), 0) << "a temporary file stayed after a whole refill";
        // The call that holds the lock removes what killed saves left beside the settings.
        for (const auto& e : fs::directory_iterator(settingsFolder))
            EXPECT_FALSE(IsTemporaryName(U16(e.path().filename().string())))
                << "a temporary file stayed beside the settings: " << e.path().filename();
        for (const Device& d : devices) {
            std::set<std::string> songs;
            uintmax_t bytes = 0;
            for (const auto& e : fs::directory_iterator(d.folder)) {
                const std::string name = e.path().filename().string();
                if (d.matches(name) && e.is_regular_file()) {
                    songs.insert(name);
                    bytes += e.file_size();
                    EXPECT_FALSE(d.oldSongs.count(name)) << d.profile << ": " << name;
                }
            }
            EXPECT_FALSE(songs.empty()) << d.profile;
            EXPECT_LE(bytes, 1u << 20) << d.profile;
            const std::vector<std::string> listed =
                expectPlaylistWhole(d, ReadNative(d.folder / d.playlist));
            EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), songs) << d.profile;
            const RefillHistory history =
                DecodeHistory(ReadNative(d.folder / Utf16ToUtf8(std::u16string(HistoryFileName))));
            ASSERT_FALSE(history.empty()) << d.profile;
            // The history keeps paths in the library, with backslashes.
            std::set<std::string> newest;
            for (const std::u16string& file : history.front()) {
                const std::string path = Utf16ToUtf8(file);
                newest.insert(path.substr(path.rfind('\\') + 1));
            }
            EXPECT_EQ(newest, songs) << d.profile;
        }
    }
};

TEST_F(KillSoak, KilledRefillsAndOptionChangesLoseNothingAndLeaveNothingTorn) {
    // A whole refill first: it writes the playlists and histories, and its length is what the
    // kills are spread over.
    const auto started = std::chrono::steady_clock::now();
    refillToTheEnd();
    const auto runLength = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);
    ASSERT_FALSE(HasFailure());

    const std::vector<std::vector<std::string>> commands = {
        {"--run"},
        {"--run", "--profile", "Walkman"},
        {"--run", "--profile", "カード"},
        {"--auto-on", "Walkman"},
        {"--auto-off", "Walkman"},
        {"--auto-on", "カード"},
        {"--auto-off", "カード"},
    };
    std::mt19937 random(20261224);
    std::discrete_distribution<size_t> command({4, 2, 2, 1, 1, 1, 1});
    std::uniform_int_distribution<int64_t> delay(0, runLength.count());
    int killed = 0, leftTemporaries = 0, wholeRefills = 0, rounds = 0;
    // At least 50 kills that ended the program before it was done; the ones that came too late
    // are checked all the same.
    for (; killed < 60 && rounds < 400 && !HasFailure(); ++rounds) {
        const std::vector<std::string>& args = commands[command(random)];
        const auto wait = std::chrono::microseconds(delay(random));
        test::RunningCli child(withSettings(args));
        std::this_thread::sleep_for(wait);
        const int exitCode = child.stop(SIGKILL);
        SCOPED_TRACE("round " + std::to_string(rounds) + ": " + args[0] +
                     (args.size() > 1 ? " " + args.back() : "") + " killed after " +
                     std::to_string(wait.count()) + " us, exit code " + std::to_string(exitCode) +
                     "\n" + child.output());
        if (exitCode == -1)
            ++killed;
        leftTemporaries += expectWhole() > 0;
        if (random() % 4 == 0) {
            refillToTheEnd();
            ++wholeRefills;
        }
    }
    refillToTheEnd();
    EXPECT_GE(killed, 50) << "in " << rounds << " rounds";
    // Beside the settings file only the windows' start-up removes them.
    int besideSettings = 0;
    for (const auto& e : fs::directory_iterator(settingsFolder))
        besideSettings += IsTemporaryName(U16(e.path().filename().string()));
    std::printf("%d rounds over a run of %lld us: %d killed, %d left temporary files on a device, "
                "%d whole refills checked, %d temporary files beside the settings\n",
                rounds, static_cast<long long>(runLength.count()), killed, leftTemporaries,
                wholeRefills + 2, besideSettings);
}

} // namespace
} // namespace tl
