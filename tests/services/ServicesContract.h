// Fixtures for the services tests that hold on every backend, and helpers that the backends'
// own tests share with them.
#pragma once

#include "Drives.h"
#include "base/Text.h"
#include "services/Services.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include "Win32Files.h"
#endif

namespace tl::test {

// Whether this build's backend measures many files at once (FileLengths) rather than leaving
// every length to FileLength: the POSIX backend must, since the selection relies on it there.
#ifdef _WIN32
constexpr bool MeasuresInBatches = false;
#else
constexpr bool MeasuresInBatches = true;
#endif

inline std::string Message(const Error& e) {
    return Utf16ToUtf8(e.message);
}

inline void WriteBytes(const std::filesystem::path& p, const std::string& bytes = "data") {
    std::ofstream(p, std::ios::binary) << bytes;
}

// The same bytes for the same size, so that a failure can be repeated.
inline std::string RandomBytes(size_t size) {
    std::mt19937 random(static_cast<unsigned>(size));
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// Makes a file `bytes` long without writing them, so that lengths past 32 bits cost no disk.
inline void MakeSparseFile(const std::filesystem::path& p, int64_t bytes) {
#ifdef _WIN32
    SetFileSize(p, bytes);
#else
    WriteBytes(p, "");
    std::filesystem::resize_file(p, static_cast<std::uintmax_t>(bytes));
#endif
}

// Listing each folder fails with a message that names it.
inline void ExpectListingsFail(Services& s, std::initializer_list<const char16_t*> folders) {
    for (const char16_t* folder : folders) {
        const auto missing = s.ListFolder(folder, true);
        ASSERT_FALSE(missing) << Utf16ToUtf8(folder);
        EXPECT_NE(missing.error().message.find(folder), std::u16string::npos)
            << Message(missing.error());
    }
}

// One row of an EntryExists table: the answer without and with folders counted.
struct ExistsCase {
    const char* name;
    std::u16string path;
    bool withoutFolders;
    bool withFolders;
};

// Drives that both backends provide: scripts/test-windows prepares these letters under Wine,
// and the POSIX drive table can hold any.
class ContractFixture : public ::testing::Test {
protected:
    Drives drives{{{'E', 1, true}, {'H', 1, true}, {'K', 1, false}}};
    Services& s = drives.services();
    std::filesystem::path e = drives.root('E');
    std::filesystem::path h = drives.root('H');

    void file(const std::filesystem::path& p, const std::string& bytes = "data") {
        WriteBytes(p, bytes);
    }
};

} // namespace tl::test
