// Test drives: a drive table in a temporary folder, named by TUMBLELOAD_DRIVES while it lives.
#pragma once

#include "TempDir.h"
#include "services/Services.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tl::test {

struct TestDrive {
    char letter;
    int kind = 1; // drive kind code
    bool ready = true;
    std::string freeBytes = "-"; // "-" for the real free space
    // The drive's folder below the temporary folder, empty for drive-E for E:; another drive's
    // folder moves that volume to this letter (drive tables only).
    std::string folder = {};
};

class Drives {
public:
    // Each drive gets its own folder below the temporary folder: drive-E for E:.
    explicit Drives(std::vector<TestDrive> drives);
    ~Drives();

    // The native folder behind a drive letter.
    std::filesystem::path root(char letter) const;
    // The same folder as a file manager names it in a drop: the native folder on Linux, the
    // drive's own letter on Windows.
    std::filesystem::path dropRoot(char letter) const;
    // Rewrites the table (for example to make a drive absent) and makes fresh services.
    void rewrite(std::vector<TestDrive> drives);
    Services& services() { return *m_services; }
    const TempDir& temp() const { return m_temp; }

private:
    void write();
    TempDir m_temp;
    std::vector<TestDrive> m_drives;
    std::unique_ptr<Services> m_services;
};

} // namespace tl::test
