// Reading and writing the history and the playlist in a device folder.
#include "engine/DeviceRecords.h"

#include "services/Services.h"
#include "services/Text.h"

namespace tl {

namespace {

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        out.push_back(line);
    }
    return out;
}

// The program's own file of that name, or none: false when a file is there that it did not
// write (or that could not be read, which is not this program's to replace either).
bool freeToWrite(Services& services, const std::u16string& path, std::string_view header) {
    auto bytes = services.ReadWholeFile(path);
    if (!bytes)
        return bytes.error().code == std::errc::no_such_file_or_directory;
    return bytes.value().starts_with(header);
}

constexpr std::string_view refillMark = "[refill]";

} // namespace

bool SameNameIgnoringCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    const auto fold = [](char16_t c) {
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    };
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

std::string EncodeHistory(const RefillHistory& history) {
    std::string text(HistoryHeader);
    text += ": library files relative to the library folder, the newest refill first.\n";
    for (const auto& refill : history) {
        text += refillMark;
        text += '\n';
        for (const std::u16string& file : refill)
            text += Utf16ToUtf8(file) + "\n";
    }
    return text;
}

RefillHistory DecodeHistory(std::string_view text) {
    RefillHistory history;
    if (!text.starts_with(HistoryHeader))
        return history;
    for (std::string_view line : lines(text)) {
        if (line == refillMark)
            history.emplace_back();
        else if (!line.empty() && line[0] != '#' && !history.empty())
            history.back().push_back(Utf8ToUtf16(line));
    }
    return history;
}

RefillHistory ReadHistory(Services& services, const std::u16string& deviceFolder) {
    auto bytes = services.ReadWholeFile(deviceFolder + u"\\" + std::u16string(HistoryFileName));
    return bytes ? DecodeHistory(bytes.value()) : RefillHistory{};
}

Status WriteHistory(Services& services, const std::u16string& deviceFolder, RefillHistory history,
                    std::vector<std::u16string> refill, size_t keep) {
    const std::u16string path = deviceFolder + u"\\" + std::u16string(HistoryFileName);
    if (!freeToWrite(services, path, HistoryHeader))
        return Error{{}, path + u": a file of that name is there; it was left as it was"};
    history.insert(history.begin(), std::move(refill));
    if (history.size() > keep)
        history.resize(keep);
    if (Status written = services.WriteFileAtomic(path, EncodeHistory(history)); !written)
        return written;
    return services.HideFile(path);
}

std::string EncodePlaylist(const std::u16string& title, const std::vector<std::u16string>& names) {
    std::string text(PlaylistHeader);
    if (!title.empty())
        text += " " + Utf16ToUtf8(title);
    text += '\n';
    for (const std::u16string& name : names) {
        // A line that starts with # is a tag, not a file: such a name is written as ./#...
        if (!name.empty() && name[0] == u'#')
            text += "./";
        text += Utf16ToUtf8(name) + "\n";
    }
    return text;
}

Status WritePlaylist(Services& services, const std::u16string& deviceFolder,
                     const std::u16string& name, const std::u16string& title,
                     const std::vector<std::u16string>& names) {
    const std::u16string path = deviceFolder + u"\\" + name;
    if (!freeToWrite(services, path, PlaylistHeader))
        return Error{{}, path + u": a file of that name is there; it was left as it was"};
    return services.WriteFileAtomic(path, EncodePlaylist(title, names));
}

} // namespace tl
