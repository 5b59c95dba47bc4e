// Parsing an extension text into the filter table and matching paths against it.
#include "engine/FindFilesC.h"

namespace tl {

void ParseExtensions(RunState& run, std::u16string_view text) {
    // The remainder after each ";" is parsed by the same steps; a loop stands in for recursion.
    for (;;) {
        if (run.ExtLast >= static_cast<int16_t>(run.ExtTable.size()) - 1)
            return; // the table is full; the run resets it before every device
        const size_t semicolon = text.find(u';');
        ++run.ExtLast;
        ExtEntry& entry = run.ExtTable[static_cast<size_t>(run.ExtLast)];
        if (semicolon == std::u16string_view::npos) {
            entry.Ext.assign(text);
            entry.Length = static_cast<int16_t>(entry.Ext.size());
            return;
        }
        entry.Ext.assign(text.substr(0, semicolon));
        entry.Length = static_cast<int16_t>(entry.Ext.size());
        const size_t following = text.size() - semicolon - 1;
        if (following < 2 || run.ExtLast == 9)
            return;
        text = text.substr(semicolon + 1);
    }
}

bool MatchesExtension(const RunState& run, std::u16string_view folder, std::u16string_view name) {
    const size_t total = folder.size() + name.size();
    for (int j = 0; j <= run.ExtLast; ++j) {
        const std::u16string& ext = run.ExtTable[static_cast<size_t>(j)].Ext;
        if (ext.empty())
            continue;
        if (ext.size() > total)
            continue; // the whole path is shorter, so it cannot equal the entry
        // Compare the tail of folder + name with the entry.
        const size_t inName = std::min(ext.size(), name.size());
        const size_t inFolder = ext.size() - inName;
        if (name.substr(name.size() - inName) != std::u16string_view(ext).substr(inFolder))
            continue;
        if (inFolder != 0 &&
            folder.substr(folder.size() - inFolder) != std::u16string_view(ext).substr(0, inFolder))
            continue;
        return true;
    }
    return false;
}

bool MatchesExtension(const RunState& run, std::u16string_view path) {
    return MatchesExtension(run, std::u16string_view(), path);
}

} // namespace tl
