// Parsing the arguments.
#include "cli/CommandLine.h"

#include "base/Text.h"
#include "settings/Options.h"
#include "settings/ProfileOptions.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <functional>
#include <string_view>

namespace tl::cli {

namespace {

// CLI11's range check lets "nan" through: no comparison with it is ever true. A wait or a poll
// of no number at all would make the watcher spin.
const CLI::Validator finiteNumber(
    [](std::string& input) {
        double value = 0;
        // An empty string tells CLI11 that the value is accepted. Text that is no number passes
        // here too and is left to CLI11's own conversion to double.
        if (CLI::detail::lexical_cast(input, value) && !std::isfinite(value))
            return "Value " + input + " is not a finite number";
        return std::string();
    },
    "FINITE");

// A whole number that `takes` accepts; `what` says which ones those are.
CLI::Validator wholeNumber(bool (*takes)(int), std::string what) {
    // The lambda copies `takes` and `what`, because the validator lives on after this call. Its
    // empty description adds nothing to the type name shown in the help.
    return CLI::Validator(
        [takes, what](std::string& input) {
            int value = 0;
            // The result of the cast has to be tested as well: `value` starts at 0, which is
            // itself an allowed setting for options such as --convert-kbps, so "abc" would
            // otherwise be judged as 0.
            if (!CLI::detail::lexical_cast(input, value) || !takes(value))
                return "Value " + input + " is " + what;
            return std::string();
        },
        "");
}

// A VBR quality, or "off".
bool takesVbr(int value) {
    // The test for a negative number refuses a typed -1, which is how "off" is stored, so that the
    // command line has one spelling for it.
    return value >= 0 && IsConvertVbr(value);
}

const CLI::Validator vbrQuality(
    [](std::string& input) {
        int value = 0;
        // "off" is compared first, as it would fail the cast. As in wholeNumber, a failed cast
        // must refuse the value, or the initial 0 would pass as the best quality.
        if (input == "off" || (CLI::detail::lexical_cast(input, value) && takesVbr(value)))
            return std::string();
        return "Value " + input + " is neither a quality from 0 to 9 nor off";
    },
    "");

// The extension list is kept on one line of the options file, in UTF-8.
const CLI::Validator keepableText(
    [](std::string& input) {
        // Any character that UnkeepablePathCharacter reports refuses the whole list. Unlike the
        // other validators' messages, this one does not repeat the value.
        if (!UnkeepablePathCharacter(Utf8ToUtf16(input)).empty())
            return std::string("The list holds a line break or a byte that is not UTF-8");
        return std::string();
    },
    "");

// The values of an on|off option.
CLI::Validator onOff() {
    return CLI::IsMember({"on", "off"}).description("");
}

// An option of the --profile profiles: when it is given, its value, checked by `check`, goes
// through `store` into the options; when not, the profile's own value stays.
template <class T>
void profileOption(CLI::App& app, const std::string& name, const std::string& help,
                   const std::string& typeName, const CLI::Validator& check,
                   std::function<void(const T&)> store) {
    // CLI11 calls `store` during app.parse, after `check` has passed and the text is converted to
    // T, and not at all for an option that was not given. That is what leaves the std::optional
    // members of Options unset. Callers name T themselves, since it cannot be deduced from a
    // lambda.
    app.add_option_function<T>(name, std::move(store), help)->type_name(typeName)->check(check);
}

} // namespace

// Prints nothing and does not end the program: the caller looks at `options` first and, when it is
// unset, shows `text` and ends with `exitCode`. Help and version leave the code at ExitDone; a bad
// command line gives ExitBadInput with `textIsError` set. CLI11's parse errors are caught here and
// do not reach the caller.
Parsed ParseCommandLine(int argc, const char* const* argv) {
    CLI::App app{"Refills music players and memory cards with a fresh random selection from "
                 "the music library, without the windows.",
                 "tumbleload-cli"};
    app.set_version_flag("--version", std::string("tumbleload-cli ") + TUMBLELOAD_VERSION);
    // The options registered below write into this object through references, so it has to stay
    // alive and in place until app.parse has returned.
    Options o;
    auto* run =
        app.add_flag("--run", o.run, "Refill every present device, as the start button does");
    auto* preview = app.add_flag("--preview", o.preview,
                                 "Print what a run would do, device by device; nothing is changed");
    auto* watch = app.add_flag(
        "--watch", o.watch,
        "Stay running and refill a device whose profile has the option set when it is connected");
    // Without allow_extra_args(false) an option that fills a vector would take all the values
    // following it. Now "--profile A --profile B" gives both names, while "--profile A B" fails on
    // the left-over B.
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
    // The range starts above zero, unlike that of --wait, so that there is a pause of at least a
    // tenth of a second between two looks.
    app.add_option("--poll", o.pollSeconds,
                   "With --watch: look at the mounted volumes this often (default 2 seconds)")
        ->type_name("SECONDS")
        ->check(finiteNumber)
        ->check(CLI::Range(0.1, 3600.0));
    // Carries its own profile names and so needs no --profile; ChangesProfileOptions() does not
    // count it, but Configures() does.
    app.add_option("--auto-on", o.autoOn,
                   "Refill this profile automatically when its device is connected")
        ->type_name("NAME")
        ->allow_extra_args(false);
    app.add_option("--auto-off", o.autoOff, "Stop refilling this profile when connected")
        ->type_name("NAME")
        ->allow_extra_args(false);
    app.add_flag("--list-auto", o.listAuto, "List the profiles refilled when connected");
    // The options of the --profile profiles, kept in the options file as the windows keep them.
    profileOption<std::string>(
        app, "--fill", "With --profile: fill the device with single songs or with whole albums",
        "songs|albums", CLI::IsMember({"songs", "albums"}).description(""),
        [&o](const std::string& v) { o.fill = v; });
    // onOff() has refused everything but the two words, so what is not "on" here is "off". Storing
    // false still counts as a change, because ChangesProfileOptions() asks whether the optional is
    // set, not what it holds.
    profileOption<std::string>(app, "--keep-folders",
                               "With --profile: copy the songs into folders on the device "
                               "(one per album, or the library's folders)",
                               "on|off", onOff(),
                               [&o](const std::string& v) { o.keepFolders = v == "on"; });
    profileOption<std::string>(app, "--favour-rated",
                               "With --profile: draw songs with more stars more often", "on|off",
                               onOff(), [&o](const std::string& v) { o.favourRated = v == "on"; });
    // "--min-rating 0" is likewise a change: it stores 0, whereas leaving the option out keeps the
    // profile's rating.
    profileOption<int>(app, "--min-rating",
                       "With --profile: only songs rated at least this many "
                       "stars (1 to 5; 0 takes every song)",
                       "STARS", CLI::Range(0, 5), [&o](int v) { o.minRating = v; });
    // The conversion of the --profile profiles' songs on their way to the device.
    profileOption<std::string>(
        app, "--convert",
        "With --profile: convert no song, the lossless ones only, or every one "
        "whose format the profile's extensions do not take",
        "off|lossless|unplayable", CLI::IsMember({"off", "lossless", "unplayable"}).description(""),
        [&o](const std::string& v) { o.convert = v; });
    // IsMember compares case as well, so "MP3" is refused and the stored word is one of the three
    // as written here.
    profileOption<std::string>(
        app, "--convert-to", "With --profile: convert into MP3, AAC (.m4a) or Opus", "mp3|aac|opus",
        CLI::IsMember({"mp3", "aac", "opus"}).description(""),
        [&o](const std::string& v) { o.convertTo = v; });
    // Each conversion option is checked by itself. Combinations, such as a bit rate together with
    // a VBR quality, are passed on as given.
    profileOption<int>(app, "--convert-kbps",
                       "With --profile: the converted files' bit rate (8 to 320; 0 is the "
                       "target's default: MP3 and AAC 192, Opus 128)",
                       "KBPS", wholeNumber(IsConvertKbps, "neither 0 nor a bit rate from 8 to 320"),
                       [&o](int v) { o.convertKbps = v; });
    // Three states are kept apart: unset leaves the profile alone, -1 turns VBR off, and 0 to 9 is
    // a quality. Zero could not stand for off, being the best quality.
    profileOption<std::string>(
        app, "--convert-vbr",
        "With --profile: MP3 at this VBR quality (0 best to 9 smallest) rather "
        "than at a constant bit rate; off for the constant bit rate",
        "0..9|off", vbrQuality,
        [&o](const std::string& v) { o.convertVbr = v == "off" ? -1 : std::stoi(v); });
    profileOption<int>(app, "--convert-max-rate",
                       "With --profile: at most this sample rate (44100 or 48000; 0 keeps the "
                       "source's)",
                       "0|44100|48000", wholeNumber(IsConvertMaxRate, "not 0, 44100 or 48000"),
                       [&o](int v) { o.convertMaxRate = v; });
    profileOption<std::string>(
        app, "--convert-stereo",
        "With --profile: mix the converted files down to at most two channels", "on|off", onOff(),
        [&o](const std::string& v) { o.convertStereo = v == "on"; });
    profileOption<std::string>(
        app, "--convert-cover", "With --profile: carry the front cover into the converted files",
        "on|off", onOff(), [&o](const std::string& v) { o.convertCover = v == "on"; });
    profileOption<int>(app, "--convert-cover-pixels",
                       "With --profile: scale the carried cover down to at most this many pixels "
                       "a side (16 to 4096; 0 keeps it as it is)",
                       "PIXELS", wholeNumber(IsCoverPixels, "neither 0 nor a size from 16 to 4096"),
                       [&o](int v) { o.convertCoverPixels = v; });
    profileOption<std::string>(
        app, "--even-loudness", "With --profile: apply each song's ReplayGain while converting it",
        "on|off", onOff(), [&o](const std::string& v) { o.evenLoudness = v == "on"; });
    profileOption<std::string>(
        app, "--source-extensions",
        "With --profile: the library files that may be converted, as an "
        "extension list (\".flac;.wav\"); \"\" takes the profile's extensions",
        "LIST", keepableText, [&o](const std::string& v) { o.sourceExtensions = v; });
    // Not counted by ChangesProfileOptions(), so it may be given without --profile and then covers
    // every profile.
    app.add_flag("--list-options", o.listOptions,
                 "List the fill, folder, rating and conversion options of the profiles (or of "
                 "those given with --profile)");
    // An exclusion in CLI11 works in both directions, so one call for each pair of the three modes
    // is enough. Breaking one is a ParseError, handled below.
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
            // Looked for before app.parse, which knows no such option, and after all options are
            // registered, so that the help is complete. It wins at any position, even if other
            // arguments are wrong.
            parsed.text = app.help();
            return parsed;
        }
#endif
    // The order of the handlers matters: CallForHelp and CallForVersion derive from ParseError, so
    // the general handler has to come last or --help would be reported as an error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        parsed.text = app.help();
        return parsed;
    } catch (const CLI::CallForVersion& e) {
        // The exception carries the text given to set_version_flag, without a line end.
        parsed.text = std::string(e.what()) + "\n";
        return parsed;
    } catch (const CLI::ParseError& e) {
        // Reached for unknown options, refused values and excluded pairs alike. CLI11's own exit
        // codes are replaced by the one this program documents.
        parsed.exitCode = ExitBadInput;
        parsed.text = std::string("tumbleload-cli: ") + e.what() +
                      "\nRun with --help for more information.\n";
        parsed.textIsError = true;
        return parsed;
    }
    // Returns a copy of `parsed` whose `options` is still unset, which marks the call as ended.
    const auto fail = [&parsed](const char* text) {
        parsed.exitCode = ExitBadInput;
        parsed.text = text;
        parsed.textIsError = true;
        return parsed;
    };
    // Asked after parsing, when the callbacks have filled `o`.
    const bool configures = o.Configures();
    // Also catches calls that only refine a mode without naming one, such as "--wait 5" or
    // "--profile A" alone.
    if (!o.run && !o.preview && !o.watch && !configures)
        return fail("tumbleload-cli: say what to do: --run, --preview, --watch, --auto-on, "
                    "--auto-off, --list-auto, a profile's --fill, --keep-folders, "
                    "--favour-rated, --min-rating or conversion option, or --list-options.\nRun "
                    "with --help for more information.\n");
    // The exclusions above cover the three modes among themselves; this covers a mode mixed with
    // any option that Configures() counts. "--preview --list-auto" is refused too, although both
    // only read.
    if (configures && (o.run || o.preview || o.watch))
        return fail("tumbleload-cli: --auto-on, --auto-off, --list-auto, --fill, "
                    "--keep-folders, --favour-rated, --min-rating, the conversion options and "
                    "--list-options change or show the options only; run or watch in another "
                    "call.\n");
    // Every profile at once is never changed by a name left out.
    if (o.ChangesProfileOptions() && o.profiles.empty())
        return fail("tumbleload-cli: name the profiles whose options change with --profile "
                    "NAME.\n");
    // The one place where `options` is set, so a caller that finds it set has a command line that
    // passed every check above.
    parsed.options = o;
    return parsed;
}

} // namespace tl::cli
