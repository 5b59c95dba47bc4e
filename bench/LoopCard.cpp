// An exFAT memory card on a loop device, mounted through exfat-fuse.
#include "LoopCard.h"

#include "Shell.h"

#include <fstream>
#include <sys/mount.h>
#include <unistd.h>

namespace tl::bench {

namespace fs = std::filesystem;

namespace {

bool hasTool(const char* name) {
    return Sh("command -v " + std::string(name) + " > /dev/null 2>&1") == 0;
}

} // namespace

// Each step needs the one before it. A refusal is recorded in m_problem and the constructor
// returns normally, so the destructor still undoes the steps that succeeded, judging by which
// members were set.
LoopCard::LoopCard(fs::path image, long megabytes) : m_image(std::move(image)) {
    if (::geteuid() != 0) {
        m_problem = "loop devices and mounts need root";
        return;
    }
    if (!fs::exists("/dev/loop-control")) {
        m_problem = "this machine has no loop devices (/dev/loop-control)";
        return;
    }
    if (!fs::exists("/dev/fuse")) {
        m_problem = "this machine has no FUSE (/dev/fuse)";
        return;
    }
    for (const char* tool : {"losetup", "mkfs.exfat", "mount.exfat-fuse"})
        if (!hasTool(tool)) {
            m_problem = std::string(tool) + " is not installed";
            return;
        }
    { std::ofstream(m_image).close(); }
    // The shift turns MiB into bytes, so 64 becomes 67108864. The file has to have its full size
    // before mkfs.exfat lays out the card in it.
    fs::resize_file(m_image, static_cast<uintmax_t>(megabytes) << 20);
    // `run` gives nullopt on success, so this assignment tests false and leaves m_problem empty.
    if ((m_problem = run("mkfs.exfat -L TLBENCH " + Quoted(m_image) + " > /dev/null")))
        return;
    const fs::path deviceName = m_image.string() + ".device";
    // losetup prints the device it chose. That output goes to a file of its own, because `run`
    // gives back only success or a problem.
    if ((m_problem = run("losetup -f --show " + Quoted(m_image) + " > " + Quoted(deviceName)))) {
        m_problem = "the machine refuses a loop device: " + *m_problem;
        return;
    }
    std::ifstream(deviceName) >> m_device;
    m_mountPoint = "/media/tumbleload-bench-" + std::to_string(::getpid());
    fs::create_directories(m_mountPoint);
    if (auto failed = run("mount.exfat-fuse " + Quoted(m_device) + " " + Quoted(m_mountPoint))) {
        m_problem = "the machine refuses to mount exFAT through exfat-fuse: " + *failed;
        return;
    }
    m_mounted = true;
}

// The order is the reverse of the set-up: a mounted file system keeps the loop device busy, and
// the device keeps the image in use.
LoopCard::~LoopCard() {
    // Unwinding from an interrupt must still undo everything: no Sh here, which would throw.
    if (m_mounted && ::umount(m_mountPoint.c_str()) != 0)
        std::system(("umount -l " + Quoted(m_mountPoint) + " 2> /dev/null").c_str());
    std::error_code ec;
    // fs::remove takes only an empty directory, so a mount that is still there gives an error in
    // `ec` and loses no files.
    if (!m_mountPoint.empty())
        fs::remove(m_mountPoint, ec);
    if (!m_device.empty())
        std::system(("losetup -d " + Quoted(m_device) + " 2> /dev/null").c_str());
    fs::remove(m_image, ec);
    fs::remove(m_image.string() + ".device", ec);
}

std::optional<std::string> LoopCard::run(const std::string& command) {
    const fs::path log = m_image.string() + ".log";
    std::string problem;
    if (ShLogged(command, log, problem) == 0)
        return std::nullopt;
    return command + ": " + problem;
}

} // namespace tl::bench
