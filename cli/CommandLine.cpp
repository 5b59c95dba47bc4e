// Parsing the arguments.
#include "cli/CommandLine.h"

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
    const bool configures = !o.autoOn.empty() || !o.autoOff.empty() || o.listAuto;
    if (!o.run && !o.preview && !o.watch && !configures) {
        parsed.exitCode = ExitBadInput;
        parsed.text = "tumbleload-cli: say what to do: --run, --preview, --watch, --auto-on, "
                      "--auto-off or --list-auto.\nRun with --help for more information.\n";
        parsed.textIsError = true;
        return parsed;
    }
    if (configures && (o.run || o.preview || o.watch)) {
        parsed.exitCode = ExitBadInput;
        parsed.text = "tumbleload-cli: --auto-on, --auto-off and --list-auto change or show the "
                      "option only; run or watch in another call.\n";
        parsed.textIsError = true;
        return parsed;
    }
    parsed.options = o;
    return parsed;
}

} // namespace tl::cli
