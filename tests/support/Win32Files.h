// File and process fixtures that need the Win32 API, for the tests of the Win32 backend.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tl::test {

// Gives a file or folder the hidden or the system attribute, beside those it has.
void AddHiddenAttribute(const std::filesystem::path& path);
void AddSystemAttribute(const std::filesystem::path& path);
bool HasHiddenAttribute(const std::filesystem::path& path);
bool HasReadOnlyAttribute(const std::filesystem::path& path);

// Sets the modification time of a file or folder two days back, so that any change made now
// moves it, however coarse the file system's clock.
void MakeOld(const std::filesystem::path& path);

// Makes a file `bytes` long without writing them (sparse where the file system can).
void SetFileSize(const std::filesystem::path& path, int64_t bytes);

// Removes a folder and everything in it, however long its paths are (std::filesystem stops at
// MAX_PATH characters).
void RemoveTree(const std::filesystem::path& folder);

// Sets a process environment variable; empty `value` removes it.
void SetEnvironment(const std::string& name, const std::string& value);

// The file held open as a music player holds a song: reading and writing are shared, deleting
// and renaming over it are not.
class HeldOpen {
public:
    explicit HeldOpen(const std::filesystem::path& path);
    ~HeldOpen();
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;

private:
    void* m_handle;
};

// An exclusive lock on the bytes from `offset` on, so that reading them through any other
// handle fails halfway through a file.
class LockedTail {
public:
    LockedTail(const std::filesystem::path& path, uint64_t offset);
    ~LockedTail();
    LockedTail(const LockedTail&) = delete;
    LockedTail& operator=(const LockedTail&) = delete;

private:
    void* m_handle;
};

// A named event shared with another process, manual-reset, created unset.
class NamedEvent {
public:
    explicit NamedEvent(const std::string& name);
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    void set();
    bool isSet() const;
    // Waits until it is set or a minute has passed, the bound of a hung helper process.
    bool waitSet() const;

private:
    void* m_handle;
};

} // namespace tl::test
