// Changing and showing the profiles' options.
#include "cli/OptionsCommand.h"

#include "base/Text.h"
#include "settings/Options.h"

#include <set>

namespace tl::cli {

namespace {

// Changes the fill, folder, rating and conversion options of named profiles, or prints them. Both
// entry points take the same path: the names are checked first, then the options are loaded into a
// copy of the caller's state, and everything after works on that copy. A change edits the copy's
// matching profiles, saves if something differs, and ends with the same listing that the plain
// show gives. An unknown name or a load problem ends the command with ExitBadInput before any
// profile is edited, and the caller's own state is never altered.
std::string U8(const std::u16string& text) {
    return Utf16ToUtf8(text);
}

// `state` with the options that the options file gives its profiles; a file that is damaged or
// cannot be read is said on `err`, as nothing may be written over it.
std::optional<SetParState> withOptions(const SetParState& state, Services& services, std::FILE* err,
                                       const char* outcome, ProgramOptions* program = nullptr) {
    // The caller's state is const, so the options are loaded into a copy; callers must go on with
    // the returned state, as the one they passed in still lacks them.
    SetParState loaded = state;
    OptionsLoad load = LoadOptions(loaded, services);
    if (load.problem) {
        // `outcome` ends the sentence with what the problem means for this command, such as "no
        // option was changed". The temporary strings behind the c_str() calls last until fprintf
        // returns.
        std::fprintf(
            err, "tumbleload-cli: %s%s; %s.\n", U8(*load.problem).c_str(),
            load.damagedCopy.empty() ? "" : ("; a copy is kept at " + U8(load.damagedCopy)).c_str(),
            outcome);
        return std::nullopt;
    }
    // Filled only after a load without a problem. A caller that will save needs these, since
    // SaveOptions takes them along with the profiles; one that only shows passes nothing.
    if (program)
        *program = load.options;
    return loaded;
}

// False (said on `err`) when a name matches no profile.
bool allNamed(const SetParState& state, const std::vector<std::string>& names, std::FILE* err) {
    // Stops at the first unknown name, so one wrong name is reported at a time. An empty list
    // passes.
    for (const std::string& name : names) {
        bool found = false;
        // Devices counts from 1, so the last profile is at size() itself. The comparison is exact,
        // upper and lower case included.
        for (int i = 1; i <= state.Devices.size() && !found; ++i)
            found = state.Devices(i).Name == Utf8ToUtf16(name);
        if (!found) {
            std::fprintf(err, "tumbleload-cli: no profile is named \"%s\".\n", name.c_str());
            return false;
        }
    }
    return true;
}

const char* onOff(bool on) {
    return on ? "on" : "off";
}

// One line a profile for each group of options, in the words that give them.
void show(const SetParState& state, const std::vector<std::string>& names, std::FILE* out) {
    // An empty set means no filter: every profile is then shown. Names given twice collapse here,
    // so their profile is still listed once.
    std::set<std::u16string> wanted;
    for (const std::string& name : names)
        wanted.insert(Utf8ToUtf16(name));
    std::fprintf(out, "Fill, folder and rating options:\n");
    for (int i = 1; i <= state.Devices.size(); ++i) {
        const DeviceProfile& profile = state.Devices(i);
        if (!wanted.empty() && !wanted.count(profile.Name))
            continue;
        const ProfileOptions& p = profile.Options;
        // The folder stands beside the name because profiles that share a name are all listed, and
        // it helps to tell them apart.
        std::fprintf(out,
                     "  %s (%s): --fill %s --keep-folders %s --favour-rated %s --min-rating %d\n",
                     U8(profile.Name).c_str(), U8(profile.DestPath).c_str(),
                     std::string(FillText(p.fill)).c_str(), onOff(p.keepFolders),
                     onOff(p.favourRated), static_cast<int>(p.minRating));
    }
    std::fprintf(out, "Conversion options:\n");
    for (int i = 1; i <= state.Devices.size(); ++i) {
        const DeviceProfile& profile = state.Devices(i);
        if (!wanted.empty() && !wanted.count(profile.Name))
            continue;
        const ProfileOptions& p = profile.Options;
        // Any value below 0 stands for no VBR and is shown as "off", while 0 is a real setting: -1
        // gives "off", 0 gives "0".
        const std::string vbr = p.convertVbr < 0 ? "off" : std::to_string(p.convertVbr);
        std::fprintf(out,
                     "  %s (%s): --convert %s --convert-to %s --convert-kbps %d --convert-vbr %s "
                     "--convert-max-rate %d --convert-stereo %s --convert-cover %s "
                     "--convert-cover-pixels %d --even-loudness %s --source-extensions \"%s\"\n",
                     U8(profile.Name).c_str(), U8(profile.DestPath).c_str(),
                     std::string(ConvertModeText(p.convert)).c_str(),
                     std::string(ConvertTargetText(p.convertTo)).c_str(),
                     static_cast<int>(p.convertKbps), vbr.c_str(),
                     static_cast<int>(p.convertMaxRate), onOff(p.convertStereo),
                     onOff(p.convertCover), static_cast<int>(p.convertCoverPixels),
                     onOff(p.evenLoudness), U8(p.sourceExtensions).c_str());
    }
}

// The conversion options that `options` set, given to `p`; every other stays.
void changeConversion(const Options& options, ProfileOptions& p) {
    // Each test asks whether the option was given, not what it says, so a switch given as off is
    // still applied and one left out keeps the profile's value.
    if (options.convert)
        ReadConvertModeText(*options.convert, p.convert);
    if (options.convertTo)
        ReadConvertTargetText(*options.convertTo, p.convertTo);
    if (options.convertKbps)
        p.convertKbps = static_cast<int16_t>(*options.convertKbps);
    if (options.convertVbr)
        p.convertVbr = static_cast<int8_t>(*options.convertVbr);
    if (options.convertMaxRate)
        p.convertMaxRate = *options.convertMaxRate;
    if (options.convertStereo)
        p.convertStereo = *options.convertStereo;
    if (options.convertCover)
        p.convertCover = *options.convertCover;
    if (options.convertCoverPixels)
        p.convertCoverPixels = static_cast<int16_t>(*options.convertCoverPixels);
    if (options.evenLoudness)
        p.evenLoudness = *options.evenLoudness;
    if (options.sourceExtensions)
        p.sourceExtensions = Utf8ToUtf16(*options.sourceExtensions);
}

} // namespace

int ChangeProfileOptions(const Options& options, const SetParState& state, Services& services,
                         const Streams& streams) {
    // Checked before the load, so a mistyped name is refused without the options file being read.
    // The loop below relies on it, as it passes over names that match nothing without a word.
    if (!allNamed(state, options.profiles, streams.err))
        return ExitBadInput;
    // Held from the load to the save, so the options that belong to no profile go back as they
    // were read.
    ProgramOptions program;
    std::optional<SetParState> loaded =
        withOptions(state, services, streams.err, "no option was changed", &program);
    if (!loaded)
        return ExitBadInput;
    // Kept in UTF-8 as given, so it is the profile's name that is converted for the lookup below.
    // Every profile bearing a listed name is changed, not just the first.
    const std::set<std::string> names(options.profiles.begin(), options.profiles.end());
    bool changed = false;
    for (int i = 1; i <= loaded->Devices.size(); ++i) {
        DeviceProfile& profile = loaded->Devices(i);
        if (!names.count(U8(profile.Name)))
            continue;
        ProfileOptions& p = profile.Options;
        // Taken before the first edit, so the comparison at the end sees what all the given
        // options did together.
        const ProfileOptions before = p;
        if (options.fill)
            ReadFillText(*options.fill, p.fill);
        if (options.keepFolders)
            p.keepFolders = *options.keepFolders;
        if (options.favourRated)
            p.favourRated = *options.favourRated;
        if (options.minRating)
            p.minRating = static_cast<int8_t>(*options.minRating);
        changeConversion(options, p);
        // Once true it stays true, so one profile that differs is enough for a save. Giving a
        // minimum rating of 3 to a profile that already has 3 leaves it false.
        changed = changed || !(p == before);
    }
    // When nothing differs the file is not written at all, and the command still succeeds and
    // shows the options. A failed save returns before the listing, so values that were not stored
    // are never shown as the profiles' own.
    if (changed)
        if (Status saved = SaveOptions(program, *loaded, services); !saved) {
            std::fprintf(streams.err, "tumbleload-cli: the options could not be saved: %s\n",
                         U8(saved.error().message).c_str());
            return ExitBadInput;
        }
    // With the listing also asked for, an empty list is passed, which makes show print every
    // profile and not only the changed ones.
    show(*loaded, options.listOptions ? std::vector<std::string>() : options.profiles, streams.out);
    return ExitDone;
}

int ListProfileOptions(const Options& options, const SetParState& state, Services& services,
                       const Streams& streams) {
    if (!allNamed(state, options.profiles, streams.err))
        return ExitBadInput;
    // No ProgramOptions are asked for, as nothing is saved here.
    const std::optional<SetParState> loaded =
        withOptions(state, services, streams.err, "the options cannot be shown");
    if (!loaded)
        return ExitBadInput;
    show(*loaded, options.profiles, streams.out);
    return ExitDone;
}

} // namespace tl::cli
