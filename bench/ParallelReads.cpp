/*
 * Times how fast separate processes read the tags of one list of files. The parent splits the line
 * numbers into ranges and starts this program again for each, and every child loads its own lines
 * before reading their tags. Children report only through their exit codes, and one failure makes
 * the whole measurement -1. The time includes process start-up and loading the list.
 */
#include "ParallelReads.h"

#include "base/Text.h"
#include "library/TagReader.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace tl::bench {

double ParallelReadSeconds(const char* self, const std::filesystem::path& pathsFile, long files,
                           unsigned processes) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<FILE*> children;
    for (unsigned p = 0; p < processes; ++p) {
        // Neighbouring shares meet without gap or overlap: 10 files over 3 processes give [0, 3),
        // [3, 6) and [6, 10).
        const long from = files * p / processes;
        const long to = files * (p + 1) / processes;
        const std::string command = std::string(self) + " --index-read-child '" +
                                    pathsFile.string() + "' " + std::to_string(from) + " " +
                                    std::to_string(to);
        if (FILE* child = popen(command.c_str(), "r"))
            children.push_back(child);
    }
    bool whole = children.size() == processes;
    // pclose stands first so that every child is waited for, even after one has failed.
    for (FILE* child : children)
        whole = pclose(child) == 0 && whole;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return whole ? seconds : -1;
}

int ParallelReadChild(const std::filesystem::path& pathsFile, long from, long to) {
    std::ifstream in(pathsFile);
    std::vector<std::u16string> natives;
    std::string line;
    for (long i = 0; i < to && std::getline(in, line); ++i)
        if (i >= from)
            natives.push_back(Utf8ToUtf16(line));
    if (static_cast<long>(natives.size()) != to - from)
        return 1;
    long readable = 0;
    for (const std::u16string& native : natives)
        readable += ReadSongTags(native).readable ? 1 : 0;
    return readable == to - from ? 0 : 1;
}

} // namespace tl::bench
