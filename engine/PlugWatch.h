// Deciding which profiles to refill when a device is connected: looks at where each profile's
// folder is found, one look after another, and gives the profiles whose device has just come.
// It touches nothing itself, so the front end that watches decides when to look.
#pragma once

#include "settings/SetPar.h"

#include <map>
#include <string>
#include <vector>

namespace tl {

class Services;

// One profile as one look found it.
struct ProfileSighting {
    std::u16string key; // what identifies the profile across looks (its name and folder)
    bool autoRefill = false;
    std::u16string folder; // where its device folder was found; empty while it is not
};

// One sighting per profile of `state`, in order: its name and destination as the key, whether its
// options ask for a refill when connected, and where its device folder is found now, looked for
// on its remembered volume only, as the refill will.
std::vector<ProfileSighting> WatchList(Services& services, const SetParState& state);

class PlugWatch {
public:
    // The first look: what is connected already was not plugged in while watching, so it is
    // not refilled.
    void Begin(const std::vector<ProfileSighting>& sightings);

    // A later look: the positions in `sightings` of the profiles with the option whose device
    // was connected since their last refill and not yet refilled for that connection.
    std::vector<size_t> Due(const std::vector<ProfileSighting>& sightings);

    // The profile's refill for its present connection has started; it is not due again until
    // its device has been away.
    void Started(const std::u16string& key);

private:
    struct Connection {
        std::u16string folder;
        bool done = false;
    };
    void look(const std::vector<ProfileSighting>& sightings, bool first);
    std::map<std::u16string, Connection> m_connected;
};

} // namespace tl
