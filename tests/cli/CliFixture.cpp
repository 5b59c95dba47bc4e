// The command-line tests' drives and settings.
#include "CliFixture.h"

#include "EngineFixtures.h"
#include "settings/Func.h"

#include <stdexcept>

namespace tl::test {

namespace fs = std::filesystem;

// Builds the drives, library and settings that the command-line tests start from, and runs the
// program against them. The constructor fills the library with five songs, each with its own
// letter and length, adds a picture that the .mp3 profiles must leave alone, and then saves the
// settings through the program's own SaveSettings. The cli functions put the path of that settings
// file before the caller's arguments, and filesIn reads a folder back as a map that tests compare
// with songs.
CliDrives::CliDrives() : drives({{'C', 2}, {'E', 1}, {'F', 1}}) {
    for (int i = 1; i <= 5; ++i) {
        const std::string name = "song" + std::to_string(i) + ".mp3";
        songs[name] = std::string(1000 + static_cast<size_t>(i) * 7, static_cast<char>('a' + i));
        drives.temp().writeFile("drive-C/lib/" + name, songs[name]);
    }
    drives.temp().writeFile("drive-C/lib/cover.jpg", "not music");
    fs::create_directories(walkman());
    fs::create_directories(card());
    saveSettings();
}

void CliDrives::saveSettings() {
    saveProfiles({MakeProfile(u"Walkman", u"E:\\Music", u".mp3", 128),
                  MakeProfile(u"Card", u"F:\\Card", u".mp3", 128)});
}

// DeviceCount is kept equal to the number of profiles pushed. A failed save throws, so that no
// test goes on with missing or stale settings.
void CliDrives::saveProfiles(const std::vector<DeviceProfile>& profiles) {
    SetParState state;
    state.IniPath = u"C:\\tumbleload.ini";
    state.Header.LibraryPath = u"C:\\lib";
    for (const DeviceProfile& p : profiles)
        state.Devices.push_back(p);
    state.Header.DeviceCount = static_cast<int16_t>(profiles.size());
    if (!SaveSettings(state, drives.services()))
        throw std::runtime_error("the test settings could not be saved");
}

ChildResult CliDrives::cli(std::vector<std::string> args, bool terminal) const {
    args.insert(args.begin(), {"--settings", ini().string()});
    return RunCli(args, terminal);
}

ChildResult CliDrives::cliWithin(std::vector<std::string> args, int seconds) const {
    args.insert(args.begin(), {"--settings", ini().string()});
    return RunCliWithin(args, seconds);
}

// A folder that does not exist gives an empty map, the same as an empty one. Names in subfolders
// keep their relative path, such as "song3.mp3/inside.txt".
std::map<std::string, std::string> CliDrives::filesIn(const fs::path& folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = ReadNative(entry.path());
    return files;
}

std::string Columned(const std::string& text) {
    std::string out;
    bool inLine = false; // past the line's indentation
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\n')
            inLine = false;
        // Only a run of at least two blanks after a line's first letter is a gap: "  Card    5
        // files" becomes "  Card | 5 files", with the indentation and the single blank kept.
        if (c == ' ' && inLine && i + 1 < text.size() && text[i + 1] == ' ') {
            while (i < text.size() && text[i] == ' ')
                ++i;
            out += " | ";
            continue;
        }
        if (c != ' ' && c != '\n')
            inLine = true;
        out += c;
        ++i;
    }
    return out;
}

} // namespace tl::test
