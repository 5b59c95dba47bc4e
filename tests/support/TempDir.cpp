// Temporary folders for tests.
#include "TempDir.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <system_error>

namespace tl::test {

namespace fs = std::filesystem;

// Gives a test a folder to work in and clears it away afterwards. A new folder gets its name from
// a clock stamp and a counter shared in the process, and the next number is tried until
// create_directory reports that it made one. A given folder is emptied before use, so that
// leftovers of an earlier run do not reach the test, and at the end it is removed or, with kept
// folders, emptied again.
TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::error_code ec;
    for (;;) {
        std::ostringstream name;
        name << "tumbleload-test-" << stamp << "-" << counter++;
        m_path = fs::temp_directory_path() / name.str();
        if (fs::create_directory(m_path, ec))
            break;
    }
}

namespace {

// Tests may leave read-only files and folders behind; they are made removable first.
void makeRemovable(const fs::path& folder) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Links are left alone, as fs::permissions follows them and would change a target that may
        // lie outside the tree. A folder gets its rights before increment() descends into it.
        if (!it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
}

} // namespace

TempDir::TempDir(fs::path folder) : m_path(std::move(folder)) {
    empty();
    fs::create_directories(m_path);
}

TempDir::TempDir(fs::path folder, std::vector<std::string> kept)
    : m_path(std::move(folder)), m_kept(std::move(kept)), m_removeAtEnd(false) {
    // No create_directories is needed for a non-empty list: empty() ends by making the kept
    // folders with their parents, m_path among them.
    empty();
}

TempDir::~TempDir() {
    std::error_code ec;
    if (m_removeAtEnd) {
        makeRemovable(m_path);
        fs::remove_all(m_path, ec);
    } else {
        empty();
    }
}

void TempDir::empty() const {
    std::error_code ec;
    makeRemovable(m_path);
    for (const auto& entry : fs::directory_iterator(m_path, ec)) {
        const std::string name = entry.path().filename().string();
        const bool kept = std::find(m_kept.begin(), m_kept.end(), name) != m_kept.end();
        // A kept name that is now a file or a link is removed like the rest and made again as a
        // real folder below.
        if (!kept || entry.is_symlink(ec) || !entry.is_directory(ec)) {
            fs::remove_all(entry.path(), ec);
            continue;
        }
        for (const auto& inner : fs::directory_iterator(entry.path(), ec))
            fs::remove_all(inner.path(), ec);
    }
    for (const std::string& name : m_kept)
        fs::create_directories(m_path / name, ec);
}

fs::path TempDir::makeFolder(const std::string& relative) const {
    // `relative` is UTF-8 and must not be absolute, or operator/ would drop m_path.
    const fs::path p = m_path / fs::u8path(relative);
    fs::create_directories(p);
    return p;
}

fs::path TempDir::writeFile(const std::string& relative, const std::string& bytes) const {
    const fs::path p = m_path / fs::u8path(relative);
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

std::vector<std::string> EntriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadNative(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

} // namespace tl::test
