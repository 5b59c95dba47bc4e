// Test drives with a library on C:, two devices on E: and F:, and a settings file naming them.
#pragma once

#include "ChildProcess.h"
#include "Drives.h"
#include "settings/SetPar.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tl::test {

class CliDrives {
public:
    CliDrives();

    std::filesystem::path ini() const { return drives.root('C') / "tumbleload.ini"; }
    std::filesystem::path library() const { return drives.root('C') / "lib"; }
    std::filesystem::path walkman() const { return drives.root('E') / "Music"; }
    std::filesystem::path card() const { return drives.root('F') / "Card"; }
    // Saves the settings: the library on C:, then the profiles "Walkman" (E:\Music) and
    // "Card" (F:\Card), both .mp3 with a capacity of 128 MB.
    void saveSettings();
    // Saves the settings with the library on C: and these profiles.
    void saveProfiles(const std::vector<DeviceProfile>& profiles);
    // tumbleload-cli with --settings naming the test settings file, then `args`.
    ChildResult cli(std::vector<std::string> args, bool terminal = false) const;
    // The same, killed and reported as hung when it has not ended after `seconds`.
    ChildResult cliWithin(std::vector<std::string> args, int seconds) const;

    // Every file below `folder` with its content, by name relative to it.
    static std::map<std::string, std::string> filesIn(const std::filesystem::path& folder);

    Drives drives;
    std::map<std::string, std::string> songs; // the library's files by name
};

// `text` with each run of two or more blanks after a line's first letter, the gap between two
// cells of a table, written " | ": what the preview's table says whatever its columns' widths.
std::string Columned(const std::string& text);

} // namespace tl::test
