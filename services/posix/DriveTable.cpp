// Drive table parsing and lookup by letter.
#include "services/posix/DriveTable.h"

#include "base/Text.h"
#include "services/posix/LineFields.h"

#include <charconv>

namespace tl::posix {

namespace {

// Maps a letter in either case to 0 to 25, so both 'd' and 'D' give 3, and anything else to -1.
// Callers must test for -1 before using it as an index.
int letterIndex(char16_t letter) {
    if (letter >= u'A' && letter <= u'Z')
        return letter - u'A';
    if (letter >= u'a' && letter <= u'z')
        return letter - u'a';
    return -1;
}

// The reason a line is malformed, or nothing when `drive` was filled.
std::optional<std::string> parseLine(std::string_view line, Drive& drive) {
    std::string_view rest = line;
    const std::string_view letter = NextField(rest);
    const std::string_view kind = NextField(rest);
    const std::string_view state = NextField(rest);
    const std::string_view free = NextField(rest);
    // The root is the rest of the line, so a folder such as /mnt/my music needs no quoting.
    const std::string_view root = TrimBlanks(rest);
    if (root.empty())
        return "expected: letter kind ready|absent free-bytes root";

    if (letter.size() != 1 || letterIndex(static_cast<unsigned char>(letter[0])) < 0)
        return "the drive letter must be one of A to Z";
    drive.letter = static_cast<char>('A' + letterIndex(static_cast<unsigned char>(letter[0])));

    if (kind.size() != 1 || kind[0] < '0' || kind[0] > '5')
        return "the drive kind must be a number from 0 to 5";
    drive.kind = static_cast<int16_t>(kind[0] - '0');

    if (state == "ready")
        drive.ready = true;
    else if (state == "absent")
        drive.ready = false;
    else
        return "the state must be \"ready\" or \"absent\"";

    // "-" and "0" differ: the first leaves the amount unset, the second reports a full drive.
    if (free == "-") {
        drive.freeBytes.reset();
    } else {
        int64_t bytes = 0;
        const auto [end, ec] = std::from_chars(free.data(), free.data() + free.size(), bytes);
        // from_chars takes a minus sign, so "-0" would pass as 0 without the look at the first
        // character. That look is safe on an empty field, which has already failed by `ec`.
        if (ec != std::errc() || end != free.data() + free.size() || bytes < 0 ||
            free.front() == '-' || free.front() == '+')
            return "the free bytes must be a decimal number or \"-\"";
        drive.freeBytes = bytes;
    }

    // Only an absent drive may go without a folder, so a ready drive from a table has a root.
    if (root == "-") {
        if (drive.ready)
            return "a ready drive needs a root folder";
        drive.root.clear();
    } else {
        if (root.front() != '/')
            return "the root folder must be an absolute path";
        // Trailing slashes go, but the first character stays: "/mnt/usb//" becomes "/mnt/usb" and
        // "///" becomes "/".
        std::string_view folder = root;
        while (folder.size() > 1 && folder.back() == '/')
            folder.remove_suffix(1);
        drive.root = std::string(folder);
    }
    return std::nullopt;
}

} // namespace

// The first drive of a letter wins; later ones, and drives whose letter is not A to Z, are dropped
// silently.
DriveMap::DriveMap(const std::vector<Drive>& drives) {
    for (const Drive& d : drives) {
        const int i = letterIndex(static_cast<unsigned char>(d.letter));
        if (i >= 0 && !m_byLetter[i])
            m_byLetter[i] = d;
    }
}

const Drive* DriveMap::find(char16_t letter) const {
    const int i = letterIndex(letter);
    if (i < 0 || !m_byLetter[i])
        return nullptr;
    // Points into this map's own array, so it must not be used after the map is destroyed or
    // assigned to.
    return &*m_byLetter[i];
}

std::vector<Drive> DriveMap::all() const {
    std::vector<Drive> drives;
    for (const auto& d : m_byLetter)
        if (d)
            drives.push_back(*d);
    return drives;
}

Result<std::vector<Drive>> ParseDriveTable(std::string_view text, std::string_view sourceName) {
    std::vector<Drive> drives;
    bool seen[26] = {};
    size_t lineNumber = 0;
    while (!text.empty()) {
        // Skipped lines are counted too, so the number in a message is the line's place in the
        // file.
        ++lineNumber;
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        const std::string_view content = TrimBlanks(line);
        if (content.empty() || content.front() == '#')
            continue;
        Drive drive;
        std::optional<std::string> problem = parseLine(content, drive);
        // The index is within `seen` because parseLine stores only A to Z. Testing `problem` first
        // keeps its message from being replaced by one about a duplicate.
        if (!problem && seen[drive.letter - 'A'])
            problem = std::string("drive ") + drive.letter + ": appears twice";
        if (problem) {
            const std::string message = std::string(sourceName) + ", line " +
                                        std::to_string(lineNumber) + ": " + *problem + ": " +
                                        std::string(content);
            // The first bad line ends the parse, and the drives read before it are not returned.
            return Error{std::make_error_code(std::errc::invalid_argument), Utf8ToUtf16(message)};
        }
        seen[drive.letter - 'A'] = true;
        drives.push_back(std::move(drive));
    }
    // The drives stand in the order of their lines; DriveMap is what puts them in letter order.
    return drives;
}

} // namespace tl::posix
