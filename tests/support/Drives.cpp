// Drive tables for tests.
#include "Drives.h"

#include "base/Text.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace tl::test {

namespace fs = std::filesystem;

Drives::Drives(std::vector<TestDrive> drives) : m_drives(std::move(drives)) {
    write();
}

Drives::~Drives() {
    m_services.reset();
    unsetenv("TUMBLELOAD_DRIVES");
}

fs::path Drives::root(char letter) const {
    // A drive with a folder of its own resolves to that one: F: with the folder drive-E shares the
    // root of E:.
    for (const TestDrive& d : m_drives)
        if (d.letter == letter && !d.folder.empty())
            return m_temp.path() / d.folder;
    return m_temp.path() / (std::string("drive-") + letter);
}

fs::path Drives::dropRoot(char letter) const {
    return root(letter);
}

void Drives::rewrite(std::vector<TestDrive> drives) {
    m_drives = std::move(drives);
    write();
}

void Drives::write() {
    const fs::path table = m_temp.path() / "drives.txt";
    std::ofstream out(table, std::ios::trunc);
    out << "# test drives\n";
    for (const TestDrive& d : m_drives) {
        const fs::path r = root(d.letter);
        // Made for absent drives too, though their table line gets "-" in place of the path.
        fs::create_directories(r);
        out << d.letter << ' ' << d.kind << ' ' << (d.ready ? "ready" : "absent") << ' '
            << d.freeBytes << ' ' << (d.ready ? r.string() : std::string("-")) << '\n';
    }
    // Flushes the table to disk before CreatePlatformServices is called with the variable pointing
    // to it.
    out.close();
    setenv("TUMBLELOAD_DRIVES", table.c_str(), 1);
    auto created = CreatePlatformServices();
    if (!created)
        throw std::runtime_error("drive table rejected: " + Utf16ToUtf8(created.error().message));
    // Destroys the previous services, so a reference taken from services() before rewrite() must
    // not be used afterwards.
    m_services = std::move(created.value());
}

} // namespace tl::test
