// Reading and writing the options file.
#include "settings/Options.h"

#include "services/Services.h"
#include "services/Text.h"

#include <charconv>

namespace tl {

bool ProfileOptions::RememberVolume(const std::u16string& identity) {
    if (identity.empty() || identity == volume)
        return false;
    volume = identity;
    return true;
}

ProfileOptions ProgramOptions::For(int index) const {
    if (index < 1 || static_cast<size_t>(index) > profiles.size())
        return {};
    return profiles[static_cast<size_t>(index - 1)];
}

ProfileOptions& ProgramOptions::At(int index) {
    if (index >= 1 && static_cast<size_t>(index) > profiles.size())
        profiles.resize(static_cast<size_t>(index));
    return profiles[static_cast<size_t>(index - 1)];
}

bool ProgramOptions::AllDefault() const {
    if (askBeforeRun)
        return false;
    for (const ProfileOptions& p : profiles)
        if (!(p == ProfileOptions{}))
            return false;
    return true;
}

void ProgramOptions::Added(int index) {
    const size_t at = static_cast<size_t>(std::max(index, 1) - 1);
    if (at > profiles.size())
        profiles.resize(at);
    profiles.insert(profiles.begin() + static_cast<std::ptrdiff_t>(at), ProfileOptions{});
}

void ProgramOptions::Removed(int index) {
    if (index >= 1 && static_cast<size_t>(index) <= profiles.size())
        profiles.erase(profiles.begin() + (index - 1));
}

void ProgramOptions::Fit(int count) {
    profiles.resize(static_cast<size_t>(std::max(count, 0)));
}

std::u16string OptionsFilePath(const std::u16string& iniPath) {
    const size_t slash = iniPath.rfind(u'\\');
    return (slash == std::u16string::npos ? std::u16string() : iniPath.substr(0, slash + 1)) +
           u"tumbleload-options.txt";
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

struct Record {
    std::u16string name, destination;
    ProfileOptions options;
};

std::optional<int> number(std::string_view text, int lo, int hi) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < lo || value > hi)
        return std::nullopt;
    return value;
}

} // namespace

bool IsPlaylistName(std::u16string_view name) {
    if (name.empty() || name == u"." || name == u"..")
        return false;
    for (char16_t c : name)
        if (c < 0x20 || c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' ||
            c == u'"' || c == u'<' || c == u'>' || c == u'|')
            return false;
    return true;
}

std::string EncodeOptions(const ProgramOptions& options, const SetParState& state) {
    std::string text = "# Tumbleload options (UTF-8). Each [profile] follows the profile list.\n";
    text += std::string("ask-before-run=") + (options.askBeforeRun ? "1" : "0") + "\n";
    for (int i = 1; i <= state.Header.DeviceCount && i <= state.Devices.size(); ++i) {
        const DeviceProfile& profile = state.Devices(i);
        const ProfileOptions p = options.For(i);
        text += "[profile]\n";
        text += "name=" + oneLine(profile.Name) + "\n";
        text += "destination=" + oneLine(profile.DestPath) + "\n";
        text += "fresh-refills=" + std::to_string(p.freshRefills) + "\n";
        text += std::string("playlist=") + (p.playlist ? "1" : "0") + "\n";
        text += "playlist-name=" + oneLine(p.playlistName) + "\n";
        text += std::string("auto-refill=") + (p.autoRefill ? "1" : "0") + "\n";
        if (!p.volume.empty())
            text += "volume=" + oneLine(p.volume) + "\n";
    }
    return text;
}

OptionsLoad DecodeOptions(std::string_view text, const SetParState& state) {
    OptionsLoad load;
    load.existed = true;
    const auto damaged = [&](size_t lineNumber) {
        OptionsLoad bad;
        bad.existed = true;
        bad.problem = u"line " + Utf8ToUtf16(std::to_string(lineNumber)) + u" is not understood";
        bad.options.Fit(state.Header.DeviceCount);
        return bad;
    };
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    bool ask = false;
    std::vector<Record> records;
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
        if (eq == std::string_view::npos)
            return damaged(lineNumber);
        const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        if (records.empty()) {
            if (key != "ask-before-run" || (value != "0" && value != "1"))
                return damaged(lineNumber);
            ask = value == "1";
            continue;
        }
        Record& r = records.back();
        if (key == "name") {
            r.name = Utf8ToUtf16(value);
        } else if (key == "destination") {
            r.destination = Utf8ToUtf16(value);
        } else if (key == "fresh-refills") {
            auto n = number(value, 0, kMaxFreshRefills);
            if (!n)
                return damaged(lineNumber);
            r.options.freshRefills = static_cast<int16_t>(*n);
        } else if (key == "playlist") {
            if (value != "0" && value != "1")
                return damaged(lineNumber);
            r.options.playlist = value == "1";
        } else if (key == "auto-refill") {
            if (value != "0" && value != "1")
                return damaged(lineNumber);
            r.options.autoRefill = value == "1";
        } else if (key == "volume") {
            r.options.volume = Utf8ToUtf16(value);
        } else if (key == "playlist-name") {
            r.options.playlistName = Utf8ToUtf16(value);
            if (!IsPlaylistName(r.options.playlistName))
                return damaged(lineNumber);
        } else {
            return damaged(lineNumber);
        }
    }
    load.options.askBeforeRun = ask;
    const int count = std::min<int>(state.Header.DeviceCount, state.Devices.size());
    load.options.Fit(count);
    if (static_cast<int>(records.size()) == count) {
        for (int i = 0; i < count; ++i)
            load.options.profiles[static_cast<size_t>(i)] = records[static_cast<size_t>(i)].options;
        return load;
    }
    std::vector<bool> used(records.size(), false);
    for (int i = 1; i <= count; ++i) {
        const DeviceProfile& profile = state.Devices(i);
        for (size_t r = 0; r < records.size(); ++r)
            if (!used[r] && records[r].name == profile.Name &&
                records[r].destination == profile.DestPath) {
                used[r] = true;
                load.options.profiles[static_cast<size_t>(i - 1)] = records[r].options;
                break;
            }
    }
    return load;
}

OptionsLoad LoadOptions(const SetParState& state, Services& services) {
    const std::u16string path = OptionsFilePath(state.IniPath);
    if (!services.EntryExists(path, true)) {
        OptionsLoad load;
        load.options.Fit(state.Header.DeviceCount);
        return load;
    }
    auto bytes = services.ReadWholeFile(path);
    if (!bytes) {
        OptionsLoad load;
        load.existed = true;
        load.problem = bytes.error().message;
        load.options.Fit(state.Header.DeviceCount);
        return load;
    }
    OptionsLoad load = DecodeOptions(bytes.value(), state);
    if (load.problem)
        load.problem = path + u": " + *load.problem;
    return load;
}

Status SaveOptions(const ProgramOptions& options, const SetParState& state, Services& services) {
    return services.WriteFileAtomic(OptionsFilePath(state.IniPath), EncodeOptions(options, state));
}

} // namespace tl
