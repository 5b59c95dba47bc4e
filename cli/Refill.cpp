// Running one refill from the command line.
#include "cli/Refill.h"

#include "base/Text.h"
#include "cli/OptionsCommand.h"
#include "cli/Progress.h"
#include "cli/ReadOnlyServices.h"
#include "engine/RefillPlan.h"
#include "engine/RememberVolumes.h"
#include "engine/StartRun.h"
#include "services/Clock.h"
#include "services/Services.h"
#include "settings/AutoRefill.h"
#include "settings/Func.h"
#include "settings/MainC.h"
#include "settings/Options.h"

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

namespace tl::cli {

namespace {

std::string U8(const std::u16string& text) {
    return Utf16ToUtf8(text);
}

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void printNotices(Services& services, std::FILE* err) {
    for (const std::u16string& notice : services.TakeNotices())
        std::fprintf(err, "tumbleload-cli: %s\n", U8(notice).c_str());
}

bool hasProfile(const SetParState& state, const std::u16string& name) {
    for (int i = 1; i <= state.Devices.size(); ++i)
        if (state.Devices(i).Name == name)
            return true;
    return false;
}

int changeAutoRefill(const Options& options, const SetParState& state, Services& services,
                     const Streams& streams) {
    auto loaded = LoadAutoRefill(services, state);
    if (!loaded) {
        std::fprintf(streams.err, "tumbleload-cli: %s\n", U8(loaded.error().message).c_str());
        return ExitBadInput;
    }
    std::set<std::u16string> names = loaded.value();
    const std::set<std::u16string> before = names;
    for (const auto& [list, on] : {std::pair{&options.autoOn, true}, {&options.autoOff, false}})
        for (const std::string& name : *list) {
            const std::u16string n = Utf8ToUtf16(name);
            if (on && !hasProfile(state, n)) {
                std::fprintf(streams.err, "tumbleload-cli: no profile is named \"%s\".\n",
                             name.c_str());
                return ExitBadInput;
            }
            if (on)
                names.insert(n);
            else
                names.erase(n);
        }
    if (names != before)
        if (Status saved = SaveAutoRefill(services, state, names); !saved) {
            std::fprintf(streams.err, "tumbleload-cli: %s\n", U8(saved.error().message).c_str());
            return ExitBadInput;
        }
    std::fprintf(streams.out, "Refilled when connected:%s\n", names.empty() ? " no profile" : "");
    for (int i = 1; i <= state.Devices.size(); ++i)
        if (names.count(state.Devices(i).Name))
            std::fprintf(streams.out, "  %s (%s)\n", U8(state.Devices(i).Name).c_str(),
                         U8(state.Devices(i).DestPath).c_str());
    return ExitDone;
}

// Remembers in the options file the volume that each refilled device was found on, so that a
// later search on other letters takes that volume only. The run may have been of some profiles
// only, so the options are those of the whole settings file, read again under the lock.
void rememberVolumes(const SetParState& ran, const RunReport& report, Services& services,
                     std::FILE* err) {
    if (std::none_of(report.devices.begin(), report.devices.end(),
                     [](const DeviceOutcome& d) { return !d.volume.empty(); }))
        return;
    SetParState all;
    all.IniPath = ran.IniPath;
    const LoadReport loaded = LoadSettings(all, services);
    if (loaded.readError || loaded.damaged || loaded.libraryPathLost || loaded.defaultProfileAdded)
        return;
    OptionsLoad options = LoadOptions(all, services);
    if (options.problem || options.unsafeToReplace)
        return; // a damaged or unread options file is not written over; its problem was said
    if (!RememberVolumes(report, all))
        return;
    if (Status saved = SaveOptions(options.options, all, services); !saved)
        std::fprintf(err, "tumbleload-cli: the devices' volumes could not be remembered: %s\n",
                     U8(saved.error().message).c_str());
}

} // namespace

std::optional<SettingsPlace> SettingsPlaceFor(const Options& options, Services& services,
                                              std::FILE* err) {
    // Found as the windows find it, so that both take the same lock file. The command line only
    // reads the settings: the runtime folder for the lock is all it may have to make.
    if (options.settingsFile.empty()) {
        SettingsPlace place = FindSettingsPlace(services);
        (void)PrepareSettingsPlace(services, place, false);
        return place;
    }
    // The argument is UTF-8 on every platform, and so is what FromNativePath takes.
    std::error_code ec;
    const std::u8string given(options.settingsFile.begin(), options.settingsFile.end());
    const std::u8string absolute =
        std::filesystem::absolute(std::filesystem::path(given), ec).u8string();
    auto path =
        ec ? std::nullopt : services.FromNativePath(std::string(absolute.begin(), absolute.end()));
    if (!path) {
        std::fprintf(err,
                     "tumbleload-cli: the settings file %s is on no drive that Tumbleload "
                     "knows.\n",
                     options.settingsFile.c_str());
        return std::nullopt;
    }
    SettingsPlace place = PlaceOfNamedFile(services, *path);
    (void)PrepareSettingsPlace(services, place, false);
    return place;
}

HeldLock TakeLock(Services& services, const SettingsPlace& place, double waitSeconds,
                  std::FILE* err) {
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(waitSeconds));
    for (;;) {
        auto lock = services.LockInstance(place.lockPath);
        if (!lock)
            return {true, nullptr, lock.error().message};
        if (lock.value())
            return {true, std::move(lock.value()), {}};
        if (std::chrono::steady_clock::now() >= until) {
            std::fprintf(err,
                         "tumbleload-cli: Tumbleload is running on %s; nothing was done. Try "
                         "again when it has ended, or give --wait SECONDS.\n",
                         U8(place.iniPath).c_str());
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

void SayNoLock(const HeldLock& held, std::FILE* err) {
    std::fprintf(err,
                 "tumbleload-cli: the settings file cannot be locked (%s). Without its lock "
                 "another refill could work on the same devices at the same time, so nothing "
                 "was done.\n",
                 U8(held.noLock).c_str());
}

void RemoveStaleTemporaries(Services& services, const std::u16string& iniPath) {
    // Failing to remove one costs only its space; the command goes on.
    (void)services.RemoveTemporaryFiles(SettingsFolder(iniPath));
}

SettingsLoad LoadForCommandLine(SetParState& state, Services& services,
                                const std::u16string& iniPath, std::FILE* err) {
    state.IniPath = iniPath;
    if (!FileExists(services, iniPath)) {
        std::fprintf(err,
                     "tumbleload-cli: there is no settings file at %s. Start Tumbleload once to "
                     "set up the library and the devices, or name a file with --settings.\n",
                     U8(iniPath).c_str());
        return SettingsLoad::Missing;
    }
    const LoadReport report = LoadSettings(state, services);
    if (report.readError) {
        std::fprintf(err, "tumbleload-cli: the settings file cannot be read: %s\n",
                     U8(report.readError->message).c_str());
        return SettingsLoad::Unreadable;
    }
    if (report.damaged || report.libraryPathLost || report.defaultProfileAdded) {
        std::fprintf(err,
                     "tumbleload-cli: the settings file %s is damaged%s. Open Tumbleload to "
                     "check the library and the devices; nothing was done.\n",
                     U8(iniPath).c_str(),
                     report.damagedCopy.empty()
                         ? ""
                         : (", a copy is kept at " + U8(report.damagedCopy)).c_str());
        return SettingsLoad::Damaged;
    }
    if (report.firstRunDefaults) {
        // Its one profile is the destination that a first start proposed (the library folder,
        // the program's folder or a removable drive's root), and the user never confirmed it.
        std::fprintf(err,
                     "tumbleload-cli: the settings file %s holds only the defaults of a first "
                     "start that was not finished. Open Tumbleload to choose the library and the "
                     "devices; nothing was done.\n",
                     U8(iniPath).c_str());
        return SettingsLoad::FirstRunDefaults;
    }
    state.EditMode = EditNormal;
    return SettingsLoad::Loaded;
}

ProgramOptions LoadRunOptions(SetParState& state, Services& services, std::FILE* err) {
    // The profiles' options (freshness, playlist) as the windows keep them; the records of a
    // damaged options file that cannot be read give the defaults, as they do there.
    OptionsLoad loaded = LoadOptions(state, services);
    if (loaded.problem)
        std::fprintf(err, "tumbleload-cli: %s%s.\n", U8(*loaded.problem).c_str(),
                     loaded.damagedCopy.empty()
                         ? ""
                         : ("; a copy is kept at " + U8(loaded.damagedCopy)).c_str());
    return std::move(loaded.options);
}

bool KeepProfiles(SetParState& state, const std::vector<std::string>& names, std::FILE* err) {
    if (names.empty())
        return true;
    std::set<std::u16string> wanted;
    for (const std::string& name : names) {
        wanted.insert(Utf8ToUtf16(name));
        if (!hasProfile(state, Utf8ToUtf16(name))) {
            std::fprintf(err, "tumbleload-cli: no profile is named \"%s\".\n", name.c_str());
            return false;
        }
    }
    DeviceList kept;
    for (int i = 1; i <= state.Devices.size(); ++i)
        if (wanted.count(state.Devices(i).Name))
            kept.push_back(state.Devices(i));
    state.Devices = kept;
    state.Header.DeviceCount = static_cast<int16_t>(kept.size());
    return true;
}

RefillResult RefillOnce(const SetParState& state, Services& services, const Streams& streams) {
    Progress progress(streams.out, streams.terminal, steadySeconds, streams.columns);
    SystemClock clock;
    RunState run;
    RunContext context{state, services, progress, clock, run, &progress};
    const RunReport report = StartRun(context);
    // What the run said comes before anything said on the error output.
    std::fflush(streams.out);
    rememberVolumes(state, report, services, streams.err);
    std::fputs(SummaryText(report).c_str(), streams.out);
    std::fflush(streams.out);
    printNotices(services, streams.err);
    RefillResult result{ExitDone, report};
    if (report.libraryUnreadable || report.devicesDone == 0)
        result.exitCode =
            report.failures.empty() || report.libraryUnreadable ? ExitNothingDone : ExitFailures;
    else if (!report.failures.empty())
        result.exitCode = ExitFailures;
    return result;
}

int PreviewOnce(const SetParState& state, Services& services, const Streams& streams) {
    // A preview shows nothing while it looks: its result is the whole report.
    SilentDisplay quiet;
    SystemClock clock;
    RunState run;
    RunContext context{state, services, quiet, clock, run};
    const RunPlan plan = PreviewRun(context);
    std::fputs(PlanText(plan).c_str(), streams.out);
    std::fflush(streams.out);
    printNotices(services, streams.err);
    return plan.libraryUnreadable || plan.devices.empty() ? ExitNothingDone : ExitDone;
}

namespace {

// --preview, --list-auto and --list-options: read without the lock, so that they work while the
// windows are open, over services that refuse every write.
int readOnlyCommand(const Options& options, Services& platform, const Streams& streams) {
    ReadOnlyServices services(platform);
    const std::optional<SettingsPlace> place = SettingsPlaceFor(options, services, streams.err);
    if (!place)
        return ExitBadInput;
    SetParState state;
    if (LoadForCommandLine(state, services, place->iniPath, streams.err) != SettingsLoad::Loaded)
        return ExitBadInput;
    if (!options.preview) {
        if (options.listOptions)
            if (const int shown = ListProfileOptions(options, state, services, streams))
                return shown;
        return options.listAuto ? changeAutoRefill(options, state, services, streams) : ExitDone;
    }
    // Each record finds its profile in the whole list; only then are the profiles chosen.
    LoadRunOptions(state, services, streams.err);
    if (!KeepProfiles(state, options.profiles, streams.err))
        return ExitBadInput;
    return PreviewOnce(state, services, streams);
}

} // namespace

int RunCommand(const Options& options, Services& services, const Streams& streams) {
    if (OnlyReads(options))
        return readOnlyCommand(options, services, streams);
    const std::optional<SettingsPlace> place = SettingsPlaceFor(options, services, streams.err);
    if (!place)
        return ExitBadInput;
    const std::u16string& iniPath = place->iniPath;
    HeldLock held = TakeLock(services, *place, options.waitSeconds, streams.err);
    if (!held.acquired)
        return ExitNothingDone;
    SetParState state;
    if (LoadForCommandLine(state, services, iniPath, streams.err) != SettingsLoad::Loaded)
        return ExitBadInput;
    state.IndexPath = place->libraryIndex;
    state.ConvertedPath = place->convertedCache;
    // Only the lock makes sure that the temporary files there are no running program's.
    if (held.lock)
        RemoveStaleTemporaries(services, iniPath);
    if (!held.lock) {
        SayNoLock(held, streams.err);
        return ExitNothingDone;
    }
    if (!options.run) {
        if (options.ChangesProfileOptions())
            if (const int changed = ChangeProfileOptions(options, state, services, streams))
                return changed;
        const bool autoRefill =
            !options.autoOn.empty() || !options.autoOff.empty() || options.listAuto;
        return autoRefill ? changeAutoRefill(options, state, services, streams) : ExitDone;
    }
    // Each record finds its profile in the whole list; only then are the profiles chosen.
    LoadRunOptions(state, services, streams.err);
    if (!KeepProfiles(state, options.profiles, streams.err))
        return ExitBadInput;
    return RefillOnce(state, services, streams).exitCode;
}

} // namespace tl::cli
