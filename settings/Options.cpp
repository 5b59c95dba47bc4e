// Reading and writing the options file.
#include "settings/Options.h"

#include "base/Cp932.h"
#include "base/Text.h"
#include "services/Services.h"
#include "settings/Func.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace tl {

bool AllDefault(const ProgramOptions& options, const SetParState& state) {
    if (!(options == ProgramOptions{}) || !PathsAsStored(state))
        return false;
    for (int i = 1; i <= state.Header.DeviceCount && i <= state.Devices.size(); ++i)
        if (!(state.Devices(i).Options == ProfileOptions{}))
            return false;
    return true;
}

bool PathsAsStored(const SetParState& state) {
    if (Cp932Form(state.Header.LibraryPath) != state.Header.LibraryPath)
        return false;
    for (int i = 1; i <= state.Header.DeviceCount && i <= state.Devices.size(); ++i)
        if (Cp932Form(state.Devices(i).DestPath) != state.Devices(i).DestPath)
            return false;
    return true;
}

std::u16string UnkeepablePathCharacter(std::u16string_view path) {
    for (size_t i = 0; i < path.size(); ++i) {
        const char16_t c = path[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
        if (high && i + 1 < path.size() && path[i + 1] >= 0xDC00 && path[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        // A lone surrogate has no UTF-8 form, and a line break would end the line.
        if (high || low || c == u'\n' || c == u'\r')
            return std::u16string(1, c);
    }
    return {};
}

std::u16string OptionsFilePath(const std::u16string& iniPath) {
    const size_t slash = iniPath.rfind(u'\\');
    const size_t nameAt = slash == std::u16string::npos ? 0 : slash + 1;
    std::u16string stem = iniPath.substr(nameAt);
    const size_t dot = stem.rfind(u'.');
    // A leading dot starts the name, not an extension.
    if (dot != std::u16string::npos && dot > 0)
        stem.resize(dot);
    return iniPath.substr(0, nameAt) + stem + u"-options.txt";
}

namespace {

// Line breaks would break the record apart; names and destinations cannot hold them anyway.
std::string oneLine(std::u16string_view text) {
    std::string line = Utf16ToUtf8(text);
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    return line;
}

// A volume's identity is the system's own text and is matched exactly, so it is written with
// "%XX" for "%" and control characters and read back to the same text.
std::string escapedLine(std::u16string_view text) {
    std::string line;
    for (char c : Utf16ToUtf8(text)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || c == '%') {
            static constexpr char hex[] = "0123456789ABCDEF";
            line += {'%', hex[byte >> 4], hex[byte & 15]};
        } else {
            line += c;
        }
    }
    return line;
}

std::optional<std::u16string> unescapedLine(std::string_view line) {
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string text;
    for (size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte < 0x20)
            return std::nullopt; // written escaped, so the line was not written so
        if (line[i] != '%') {
            text += line[i];
            continue;
        }
        const int high = i + 2 < line.size() ? digit(line[i + 1]) : -1;
        const int low = high >= 0 ? digit(line[i + 2]) : -1;
        if (low < 0)
            return std::nullopt;
        text += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return Utf8ToUtf16(text);
}

struct Record {
    std::u16string name, destination;
    ProfileOptions options;
    bool damaged = false;
};

bool readFlag(std::string_view text, bool& out) {
    if (text != "0" && text != "1")
        return false;
    out = text == "1";
    return true;
}

// A whole number from 0 to `most`, and nothing else on the line.
template <class Int> bool readNumber(std::string_view text, int most, Int& out) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > most)
        return false;
    out = static_cast<Int>(value);
    return true;
}

// A whole number that `takes` accepts, and nothing else on the line.
template <class Int> bool readValue(std::string_view text, bool (*takes)(int), Int& out) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !takes(value))
        return false;
    out = static_cast<Int>(value);
    return true;
}

// The number, or nothing where it is the default.
std::string numberUnless(int value, int byDefault) {
    return value == byDefault ? std::string() : std::to_string(value);
}

std::string flagText(bool on) {
    return on ? "1" : "0";
}

// The keys of a profile's options, in the order they are written: each knows its text and how
// to read it back (false for a value that is not understood).
struct ProfileKey {
    std::string_view key;
    std::string (*write)(const ProfileOptions&);
    bool (*read)(std::string_view, ProfileOptions&);
    // Written only when it holds something.
    bool optional = false;
};

const ProfileKey profileKeys[] = {
    {"fresh-refills", [](const ProfileOptions& p) { return std::to_string(p.freshRefills); },
     [](std::string_view v, ProfileOptions& p) {
         return readNumber(v, kMaxFreshRefills, p.freshRefills);
     }},
    {"playlist", [](const ProfileOptions& p) { return flagText(p.playlist); },
     [](std::string_view v, ProfileOptions& p) { return readFlag(v, p.playlist); }},
    {"playlist-name", [](const ProfileOptions& p) { return oneLine(p.playlistName); },
     [](std::string_view v, ProfileOptions& p) {
         p.playlistName = Utf8ToUtf16(v);
         return IsPlaylistName(p.playlistName);
     }},
    {"auto-refill", [](const ProfileOptions& p) { return flagText(p.autoRefill); },
     [](std::string_view v, ProfileOptions& p) { return readFlag(v, p.autoRefill); }},
    // Written only when on, so that the files of profiles without it stay as they were.
    {"extensions-any-case",
     [](const ProfileOptions& p) { return std::string(p.extensionsAnyCase ? "1" : ""); },
     [](std::string_view v, ProfileOptions& p) { return readFlag(v, p.extensionsAnyCase); }, true},
    // The options that read the songs' tags, and the folders kept on the device: each written
    // only when it is not the default, as above.
    {"fill",
     [](const ProfileOptions& p) {
         return p.fill == FillMode::Songs ? std::string() : std::string(FillText(p.fill));
     },
     [](std::string_view v, ProfileOptions& p) { return ReadFillText(v, p.fill); }, true},
    {"keep-folders", [](const ProfileOptions& p) { return std::string(p.keepFolders ? "1" : ""); },
     [](std::string_view v, ProfileOptions& p) { return readFlag(v, p.keepFolders); }, true},
    {"favour-rated", [](const ProfileOptions& p) { return std::string(p.favourRated ? "1" : ""); },
     [](std::string_view v, ProfileOptions& p) { return readFlag(v, p.favourRated); }, true},
    {"min-rating",
     [](const ProfileOptions& p) {
         return p.minRating > 0 ? std::to_string(p.minRating) : std::string();
     },
     [](std::string_view v, ProfileOptions& p) { return readNumber(v, kMaxStars, p.minRating); },
     true},
    // The conversion's options, each written only where it is not the default, as above.
    {"convert",
     [](const ProfileOptions& p) {
         return p.convert == ConvertMode::Off ? std::string()
                                              : std::string(ConvertModeText(p.convert));
     },
     [](std::string_view v, ProfileOptions& p) { return ReadConvertModeText(v, p.convert); }, true},
    {"convert-to",
     [](const ProfileOptions& p) {
         return p.convertTo == ConvertTarget::Mp3 ? std::string()
                                                  : std::string(ConvertTargetText(p.convertTo));
     },
     [](std::string_view v, ProfileOptions& p) { return ReadConvertTargetText(v, p.convertTo); },
     true},
    {"convert-kbps", [](const ProfileOptions& p) { return numberUnless(p.convertKbps, 0); },
     [](std::string_view v, ProfileOptions& p) {
         return readValue(v, IsConvertKbps, p.convertKbps);
     },
     true},
    {"convert-vbr", [](const ProfileOptions& p) { return numberUnless(p.convertVbr, -1); },
     [](std::string_view v, ProfileOptions& p) { return readValue(v, IsConvertVbr, p.convertVbr); },
     true},
    {"convert-max-rate", [](const ProfileOptions& p) { return numberUnless(p.convertMaxRate, 0); },
     [](std::string_view v, ProfileOptions& p) {
         return readValue(v, IsConvertMaxRate, p.convertMaxRate);
     },
     true},
    {"convert-stereo",
     [](const ProfileOptions& p) { return std::string(p.convertStereo ? "1" : ""); },
     [](std::string_view v, ProfileOptions& p) { return readFlag(v, p.convertStereo); }, true},
    // On by default, so written only when off.
    {"convert-cover",
     [](const ProfileOptions& p) { return std::string(p.convertCover ? "" : "0"); },
     [](std::string_view v, ProfileOptions& p) { return readFlag(v, p.convertCover); }, true},
    {"convert-cover-pixels",
     [](const ProfileOptions& p) { return numberUnless(p.convertCoverPixels, 0); },
     [](std::string_view v, ProfileOptions& p) {
         return readValue(v, IsCoverPixels, p.convertCoverPixels);
     },
     true},
    {"even-loudness",
     [](const ProfileOptions& p) { return std::string(p.evenLoudness ? "1" : ""); },
     [](std::string_view v, ProfileOptions& p) { return readFlag(v, p.evenLoudness); }, true},
    {"source-extensions", [](const ProfileOptions& p) { return oneLine(p.sourceExtensions); },
     [](std::string_view v, ProfileOptions& p) {
         p.sourceExtensions = Utf8ToUtf16(v);
         return true;
     },
     true},
    {"volume", [](const ProfileOptions& p) { return escapedLine(p.volume); },
     [](std::string_view v, ProfileOptions& p) {
         auto volume = unescapedLine(v);
         if (volume)
             p.volume = std::move(*volume);
         return volume.has_value();
     },
     true},
};

// The exact text of a path that the settings file holds as `stored`, when `exact` is still that
// path: its code page 932 form is what the file holds. A text that no longer matches was left by
// an earlier path and is ignored. True when `stored` holds the exact text now.
bool TakeExactText(std::u16string& stored, const std::u16string& exact) {
    if (exact == stored)
        return true;
    if (!UnkeepablePathCharacter(exact).empty() || Cp932Form(exact) != stored)
        return false;
    stored = exact;
    return true;
}

// Every profile's options back to the defaults, before what the file holds is given to them.
void clearProfileOptions(SetParState& state) {
    for (int i = 1; i <= state.Devices.size(); ++i)
        state.Devices(i).Options = ProfileOptions{};
}

} // namespace

std::string EncodeOptions(const ProgramOptions& options, const SetParState& state) {
    std::string text = "# Tumbleload options (UTF-8). Each [profile] follows the profile list.\n";
    text += "ask-before-run=" + flagText(options.askBeforeRun) + "\n";
    // The library's exact text, only where the settings file cannot hold it.
    if (Cp932Form(state.Header.LibraryPath) != state.Header.LibraryPath)
        text += "library=" + oneLine(state.Header.LibraryPath) + "\n";
    for (int i = 1; i <= state.Header.DeviceCount && i <= state.Devices.size(); ++i) {
        const DeviceProfile& profile = state.Devices(i);
        const ProfileOptions& p = profile.Options;
        text += "[profile]\n";
        text += "name=" + oneLine(profile.Name) + "\n";
        text += "destination=" + oneLine(profile.DestPath) + "\n";
        for (const ProfileKey& key : profileKeys) {
            const std::string value = key.write(p);
            if (!key.optional || !value.empty())
                text += std::string(key.key) + "=" + value + "\n";
        }
    }
    return text;
}

OptionsLoad DecodeOptions(std::string_view text, SetParState& state) {
    OptionsLoad load;
    load.existed = true;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    bool ask = false, askDamaged = false;
    std::optional<std::u16string> library;
    std::vector<Record> records;
    std::vector<size_t> badLines;
    size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == '#')
            continue;
        if (line == "[profile]") {
            records.emplace_back();
            continue;
        }
        const size_t eq = line.find('=');
        const std::string_view key = line.substr(0, eq);
        const std::string_view value =
            eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1);
        bool understood = eq != std::string_view::npos;
        if (understood && records.empty()) {
            if (key == "library")
                library = Utf8ToUtf16(value);
            else
                understood = key == "ask-before-run" && readFlag(value, ask);
        } else if (understood) {
            Record& r = records.back();
            if (key == "name") {
                r.name = Utf8ToUtf16(value);
            } else if (key == "destination") {
                r.destination = Utf8ToUtf16(value);
            } else {
                const auto* found = std::find_if(std::begin(profileKeys), std::end(profileKeys),
                                                 [&](const ProfileKey& k) { return k.key == key; });
                understood = found != std::end(profileKeys) && found->read(value, r.options);
            }
        }
        if (!understood) {
            badLines.push_back(lineNumber);
            (records.empty() ? askDamaged : records.back().damaged) = true;
        }
    }
    // A record with a line that is not understood keeps only its name and destination, by which
    // it still finds its profile, so that no other profile takes its place.
    for (Record& r : records)
        if (r.damaged)
            r.options = ProfileOptions{};
    if (!badLines.empty()) {
        std::u16string lines;
        for (size_t n : badLines)
            lines += (lines.empty() ? u"" : u", ") + Utf8ToUtf16(std::to_string(n));
        load.problem = (badLines.size() == 1 ? u"line " : u"lines ") + lines +
                       (badLines.size() == 1 ? u" is" : u" are") +
                       u" not understood; the options of the records that hold them are the "
                       u"defaults";
    }
    load.options.askBeforeRun = askDamaged ? false : ask;
    if (library) {
        load.library = *library;
        TakeExactText(state.Header.LibraryPath, *library);
    }
    clearProfileOptions(state);
    const int count = std::min<int>(state.Header.DeviceCount, state.Devices.size());
    const auto take = [&](DeviceProfile& profile, const Record& record) {
        profile.Options = record.options;
        if (TakeExactText(profile.DestPath, record.destination))
            TakeExactText(profile.DestSubPath, WithoutDrivePart(record.destination));
    };
    if (static_cast<int>(records.size()) == count) {
        for (int i = 1; i <= count; ++i)
            take(state.Devices(i), records[static_cast<size_t>(i - 1)]);
        return load;
    }
    std::vector<bool> used(records.size(), false);
    for (int i = 1; i <= count; ++i) {
        DeviceProfile& profile = state.Devices(i);
        for (size_t r = 0; r < records.size(); ++r)
            if (!used[r] && records[r].name == profile.Name &&
                (records[r].destination == profile.DestPath ||
                 Cp932Form(records[r].destination) == profile.DestPath)) {
                used[r] = true;
                take(profile, records[r]);
                break;
            }
    }
    return load;
}

OptionsLoad LoadOptions(SetParState& state, Services& services) {
    const std::u16string path = OptionsFilePath(state.IniPath);
    if (!services.EntryExists(path, true)) {
        clearProfileOptions(state);
        return {};
    }
    auto bytes = services.ReadWholeFile(path);
    if (!bytes) {
        OptionsLoad load;
        load.existed = true;
        load.problem = bytes.error().message;
        load.unsafeToReplace = true;
        clearProfileOptions(state);
        return load;
    }
    OptionsLoad load = DecodeOptions(bytes.value(), state);
    if (load.problem) {
        load.problem = path + u": " + *load.problem;
        if (auto copy = KeepDamagedCopy(services, path, bytes.value())) {
            load.damagedCopy = copy.value();
        } else {
            load.unsafeToReplace = true;
            *load.problem += u"; no copy could be kept (" + copy.error().message + u")";
        }
    }
    return load;
}

Status SaveOptions(const ProgramOptions& options, const SetParState& state, Services& services) {
    return services.WriteFileAtomic(OptionsFilePath(state.IniPath), EncodeOptions(options, state));
}

} // namespace tl
