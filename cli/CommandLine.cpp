// Parsing the arguments.
#include "cli/CommandLine.h"

#include "base/Text.h"
#include "settings/Options.h"
#include "settings/ProfileOptions.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <string_view>

namespace tl::cli {

namespace {

// CLI11's range check lets "nan" through: no comparison with it is ever true. A wait or a poll
// of no number at all would make the watcher spin.
const CLI::Validator finiteNumber(
    [](std::string& input) {
        double value = 0;
        if (CLI::detail::lexical_cast(input, value) && !std::isfinite(value))
            return "Value " + input + " is not a finite number";
        return std::string();
    },
    "FINITE");

// A whole number that `takes` accepts; `what` says which ones those are.
CLI::Validator wholeNumber(bool (*takes)(int), std::string what) {
    return CLI::Validator(
        [takes, what](std::string& input) {
            int value = 0;
            if (!CLI::detail::lexical_cast(input, value) || !takes(value))
                return "Value " + input + " is " + what;
            return std::string();
        },
        "");
}

// A VBR quality, or "off".
bool takesVbr(int value) {
    return value >= 0 && IsConvertVbr(value);
}

const CLI::Validator vbrQuality(
    [](std::string& input) {
        int value = 0;
        if (input == "off" || (CLI::detail::lexical_cast(input, value) && takesVbr(value)))
            return std::string();
        return "Value " + input + " is neither a quality from 0 to 9 nor off";
    },
    "");

// The extension list is kept on one line of the options file, in UTF-8.
const CLI::Validator keepableText(
    [](std::string& input) {
        if (!UnkeepablePathCharacter(Utf8ToUtf16(input)).empty())
            return std::string("The list holds a line break or a byte that is not UTF-8");
        return std::string();
    },
    "");

// The values of an on|off option.
CLI::Validator onOff() {
    return CLI::IsMember({"on", "off"}).description("");
}

} // namespace

Parsed ParseCommandLine(int argc, const char* const* argv) {
    CLI::App app{"Refills music players and memory cards with a fresh random selection from "
                 "the music library, without the windows.",
                 "tumbleload-cli"};
    app.set_version_flag("--version", std::string("tumbleload-cli ") + TUMBLELOAD_VERSION);
    Options o;
    auto* run =
        app.add_flag("--run", o.run, "Refill every present device, as the start button does");
    auto* preview = app.add_flag("--preview", o.preview,
                                 "Print what a run would do, device by device; nothing is changed");
    auto* watch = app.add_flag(
        "--watch", o.watch,
        "Stay running and refill a device whose profile has the option set when it is connected");
    app.add_option("--profile", o.profiles, "Only this profile (may be given more than once)")
        ->type_name("NAME")
        ->allow_extra_args(false);
    app.add_option("--settings", o.settingsFile,
                   "Use this settings file instead of tumbleload.ini beside the program")
        ->type_name("FILE");
    app.add_option("--wait", o.waitSeconds,
                   "Wait up to this many seconds for a running Tumbleload to finish (default 0)")
        ->type_name("SECONDS")
        ->check(finiteNumber)
        ->check(CLI::Range(0.0, 86400.0));
    app.add_option("--poll", o.pollSeconds,
                   "With --watch: look at the mounted volumes this often (default 2 seconds)")
        ->type_name("SECONDS")
        ->check(finiteNumber)
        ->check(CLI::Range(0.1, 3600.0));
    app.add_option("--auto-on", o.autoOn,
                   "Refill this profile automatically when its device is connected")
        ->type_name("NAME")
        ->allow_extra_args(false);
    app.add_option("--auto-off", o.autoOff, "Stop refilling this profile when connected")
        ->type_name("NAME")
        ->allow_extra_args(false);
    app.add_flag("--list-auto", o.listAuto, "List the profiles refilled when connected");
    // The options of the --profile profiles, kept in the options file as the windows keep them.
    std::string fill, keepFolders, favourRated;
    int minRating = 0;
    auto* fillOption =
        app.add_option("--fill", fill,
                       "With --profile: fill the device with single songs or with whole albums")
            ->type_name("songs|albums")
            ->check(CLI::IsMember({"songs", "albums"}).description(""));
    auto* keepOption = app.add_option("--keep-folders", keepFolders,
                                      "With --profile: copy the songs into folders on the device "
                                      "(one per album, or the library's folders)")
                           ->type_name("on|off")
                           ->check(CLI::IsMember({"on", "off"}).description(""));
    auto* favourOption = app.add_option("--favour-rated", favourRated,
                                        "With --profile: draw songs with more stars more often")
                             ->type_name("on|off")
                             ->check(CLI::IsMember({"on", "off"}).description(""));
    auto* ratingOption = app.add_option("--min-rating", minRating,
                                        "With --profile: only songs rated at least this many "
                                        "stars (1 to 5; 0 takes every song)")
                             ->type_name("STARS")
                             ->check(CLI::Range(0, 5));
    // The conversion of the --profile profiles' songs on their way to the device.
    std::string convert, convertTo, convertVbr, convertStereo, convertCover, evenLoudness,
        sourceExtensions;
    int convertKbps = 0, convertMaxRate = 0, convertCoverPixels = 0;
    auto* convertOption =
        app.add_option("--convert", convert,
                       "With --profile: convert no song, the lossless ones only, or every one "
                       "whose format the profile's extensions do not take")
            ->type_name("off|lossless|unplayable")
            ->check(CLI::IsMember({"off", "lossless", "unplayable"}).description(""));
    auto* convertToOption = app.add_option("--convert-to", convertTo,
                                           "With --profile: convert into MP3, AAC (.m4a) or Opus")
                                ->type_name("mp3|aac|opus")
                                ->check(CLI::IsMember({"mp3", "aac", "opus"}).description(""));
    auto* kbpsOption =
        app.add_option("--convert-kbps", convertKbps,
                       "With --profile: the converted files' bit rate (8 to 320; 0 is the "
                       "target's default: MP3 and AAC 192, Opus 128)")
            ->type_name("KBPS")
            ->check(wholeNumber(IsConvertKbps, "neither 0 nor a bit rate from 8 to 320"));
    auto* vbrOption =
        app.add_option("--convert-vbr", convertVbr,
                       "With --profile: MP3 at this VBR quality (0 best to 9 smallest) rather "
                       "than at a constant bit rate; off for the constant bit rate")
            ->type_name("0..9|off")
            ->check(vbrQuality);
    auto* rateOption =
        app.add_option("--convert-max-rate", convertMaxRate,
                       "With --profile: at most this sample rate (44100 or 48000; 0 keeps the "
                       "source's)")
            ->type_name("0|44100|48000")
            ->check(wholeNumber(IsConvertMaxRate, "not 0, 44100 or 48000"));
    auto* stereoOption =
        app.add_option("--convert-stereo", convertStereo,
                       "With --profile: mix the converted files down to at most two channels")
            ->type_name("on|off")
            ->check(onOff());
    auto* coverOption =
        app.add_option("--convert-cover", convertCover,
                       "With --profile: carry the front cover into the converted files")
            ->type_name("on|off")
            ->check(onOff());
    auto* pixelsOption =
        app.add_option("--convert-cover-pixels", convertCoverPixels,
                       "With --profile: scale the carried cover down to at most this many pixels "
                       "a side (16 to 4096; 0 keeps it as it is)")
            ->type_name("PIXELS")
            ->check(wholeNumber(IsCoverPixels, "neither 0 nor a size from 16 to 4096"));
    auto* loudnessOption =
        app.add_option("--even-loudness", evenLoudness,
                       "With --profile: apply each song's ReplayGain while converting it")
            ->type_name("on|off")
            ->check(onOff());
    auto* sourcesOption =
        app.add_option("--source-extensions", sourceExtensions,
                       "With --profile: the library files that may be converted, as an "
                       "extension list (\".flac;.wav\"); \"\" takes the profile's extensions")
            ->type_name("LIST")
            ->check(keepableText);
    app.add_flag("--list-options", o.listOptions,
                 "List the fill, folder, rating and conversion options of the profiles (or of "
                 "those given with --profile)");
    run->excludes(watch);
    preview->excludes(run);
    preview->excludes(watch);
    app.footer("Exit status: 0 all done, 1 some files failed, 2 bad arguments or settings, "
               "3 nothing done (no device present, library missing, or Tumbleload busy).");

    Parsed parsed;
#ifdef _WIN32
    // Windows programs answer /? with their help, as the system's own commands do.
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "/?") {
            parsed.text = app.help();
            return parsed;
        }
#endif
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        parsed.text = app.help();
        return parsed;
    } catch (const CLI::CallForVersion& e) {
        parsed.text = std::string(e.what()) + "\n";
        return parsed;
    } catch (const CLI::ParseError& e) {
        parsed.exitCode = ExitBadInput;
        parsed.text = std::string("tumbleload-cli: ") + e.what() +
                      "\nRun with --help for more information.\n";
        parsed.textIsError = true;
        return parsed;
    }
    if (*fillOption)
        o.fill = fill;
    if (*keepOption)
        o.keepFolders = keepFolders == "on";
    if (*favourOption)
        o.favourRated = favourRated == "on";
    if (*ratingOption)
        o.minRating = minRating;
    if (*convertOption)
        o.convert = convert;
    if (*convertToOption)
        o.convertTo = convertTo;
    if (*kbpsOption)
        o.convertKbps = convertKbps;
    if (*vbrOption)
        o.convertVbr = convertVbr == "off" ? -1 : std::stoi(convertVbr);
    if (*rateOption)
        o.convertMaxRate = convertMaxRate;
    if (*stereoOption)
        o.convertStereo = convertStereo == "on";
    if (*coverOption)
        o.convertCover = convertCover == "on";
    if (*pixelsOption)
        o.convertCoverPixels = convertCoverPixels;
    if (*loudnessOption)
        o.evenLoudness = evenLoudness == "on";
    if (*sourcesOption)
        o.sourceExtensions = sourceExtensions;
    const auto fail = [&parsed](const char* text) {
        parsed.exitCode = ExitBadInput;
        parsed.text = text;
        parsed.textIsError = true;
        return parsed;
    };
    const bool configures = o.Configures();
    if (!o.run && !o.preview && !o.watch && !configures)
        return fail("tumbleload-cli: say what to do: --run, --preview, --watch, --auto-on, "
                    "--auto-off, --list-auto, a profile's --fill, --keep-folders, "
                    "--favour-rated, --min-rating or conversion option, or --list-options.\nRun "
                    "with --help for more information.\n");
    if (configures && (o.run || o.preview || o.watch))
        return fail("tumbleload-cli: --auto-on, --auto-off, --list-auto, --fill, "
                    "--keep-folders, --favour-rated, --min-rating, the conversion options and "
                    "--list-options change or show the options only; run or watch in another "
                    "call.\n");
    // Every profile at once is never changed by a name left out.
    if (o.ChangesProfileOptions() && o.profiles.empty())
        return fail("tumbleload-cli: name the profiles whose options change with --profile "
                    "NAME.\n");
    parsed.options = o;
    return parsed;
}

} // namespace tl::cli
