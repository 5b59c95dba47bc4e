// Where on the device a selected library file lands.
#include "engine/DeviceLayout.h"

#include "base/Helpers.h"
#include "base/NameCase.h"
#include "engine/DrawParts.h"

#include <algorithm>
#include <array>
#include <vector>

namespace tl {

namespace {

// The path of library folder `folder` relative to the library folder, "" for the library itself.
std::u16string relativeFolder(const RunState& run, int64_t folder) {
    if (folder <= 0 || run.Folders.empty() || static_cast<size_t>(folder) >= run.Folders.size())
        return {};
    const std::u16string& path = run.Folders[static_cast<size_t>(folder)];
    const std::u16string& root = run.Folders[0];
    if (path.size() > root.size() + 1 && path.compare(0, root.size(), root) == 0)
        return path.substr(root.size() + (root.ends_with(u'\\') ? 0 : 1));
    return {};
}

bool forbidden(char16_t c) {
    return c < 0x20 || c == 0x7F || c == u'\\' || c == u'/' || c == u':' || c == u'*' ||
           c == u'?' || c == u'"' || c == u'<' || c == u'>' || c == u'|';
}

bool isHigh(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLow(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

char16_t upper(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// Windows gives these names (alone, or before a dot) to devices, on every drive.
bool reserved(std::u16string_view name) {
    const size_t dot = name.find(u'.');
    std::u16string stem(name.substr(0, dot));
    // "CON .txt" is CON as well: the system drops the spaces before the dot.
    while (!stem.empty() && stem.back() == u' ')
        stem.pop_back();
    std::transform(stem.begin(), stem.end(), stem.begin(), upper);
    static constexpr std::array<std::u16string_view, 6> plain = {u"CON", u"PRN",    u"AUX",
                                                                 u"NUL", u"CONIN$", u"CONOUT$"};
    if (std::find(plain.begin(), plain.end(), stem) != plain.end())
        return true;
    // COM1 to COM9 and LPT1 to LPT9, and the superscript digits Windows also takes there.
    if (stem.size() == 4 && (stem.starts_with(u"COM") || stem.starts_with(u"LPT"))) {
        const char16_t d = stem[3];
        return (d >= u'1' && d <= u'9') || d == u'\u00B9' || d == u'\u00B2' || d == u'\u00B3';
    }
    return false;
}

// Cuts `name` to at most `limit` units without splitting a surrogate pair.
void cutTo(std::u16string& name, size_t limit) {
    if (name.size() <= limit)
        return;
    size_t end = limit;
    if (end > 0 && isHigh(name[end - 1]))
        --end;
    name.resize(end);
}

// Drops the dots and spaces at the end, which FAT and Windows drop themselves (so "A." would be
// "A"), and the spaces at the start, which Windows' own tools do not keep either.
void trim(std::u16string& name) {
    while (!name.empty() && (name.back() == u'.' || name.back() == u' '))
        name.pop_back();
    const size_t first = name.find_first_not_of(u' ');
    name.erase(0, first == std::u16string::npos ? name.size() : first);
}

} // namespace

std::u16string SafeFolderName(std::u16string_view name, std::u16string_view fallback) {
    std::u16string safe;
    safe.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        if (isHigh(c) && i + 1 < name.size() && isLow(name[i + 1])) {
            safe += c;
            safe += name[++i];
        } else if (forbidden(c) || isHigh(c) || isLow(c)) {
            // A lone surrogate has no UTF-8 form, which exFAT and FAT on Linux need.
            safe += u'_';
        } else {
            safe += c;
        }
    }
    trim(safe);
    cutTo(safe, kMaxFolderNameUnits);
    trim(safe);
    // Only dots (".", "..") or nothing at all: no name of its own.
    if (safe.empty())
        return std::u16string(fallback);
    if (reserved(safe)) {
        const size_t stemEnd = std::min(safe.find(u'.'), safe.size());
        return safe.substr(0, stemEnd) + u"_" + safe.substr(stemEnd);
    }
    return safe;
}

std::u16string SafeFolderPath(std::u16string_view path, std::u16string_view fallback) {
    std::u16string safe;
    while (!path.empty()) {
        const size_t slash = path.find(u'\\');
        const std::u16string_view part = path.substr(0, slash);
        path = slash == std::u16string_view::npos ? std::u16string_view() : path.substr(slash + 1);
        if (part.empty())
            continue;
        const std::u16string name = SafeFolderName(part, fallback);
        // The deeper folders that would pass the limit are left out: their files land in the
        // deepest folder that fits.
        if (safe.size() + (safe.empty() ? 0 : 1) + name.size() > kMaxFolderPathUnits)
            break;
        if (!safe.empty())
            safe += u'\\';
        safe += name;
    }
    return safe;
}

std::u16string DiscFolderName(int16_t disc) {
    return u"Disc " + NumText(disc > 0 ? disc : 1);
}

void NoteDiscFolders(RunState& run, const ProfileOptions& options, bool ignoreCase) {
    run.DiscFolders.clear();
    if (!options.keepFolders || options.fill != FillMode::Albums || run.AlbumTags.empty() ||
        run.LibSongs.size() != run.LibFiles.size())
        return;
    run.DiscFolders.assign(run.AlbumTags.size(), 0);
    const NameHash hash{ignoreCase};
    const NameEqual equal{ignoreCase};
    struct Named {
        uint32_t album;
        uint32_t file;
        size_t hash;
    };
    std::vector<Named> named;
    const auto count = std::min(run.LibFiles.size(), static_cast<size_t>(run.LibFileLast + 1));
    for (size_t i = 0; i < count; ++i) {
        const int32_t tag = run.LibSongs[i].albumTag;
        if (tag >= 0 && static_cast<size_t>(tag) < run.AlbumTags.size())
            named.push_back({static_cast<uint32_t>(tag), static_cast<uint32_t>(i),
                             hash(BareName(run.LibFiles, i))});
    }
    std::sort(named.begin(), named.end(), [](const Named& a, const Named& b) {
        return a.album != b.album ? a.album < b.album : a.hash < b.hash;
    });
    // Names are compared only among the files of one album with the same hash.
    for (size_t k = 0; k < named.size(); ++k) {
        uint8_t& split = run.DiscFolders[named[k].album];
        for (size_t m = k + 1; m < named.size() && split == 0 && named[m].album == named[k].album &&
                               named[m].hash == named[k].hash;
             ++m)
            if (equal(BareName(run.LibFiles, named[k].file), BareName(run.LibFiles, named[m].file)))
                split = 1;
    }
}

std::u16string DeviceSubfolder(const RunState& run, const ProfileOptions& options, size_t file) {
    if (!options.keepFolders)
        return {};
    if (options.fill == FillMode::Albums && file < run.LibSongs.size()) {
        const SongFacts& song = run.LibSongs[file];
        const int32_t album = song.albumTag;
        if (album >= 0 && static_cast<size_t>(album) < run.AlbumTags.size()) {
            std::u16string folder =
                SafeFolderName(run.AlbumTags[static_cast<size_t>(album)], kUnknownAlbumFolder);
            if (static_cast<size_t>(album) < run.DiscFolders.size() &&
                run.DiscFolders[static_cast<size_t>(album)] != 0)
                folder += u"\\" + DiscFolderName(song.disc);
            return folder;
        }
    }
    if (file >= run.LibFiles.size())
        return {};
    return SafeFolderPath(relativeFolder(run, run.LibFiles.FolderOf(file)), kUnknownFolder);
}

} // namespace tl
