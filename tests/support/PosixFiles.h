// POSIX test helpers for entries that are no regular files and for folders that refuse changes:
// named pipes, a read-only bind mount, a bounded wait for work that might hang, and an
// environment variable set for the length of a test.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tl::test {

// Makes a named pipe at `path`; false when that failed.
bool MakeFifo(const std::filesystem::path& path);

// True when `work`, run in a child process, ends by itself within `seconds`; a child that has
// not ended by then is killed with SIGKILL. For calls that might block forever (an open of a
// named pipe), so that such a test fails instead of hanging.
bool FinishesWithin(const std::function<void()>& work, int seconds);

// `folder` bound over itself read-only, as a folder on a read-only medium is, while it lives.
// Needs root and Linux; without them mounted() is false and why() says what failed.
class ReadOnlyBind {
public:
    explicit ReadOnlyBind(const std::filesystem::path& folder);
    ~ReadOnlyBind();
    ReadOnlyBind(const ReadOnlyBind&) = delete;
    ReadOnlyBind& operator=(const ReadOnlyBind&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& why() const { return m_why; }

private:
    std::filesystem::path m_folder;
    bool m_mounted = false;
    std::string m_why;
};

// Sets (or with nullopt unsets) an environment variable until the end of the scope, for this
// process and the children it starts.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

} // namespace tl::test
