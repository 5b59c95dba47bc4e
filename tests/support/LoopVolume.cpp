// Loop devices with exFAT or FAT file systems for tests.
#include "LoopVolume.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/mount.h>
#include <unistd.h>

namespace tl::test {

namespace fs = std::filesystem;

namespace {

std::string shellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

bool hasTool(const char* name) {
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// How many mounts the mount table has at `point` (several when mounts were stacked there).
// Read from the table, not by a stat of the folder, which a FUSE daemon that has gone answers
// with an error.
int mountsAt(const fs::path& point) {
    std::ifstream table("/proc/self/mountinfo");
    int count = 0;
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint;
        if (fields >> id >> parent >> device >> root >> mountPoint && mountPoint == point.string())
            ++count;
    }
    return count;
}

// Unmounts everything at `point`, at once where the volume is still in use (a lazy unmount
// detaches it now; it goes when its last user lets go), then removes the folder. Something
// the caller should hear of when a mount stays.
std::optional<std::string> unmountAll(const fs::path& point) {
    int error = 0;
    for (int mounts = mountsAt(point); mounts > 0 && error == 0; --mounts)
        if (::umount(point.c_str()) != 0 && ::umount2(point.c_str(), MNT_DETACH) != 0)
            error = errno;
    if (const int left = mountsAt(point))
        return "cannot unmount " + point.string() + ": " + std::strerror(error) + " (" +
               std::to_string(left) + " mounts left)";
    std::error_code ec;
    fs::remove(point, ec);
    return std::nullopt;
}

} // namespace

LoopVolume::LoopVolume(std::string format, int megabytes, const fs::path& imageFolder)
    : m_format(std::move(format)) {
    if (::geteuid() != 0) {
        m_problem = "loop devices need root";
        return;
    }
    if (!fs::exists("/dev/loop-control")) {
        m_problem = "this machine has no loop devices (/dev/loop-control)";
        return;
    }
    const char* mkfs = m_format == "exfat"  ? "mkfs.exfat"
                       : m_format == "ext4" ? "mkfs.ext4"
                                            : "mkfs.vfat";
    for (const char* tool : {"losetup", "blkid", mkfs})
        if (!hasTool(tool)) {
            m_problem = std::string(tool) + " is not installed (scripts/setup installs it)";
            return;
        }
    if (m_format == "exfat" && (!hasTool("mount.exfat-fuse") || !fs::exists("/dev/fuse"))) {
        m_problem = "exFAT needs exfat-fuse and /dev/fuse";
        return;
    }
    m_image = (imageFolder.empty() ? m_temp.path() : imageFolder) / "image";
    { std::ofstream(m_image).close(); }
    fs::resize_file(m_image, static_cast<uintmax_t>(megabytes) << 20);
    const std::string options = m_format == "exfat"  ? " -L TLTEST "
                                : m_format == "ext4" ? " -q "
                                                     : " -F 32 ";
    if ((m_problem = run(mkfs + options + shellQuoted(m_image.string()) + " > /dev/null")))
        return;
    attach();
}

std::unique_ptr<LoopVolume> LoopVolume::CopyOf(const LoopVolume& original) {
    std::unique_ptr<LoopVolume> copy(new LoopVolume(original.m_format));
    copy->m_problem = original.m_problem;
    if (copy->m_problem)
        return copy;
    copy->m_image = copy->m_temp.path() / "image";
    std::error_code ec;
    fs::copy_file(original.m_image, copy->m_image, ec);
    if (ec) {
        copy->m_problem = "the image cannot be copied: " + ec.message();
        return copy;
    }
    copy->attach();
    return copy;
}

void LoopVolume::attach() {
    const fs::path deviceName = m_temp.path() / "device";
    if ((m_problem = run("losetup -f --show " + shellQuoted(m_image.string()) + " > " +
                         shellQuoted(deviceName.string())))) {
        m_problem = "the machine refuses a loop device: " + *m_problem;
        return;
    }
    std::ifstream(deviceName) >> m_device;
}

LoopVolume::~LoopVolume() {
    (void)unmount();
    if (!m_device.empty())
        run("losetup -d " + shellQuoted(m_device));
}

std::optional<std::string> LoopVolume::mount() {
    if (m_problem)
        return m_problem;
    if (!m_mountPoint.empty())
        return "already mounted at " + m_mountPoint.string();
    static std::atomic<int> counter{0};
    std::ostringstream name;
    name << "/media/tumbleload-test-" << ::getpid() << "-" << counter++;
    m_mountPoint = name.str();
    fs::create_directories(m_mountPoint);
    std::optional<std::string> failed;
    if (m_format == "exfat") {
        failed = run("mount.exfat-fuse " + shellQuoted(m_device) + " " +
                     shellQuoted(m_mountPoint.string()));
    } else if (m_format == "ext4") {
        failed = run("mount -t ext4 " + shellQuoted(m_device) + " " +
                     shellQuoted(m_mountPoint.string()));
    } else {
        failed = run("mount -t vfat " + shellQuoted(m_device) + " " +
                     shellQuoted(m_mountPoint.string()));
        // Where the kernel has no FAT driver, FUSE may still have one.
        if (failed && hasTool("fusefat") && fs::exists("/dev/fuse"))
            failed = run("fusefat -o rw+ " + shellQuoted(m_device) + " " +
                         shellQuoted(m_mountPoint.string()) + " > /dev/null");
    }
    if (failed) {
        // A mount tool may give up after its volume was mounted after all: nothing stays.
        if (!unmountAll(m_mountPoint))
            m_mountPoint.clear();
        return "the machine refuses to mount " + m_format + ": " + *failed;
    }
    return std::nullopt;
}

std::optional<std::string> LoopVolume::unmount() {
    if (m_mountPoint.empty())
        return std::nullopt;
    // Kept while a mount stays, so that the destructor tries again.
    auto failed = unmountAll(m_mountPoint);
    if (!failed)
        m_mountPoint.clear();
    return failed;
}

std::string LoopVolume::uuid() const {
    const fs::path out = m_temp.path() / "uuid";
    if (m_device.empty() || run("blkid -p -s UUID -o value " + shellQuoted(m_device) + " > " +
                                shellQuoted(out.string())))
        return {};
    std::string value;
    std::ifstream(out) >> value;
    return value;
}

std::optional<std::string> LoopVolume::run(const std::string& command) const {
    const fs::path log = m_temp.path() / "log";
    const int status = std::system((command + " 2> " + shellQuoted(log.string())).c_str());
    if (status == 0)
        return std::nullopt;
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return command + " failed" + (text.empty() ? std::string() : ": " + text);
}

} // namespace tl::test
