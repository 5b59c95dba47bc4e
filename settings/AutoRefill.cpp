// The refill-on-connect option over the options file.
#include "settings/AutoRefill.h"

#include "settings/Options.h"

namespace tl {

namespace {

Result<ProgramOptions> load(Services& services, const SetParState& state) {
    OptionsLoad loaded = LoadOptions(state, services);
    if (loaded.problem)
        return Error{std::make_error_code(std::errc::invalid_argument),
                     *loaded.problem + (loaded.damagedCopy.empty()
                                            ? u""
                                            : u"; a copy is kept at " + loaded.damagedCopy)};
    return std::move(loaded.options);
}

} // namespace

Result<std::set<std::u16string>> LoadAutoRefill(Services& services, const SetParState& state) {
    auto options = load(services, state);
    if (!options)
        return options.error();
    std::set<std::u16string> names;
    for (int i = 1; i <= state.Devices.size(); ++i)
        if (options.value().For(i).autoRefill)
            names.insert(state.Devices(i).Name);
    return names;
}

Status SaveAutoRefill(Services& services, const SetParState& state,
                      const std::set<std::u16string>& names) {
    auto options = load(services, state);
    if (!options)
        return options.error();
    for (int i = 1; i <= state.Devices.size(); ++i)
        options.value().At(i).autoRefill = names.count(state.Devices(i).Name) != 0;
    return SaveOptions(options.value(), state, services);
}

} // namespace tl
