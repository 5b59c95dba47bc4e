// Which profiles a connection makes due.
#include "engine/PlugWatch.h"

#include "engine/FindDeviceC.h"

#include <set>

namespace tl {

std::vector<ProfileSighting> WatchList(Services& services, const SetParState& state) {
    std::vector<ProfileSighting> sightings;
    for (int i = 1; i <= state.Devices.size(); ++i) {
        const DeviceProfile& p = state.Devices(i);
        sightings.push_back({p.Name + u'\n' + p.DestPath, p.Options.autoRefill,
                             FindDevice(services, p, p.Options.volume)});
    }
    return sightings;
}

void PlugWatch::look(const std::vector<ProfileSighting>& sightings, bool first) {
    std::set<std::u16string> seen;
    for (const ProfileSighting& s : sightings) {
        if (s.folder.empty())
            continue;
        seen.insert(s.key);
        auto found = m_connected.find(s.key);
        // Found somewhere else than before: another volume, so another connection.
        if (found != m_connected.end() && found->second.folder == s.folder)
            continue;
        // A profile without the option when its device comes is not refilled for that
        // connection, even when the option is turned on while it stays.
        m_connected[s.key] = Connection{s.folder, first || !s.autoRefill};
    }
    // A device that has gone away ends its connection; the next one is a new plug-in.
    std::erase_if(m_connected, [&](const auto& entry) { return seen.count(entry.first) == 0; });
}

void PlugWatch::Begin(const std::vector<ProfileSighting>& sightings) {
    m_connected.clear();
    look(sightings, true);
}

std::vector<size_t> PlugWatch::Due(const std::vector<ProfileSighting>& sightings) {
    look(sightings, false);
    std::vector<size_t> due;
    std::set<std::u16string> given;
    for (size_t i = 0; i < sightings.size(); ++i) {
        const ProfileSighting& s = sightings[i];
        if (s.folder.empty() || !s.autoRefill)
            continue;
        const auto found = m_connected.find(s.key);
        if (found != m_connected.end() && !found->second.done && given.insert(s.key).second)
            due.push_back(i);
    }
    return due;
}

void PlugWatch::Started(const std::u16string& key) {
    if (auto found = m_connected.find(key); found != m_connected.end())
        found->second.done = true;
}

} // namespace tl
