// A temporary folder that is removed with everything in it when the fixture ends.
#pragma once

#include <filesystem>
#include <string>

namespace tl::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // Creates a folder (and its parents) below the temporary folder.
    std::filesystem::path makeFolder(const std::string& relative) const;
    // Writes a file below the temporary folder, creating its folders.
    std::filesystem::path writeFile(const std::string& relative, const std::string& bytes) const;

private:
    std::filesystem::path m_path;
};

// The whole content of a native file ("" when it cannot be read).
std::string ReadNative(const std::filesystem::path& file);

} // namespace tl::test
