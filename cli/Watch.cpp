// Watching for devices being connected.
#include "cli/Watch.h"

#include "base/Text.h"
#include "services/Services.h"
#include "settings/Options.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

namespace tl::cli {

namespace {

std::string U8(const std::u16string& text) {
    return Utf16ToUtf8(text);
}

// Captures what the loaders say, so that a problem that lasts is said once.
struct Captured {
    std::FILE* file = std::tmpfile();
    ~Captured() {
        if (file)
            std::fclose(file);
    }
    std::string text() const {
        if (!file)
            return {};
        std::fflush(file);
        std::rewind(file);
        std::string all;
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            all.append(buffer, n);
        return all;
    }
};

} // namespace

WatchSession::WatchSession(const Options& options, Services& services, const Streams& streams,
                           std::u16string iniPath)
    : WatchSession(options, services, streams, PlaceBeside(iniPath)) {}

WatchSession::WatchSession(const Options& options, Services& services, const Streams& streams,
                           SettingsPlace place)
    : m_options(options), m_services(services), m_streams(streams), m_place(std::move(place)),
      m_iniPath(m_place.iniPath) {}

std::optional<WatchSession::Stamp> WatchSession::stampOfSettings() {
    auto length = m_services.FileLength(m_iniPath);
    auto changed = m_services.ModificationTime(m_iniPath);
    if (!length || !changed)
        return std::nullopt;
    return Stamp{length.value(), changed.value()};
}

bool WatchSession::load(SetParState& state, std::vector<ProfileSighting>& sightings) {
    // A damaged settings file has been said (and kept) already: it is not read again, and no
    // copy of it made again, until it changes.
    const std::optional<Stamp> stamp = stampOfSettings();
    if (m_damagedStamp && stamp == m_damagedStamp)
        return false;
    Captured said;
    std::FILE* err = said.file ? said.file : m_streams.err;
    const SettingsLoad loaded = LoadForCommandLine(state, m_services, m_iniPath, err);
    state.IndexPath = m_place.libraryIndex;
    state.ConvertedPath = m_place.convertedCache;
    m_damagedStamp = loaded == SettingsLoad::Damaged ? stamp : std::nullopt;
    bool ok = loaded == SettingsLoad::Loaded;
    if (ok) {
        // Each record finds its profile in the whole list; only then are the profiles chosen.
        LoadRunOptions(state, m_services, err);
        ok = KeepProfiles(state, m_options.profiles, err);
    }
    const std::string problem = said.text();
    if (problem != m_lastProblem && !problem.empty())
        std::fputs(problem.c_str(), m_streams.err);
    m_lastProblem = problem;
    if (!ok)
        return false;
    sightings = WatchList(m_services, state);
    return true;
}

void WatchSession::Begin() {
    SetParState state;
    std::vector<ProfileSighting> sightings;
    load(state, sightings);
    m_watch.Begin(sightings);
    std::fprintf(m_streams.out, "Watching for devices to refill when connected.\n");
    std::fflush(m_streams.out);
}

int WatchSession::Look() {
    SetParState state;
    std::vector<ProfileSighting> sightings;
    if (!load(state, sightings))
        return 0;
    int refills = 0;
    for (size_t i : m_watch.Due(sightings)) {
        // Never beside another run: while the windows or another refill hold the settings
        // file, the connection stays due and is tried again at the next look.
        Captured said;
        HeldLock held = TakeLock(m_services, m_place, 0, said.file ? said.file : m_streams.err);
        if (!held.acquired) {
            if (!m_saidBusy) {
                std::fprintf(m_streams.out,
                             "Tumbleload is running; the refill waits until it has ended.\n");
                // The user may be at the desktop rather than at the terminal, holding the
                // device that was just connected.
                m_services.ShowNotification(
                    u"Tumbleload", state.Devices(static_cast<int>(i) + 1).Name + u" (" +
                                       sightings[i].folder +
                                       u") waits: Tumbleload is running. It is refilled once "
                                       u"Tumbleload has ended.");
            }
            std::fflush(m_streams.out);
            m_saidBusy = true;
            break;
        }
        m_saidBusy = false;
        if (!held.lock) {
            // No lock at all: the connection stays due, and the refill runs once one can be had.
            if (!m_saidNoLock)
                SayNoLock(held, m_streams.err);
            m_saidNoLock = true;
            break;
        }
        m_saidNoLock = false;
        RemoveStaleTemporaries(m_services, m_iniPath);
        m_watch.Started(sightings[i].key);
        refill(state, static_cast<int>(i) + 1, sightings[i]);
        ++refills;
    }
    return refills;
}

void WatchSession::refill(const SetParState& state, int profile, const ProfileSighting& sighting) {
    SetParState one = state;
    one.Devices.clear();
    one.Devices.push_back(state.Devices(profile));
    one.Header.DeviceCount = 1;
    const std::u16string name = state.Devices(profile).Name;
    std::fprintf(m_streams.out, "%s was connected at %s: refilling it.\n", U8(name).c_str(),
                 U8(sighting.folder).c_str());
    std::fflush(m_streams.out);
    m_services.ShowNotification(u"Tumbleload", u"Refilling " + name + u" (" + sighting.folder +
                                                   u"). Do not remove it yet.");
    const RefillResult result = RefillOnce(one, m_services, m_streams);
    const bool finished = !result.report.devices.empty() && result.report.devices.back().flushed;
    std::u16string text;
    if (result.exitCode == ExitDone && finished)
        text = name + u" is refilled and safe to remove.";
    else if (result.exitCode == ExitNothingDone)
        text = name + u" was not refilled: " +
               (result.report.libraryUnreadable ? u"the library folder cannot be read."
                                                : u"nothing to do.");
    else
        text = name + u" was not fully refilled: " +
               Utf8ToUtf16(std::to_string(result.report.failures.size())) +
               (result.report.failures.size() == 1 ? u" failure" : u" failures") +
               u" (the output of tumbleload-cli lists them).";
    m_services.ShowNotification(u"Tumbleload", text);
    std::fprintf(m_streams.out, "%s\n", U8(text).c_str());
    std::fflush(m_streams.out);
}

int WatchCommand(const Options& options, Services& services, const Streams& streams,
                 const std::atomic<bool>& stop) {
    const std::optional<SettingsPlace> place = SettingsPlaceFor(options, services, streams.err);
    if (!place)
        return ExitBadInput;
    const std::u16string& iniPath = place->iniPath;
    {
        // A settings file that is not usable now is an error at the start, not a silent watch.
        SetParState state;
        if (LoadForCommandLine(state, services, iniPath, streams.err) != SettingsLoad::Loaded ||
            !KeepProfiles(state, options.profiles, streams.err))
            return ExitBadInput;
    }
    WatchSession session(options, services, streams, *place);
    session.Begin();
    const auto slice = std::chrono::milliseconds(50);
    const auto interval = std::chrono::duration<double>(options.pollSeconds);
    while (!stop) {
        const auto next = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(interval);
        while (!stop && std::chrono::steady_clock::now() < next)
            std::this_thread::sleep_for(slice);
        if (!stop)
            session.Look();
    }
    std::fprintf(streams.out, "Stopped watching.\n");
    return ExitDone;
}

} // namespace tl::cli
