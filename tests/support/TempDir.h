// A temporary folder that is removed with everything in it when the fixture ends.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tl::test {

class TempDir {
public:
    TempDir();
    // Uses `folder` instead of a new one, for fixtures whose folder must be at a known place;
    // it is created, or emptied when it exists, and removed like any other at the end.
    explicit TempDir(std::filesystem::path folder);
    // The same, but the folders named in `kept` (directly below `folder`) are only ever
    // emptied, never removed, so that they keep their identity from one test to the next.
    TempDir(std::filesystem::path folder, std::vector<std::string> kept);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // Creates a folder (and its parents) below the temporary folder.
    std::filesystem::path makeFolder(const std::string& relative) const;
    // Writes a file below the temporary folder, creating its folders.
    std::filesystem::path writeFile(const std::string& relative, const std::string& bytes) const;

private:
    void empty() const;
    std::filesystem::path m_path;
    std::vector<std::string> m_kept;
    bool m_removeAtEnd = true;
};

// Names in a native folder, sorted, temporary and hidden files included.
std::vector<std::string> EntriesOf(const std::filesystem::path& folder);

// The whole content of a native file ("" when it cannot be read).
std::string ReadNative(const std::filesystem::path& file);

} // namespace tl::test
