// The command line of tumbleload-cli, parsed with CLI11.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tl::cli {

// What the program ends with.
enum ExitCode : int {
    ExitDone = 0,        // everything asked for was done
    ExitFailures = 1,    // some files could not be deleted or copied
    ExitBadInput = 2,    // bad arguments or settings
    ExitNothingDone = 3, // no device present, the library missing, or the program busy
};

struct Options {
    bool run = false;
    bool preview = false; // print what a run would do; nothing is changed
    bool watch = false;
    std::vector<std::string> profiles; // empty: every profile
    std::string settingsFile;          // native path; empty: tumbleload.ini beside the program
    double waitSeconds = 0;            // how long to wait for a running Tumbleload to finish
    double pollSeconds = 2;            // how often --watch looks at the mounted volumes
    std::vector<std::string> autoOn;   // profiles to refill when connected, from now on
    std::vector<std::string> autoOff;  // profiles no longer refilled when connected
    bool listAuto = false;
    // The fill, folder and rating options of the --profile profiles, from now on; unset ones
    // stay as they are.
    std::optional<std::string> fill; // "songs" or "albums"
    std::optional<bool> keepFolders;
    std::optional<bool> favourRated;
    std::optional<int> minRating; // 0 (every song) to 5 stars
    // The conversion options of the --profile profiles, from now on, in the options file's
    // words and ranges (checked by the parser).
    std::optional<std::string> convert;   // "off", "lossless" or "unplayable"
    std::optional<std::string> convertTo; // "mp3", "aac" or "opus"
    std::optional<int> convertKbps;       // 0 (the target's default) or 8 to 320
    std::optional<int> convertVbr;        // -1 (off) or 0 to 9
    std::optional<int> convertMaxRate;    // 0, 44100 or 48000
    std::optional<bool> convertStereo;
    std::optional<bool> convertCover;
    std::optional<int> convertCoverPixels; // 0 (as it is) or 16 to 4096
    std::optional<bool> evenLoudness;
    std::optional<std::string> sourceExtensions; // UTF-8; empty: the profile's extension list
    bool listOptions = false;                    // of the --profile profiles, or of every profile

    // Whether the command changes a profile's conversion option.
    bool ChangesConversion() const {
        return convert || convertTo || convertKbps || convertVbr || convertMaxRate ||
               convertStereo || convertCover || convertCoverPixels || evenLoudness ||
               sourceExtensions;
    }
    // Whether the command changes a profile's fill, folder, rating or conversion option.
    bool ChangesProfileOptions() const {
        return fill || keepFolders || favourRated || minRating || ChangesConversion();
    }
    // Whether the command changes or shows options only, in a call of its own.
    bool Configures() const {
        return !autoOn.empty() || !autoOff.empty() || listAuto || ChangesProfileOptions() ||
               listOptions;
    }
};

// True for the commands that only read (--preview, --list-auto, --list-options): they change
// no file.
inline bool OnlyReads(const Options& o) {
    return !o.run && !o.watch && o.autoOn.empty() && o.autoOff.empty() &&
           !o.ChangesProfileOptions();
}

// Either options to act on, or the end of the program: its text (help, version or the error)
// and exit code.
struct Parsed {
    std::optional<Options> options;
    int exitCode = ExitDone;
    std::string text;
    bool textIsError = false;
};

Parsed ParseCommandLine(int argc, const char* const* argv);

} // namespace tl::cli
