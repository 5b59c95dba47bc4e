// Loading, putting aside and saving the letters file.
#include "services/posix/LettersFile.h"

#include "base/Text.h"
#include "services/posix/FileIo.h"
#include "services/posix/UserFolders.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tl::posix {

namespace {

// Keeps remembered drive letters in step with a text file. The constructor reads and parses the
// file once and settles in m_writable whether later saves may happen. drivesFor then assigns
// letters to the mounted volumes, keeps the outcome in memory and saves it when its text differs
// from m_written. Trouble with the file does not stop letters from being given; it is collected as
// notices until takeNotices hands them over. AdoptLettersFile works on paths alone, so it has to
// run before an object is constructed on the new path.
constexpr size_t lettersLimit = 1 << 20;

std::string reasonOf(int code) {
    return std::error_code(code, std::generic_category()).message();
}

// Renames `path` to a free name beside it; gives that name, or "" with errno set.
std::string moveAside(const std::string& path) {
    for (int n = 1; n < 1000; ++n) {
        // For "x" the names tried are "x.damaged", "x.damaged-2" and so on up to "x.damaged-999".
        const std::string aside = path + ".damaged" + (n == 1 ? "" : "-" + std::to_string(n));
#ifdef RENAME_NOREPLACE
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno == EEXIST)
            continue;
        // EINVAL and ENOSYS mean that the file system or kernel lacks the exclusive rename, so the
        // hard link below is tried; another error is final and stays in errno for the caller.
        if (errno != EINVAL && errno != ENOSYS)
            return {};
#endif
        // Without an exclusive rename: a hard link never replaces anything either.
        if (::link(path.c_str(), aside.c_str()) == 0) {
            if (::unlink(path.c_str()) == 0)
                return aside;
            // Taking the second name away again may change errno, and the caller reports why the
            // first unlink failed.
            const int err = errno;
            ::unlink(aside.c_str());
            errno = err;
            return {};
        }
        if (errno != EEXIST)
            return {};
    }
    errno = EEXIST;
    return {};
}

} // namespace

LettersFile::LettersFile(std::string path, bool makeFolder, bool remember)
    : m_path(std::move(path)), m_makeFolder(makeFolder), m_writable(remember) {
    std::string text;
    const int err = ReadAll(m_path, text, lettersLimit);
    // m_written stays empty here, so the first non-empty text is saved.
    if (err == ENOENT)
        return;
    // A named pipe or a device of that name is the user's: it is neither moved aside nor
    // written over. (A folder there is moved aside like a damaged file.)
    if (const std::string kind = NonRegularKind(m_path); !kind.empty() && err == NotRegularFile) {
        m_writable = false;
        m_notices.push_back("The remembered drive letters cannot be read: " + m_path +
                            " is not a regular file (" + kind +
                            "); it was left as it is, and the letters given now are not "
                            "remembered.");
        return;
    }
    std::string problem;
    if (err != 0) {
        problem = m_path + ": " + reasonOf(err);
    } else {
        auto parsed = ParseLetters(text, m_path);
        if (parsed) {
            m_known = std::move(parsed.value());
            // Keeping the exact text lets drivesFor see that nothing changed and leave the file
            // alone.
            m_written = std::move(text);
            return;
        }
        problem = Utf16ToUtf8(parsed.error().message);
    }
    // Only `remember` being false leads here, as the pipe or device case has returned already.
    if (!m_writable) {
        m_notices.push_back("The remembered drive letters could not be read (" + problem +
                            "); the file stays as it is, and the letters given now are not "
                            "remembered.");
        return;
    }
    const std::string aside = moveAside(m_path);
    if (!aside.empty()) {
        m_notices.push_back("The remembered drive letters could not be read (" + problem +
                            "); the file was kept as " + aside +
                            " and the letters start again from the mounted volumes.");
    } else {
        m_writable = false;
        m_notices.push_back("The remembered drive letters could not be read (" + problem +
                            ") nor put aside (" + reasonOf(errno) +
                            "); the file stays as it is, and the letters given now are not "
                            "remembered.");
    }
}

std::vector<Drive> LettersFile::drivesFor(const MountedVolumes& mounted, int64_t now) {
    std::vector<std::string> identities;
    std::vector<bool> eligible;
    for (const MountedVolume& v : mounted.volumes) {
        identities.push_back(v.identity);
        eligible.push_back(v.usersVolume);
    }
    LetterChoice choice = AssignLetters(m_known, identities, eligible, now);
    // Taken over even when nothing may be written, so letters stay the same for this object's
    // life.
    m_known = choice.known;
    const std::string text = FormatLetters(m_known);
    if (m_writable && text != m_written) {
        // The user's folder for settings is made by the first start that needs it.
        const size_t slash = m_path.rfind('/');
        // "/a/b/x.txt" needs the folder "/a/b"; "x.txt" and "/x.txt" have no folder to make.
        int err = m_makeFolder && slash != std::string::npos && slash > 0
                      ? MakeFolders(m_path.substr(0, slash))
                      : 0;
        if (!err)
            err = WriteAtomically(m_path, text);
        if (err) {
            const std::string kind = err == NotRegularFile ? NonRegularKind(m_path) : "";
            // One notice for a run of failures: m_written is unchanged, so each later call tries
            // again, and a success arms the notice anew.
            if (!m_saveFailed)
                m_notices.push_back(
                    "The drive letters could not be remembered in " + m_path + ": " +
                    (kind.empty()
                         ? reasonOf(err)
                         : "it is not a regular file (" + kind + "); it was left as it is"));
            m_saveFailed = true;
        } else {
            m_written = text;
            m_saveFailed = false;
        }
    }
    return DrivesWithLetters(mounted, choice);
}

void AdoptLettersFile(const std::string& from, const std::string& to) {
    struct stat st;
    // lstat also sees a dangling link at `to` and leaves it; an error other than ENOENT does not
    // prove the place free.
    if (::lstat(to.c_str(), &st) == 0 || errno != ENOENT)
        return;
    if (::lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    std::string text;
    // The text is not parsed here; a damaged file is copied as it is and left to the constructor.
    if (ReadAll(from, text, lettersLimit) != 0)
        return;
    const size_t slash = to.rfind('/');
    if (slash != std::string::npos && slash > 0 && MakeFolders(to.substr(0, slash)) != 0)
        return;
    (void)WriteAtomically(to, text);
}

std::vector<std::string> LettersFile::takeNotices() {
    return std::exchange(m_notices, {});
}

} // namespace tl::posix
