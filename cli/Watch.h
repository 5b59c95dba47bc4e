// --watch: refilling a profile with the option when its device is connected.
#pragma once

#include "cli/Refill.h"
#include "engine/PlugWatch.h"

#include <atomic>
#include <optional>
#include <string>
#include <utility>

namespace tl::cli {

// The watcher between two looks; the loop of WatchCommand, or a test, decides when to look.
class WatchSession {
public:
    WatchSession(const Options& options, Services& services, const Streams& streams,
                 std::u16string iniPath);
    WatchSession(const Options& options, Services& services, const Streams& streams,
                 SettingsPlace place);

    // The first look: what is connected now is not refilled.
    void Begin();
    // A later look: refills each profile whose device was connected since, one after another.
    // Gives the number of refills made.
    int Look();

private:
    // The length and modification time of the settings file.
    using Stamp = std::pair<int64_t, int64_t>;
    std::optional<Stamp> stampOfSettings();
    bool load(SetParState& state, std::vector<ProfileSighting>& sightings);
    void refill(const SetParState& state, int profile, const ProfileSighting& sighting);

    const Options& m_options;
    Services& m_services;
    Streams m_streams;
    SettingsPlace m_place;
    std::u16string m_iniPath;
    PlugWatch m_watch;
    std::string m_lastProblem;
    bool m_saidBusy = false;
    bool m_saidNoLock = false;
    // The settings file as it was when it was last found damaged.
    std::optional<Stamp> m_damagedStamp;
};

// The watching loop, until `stop` is set; gives the exit code.
int WatchCommand(const Options& options, Services& services, const Streams& streams,
                 const std::atomic<bool>& stop);

} // namespace tl::cli
