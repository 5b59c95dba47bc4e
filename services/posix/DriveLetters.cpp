// Remembered drive letters: the letters file and the choice of a letter for each volume.
#include "services/posix/DriveLetters.h"

#include "base/Text.h"
#include "services/posix/LineFields.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace tl::posix {

namespace {

// The kernel's octal form for the characters that would split or end a field.
std::string escaped(std::string_view text) {
    // A byte to escape becomes a backslash and three octal digits, holding its top two, middle
    // three and low three bits: a blank is 32, so it gives 0, 4, 0 and is written \040. The
    // backslash is escaped too, or a name that really holds the text "\040" would read the same as
    // one with a blank.
    std::string out;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\\') {
            const auto u = static_cast<unsigned char>(c);
            out += '\\';
            out += static_cast<char>('0' + (u >> 6));
            out += static_cast<char>('0' + ((u >> 3) & 7));
            out += static_cast<char>('0' + (u & 7));
        } else {
            out += c;
        }
    }
    return out;
}

bool isVolumeLetter(char c) {
    return c >= firstVolumeLetter && c <= lastVolumeLetter;
}

// Gives the reason a line is malformed, or nothing. The fields of `volume` are set as they are
// checked, so after a refusal it may be half filled and must be dropped, as ParseLetters does.
std::optional<std::string> parseLine(std::string_view line, KnownVolume& volume) {
    std::string_view rest = line;
    const std::string_view letter = NextField(rest);
    const std::string_view seen = NextField(rest);
    // The identity is all that remains, because a mount identity has blanks between its parts. It
    // comes last, so finding it empty also catches a line that lacks an earlier field.
    const std::string_view identity = TrimBlanks(rest);
    if (identity.empty())
        return "expected: letter last-seen identity";
    if (letter.size() != 1)
        return "the drive letter must be one of D to Z";
    // A letter typed in lower case is stored in upper case, since the checks for duplicates and
    // AssignLetters compare letters as plain characters.
    char upper = letter[0];
    if (upper >= 'a' && upper <= 'z')
        upper = static_cast<char>(upper - 'a' + 'A');
    if (!isVolumeLetter(upper))
        return "the drive letter must be one of D to Z";
    volume.letter = upper;
    // The number must fill the whole field: "12x" stops at the x and is refused, and a value too
    // large for 64 bits sets `ec`.
    const auto [end, ec] = std::from_chars(seen.data(), seen.data() + seen.size(), volume.lastSeen);
    if (ec != std::errc() || end != seen.data() + seen.size() || volume.lastSeen < 0)
        return "the last-seen time must be a number of seconds";
    const std::string_view kind = identity.substr(0, identity.find(' '));
    if (kind != "uuid" && kind != "mount" && kind != "optical")
        return "the identity must begin with uuid, mount or optical";
    // Kept exactly as written, because AssignLetters finds a mounted volume by comparing whole
    // identities; one extra blank inside would make it match nothing.
    volume.identity = std::string(identity);
    return std::nullopt;
}

} // namespace

std::string UuidIdentity(std::string_view uuid) {
    return "uuid " + escaped(uuid);
}

std::string MountIdentity(std::string_view source, std::string_view mountPoint) {
    // With both parts escaped, the blank between them can only be the separator. One source
    // mounted at two places has two identities, and so two letters.
    return "mount " + escaped(source) + " " + escaped(mountPoint);
}

std::string OpticalIdentity(std::string_view disk) {
    return "optical " + escaped(disk);
}

Result<std::vector<KnownVolume>> ParseLetters(std::string_view text, std::string_view sourceName) {
    std::vector<KnownVolume> known;
    size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const size_t end = text.find('\n');
        const std::string_view content = TrimBlanks(text.substr(0, end));
        // The line is cut off before it is looked at, so skipping a comment still moves on. A last
        // line without a newline takes all that is left and ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (content.empty() || content.front() == '#')
            continue;
        KnownVolume volume;
        std::optional<std::string> problem = parseLine(content, volume);
        if (!problem) {
            // Each line is compared with those accepted before it, so the later of two clashing
            // lines is the one reported. AssignLetters relies on letters and identities being
            // unique here.
            for (const KnownVolume& k : known) {
                if (k.letter == volume.letter)
                    problem = std::string("drive ") + volume.letter + ": appears twice";
                else if (k.identity == volume.identity)
                    problem = "the volume already has drive " + std::string(1, k.letter) + ":";
            }
        }
        if (problem) {
            const std::string message = std::string(sourceName) + ", line " +
                                        std::to_string(lineNumber) + ": " + *problem + ": " +
                                        std::string(content);
            return Error{std::make_error_code(std::errc::invalid_argument), Utf8ToUtf16(message)};
        }
        known.push_back(std::move(volume));
    }
    return known;
}

std::string FormatLetters(std::vector<KnownVolume> known) {
    std::sort(known.begin(), known.end(),
              [](const KnownVolume& a, const KnownVolume& b) { return a.letter < b.letter; });
    std::string text =
        "# Tumbleload's drive letters: the letter that each volume keeps, also while it is away.\n"
        "# One volume a line: LETTER LAST-SEEN IDENTITY, where LAST-SEEN is when it was last\n"
        "# mounted (seconds since 1970) and IDENTITY is \"uuid UUID\" (as lsblk -f shows it),\n"
        "# \"mount SOURCE MOUNT-POINT\" for a volume without one, or \"optical DISK\".\n"
        "# Edit it while Tumbleload is closed; a line for a mounted volume gives it that letter.\n";
    // The identity goes out as it is. Its parts were escaped when it was built, and doing that
    // again would turn \040 into \134040, which no longer matches the volume.
    for (const KnownVolume& k : known)
        text +=
            std::string(1, k.letter) + ' ' + std::to_string(k.lastSeen) + ' ' + k.identity + '\n';
    return text;
}

LetterChoice AssignLetters(std::vector<KnownVolume> known, const std::vector<std::string>& mounted,
                           const std::vector<bool>& eligible, int64_t now) {
    LetterChoice choice;
    choice.letters.assign(mounted.size(), '\0');
    // Runs parallel to `known` and marks the volumes mounted now. Whatever adds or removes an
    // entry in one must do the same in the other, or a mounted volume could lose its letter.
    std::vector<bool> present(known.size(), false);
    auto indexOf = [&](const std::string& identity) {
        for (size_t k = 0; k < known.size(); ++k)
            if (known[k].identity == identity)
                return static_cast<std::ptrdiff_t>(k);
        return std::ptrdiff_t{-1};
    };

    // Remembered volumes first, so that a new one can never take a letter that a mounted
    // volume holds.
    for (size_t i = 0; i < mounted.size(); ++i) {
        const std::ptrdiff_t k = indexOf(mounted[i]);
        if (k < 0 || present[k])
            continue; // a volume seen twice keeps its letter on its first mount only
        present[k] = true;
        known[k].lastSeen = now;
        choice.letters[i] = known[k].letter;
    }

    for (size_t i = 0; i < mounted.size(); ++i) {
        // A known identity without a letter here is a further mount of a volume already served, in
        // the loop above or earlier in this one, since new volumes join `known` as they get
        // letters.
        if (choice.letters[i] || indexOf(mounted[i]) >= 0 || (i < eligible.size() && !eligible[i]))
            continue;
        char letter = '\0';
        // Letters of volumes that are away count as held: with D and F remembered, the new volume
        // gets E even if neither is mounted.
        for (char c = firstVolumeLetter; c <= lastVolumeLetter && !letter; ++c)
            if (std::none_of(known.begin(), known.end(),
                             [c](const KnownVolume& k) { return k.letter == c; }))
                letter = c;
        if (!letter) {
            // Give up the letter of the volume away the longest (the lower letter on a tie).
            std::ptrdiff_t oldest = -1;
            // With E and F last seen at 100 and D at 200, all away, F or E could go and the tie
            // gives E.
            for (size_t k = 0; k < known.size(); ++k)
                if (!present[k] && (oldest < 0 || known[k].lastSeen < known[oldest].lastSeen ||
                                    (known[k].lastSeen == known[oldest].lastSeen &&
                                     known[k].letter < known[oldest].letter)))
                    oldest = static_cast<std::ptrdiff_t>(k);
            if (oldest < 0)
                continue; // every letter belongs to a mounted volume
            letter = known[oldest].letter;
            // The volume that gave up its letter is forgotten entirely, so when it comes back it
            // is treated as a new one.
            known.erase(known.begin() + oldest);
            present.erase(present.begin() + oldest);
        }
        // Marked present at once, so that a later volume in this loop cannot take the letter away
        // again.
        known.push_back(KnownVolume{letter, now, mounted[i]});
        present.push_back(true);
        choice.letters[i] = letter;
    }
    choice.known = std::move(known);
    return choice;
}

} // namespace tl::posix
