/*
 * Gets encoded audio for tests, either by running an external encoder through the shell or by
 * finding files made beforehand. Encode fills in a command and hands it to RunTool, which checks
 * for the tool, runs the command and then looks for its file. `why` is written only on failure.
 */
#include "EncodedAudio.h"

#include <cstdlib>
#include <unistd.h>

namespace tl::test {

namespace fs = std::filesystem;

bool HaveTool(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

int RunQuietly(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

bool RunTool(const std::string& tool, const std::string& command, const fs::path& made,
             const std::string& what, std::string& why) {
    if (!HaveTool(tool)) {
        why = tool + " is not installed";
        return false;
    }
    // A command can exit with 0 and still leave no file, so both are checked.
    if (RunQuietly(command) != 0 || !fs::exists(made)) {
        why = tool + " could not " + what;
        return false;
    }
    return true;
}

bool Encode(std::string command, const fs::path& wav, const fs::path& encoded, std::string& why) {
    const std::string tool = command.substr(0, command.find(' '));
    // Both placeholders must be present: without one, find gives npos and replace throws
    // std::out_of_range.
    command.replace(command.find("{in}"), 4, Quoted(wav));
    command.replace(command.find("{out}"), 5, Quoted(encoded));
    return RunTool(tool, command, encoded, "encode the wav file", why);
}

namespace {

// The folder and its removal in one object, so that the name outlives nothing that uses it.
struct MadeFolder {
    fs::path folder;
    MadeFolder() {
        folder = fs::temp_directory_path() / ("tumbleload-audio-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    ~MadeFolder() {
        // With an error_code a failed removal is ignored, where a throw from the destructor would
        // end the program.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

} // namespace

const fs::path& EncodedFolder() {
    static MadeFolder made;
    return made.folder;
}

std::optional<fs::path> PremadeAudioFolder() {
    const char* made = std::getenv("TUMBLELOAD_TEST_AUDIO");
    if (!made || !*made)
        return std::nullopt;
    // "/tmp/a" becomes "Z:/tmp/a"; a path without a leading slash is kept as it is.
    return fs::path(made[0] == '/' ? std::string("Z:") + made : std::string(made));
}

} // namespace tl::test
