// What lies in a native folder, taken at one moment, so that a test can say which files a run
// left as they were: each entry's kind, bytes and mode bits.
#pragma once

#include <filesystem>
#include <map>
#include <ostream>
#include <string>

namespace tl::test {

struct Entry {
    bool folder = false;
    std::string content; // a link's own target, never what it points to
    std::filesystem::perms perms = std::filesystem::perms::none;
    friend bool operator==(const Entry&, const Entry&) = default;
};
using Snapshot = std::map<std::string, Entry>; // by path relative to the snapshot's folder

// A short text (a song of a test is a few words) in full, a longer one by its length.
void PrintTo(const Entry& e, std::ostream* out);

// Everything below `root`, its folders included. A link is recorded as itself and not followed,
// so that a link to somebody's file reads as a change of that link, not of the file.
Snapshot SnapshotOf(const std::filesystem::path& root);

} // namespace tl::test
