// The refill-on-connect option over the options file.
#include "settings/AutoRefill.h"

#include "settings/Options.h"

namespace tl {

namespace {

// `state`'s profiles with the options the file gives them.
struct Loaded {
    SetParState state;
    ProgramOptions options;
};

Result<Loaded> load(Services& services, const SetParState& state) {
    // LoadOptions writes options and exact path texts into the state it is given, so it works on
    // this copy and the caller's state stays unchanged.
    Loaded out{state, {}};
    OptionsLoad loaded = LoadOptions(out.state, services);
    // LoadOptions would carry on with defaults here. Stopping instead keeps SaveAutoRefill from
    // writing those defaults over a file that was not fully understood.
    if (loaded.problem)
        return Error{std::make_error_code(std::errc::invalid_argument),
                     *loaded.problem + (loaded.damagedCopy.empty()
                                            ? u""
                                            : u"; a copy is kept at " + loaded.damagedCopy)};
    out.options = loaded.options;
    return out;
}

} // namespace

Result<std::set<std::u16string>> LoadAutoRefill(Services& services, const SetParState& state) {
    auto loaded = load(services, state);
    if (!loaded)
        return loaded.error();
    const DeviceList& devices = loaded.value().state.Devices;
    std::set<std::u16string> names;
    // DeviceList counts from 1. Profiles that share a name yield one entry in the set.
    for (int i = 1; i <= devices.size(); ++i)
        if (devices(i).Options.autoRefill)
            names.insert(devices(i).Name);
    return names;
}

Status SaveAutoRefill(Services& services, const SetParState& state,
                      const std::set<std::u16string>& names) {
    // The options file is rewritten whole, so its present content is loaded first to carry the
    // other options over.
    auto loaded = load(services, state);
    if (!loaded)
        return loaded.error();
    SetParState& withOptions = loaded.value().state;
    // Assigned for each profile, so it also switches off: with names {A} and profiles A and B, A
    // gets true and B false. A name without a profile has no effect.
    for (int i = 1; i <= withOptions.Devices.size(); ++i)
        withOptions.Devices(i).Options.autoRefill = names.count(withOptions.Devices(i).Name) != 0;
    return SaveOptions(loaded.value().options, withOptions, services);
}

} // namespace tl
