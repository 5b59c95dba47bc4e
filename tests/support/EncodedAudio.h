// What the test programs that make audio files share: the encoders started as commands, a
// folder of the program's own for what they make, and the folder of files made beforehand
// where the encoders cannot be started.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tl::test {

// Whether `tool` is on PATH.
bool HaveTool(const std::string& tool);
// Runs `command` in the shell, its output discarded, and gives its exit status.
int RunQuietly(const std::string& command);
// `path` in single quotes, for a shell command.
std::string Quoted(const std::filesystem::path& path);
// Runs `command`, which starts `tool` to make the file `made`; false, with `why` said, when the
// tool is not installed or could not do `what` ("make a wav file").
bool RunTool(const std::string& tool, const std::string& command, const std::filesystem::path& made,
             const std::string& what, std::string& why);
// Runs the encoder `command`, whose first word is the tool and in which {in} stands for `wav`
// and {out} for `encoded`; false, with `why` said, when it did not make `encoded`.
bool Encode(std::string command, const std::filesystem::path& wav,
            const std::filesystem::path& encoded, std::string& why);

// A folder of this test program's own for encoded files, made at the first call and removed
// with what it holds when the program ends.
const std::filesystem::path& EncodedFolder();

// The folder of files made beforehand that TUMBLELOAD_TEST_AUDIO names (a Linux path, which
// Wine's Z: drive reaches), if any: under Wine the encoders cannot be started.
std::optional<std::filesystem::path> PremadeAudioFolder();
// Why no file can be had where the encoders cannot be started and no folder is named.
inline constexpr const char* NoPremadeAudioFolder =
    "TUMBLELOAD_TEST_AUDIO names no folder of encoded files (scripts/test-windows makes one)";

} // namespace tl::test
