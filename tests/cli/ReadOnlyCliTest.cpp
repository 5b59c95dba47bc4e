// The commands that only read (--preview, --list-auto, --list-options) run while another program
// holds the settings file's lock, as the windows do while they are open, and change nothing: no
// file, no mode bit, no kept copy of a damaged file, no lock file of their own.
#include "CliFixture.h"
#include "PosixFiles.h"
#include "TempDir.h"
#include "cli/ReadOnlyServices.h"
#include "services/Services.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace tl::test {
namespace {

namespace fs = std::filesystem;

// Every entry below `root`: its content (folders: none) and its mode bits.
std::map<std::string, std::pair<std::string, fs::perms>> Snapshot(const fs::path& root) {
    std::map<std::string, std::pair<std::string, fs::perms>> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        const fs::perms mode = fs::symlink_status(entry.path()).permissions();
        entries[name] = {entry.is_regular_file() ? ReadNative(entry.path()) : std::string(), mode};
    }
    return entries;
}

// Another process holding the lock on a file, as a running Tumbleload does: flock(1) around a
// long sleep, ended with SIGKILL.
class LockHolder {
public:
    explicit LockHolder(const fs::path& lockFile) {
        m_pid = ::fork();
        if (m_pid == 0) {
            // Not on the test's output, which the test's reader would otherwise wait on.
            const int devNull = ::open("/dev/null", O_RDWR);
            ::dup2(devNull, 1);
            ::dup2(devNull, 2);
            // Without a fork of its own, so that the kill ends the holder and not only flock.
            ::execlp("flock", "flock", "--exclusive", "--no-fork", lockFile.c_str(), "sleep", "600",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~LockHolder() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool started() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

// Waits until some other process holds the lock at `path` (a program path): false when the
// holder ended or never got it.
bool HeldByAnother(Services& services, const std::u16string& path) {
    for (int attempt = 0; attempt < 500; ++attempt) {
        {
            // Ours when taken before the holder's: let go at once, and looked at again.
            auto lock = services.LockInstance(path);
            if (lock && !lock.value())
                return true;
        }
        ::usleep(10000);
    }
    return false;
}

TEST(CliReadOnly, WhileAnotherProgramHoldsTheLockReadingCommandsRunAndChangeNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* damaged; // a file beside the settings, damaged, or none
        int exitCode;
        const char* said;
    };
    const Case cases[] = {
        {"a preview", {"--preview"}, nullptr, 0, "Walkman (E:\\Music) | 1 file (11 B) | 5 files"},
        {"the listing", {"--list-auto"}, nullptr, 0, "Refilled when connected: no profile"},
        {"a preview over a damaged options file",
         {"--preview"},
         "tumbleload-options.txt",
         0,
         "Walkman (E:\\Music) | 1 file (11 B) | 5 files"},
        {"the listing over a damaged options file",
         {"--list-auto"},
         "tumbleload-options.txt",
         2,
         "tumbleload-options.txt"},
        {"the profiles' options",
         {"--list-options"},
         nullptr,
         0,
         "  Card (F:\\Card): --fill songs --keep-folders off --favour-rated off --min-rating 0"},
        {"the profiles' options over a damaged options file",
         {"--list-options"},
         "tumbleload-options.txt",
         2,
         "the options cannot be shown"},
        {"a preview over a damaged settings file",
         {"--preview"},
         "tumbleload.ini",
         2,
         "is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CliDrives d;
        d.drives.temp().writeFile("drive-E/Music/old.mp3", "an old song");
        // Mode bits that a write would have to change, and temporaries only a lock holder may
        // remove.
        fs::permissions(d.walkman() / "old.mp3", fs::perms::owner_read);
        fs::permissions(d.library() / "song2.mp3", fs::perms::owner_read | fs::perms::group_read);
        d.drives.temp().writeFile("drive-C/.tumbleload-Ab3dE6g8.part", "half a save");
        if (c.damaged)
            d.drives.temp().writeFile(std::string("drive-C/") + c.damaged,
                                      std::string("\x01\x02 not what it should hold", 26));
        LockHolder holder(d.drives.root('C') / "tumbleload.ini.lock");
        ASSERT_TRUE(holder.started());
        ASSERT_TRUE(HeldByAnother(d.drives.services(), u"C:\\tumbleload.ini.lock"));
        const auto before = Snapshot(d.drives.temp().path());

        const ChildResult r = d.cliWithin(c.args, 60);
        ASSERT_FALSE(r.hung);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        EXPECT_NE((Columned(r.out) + r.err).find(c.said), std::string::npos) << r.out << r.err;
        EXPECT_EQ(r.err.find("Tumbleload is running"), std::string::npos) << r.err;
        EXPECT_EQ(Snapshot(d.drives.temp().path()), before);

        // What changes files still waits for the lock.
        const ChildResult run = d.cliWithin({"--run"}, 60);
        EXPECT_EQ(run.exitCode, 3) << run.out << run.err;
        EXPECT_NE(run.err.find("Tumbleload is running"), std::string::npos) << run.err;
        EXPECT_EQ(Snapshot(d.drives.temp().path()), before);
    }
}

// Every call that would change a file fails before it reaches the platform; the reads see what
// is there.
TEST(CliReadOnly, TheReadingCommandsServicesRefuseEveryChange) {
    CliDrives d;
    d.drives.temp().writeFile("drive-E/Music/old.mp3", "an old song");
    d.drives.temp().writeFile("drive-C/.tumbleload-Ab3dE6g8.part", "half a save");
    const auto before = Snapshot(d.drives.temp().path());
    cli::ReadOnlyServices reader(d.drives.services());

    EXPECT_EQ(reader.ReadWholeFile(u"E:\\Music\\old.mp3").value(), "an old song");
    EXPECT_TRUE(reader.EntryExists(u"C:\\lib\\song1.mp3", false));
    EXPECT_FALSE(reader.WriteFileAtomic(u"E:\\Music\\old.mp3", "new"));
    EXPECT_FALSE(reader.WriteFileAtomic(u"C:\\tumbleload.ini-damaged", "copy"));
    EXPECT_FALSE(reader.DeleteFile(u"E:\\Music\\old.mp3"));
    const std::vector<Status> deleted = reader.DeleteFiles({u"E:\\Music\\old.mp3"});
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_FALSE(deleted[0]);
    EXPECT_FALSE(reader.MakeFolder(u"E:\\New"));
    EXPECT_FALSE(reader.SetAttributes(u"E:\\Music\\old.mp3", 1));
    EXPECT_FALSE(reader.HideFile(u"E:\\Music\\old.mp3"));
    EXPECT_FALSE(reader.CopyFile(u"C:\\lib\\song1.mp3", u"E:\\Music\\"));
    EXPECT_FALSE(reader.CopyFileWith(u"C:\\lib\\song1.mp3", u"E:\\Music\\", CopyRules{}));
    EXPECT_FALSE(reader.RemoveTemporaryFiles(u"C:\\"));
    EXPECT_FALSE(reader.LockInstance(u"C:\\tumbleload.ini.lock"));
    EXPECT_EQ(reader.UserRuntimeFolder(), std::nullopt);
    EXPECT_EQ(Snapshot(d.drives.temp().path()), before);
}

} // namespace
} // namespace tl::test
