// The options file beside the settings file: its text, records finding their profiles, damage.
#include "Drives.h"
#include "base/Text.h"
#include "settings/Func.h"
#include "settings/Options.h"
#include "settings/SettingsCodec.h"

#include <gtest/gtest.h>
#include <span>

namespace tl {
namespace {

// Builds a state with one profile per name and destination pair, in the list's order; the other
// fields it sets are the same in every profile. DestSubPath stays at its default, so a test that
// needs it calls WithSubPath afterwards. The IniPath matters only to the tests that save and load:
// they create drive-C/Tumbleload to stand for its folder.
SetParState Profiles(std::vector<std::pair<std::u16string, std::u16string>> list) {
    SetParState s;
    s.IniPath = u"C:\\Tumbleload\\tumbleload.ini";
    s.Header.LibraryPath = u"C:\\Music";
    for (auto& [name, dest] : list) {
        DeviceProfile p;
        p.Name = name;
        p.DestPath = dest;
        p.Extensions = u".mp3";
        p.CapacityMB = 1;
        s.Devices.push_back(p);
    }
    // The header holds a count of its own beside the list, so it is set once the loop is done and
    // the list has its final size. A test that adds or drops a profile has to keep the two in
    // step.
    s.Header.DeviceCount = static_cast<int16_t>(s.Devices.size());
    return s;
}

// Sets only the refills and the playlist's two fields and leaves the others at their defaults. The
// tests therefore use Fresh(0) and a default ProfileOptions alike for a profile that got nothing
// from the file.
ProfileOptions Fresh(int16_t refills, bool playlist = false,
                     std::u16string name = kDefaultPlaylistName) {
    ProfileOptions o;
    o.freshRefills = refills;
    o.playlist = playlist;
    o.playlistName = std::move(name);
    return o;
}

// `state` with these options in its profiles' records, in order.
SetParState WithOptions(SetParState state, const std::vector<ProfileOptions>& options) {
    // The state came by value, so the caller's own is untouched. Devices(n) counts from 1 while
    // the vector counts from 0, hence the + 1. There must be no more options than profiles; with
    // fewer, the remaining profiles keep what they had.
    for (size_t i = 0; i < options.size(); ++i)
        state.Devices(static_cast<int>(i) + 1).Options = options[i];
    return state;
}

// The options that `state`'s profiles hold, in order.
std::vector<ProfileOptions> OptionsOf(const SetParState& state) {
    // Gathered into a plain vector so that a test compares the options of all profiles, and their
    // number, in a single EXPECT_EQ.
    std::vector<ProfileOptions> options;
    for (int i = 1; i <= state.Devices.size(); ++i)
        options.push_back(state.Devices(i).Options);
    return options;
}

// DecodeOptions into a copy of `state`, whose profiles' options it gives in `options`.
OptionsLoad Decode(std::string_view text, const SetParState& state,
                   std::vector<ProfileOptions>* options = nullptr) {
    // The copy starts with whatever options `state` holds, and the decoder works on that. A test
    // can thus pass a state with options already set and see that the load replaces them, and can
    // use one state for many cases.
    SetParState into = state;
    OptionsLoad load = DecodeOptions(text, into);
    // Filled even when the load reports a problem, because the damage tests check which profiles
    // kept their options.
    if (options)
        *options = OptionsOf(into);
    return load;
}

// A profile option's case: what it sets on the second profile, and the lines that profile's
// record then ends with after its auto-refill line.
struct OptionCase {
    const char* name;
    // A plain function pointer is enough: the cases pass lambdas without captures, which convert
    // to it.
    void (*set)(ProfileOptions&);
    // Appended as it stands to the expected text, so it needs its final line end and must list the
    // lines in the order in which the encoder writes them, whatever the order in which `set`
    // assigns them.
    const char* lines;
};

// Each case's options are written after `plain` (what `two` writes), read back as they were, and
// leave the settings file's bytes as they are: it has no room for them.
void ExpectEachCaseReadsBackAndLeavesTheSettingsFile(std::span<const OptionCase> cases,
                                                     const ProgramOptions& options,
                                                     const SetParState& two,
                                                     const std::string& plain) {
    // Taken from `two` before a case has set anything, as the yardstick for each case below. The
    // ASSERT macros need a function that returns void, and they leave only this helper, not the
    // test that called it.
    const Result<std::string> iniBefore = EncodeSettings(two.Header, two.Devices);
    ASSERT_TRUE(iniBefore);
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetParState state = two;
        // The second profile is the last one, so its record ends the text. That is why the
        // expected text is simply `plain` followed by the case's lines.
        c.set(state.Devices(2).Options);
        const std::string text = EncodeOptions(options, state);
        EXPECT_EQ(text, plain + c.lines);
        std::vector<ProfileOptions> read;
        // Decoded into `two`, which lacks the case's option, and not into `state`. The comparison
        // with `state` can then hold only if the value came out of the text.
        const OptionsLoad load = Decode(text, two, &read);
        EXPECT_FALSE(load.problem);
        EXPECT_EQ(read, OptionsOf(state));
        const Result<std::string> ini = EncodeSettings(state.Header, state.Devices);
        ASSERT_TRUE(ini);
        EXPECT_EQ(ini.value(), iniBefore.value());
    }
}

TEST(OptionsFile, ItsTextReadsBackAndRecordsFindTheirProfiles) {
    // Two of the profiles are both named Car and differ only in their destination, and each of the
    // three has different options, so a record given to the wrong profile shows in the comparison.
    const std::vector<ProfileOptions> threeOptions = {Fresh(9, true, u"新しい曲.m3u8"), Fresh(0),
                                                      Fresh(20, true)};
    const SetParState three = WithOptions(
        Profiles({{u"音楽", u"E:\\Music"}, {u"Car", u"F:\\"}, {u"Car", u"G:\\"}}), threeOptions);
    ProgramOptions options;
    options.askBeforeRun = true;
    const std::string text = EncodeOptions(options, three);
    EXPECT_EQ(text.substr(0, 1), "#");
    EXPECT_NE(text.find("name=音楽\ndestination=E:\\Music\nfresh-refills=9\nplaylist=1\n"
                        "playlist-name=新しい曲.m3u8\n"),
              std::string::npos)
        << text;

    struct Case {
        const char* name;
        SetParState state;
        std::vector<ProfileOptions> expected;
    };
    // In the second case the text's records are 音楽, Car on F: and Car on G:. The profile Car on G:
    // passes over the F: record and gets 20 refills with a playlist, while New matches none and
    // gets the defaults. In the third case two profiles are both Car on G:; the first uses up the
    // only such record, so the second is left with the defaults.
    const Case cases[] = {
        {"the same list, by position", three, threeOptions},
        {"a list edited elsewhere finds its records by name and destination",
         Profiles({{u"Car", u"G:\\"}, {u"New", u"H:\\"}}),
         {Fresh(20, true), Fresh(0)}},
        {"the first unused record of a name and destination",
         Profiles(
             {{u"Car", u"F:\\"}, {u"Car", u"G:\\"}, {u"Car", u"G:\\"}, {u"音楽", u"E:\\Music"}}),
         {Fresh(0), Fresh(20, true), Fresh(0), Fresh(9, true, u"新しい曲.m3u8")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ProfileOptions> read;
        const OptionsLoad load = Decode(text, c.state, &read);
        // A record without a profile, or a profile without a record, is no damage: the load stays
        // free of problems in all three cases.
        EXPECT_FALSE(load.problem);
        EXPECT_TRUE(load.options.askBeforeRun);
        EXPECT_EQ(read, c.expected);
    }
}

// Matching extensions without regard to case is an option of the options file, written only
// when on; the settings file does not change for it.
TEST(OptionsFile, ExtensionsWithoutRegardToCaseReadBackAndStayOutOfTheSettingsFile) {
    SetParState two = WithOptions(Profiles({{u"SD Card", u"E:\\SD Card"}, {u"Stick", u"F:\\"}}),
                                  {Fresh(0), Fresh(0)});
    const ProgramOptions options;
    const std::string off = EncodeOptions(options, two);
    // With the option off in both profiles the key must be missing altogether, not written as 0.
    EXPECT_EQ(off.find("extensions-any-case"), std::string::npos) << off;
    const Result<std::string> iniOff = EncodeSettings(two.Header, two.Devices);

    two.Devices(2).Options.extensionsAnyCase = true;
    const std::string on = EncodeOptions(options, two);
    EXPECT_NE(on.find("name=Stick\ndestination=F:\\\nfresh-refills=0\nplaylist=0\n"
                      "playlist-name=tumbleload.m3u8\nauto-refill=0\nextensions-any-case=1\n"),
              std::string::npos)
        << on;
    // The first and the last occurrence are the same one, so only Stick's record has the line and
    // SD Card's, where the option is off, has none.
    EXPECT_EQ(on.find("extensions-any-case"), on.rfind("extensions-any-case")) << on;
    std::vector<ProfileOptions> read;
    const OptionsLoad load = Decode(on, two, &read);
    EXPECT_FALSE(load.problem);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_FALSE(read[0].extensionsAnyCase);
    EXPECT_TRUE(read[1].extensionsAnyCase);

    const Result<std::string> iniOn = EncodeSettings(two.Header, two.Devices);
    ASSERT_TRUE(iniOff && iniOn);
    EXPECT_EQ(iniOn.value(), iniOff.value());

    // A switch takes 0 or 1. Another digit or an empty value is a problem and is not read as on or
    // off.
    for (const char* line : {"extensions-any-case=2\n", "extensions-any-case=\n"}) {
        const std::string broken =
            "[profile]\nname=SD Card\ndestination=E:\\SD Card\n" + std::string(line);
        EXPECT_TRUE(Decode(broken, two).problem) << line;
    }
}

// The options that read the songs' tags, and keeping folders on the device: each is written
// only when it is not the default, so that the file of a profile without them is the one that
// was always written, byte for byte.
TEST(OptionsFile, TheMusicOptionsReadBackAndADefaultProfileWritesTheSameBytesAsEver) {
    SetParState two = WithOptions(Profiles({{u"SD Card", u"E:\\SD Card"}, {u"Stick", u"F:\\"}}),
                                  {Fresh(0), Fresh(2, true)});
    ProgramOptions options;
    options.askBeforeRun = true;
    // Spelled out by hand and not taken from the encoder, so that a changed key, order or default
    // shows up here. It also holds the lines that are written even at their defaults, such as
    // playlist=0 and auto-refill=0.
    const std::string plain = "# Tumbleload options (UTF-8). Each [profile] follows the profile "
                              "list.\nask-before-run=1\n"
                              "[profile]\nname=SD Card\ndestination=E:\\SD Card\nfresh-refills=0\n"
                              "playlist=0\nplaylist-name=tumbleload.m3u8\nauto-refill=0\n"
                              "[profile]\nname=Stick\ndestination=F:\\\nfresh-refills=2\n"
                              "playlist=1\nplaylist-name=tumbleload.m3u8\nauto-refill=0\n";
    EXPECT_EQ(EncodeOptions(options, two), plain);

    // Each single case turns on one option and expects one added line. The last one sets them in a
    // different order from the one expected, which shows that the order belongs to the encoder:
    // extensions-any-case first, the music options next, the volume at the end.
    const OptionCase cases[] = {
        {"albums", [](ProfileOptions& p) { p.fill = FillMode::Albums; }, "fill=albums\n"},
        {"keep folders", [](ProfileOptions& p) { p.keepFolders = true; }, "keep-folders=1\n"},
        {"favour rated", [](ProfileOptions& p) { p.favourRated = true; }, "favour-rated=1\n"},
        {"at least one star", [](ProfileOptions& p) { p.minRating = 1; }, "min-rating=1\n"},
        {"all of them, with the volume after them",
         [](ProfileOptions& p) {
             p.fill = FillMode::Albums;
             p.keepFolders = p.favourRated = p.extensionsAnyCase = true;
             p.minRating = kMaxStars;
             p.volume = u"uuid 7F3A-FD53";
         },
         "extensions-any-case=1\nfill=albums\nkeep-folders=1\nfavour-rated=1\nmin-rating=5\n"
         "volume=uuid 7F3A-FD53\n"},
    };
    ExpectEachCaseReadsBackAndLeavesTheSettingsFile(cases, options, two, plain);

    // The defaults written out by hand read as their absence does.
    std::vector<ProfileOptions> read;
    // The added lines have no [profile] of their own, so they continue the record that ends
    // `plain`, which is Stick's. Its refills of 2 and its playlist must survive them.
    EXPECT_FALSE(
        Decode(plain + "fill=songs\nkeep-folders=0\nfavour-rated=0\nmin-rating=0\n", two, &read)
            .problem);
    EXPECT_EQ(read, OptionsOf(two));
}

TEST(OptionsFile, AMusicOptionNotUnderstoodCostsItsRecordAsAnyBadValueDoes) {
    const SetParState two = Profiles({{u"A", u"E:\\"}, {u"B", u"F:\\"}});
    // The words are matched exactly, so a capital letter or a trailing space is refused. Ratings
    // are whole numbers from 0 to 5, which makes 6 and -1 the nearest values outside; 99999999999
    // does not fit in 32 bits and must be refused, not wrapped round to a small number.
    const char* bad[] = {
        "fill=album",    "fill=Albums",      "fill=",
        "fill=songs ",   "keep-folders=2",   "keep-folders=on",
        "keep-folders=", "favour-rated=yes", "favour-rated=-1",
        "min-rating=6",  "min-rating=-1",    "min-rating=3.5",
        "min-rating=",   "min-rating=x",     "min-rating=99999999999",
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        std::vector<ProfileOptions> read;
        // The bad line is the sixth: [profile], name, destination, fresh-refills and favour-rated
        // come before it. The message must give that number, counted from 1 over the whole text.
        const OptionsLoad load =
            Decode("[profile]\nname=A\ndestination=E:\\\nfresh-refills=4\nfavour-rated=1\n" +
                       std::string(line) +
                       "\n[profile]\nname=B\ndestination=F:\\\nmin-rating=2\nfill=albums\n",
                   two, &read);
        ASSERT_TRUE(load.problem);
        EXPECT_NE(load.problem->find(u"line 6 is not understood"), std::u16string::npos)
            << Utf16ToUtf8(*load.problem);
        ProfileOptions b;
        b.minRating = 2;
        b.fill = FillMode::Albums;
        // A record is taken whole or not at all. The refills of 4 and favour-rated=1 were read
        // well before the bad line, yet A ends with plain defaults, while B, whose record follows,
        // keeps both its values.
        EXPECT_EQ(read, (std::vector<ProfileOptions>{{}, b}));
    }
}

// The conversion's options: each written only where it is not the default, so that a profile
// that converts nothing keeps the record it always had, byte for byte.
TEST(OptionsFile, TheConversionOptionsReadBackAndAProfileWithoutThemWritesTheSameBytesAsEver) {
    SetParState two = WithOptions(Profiles({{u"SD Card", u"E:\\SD Card"}, {u"Stick", u"F:\\"}}),
                                  {Fresh(0), Fresh(2, true)});
    const ProgramOptions options;
    // Differs from the music options' text in its second line only: the program options are left
    // at their defaults here, so ask-before-run is written as 0.
    const std::string plain = "# Tumbleload options (UTF-8). Each [profile] follows the profile "
                              "list.\nask-before-run=0\n"
                              "[profile]\nname=SD Card\ndestination=E:\\SD Card\nfresh-refills=0\n"
                              "playlist=0\nplaylist-name=tumbleload.m3u8\nauto-refill=0\n"
                              "[profile]\nname=Stick\ndestination=F:\\\nfresh-refills=2\n"
                              "playlist=1\nplaylist-name=tumbleload.m3u8\nauto-refill=0\n";
    EXPECT_EQ(EncodeOptions(options, two), plain);

    // A target, bit rate or quality is written even while `convert` itself is off, so the choices
    // outlast switching the conversion off. In the last case the source extensions pass through as
    // typed, with their space, capital and order kept, and 曲 becomes its three UTF-8 bytes E6 9B
    // B2.
    const OptionCase cases[] = {
        {"lossless files", [](ProfileOptions& p) { p.convert = ConvertMode::Lossless; },
         "convert=lossless\n"},
        {"what the device does not take",
         [](ProfileOptions& p) { p.convert = ConvertMode::Unplayable; }, "convert=unplayable\n"},
        {"into AAC", [](ProfileOptions& p) { p.convertTo = ConvertTarget::Aac; },
         "convert-to=aac\n"},
        {"into Opus", [](ProfileOptions& p) { p.convertTo = ConvertTarget::Opus; },
         "convert-to=opus\n"},
        {"the lowest bit rate", [](ProfileOptions& p) { p.convertKbps = kMinConvertKbps; },
         "convert-kbps=8\n"},
        {"the highest bit rate", [](ProfileOptions& p) { p.convertKbps = kMaxConvertKbps; },
         "convert-kbps=320\n"},
        {"the best VBR quality", [](ProfileOptions& p) { p.convertVbr = 0; }, "convert-vbr=0\n"},
        {"the smallest VBR quality", [](ProfileOptions& p) { p.convertVbr = 9; },
         "convert-vbr=9\n"},
        {"at most 44.1 kHz", [](ProfileOptions& p) { p.convertMaxRate = 44100; },
         "convert-max-rate=44100\n"},
        {"at most 48 kHz", [](ProfileOptions& p) { p.convertMaxRate = 48000; },
         "convert-max-rate=48000\n"},
        {"stereo", [](ProfileOptions& p) { p.convertStereo = true; }, "convert-stereo=1\n"},
        {"no cover", [](ProfileOptions& p) { p.convertCover = false; }, "convert-cover=0\n"},
        {"a small cover", [](ProfileOptions& p) { p.convertCoverPixels = kMinCoverPixels; },
         "convert-cover-pixels=16\n"},
        {"even loudness", [](ProfileOptions& p) { p.evenLoudness = true; }, "even-loudness=1\n"},
        {"source extensions", [](ProfileOptions& p) { p.sourceExtensions = u".flac;.wav;.ape"; },
         "source-extensions=.flac;.wav;.ape\n"},
        {"all of them, after the music options and before the volume",
         [](ProfileOptions& p) {
             p.minRating = 2;
             p.convert = ConvertMode::Unplayable;
             p.convertTo = ConvertTarget::Opus;
             p.convertKbps = 96;
             p.convertVbr = 4;
             p.convertMaxRate = 48000;
             p.convertStereo = p.evenLoudness = true;
             p.convertCover = false;
             p.convertCoverPixels = kMaxCoverPixels;
             p.sourceExtensions = u".flac; .Wav;.aiff;.m4a;曲";
             p.volume = u"uuid 7F3A-FD53";
         },
         "min-rating=2\nconvert=unplayable\nconvert-to=opus\nconvert-kbps=96\nconvert-vbr=4\n"
         "convert-max-rate=48000\nconvert-stereo=1\nconvert-cover=0\n"
         "convert-cover-pixels=4096\neven-loudness=1\n"
         "source-extensions=.flac; .Wav;.aiff;.m4a;\xE6\x9B\xB2\nvolume=uuid 7F3A-FD53\n"},
    };
    ExpectEachCaseReadsBackAndLeavesTheSettingsFile(cases, options, two, plain);

    // The defaults written out by hand read as their absence does.
    std::vector<ProfileOptions> read;
    // Some defaults lie outside the range of a chosen value and must still be read: 0 kbps
    // although the lowest choice is 8, VBR quality -1 although the best is 0, and 0 cover pixels
    // although the smallest is 16. An empty source-extensions is also allowed, unlike an empty
    // value for the words and numbers. The cover is the one switch here that is on by default.
    EXPECT_FALSE(Decode(plain + "convert=off\nconvert-to=mp3\nconvert-kbps=0\nconvert-vbr=-1\n"
                                "convert-max-rate=0\nconvert-stereo=0\nconvert-cover=1\n"
                                "convert-cover-pixels=0\neven-loudness=0\nsource-extensions=\n",
                        two, &read)
                     .problem);
    EXPECT_EQ(read, OptionsOf(two));
}

TEST(OptionsFile, AConversionOptionNotUnderstoodCostsItsRecordAsAnyBadValueDoes) {
    const SetParState two = Profiles({{u"A", u"E:\\"}, {u"B", u"F:\\"}});
    // Many of these sit one step outside a limit: 7 and 321 around 8 to 320 kbps, 10 above the VBR
    // quality's 9 and -2 below its default of -1, 15 and 4097 around 16 to 4096 pixels. The sample
    // rate is a choice among fixed values and not a range, so 22050 is refused as 44101 is. Units,
    // fractions and words in place of numbers are refused too.
    const char* bad[] = {
        "convert=on",
        "convert=Lossless",
        "convert=",
        "convert=lossless ",
        "convert-to=ogg",
        "convert-to=MP3",
        "convert-to=m4a",
        "convert-to=",
        "convert-kbps=7",
        "convert-kbps=321",
        "convert-kbps=-8",
        "convert-kbps=128k",
        "convert-kbps=",
        "convert-kbps=99999999999",
        "convert-vbr=10",
        "convert-vbr=-2",
        "convert-vbr=off",
        "convert-vbr=2.5",
        "convert-max-rate=22050",
        "convert-max-rate=44101",
        "convert-max-rate=44.1",
        "convert-stereo=2",
        "convert-stereo=on",
        "convert-cover=yes",
        "convert-cover=",
        "convert-cover-pixels=15",
        "convert-cover-pixels=4097",
        "convert-cover-pixels=-1",
        "even-loudness=true",
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        std::vector<ProfileOptions> read;
        const OptionsLoad load =
            Decode("[profile]\nname=A\ndestination=E:\\\nfresh-refills=4\nconvert=lossless\n" +
                       std::string(line) +
                       "\n[profile]\nname=B\ndestination=F:\\\nconvert-to=opus\nconvert-kbps=96\n",
                   two, &read);
        ASSERT_TRUE(load.problem);
        EXPECT_NE(load.problem->find(u"line 6 is not understood"), std::u16string::npos)
            << Utf16ToUtf8(*load.problem);
        ProfileOptions b;
        b.convertTo = ConvertTarget::Opus;
        b.convertKbps = 96;
        // A's record had convert=lossless and 4 refills before the bad line, and both are dropped
        // with it. A half-read record could otherwise leave a conversion switched on without the
        // settings that belonged to it.
        EXPECT_EQ(read, (std::vector<ProfileOptions>{{}, b}));
    }
}

// The engine reads the library index for the durations that a conversion's estimate needs.
TEST(OptionsFile, AConversionNeedsTheSongsTags) {
    ProfileOptions p;
    EXPECT_FALSE(p.NeedsTags());
    // A target and even loudness say how to convert, not whether to. While the mode is off they
    // must not make a profile need the tags.
    p.convertTo = ConvertTarget::Opus;
    p.evenLoudness = true;
    EXPECT_FALSE(p.NeedsTags());
    // Either mode is enough by itself. The target and loudness set above stay in place, so the
    // mode is the only thing that changes the answer.
    for (ConvertMode mode : {ConvertMode::Lossless, ConvertMode::Unplayable}) {
        p.convert = mode;
        EXPECT_TRUE(p.NeedsTags());
    }
}

TEST(OptionsFile, TheRememberedVolumeReadsBackAndIsWrittenOnlyWhenThereIsOne) {
    SetParState two = WithOptions(Profiles({{u"SD Card", u"E:\\SD Card"}, {u"Stick", u"F:\\"}}),
                                  {Fresh(3), Fresh(0)});
    // Set on the first profile so that the expected text can run on into the next [profile] line,
    // which shows that the volume closes its record.
    two.Devices(1).Options.volume = u"uuid 7F3A-FD53";
    const ProgramOptions options;
    const std::string text = EncodeOptions(options, two);
    EXPECT_NE(text.find("name=SD Card\ndestination=E:\\SD Card\nfresh-refills=3\nplaylist=0\n"
                        "playlist-name=tumbleload.m3u8\nauto-refill=0\nvolume=uuid 7F3A-FD53\n"
                        "[profile]\n"),
              std::string::npos)
        << text;
    // A profile without one has no such line: older files read as they always did.
    EXPECT_EQ(text.find("volume="), text.rfind("volume=")) << text;
    std::vector<ProfileOptions> read;
    const OptionsLoad load = Decode(text, two, &read);
    EXPECT_FALSE(load.problem);
    EXPECT_EQ(read, OptionsOf(two));
    EXPECT_EQ(read[1].volume, u"");

    // The system's text comes back exactly, whatever it holds; a line that breaks the escapes
    // is a damaged record.
    two.Devices(1).Options.volume = u"mount //nas/100%\tmusic\r /mnt/\u97f3\r";
    const OptionsLoad odd = Decode(EncodeOptions(options, two), two, &read);
    EXPECT_FALSE(odd.problem);
    EXPECT_EQ(read[0].volume, two.Devices(1).Options.volume);
    // A percent sign must be followed by two hexadecimal digits, so none, one, or two other
    // characters are refused. A bare tab is refused as well, since the writer would have escaped
    // it.
    for (const char* line : {"volume=100%\n", "volume=%4\n", "volume=%zz\n", "volume=a\tb\n"}) {
        const std::string broken =
            "[profile]\nname=SD Card\ndestination=E:\\SD Card\n" + std::string(line);
        EXPECT_TRUE(Decode(broken, two).problem) << line;
    }

    ProfileOptions p;
    // The answer tells whether the stored text changed: nothing given to a profile that has none
    // is no change, a new volume is one, and the same volume a second time is not.
    EXPECT_FALSE(p.RememberVolume(u""));
    EXPECT_TRUE(p.RememberVolume(u"root /tmp/card"));
    EXPECT_FALSE(p.RememberVolume(u"root /tmp/card"));
    EXPECT_EQ(p.volume, u"root /tmp/card");
}

TEST(OptionsFile, DamageGivesTheDefaultsAndNeverLosesAProfile) {
    // Whatever the profiles held before is replaced.
    const SetParState two =
        WithOptions(Profiles({{u"A", u"E:\\"}, {u"B", u"F:\\"}}), {Fresh(6), Fresh(2, true)});
    // Refills run from 0 to 20, so 21 and -1 lie just outside, and 9x must not be read as 9. A
    // playlist name has to be a file name: one that climbs out of its folder, or an empty one, is
    // refused. An unknown key, a line without an equals sign and bytes that are not UTF-8 count as
    // damage too.
    const char* damaged[] = {
        "ask-before-run=yes\n",
        "[profile]\nfresh-refills=21\n",
        "[profile]\nfresh-refills=-1\n",
        "[profile]\nfresh-refills=9x\n",
        "[profile]\nplaylist-name=..\\up.m3u8\n",
        "[profile]\nplaylist-name=\n",
        "[profile]\nwhat=1\n",
        "no equals sign\n",
        "\xFF\xFE binary",
    };
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        std::vector<ProfileOptions> read;
        const OptionsLoad load = Decode(text, two, &read);
        ASSERT_TRUE(load.problem);
        EXPECT_FALSE(load.options.askBeforeRun);
        // Both profiles are still there and both hold defaults. The 6 and 2 refills they came with
        // are gone even where the text has no record at all, as with ask-before-run=yes.
        EXPECT_EQ(read, std::vector<ProfileOptions>(2));
    }
    // A byte order mark, CR LF line ends and comments are fine.
    std::vector<ProfileOptions> read;
    const OptionsLoad fine = Decode(
        "\xEF\xBB\xBF# note\r\nask-before-run=1\r\n[profile]\r\nfresh-refills=3\r\n", two, &read);
    EXPECT_FALSE(fine.problem);
    // The record is well formed but has neither name nor destination, so it fits no profile. Its 3
    // refills go to nobody, not even to the first profile by position, and that is no problem.
    EXPECT_EQ(read, (std::vector<ProfileOptions>{Fresh(0), Fresh(0)}));
}

TEST(OptionsFile, LivesBesideTheSettingsFileWhichItNeverChanges) {
    test::Drives drives({{'C', 2}});
    // This folder under the temporary one is what the services see as C:\Tumbleload, the folder of
    // the IniPath that Profiles sets.
    drives.temp().makeFolder("drive-C/Tumbleload");
    Services& services = drives.services();
    SetParState state = Profiles({{u"A", u"E:\\"}});
    ASSERT_TRUE(SaveSettings(state, services));
    const auto ini = drives.root('C') / "Tumbleload/tumbleload.ini";
    const auto file = drives.root('C') / "Tumbleload/tumbleload-options.txt";
    // Read before the options file is first touched. The comparisons further down show that
    // neither saving nor loading options, nor meeting a damaged file, alters a byte of it.
    const std::string iniBytes = test::ReadNative(ini);

    // Starts with 8 refills to show that a missing options file resets the profiles to the
    // defaults. It is the normal state of a new installation, so it is reported through `existed`
    // and not as a problem.
    SetParState loaded = WithOptions(state, {Fresh(8)});
    OptionsLoad missing = LoadOptions(loaded, services);
    EXPECT_FALSE(missing.existed);
    EXPECT_FALSE(missing.problem);
    EXPECT_EQ(OptionsOf(loaded), std::vector<ProfileOptions>(1));

    const ProgramOptions options;
    state.Devices(1).Options = Fresh(5, true);
    ASSERT_TRUE(SaveOptions(options, state, services));
    EXPECT_EQ(test::ReadNative(file), EncodeOptions(options, state));
    // Exactly two entries: saving leaves no temporary or backup file behind.
    EXPECT_EQ(test::EntriesOf(drives.root('C') / "Tumbleload"),
              (std::vector<std::string>{"tumbleload-options.txt", "tumbleload.ini"}));
    // The options are cleared first, so the 5 refills and the playlist can only come from the
    // file.
    loaded = WithOptions(state, {Fresh(0)});
    LoadOptions(loaded, services);
    EXPECT_EQ(OptionsOf(loaded), OptionsOf(state));
    EXPECT_EQ(test::ReadNative(ini), iniBytes);

    // Here `loaded` still holds the 5 refills from the good load, and the damaged file must
    // replace them with the defaults. The message has to name the file, since the user may need to
    // find it.
    drives.temp().writeFile("drive-C/Tumbleload/tumbleload-options.txt", "[profile]\nplaylist=2\n");
    const OptionsLoad bad = LoadOptions(loaded, services);
    ASSERT_TRUE(bad.problem);
    EXPECT_NE(bad.problem->find(u"tumbleload-options.txt"), std::u16string::npos);
    EXPECT_EQ(OptionsOf(loaded), std::vector<ProfileOptions>(1));
    EXPECT_EQ(test::ReadNative(ini), iniBytes);
}

TEST(OptionsFile, EachSettingsFileHasItsOwn) {
    // Only the last extension gives way to "-options.txt", so car.v2.ini keeps its .v2. A name
    // without an extension is used whole, and the dot that begins .hidden does not start an
    // extension. The folder part is kept as written, doubled backslash included.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"C:\\Apps\\tumbleload.ini", u"C:\\Apps\\tumbleload-options.txt"},
        {u"C:\\Apps\\other.ini", u"C:\\Apps\\other-options.txt"},
        {u"C:\\\\tumbleload.ini", u"C:\\\\tumbleload-options.txt"},
        {u"D:\\a.b\\car.v2.ini", u"D:\\a.b\\car.v2-options.txt"},
        {u"D:\\settings", u"D:\\settings-options.txt"},
        {u"D:\\.hidden", u"D:\\.hidden-options.txt"},
    };
    for (const auto& [ini, options] : cases)
        EXPECT_EQ(OptionsFilePath(ini), options) << Utf16ToUtf8(ini);
}

TEST(OptionsFile, ADamagedLineCostsOnlyItsOwnRecord) {
    const SetParState three = Profiles({{u"A", u"E:\\"}, {u"B", u"F:\\"}, {u"C", u"G:\\"}});
    // Only B's record is damaged, by its 99 refills. The playlist=1 after the bad line must be
    // dropped as well: the rest of a damaged record is passed over until the next [profile] line.
    const std::string records = "[profile]\nname=A\ndestination=E:\\\nfresh-refills=4\n"
                                "[profile]\nname=B\ndestination=F:\\\nfresh-refills=99\n"
                                "playlist=1\n"
                                "[profile]\nname=C\ndestination=G:\\\nplaylist=1\n"
                                "playlist-name=c.m3u8\nauto-refill=1\n";
    struct Case {
        const char* name;
        SetParState state;
        std::string text;
        std::vector<ProfileOptions> expected;
        bool ask;
    };
    ProfileOptions c = Fresh(0, true, u"c.m3u8");
    c.autoRefill = true;
    // In the second case the list is C, B, so the records are matched by name. B finds its damaged
    // record and gets the defaults, and C gets its own record although it now comes first. In the
    // third case a bad ask-before-run falls back to false, but the records after it are read as
    // usual.
    const Case cases[] = {
        {"by position", three, "ask-before-run=1\n" + records, {Fresh(4), {}, c}, true},
        {"by name: the damaged record still holds its place",
         Profiles({{u"C", u"G:\\"}, {u"B", u"F:\\"}}),
         "ask-before-run=1\n" + records,
         {c, {}},
         true},
        {"a damaged ask-before-run costs only itself",
         three,
         "ask-before-run=2\n" + records,
         {Fresh(4), {}, c},
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<ProfileOptions> read;
        const OptionsLoad load = Decode(k.text, k.state, &read);
        ASSERT_TRUE(load.problem);
        EXPECT_NE(load.problem->find(u"not understood"), std::u16string::npos);
        EXPECT_EQ(read, k.expected);
        EXPECT_EQ(load.options.askBeforeRun, k.ask);
    }
}

TEST(OptionsFile, ADamagedFileIsKeptAsideOnceAndNeverWrittenByLoading) {
    test::Drives drives({{'C', 2}});
    drives.temp().makeFolder("drive-C/Tumbleload");
    Services& services = drives.services();
    SetParState state = Profiles({{u"A", u"E:\\"}, {u"B", u"F:\\"}});
    const auto folder = drives.root('C') / "Tumbleload";
    const std::string damaged = "[profile]\nname=A\ndestination=E:\\\nfresh-refills=7\n"
                                "[profile]\nname=B\ndestination=F:\\\nfresh-refills=lots\n";
    drives.temp().writeFile("drive-C/Tumbleload/tumbleload-options.txt", damaged);
    // The first load makes the copy. The second and third meet the same bytes again, so they must
    // name the same copy and add no further file, or each start of the program would leave one
    // more.
    for (int load = 1; load <= 3; ++load) {
        SCOPED_TRACE(load);
        const OptionsLoad loaded = LoadOptions(state, services);
        ASSERT_TRUE(loaded.problem);
        EXPECT_FALSE(loaded.unsafeToReplace);
        EXPECT_EQ(loaded.damagedCopy, u"C:\\Tumbleload\\tumbleload-options.txt.damaged");
        // The copy is a precaution beside the normal reading: A still gets its 7 refills, and only
        // B falls back to the defaults.
        EXPECT_EQ(OptionsOf(state), (std::vector<ProfileOptions>{Fresh(7), Fresh(0)}));
        EXPECT_EQ(
            test::EntriesOf(folder),
            (std::vector<std::string>{"tumbleload-options.txt", "tumbleload-options.txt.damaged"}));
        EXPECT_EQ(test::ReadNative(folder / "tumbleload-options.txt"), damaged);
        EXPECT_EQ(test::ReadNative(folder / "tumbleload-options.txt.damaged"), damaged);
    }
    // Another damage is kept beside the first copy, never over it.
    drives.temp().writeFile("drive-C/Tumbleload/tumbleload-options.txt", damaged + "x\n");
    // The file now differs from the copy by one more line, so the first copy does not stand for it
    // and the next free name, with -2, is taken.
    EXPECT_EQ(LoadOptions(state, services).damagedCopy,
              u"C:\\Tumbleload\\tumbleload-options.txt.damaged-2");
    EXPECT_EQ(test::ReadNative(folder / "tumbleload-options.txt.damaged"), damaged);
    EXPECT_EQ(test::ReadNative(folder / "tumbleload-options.txt.damaged-2"), damaged + "x\n");
}

} // namespace
} // namespace tl

namespace tl {
namespace {

// A settings file and its options file as saved, then read back as start-up reads them.
SetParState Reloaded(Services& services) {
    SetParState loaded;
    // The path has to be set first, as it tells both loads where their files are. The settings
    // come before the options because the records are matched with the profiles already in the
    // list, and the exact paths are checked against the texts that the settings file gave.
    loaded.IniPath = u"C:\\Tumbleload\\tumbleload.ini";
    LoadSettings(loaded, services);
    LoadOptions(loaded, services);
    return loaded;
}

// Derives the path without its drive, as E:\Zo gives Zo, and changes the profile in place.
// Profiles does not fill this field, and the tests of exact paths compare it after loading.
DeviceProfile& WithSubPath(DeviceProfile& p) {
    p.DestSubPath = WithoutDrivePart(p.DestPath);
    return p;
}

TEST(OptionsFile, KeepsTheExactPathsThatTheSettingsFileHoldsInCodePage932Form) {
    test::Drives drives({{'C', 2}});
    drives.temp().makeFolder("drive-C/Tumbleload");
    Services& services = drives.services();
    const auto ini = drives.root('C') / "Tumbleload/tumbleload.ini";
    // Code page 932 holds 曲 but neither é nor the note sign U+1F3B5, so the first destination
    // mixes characters that survive in the settings file with ones that do not. The second profile
    // is plain and shows that ordinary paths and options come through beside it.
    SetParState state = Profiles({{u"Player", u"E:\\Zoé\\曲\U0001F3B5"}, {u"Card", u"F:\\Card"}});
    state.Header.LibraryPath = u"D:\\Zoé";
    WithSubPath(state.Devices(1));
    WithSubPath(state.Devices(2));
    state.Devices(2).Options = Fresh(3);
    ASSERT_TRUE(SaveSettings(state, services));
    ASSERT_TRUE(SaveOptions(ProgramOptions{}, state, services));

    // The settings file is what the encoder writes for the texts with "?" for what code page 932
    // cannot hold (a surrogate pair is one character): the library is D:\Zo?.
    SetParState asStored = state;
    asStored.Header.LibraryPath = u"D:\\Zo?";
    asStored.Devices(1).DestPath = u"E:\\Zo?\\曲?";
    asStored.Devices(1).DestSubPath = u"Zo?\\曲?";
    const std::string iniBytes = test::ReadNative(ini);
    EXPECT_EQ(iniBytes, EncodeSettings(asStored.Header, asStored.Devices).value());
    // The file opens with the library path: its length in two bytes, low byte first, then the six
    // characters of D:\Zo?. The count of 8 is passed to the string because the length's second
    // byte is zero and would otherwise end the literal.
    EXPECT_EQ(iniBytes.substr(0, 8), std::string("\x06\x00"
                                                 "D:\\Zo?",
                                                 8));

    SetParState loaded = Reloaded(services);
    // The settings file alone could give only D:\Zo?. The é comes from the options file, whose
    // exact path is used because its code page 932 form equals the stored text.
    EXPECT_EQ(loaded.Header.LibraryPath, u"D:\\Zoé");
    EXPECT_EQ(loaded.Devices(1).DestPath, u"E:\\Zoé\\曲\U0001F3B5");
    EXPECT_EQ(loaded.Devices(1).DestSubPath, u"Zoé\\曲\U0001F3B5");
    EXPECT_EQ(loaded.Devices(2).DestPath, u"F:\\Card");
    EXPECT_EQ(OptionsOf(loaded), OptionsOf(state));

    // Saved again as loaded: the same bytes in both files.
    const std::string optionsBytes =
        test::ReadNative(drives.root('C') / "Tumbleload/tumbleload-options.txt");
    // Loading and saving must settle: if the restored paths were written differently from the
    // first time, the files would change at each run.
    ASSERT_TRUE(SaveSettings(loaded, services));
    ASSERT_TRUE(SaveOptions(ProgramOptions{}, loaded, services));
    EXPECT_EQ(test::ReadNative(ini), iniBytes);
    EXPECT_EQ(test::ReadNative(drives.root('C') / "Tumbleload/tumbleload-options.txt"),
              optionsBytes);

    // With a profile fewer in the settings file, the record still finds its profile by its name
    // and the code page 932 form of its destination.
    SetParState one = asStored;
    // Only the settings file is saved again, with the first profile alone, while the options file
    // keeps its two records. Position can therefore not be what matches them. The stored
    // destination E:\Zo?\曲? is compared with the record's exact one in the same form.
    one.SetDeviceCount(1);
    ASSERT_TRUE(SaveSettings(one, services));
    loaded = Reloaded(services);
    EXPECT_EQ(loaded.Devices(1).DestPath, u"E:\\Zoé\\曲\U0001F3B5");
    EXPECT_EQ(loaded.Header.LibraryPath, u"D:\\Zoé");
}

TEST(OptionsFile, AnExactPathThatTheSettingsFileNoLongerHoldsIsIgnored) {
    test::Drives drives({{'C', 2}});
    drives.temp().makeFolder("drive-C/Tumbleload");
    Services& services = drives.services();
    SetParState state = Profiles({{u"Player", u"E:\\Zoé"}});
    state.Header.LibraryPath = u"D:\\Zoé";
    WithSubPath(state.Devices(1));
    ASSERT_TRUE(SaveSettings(state, services));
    ASSERT_TRUE(SaveOptions(ProgramOptions{}, state, services));

    // The settings file changed elsewhere (another copy of the program, an older version):
    // its own texts hold.
    SetParState changed = Profiles({{u"Player", u"E:\\Zo"}});
    changed.Header.LibraryPath = u"D:\\Zo!";
    WithSubPath(changed.Devices(1));
    ASSERT_TRUE(SaveSettings(changed, services));
    const SetParState loaded = Reloaded(services);
    EXPECT_EQ(loaded.Header.LibraryPath, u"D:\\Zo!");
    EXPECT_EQ(loaded.Devices(1).DestPath, u"E:\\Zo");
    // The path without its drive must follow the same choice as the full one; a mix of old and new
    // would make the two disagree.
    EXPECT_EQ(loaded.Devices(1).DestSubPath, u"Zo");
}

TEST(OptionsFile, ThePathsOfTheSettingsFileAloneWriteNoLibraryLine) {
    SetParState state = Profiles({{u"Player", u"E:\\曲"}});
    // 曲 is not ASCII, but code page 932 holds it, so the settings file loses nothing and no exact
    // path has to be kept.
    EXPECT_TRUE(PathsAsStored(state));
    EXPECT_TRUE(AllDefault(ProgramOptions{}, state));
    EXPECT_EQ(EncodeOptions(ProgramOptions{}, state).find("library="), std::string::npos);
    state.Header.LibraryPath = u"C:\\Zoé";
    EXPECT_FALSE(PathsAsStored(state));
    // The profile's options are still at their defaults. The library path alone makes the answer
    // false, because the options file is then needed to keep it.
    EXPECT_FALSE(AllDefault(ProgramOptions{}, state));
    EXPECT_NE(EncodeOptions(ProgramOptions{}, state).find("library=C:\\Zoé\n"), std::string::npos);
    // The limit here is UTF-8, not code page 932: é and a full surrogate pair can both be written
    // to the options file. Only half a pair, such as 0xDC80 alone, has no UTF-8 form, and it is
    // handed back so that the caller knows which character it was.
    EXPECT_EQ(UnkeepablePathCharacter(u"C:\\Zoé\U0001F3B5"), u"");
    EXPECT_EQ(UnkeepablePathCharacter(std::u16string(u"C:\\a") + char16_t(0xDC80)),
              std::u16string(1, char16_t(0xDC80)));
}

} // namespace
} // namespace tl
