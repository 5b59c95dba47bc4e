// The rows of the library index's database as path and title, read with SQLite itself rather
// than through the program's own index.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace tl::test {

// How the reader opens the database: read-only, as a reader that must change nothing; or as
// any other program would, which also takes up the log a killed writer left.
enum class IndexOpen { ReadOnly, ReadWrite };

// Empty when the database cannot be opened or has no table of songs.
std::map<std::string, std::string> IndexTitles(const std::filesystem::path& database,
                                               IndexOpen open = IndexOpen::ReadOnly);

} // namespace tl::test
