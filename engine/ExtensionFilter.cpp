// Parsing an extension text into the filter table and matching paths against it.
#include "engine/ExtensionFilter.h"

#include "base/NameCase.h"

#include <cstdint>

namespace tl {

namespace {

void store(ExtEntry& entry, std::u16string_view ext) {
    // An entry longer than a 16-bit Length can count (only a damaged settings file holds one)
    // is longer than any path, so it could match nothing; it is stored empty, which matches
    // nothing either, so that Length always tells the size of Ext.
    if (ext.size() > static_cast<size_t>(INT16_MAX))
        ext = {};
    entry.Ext.assign(ext);
    entry.Length = static_cast<int16_t>(entry.Ext.size());
}

bool same(std::u16string_view a, std::u16string_view b, bool anyCase) {
    if (!anyCase)
        return a == b;
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperCaseOf(a[i]) != UpperCaseOf(b[i]))
            return false;
    return true;
}

} // namespace

void ParseExtensions(RunState& run, std::u16string_view text) {
    // The remainder after each ";" is parsed by the same steps; a loop stands in for recursion.
    for (;;) {
        if (run.ExtLast >= static_cast<int16_t>(run.ExtTable.size()) - 1)
            return; // the table is full; the run resets it before every device
        const size_t semicolon = text.find(u';');
        ++run.ExtLast;
        store(run.ExtTable[static_cast<size_t>(run.ExtLast)], text.substr(0, semicolon));
        if (semicolon == std::u16string_view::npos)
            return;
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
        const bool anyCase = run.ExtAnyCase;
        if (!same(name.substr(name.size() - inName), std::u16string_view(ext).substr(inFolder),
                  anyCase))
            continue;
        if (inFolder != 0 && !same(folder.substr(folder.size() - inFolder),
                                   std::u16string_view(ext).substr(0, inFolder), anyCase))
            continue;
        return true;
    }
    return false;
}

bool MatchesExtension(const RunState& run, std::u16string_view path) {
    return MatchesExtension(run, std::u16string_view(), path);
}

} // namespace tl
