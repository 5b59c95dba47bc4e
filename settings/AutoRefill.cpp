// The file of profiles refilled on connection.
#include "settings/AutoRefill.h"

#include "services/Services.h"
#include "services/Text.h"

namespace tl {

std::u16string AutoRefillPath(const std::u16string& iniPath) {
    const size_t slash = iniPath.find_last_of(u'\\');
    const std::u16string folder =
        slash == std::u16string::npos ? std::u16string() : iniPath.substr(0, slash + 1);
    return folder + u"tumbleload-autorefill.txt";
}

Result<std::set<std::u16string>> LoadAutoRefill(Services& services, const std::u16string& iniPath) {
    const std::u16string path = AutoRefillPath(iniPath);
    std::set<std::u16string> names;
    if (!services.EntryExists(path, false))
        return names;
    auto bytes = services.ReadWholeFile(path);
    if (!bytes)
        return bytes.error();
    const std::string& text = bytes.value();
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A profile's name may be empty; such a profile is written as a blank line.
        names.insert(Utf8ToUtf16(line));
        begin = end + 1;
    }
    return names;
}

Status SaveAutoRefill(Services& services, const std::u16string& iniPath,
                      const std::set<std::u16string>& names) {
    std::string text;
    for (const std::u16string& name : names)
        text += Utf16ToUtf8(name) + "\n";
    return services.WriteFileAtomic(AutoRefillPath(iniPath), text);
}

} // namespace tl
