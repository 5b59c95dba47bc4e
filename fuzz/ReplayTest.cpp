// Every committed seed and every kept crash input of the fuzz targets, run through their checks.
#include "FuzzChecks.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace tl::fuzz {
namespace {

namespace fs = std::filesystem;

// The name serves twice: as the folder below corpus and regressions, and as the test's name, for
// which GoogleTest accepts only letters, digits and underscores.
struct Target {
    const char* name;
    std::optional<std::string> (*check)(std::string_view);
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Target's namespace.
void PrintTo(const Target& target, std::ostream* out) {
    *out << target.name;
}

class FuzzInputs : public ::testing::TestWithParam<Target> {};

// A folder that cannot be opened gives an empty list instead of an exception, so a target may have
// no regressions folder. Sorting makes the order repeatable, as directory iteration promises none.
std::vector<fs::path> inputsOf(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST_P(FuzzInputs, HoldEveryProperty) {
    const fs::path root = TUMBLELOAD_FUZZ_DIR;
    const auto seeds = inputsOf(root / "corpus" / GetParam().name);
    // Without this, a missing corpus would pass as a test of nothing.
    ASSERT_FALSE(seeds.empty()) << "no seed corpus in " << (root / "corpus").string();
    auto inputs = seeds;
    for (const auto& kept : inputsOf(root / "regressions" / GetParam().name))
        inputs.push_back(kept);
    for (const fs::path& file : inputs) {
        SCOPED_TRACE(file.lexically_relative(root).generic_string());
        std::ifstream in(file, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // An expectation, not an assertion, so the remaining inputs still run; the trace names the
        // file.
        EXPECT_EQ(GetParam().check(bytes.str()), std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fuzz, FuzzInputs,
    ::testing::Values(Target{"settings", CheckSettingsFile}, Target{"shortcut", CheckShortcut},
                      Target{"extensions", CheckExtensions}, Target{"history", CheckHistory},
                      Target{"folders", CheckFolderRecords}, Target{"options", CheckOptions},
                      Target{"letters", CheckLetters}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tl::fuzz
