// A library deeper than the longest path the system takes in one call: walked, measured and
// copied whole by a run over the POSIX services.
#include "Drives.h"
#include "EngineFixtures.h"
#include "base/Text.h"
#include "engine/StartRun.h"

#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace tl {
namespace {

namespace fs = std::filesystem;

// A chain of folders below `top` whose full path is longer than PATH_MAX, made and removed a
// folder at a time through open folders (no single path names its deep end).
class DeepChain {
public:
    static constexpr int levels = 70; // more than the walk holds open at once
    DeepChain(const fs::path& top, const std::string& name) : m_name(name) {
        int at = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < levels && at >= 0; ++i) {
            ::mkdirat(at, m_name.c_str(), 0755);
            m_fds.push_back(at);
            at = ::openat(at, m_name.c_str(), O_RDONLY | O_DIRECTORY);
        }
        m_fds.push_back(at);
    }
    ~DeepChain() {
        for (size_t i = m_fds.size(); i-- > 0;) {
            if (m_fds[i] < 0)
                continue;
            for (const std::string& file : m_files)
                ::unlinkat(m_fds[i], file.c_str(), 0);
            if (i + 1 < m_fds.size())
                ::unlinkat(m_fds[i], m_name.c_str(), AT_REMOVEDIR);
            ::close(m_fds[i]);
        }
    }
    bool complete() const { return m_fds.size() == levels + 1 && m_fds.back() >= 0; }
    // Writes a file into the folder `level` below the top (0 is the top itself).
    bool write(int level, const std::string& name, const std::string& bytes) {
        m_files.push_back(name);
        const int fd = ::openat(m_fds[static_cast<size_t>(level)], name.c_str(),
                                O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const bool written = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) ==
                                            static_cast<ssize_t>(bytes.size());
        if (fd >= 0)
            ::close(fd);
        return written;
    }

private:
    std::string m_name;
    std::vector<int> m_fds;
    std::vector<std::string> m_files;
};

std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(DeepLibrary, IsWalkedWholeAndItsDeepestFileCopiedToADevice) {
    test::Drives drives{{{'L', 2}, {'E', 1}}};
    drives.temp().writeFile("drive-L/Music/top.mp3", "top");
    drives.temp().makeFolder("drive-E/Music");
    const std::string name(60, 'd');
    DeepChain chain(drives.root('L') / "Music", name);
    ASSERT_TRUE(chain.complete());
    ASSERT_GT(DeepChain::levels * (name.size() + 1), size_t{PATH_MAX});
    ASSERT_TRUE(chain.write(DeepChain::levels / 2, "mid.mp3", "middle"));
    ASSERT_TRUE(chain.write(DeepChain::levels, "deep.mp3", "deepest"));
    ASSERT_TRUE(chain.write(DeepChain::levels, "deep.txt", "not matching"));

    SetParState settings;
    settings.Header.LibraryPath = u"L:\\Music";
    settings.Devices.push_back(test::MakeProfile(u"Stick", u"E:\\Music", u".mp3", 1));
    settings.Header.DeviceCount = 1;
    test::RecordingDisplay display;
    test::FixedClock clock;
    RunState run;
    RunContext context{settings, drives.services(), display, clock, run};
    const RunReport report = StartRun(context);

    EXPECT_EQ(report.devicesDone, 1);
    for (const RunFailure& f : report.failures)
        ADD_FAILURE() << Utf16ToUtf8(
            f.reason.substr(f.reason.size() > 80 ? f.reason.size() - 80 : 0));
    EXPECT_EQ(run.FolderLast, DeepChain::levels);
    ASSERT_EQ(run.LibFileLast, 2);
    EXPECT_EQ(run.LibFiles[0], u"L:\\Music\\top.mp3");
    EXPECT_EQ(run.SelLast, 2);
    EXPECT_EQ(run.TotalBytes, 3 + 6 + 7);
    EXPECT_EQ(test::EntriesOf(drives.root('E') / "Music"),
              (std::vector<std::string>{"deep.mp3", "mid.mp3", "top.mp3"}));
    EXPECT_EQ(contentOf(drives.root('E') / "Music/deep.mp3"), "deepest");
}

} // namespace
} // namespace tl
