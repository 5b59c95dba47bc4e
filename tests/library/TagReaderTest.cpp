// Tags and ratings of real files of each format, written by TagLib and read back; the rating
// scales; a file that is no audio file.
#include "library/TagReader.h"

#include "AudioFiles.h"
#include "TempDir.h"
#include "base/Text.h"
#include "library/RatingScale.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::AudioFormat;

// Checks the rating scales as plain functions first, then the whole path from file to tags: a real
// audio file is encoded, tagged through the test helpers and read back with ReadSongTags. The
// scale tests need no files, so a wrong star count there points at the conversion and not at the
// reader. The file tests work in a temporary folder of their own and hand the reader UTF-16 paths
// made by the small helper below. The last test feeds the reader files it cannot parse and expects
// a default result that is still counted as a read.
std::u16string native(const fs::path& path) {
    return Utf8ToUtf16(path.string());
}

TEST(RatingScale, EachScaleGivesTheStarsItsWritersMean) {
    struct PopmCase {
        int rating;
        int stars;
    };
    // The pairs 31/32, 95/96, 159/160 and 223/224 sit on both sides of each step between stars, so
    // a threshold moved by one fails here. 0 and 256 lie just outside the rated range of 1 to 255
    // and give kUnrated.
    for (const PopmCase& k : std::initializer_list<PopmCase>{{0, kUnrated},
                                                             {1, 1},
                                                             {31, 1},
                                                             {32, 2},
                                                             {64, 2},
                                                             {95, 2},
                                                             {96, 3},
                                                             {128, 3},
                                                             {159, 3},
                                                             {160, 4},
                                                             {196, 4},
                                                             {223, 4},
                                                             {224, 5},
                                                             {255, 5},
                                                             {256, kUnrated}}) {
        SCOPED_TRACE(k.rating);
        EXPECT_EQ(StarsFromPopularimeter(k.rating), k.stars);
    }
    struct TextCase {
        std::u16string_view text;
        // An empty optional means that the text is no rating on that scale, which is not the same
        // as 0, a value that the text "0" gives on both scales.
        std::optional<int8_t> rating, fmps;
    };
    const std::optional<int8_t> none;
    // Each text goes through both parsers, since the same text can mean different things: "1" is
    // one star as a rating but the full five as FMPS, which runs from 0 to 1. In the rating
    // column, values up to 5 are stars and 20 to 100 are percent, at 20 per star, rounded: "30" is
    // 1.5 and gives 2, "0.2" gives 0. FMPS multiplies by 5, so "0,8" gives 4, with the comma read
    // as a decimal point. Spaces around a number are ignored; a sign, a second point or a value
    // above the scale gives none.
    for (const TextCase& k : std::initializer_list<TextCase>{
             {u"0", 0, 0},      {u"1", 1, 5},       {u"3", 3, none},      {u"5", 5, none},
             {u"4.5", 5, none}, {u"20", 1, none},   {u"30", 2, none},     {u"60", 3, none},
             {u"80", 4, none},  {u"100", 5, none},  {u"101", none, none}, {u"0.2", 0, 1},
             {u"0.6", 1, 3},    {u"1.0", 1, 5},     {u"0,8", 1, 4},       {u" 40 ", 2, none},
             {u"", none, none}, {u"x", none, none}, {u"-1", none, none},  {u"1.2.3", none, none}}) {
        SCOPED_TRACE(Utf16ToUtf8(k.text));
        EXPECT_EQ(StarsFromRatingText(k.text), k.rating);
        EXPECT_EQ(StarsFromFmpsText(k.text), k.fmps);
    }
    // Percent again, 20 to a star, but here 0 means unrated, whereas the text "0" above is a
    // rating of 0.
    EXPECT_EQ(StarsFromMp4Rate(0), kUnrated);
    EXPECT_EQ(StarsFromMp4Rate(20), 1);
    EXPECT_EQ(StarsFromMp4Rate(60), 3);
    EXPECT_EQ(StarsFromMp4Rate(100), 5);
    EXPECT_EQ(StarsFromMp4Rate(120), kUnrated);
}

struct FormatCase {
    const char* name;
    AudioFormat format;
    std::map<std::string, std::string> properties;
    // Empty differs from 0: the row that says unknown passes 0, the row without a rating passes
    // nothing, and both must read back as kUnrated.
    std::optional<int> popularimeter;
    int stars;
    const char16_t* formatName;
    bool lossless;
    // Text rather than a number, so that a row can write a rate like "high". The default lets the
    // rows of other formats leave it out.
    std::string mp4Rate = {};
};

TEST(TagReader, EachFormatsTagsAndRatingReadBack) {
    // The expected stars follow from the scales tested above: a RATING of "80" is 80 / 20 = 4, an
    // FMPS_RATING of "0.6" is 0.6 * 5 = 3, and a POPM of 196 falls in the band from 160 to 223, so
    // 4.
    const FormatCase cases[] = {
        {"MP3 with a POPM of four stars", AudioFormat::Mp3, {}, 196, 4, u"MP3", false},
        {"MP3 with a POPM of one star", AudioFormat::Mp3, {}, 1, 1, u"MP3", false},
        {"MP3 with a POPM that says unknown", AudioFormat::Mp3, {}, 0, kUnrated, u"MP3", false},
        {"MP3 with FMPS_RATING in TXXX",
         AudioFormat::Mp3,
         {{"FMPS_RATING", "0.6"}},
         {},
         3,
         u"MP3",
         false},
        {"MP3 without a rating", AudioFormat::Mp3, {}, {}, kUnrated, u"MP3", false},
        {"FLAC with RATING in percent",
         AudioFormat::Flac,
         {{"RATING", "80"}},
         {},
         4,
         u"FLAC",
         true},
        {"FLAC with RATING in stars", AudioFormat::Flac, {{"RATING", "3"}}, {}, 3, u"FLAC", true},
        {"FLAC with FMPS_RATING",
         AudioFormat::Flac,
         {{"FMPS_RATING", "1.0"}},
         {},
         5,
         u"FLAC",
         true},
        {"FLAC without a rating", AudioFormat::Flac, {}, {}, kUnrated, u"FLAC", true},
        {"Ogg Vorbis with RATING",
         AudioFormat::Vorbis,
         {{"RATING", "100"}},
         {},
         5,
         u"Ogg Vorbis",
         false},
        {"Ogg Vorbis with FMPS_RATING",
         AudioFormat::Vorbis,
         {{"FMPS_RATING", "0.2"}},
         {},
         1,
         u"Ogg Vorbis",
         false},
        {"Opus with FMPS_RATING",
         AudioFormat::Opus,
         {{"FMPS_RATING", "0.4"}},
         {},
         2,
         u"Opus",
         false},
        {"Opus with RATING in stars", AudioFormat::Opus, {{"RATING", "2"}}, {}, 2, u"Opus", false},
        {"Opus with a RATING that is no number",
         AudioFormat::Opus,
         {{"RATING", "good"}},
         {},
         kUnrated,
         u"Opus",
         false},
        {"ALAC in MP4 with a rate of 80", AudioFormat::Alac, {}, {}, 4, u"MP4", true, "80"},
        {"AAC in MP4 with a rate of 20", AudioFormat::Aac, {}, {}, 1, u"MP4", false, "20"},
        {"AAC in MP4 with a rate that is no number",
         AudioFormat::Aac,
         {},
         {},
         kUnrated,
         u"MP4",
         false,
         "high"},
        {"AAC in MP4 without a rate", AudioFormat::Aac, {}, {}, kUnrated, u"MP4", false},
    };
    test::TempDir temp;
    int n = 0;
    for (const FormatCase& k : cases) {
        SCOPED_TRACE(k.name);
        std::string why;
        const fs::path path = temp.path() / ("song" + std::to_string(++n) + ExtensionOf(k.format));
        if (!test::MakeAudio(k.format, path, why)) {
            ADD_FAILURE() << "skipped: " << why; // reported, and the others still run
            continue;
        }
        // Artist and album artist differ, as do track, disc and year, so two fields mixed up
        // cannot pass. The umlauts show that text survives the way from UTF-8 in the test to
        // UTF-16 in the result.
        test::WrittenTags written{"Ärtist", "Album Ärtist", "Albüm",         "Tïtle",  "Jazz", 7, 2,
                                  2019,     k.properties,   k.popularimeter, k.mp4Rate};
        ASSERT_TRUE(test::WriteTags(path, written));
        const SongTags tags = ReadSongTags(native(path));
        EXPECT_TRUE(tags.readable);
        EXPECT_EQ(tags.artist, u"Ärtist");
        EXPECT_EQ(tags.albumArtist, u"Album Ärtist");
        EXPECT_EQ(tags.album, u"Albüm");
        EXPECT_EQ(tags.title, u"Tïtle");
        EXPECT_EQ(tags.genre, u"Jazz");
        EXPECT_EQ(tags.track, 7);
        EXPECT_EQ(tags.disc, 2);
        EXPECT_EQ(tags.year, 2019);
        EXPECT_EQ(tags.stars, k.stars);
        EXPECT_EQ(tags.format, k.formatName);
        EXPECT_EQ(tags.lossless, k.lossless);
        // Opus decodes at 48 kHz whatever it was made from.
        EXPECT_EQ(tags.sampleRate, k.format == AudioFormat::Opus ? 48000 : 44100);
        // FFmpeg's MP4 muxer writes two channels into an AAC track's sample entry whatever the
        // stream holds (players read the stream's own configuration), and TagLib reports that.
        EXPECT_EQ(tags.channels, k.format == AudioFormat::Aac ? 2 : 1);
        // The sine lasts 0.3 s; encoders pad a little.
        EXPECT_GE(tags.durationMs, 250);
        EXPECT_LE(tags.durationMs, 400);
        // The exact rate depends on the encoder and the short length, so only a positive value is
        // required.
        EXPECT_GT(tags.bitrateKbps, 0);
    }
}

TEST(TagReader, TheArtistStandsInForAMissingAlbumArtistNowhereButInTheIndex) {
    // The reader gives what the file says; grouping by artist is the index's.
    test::TempDir temp;
    std::string why;
    const fs::path path = temp.path() / "a.flac";
    // A skip leaves the whole test at once, which suits a test of one file; the table test above
    // goes on to its next case instead.
    if (!test::MakeAudio(AudioFormat::Flac, path, why))
        GTEST_SKIP() << why;
    ASSERT_TRUE(test::WriteTags(path, {"Artist", "", "Album", "Title", "", 1, 0, 0, {}, {}, {}}));
    const SongTags tags = ReadSongTags(native(path));
    // The artist is set and the album artist is not, so a reader that filled the gap would return
    // "Artist" here.
    EXPECT_EQ(tags.albumArtist, u"");
    EXPECT_EQ(tags.disc, 0);
    EXPECT_EQ(tags.year, 0);
}

TEST(TagReader, AFileThatIsNoAudioIsAFileWithoutTags) {
    test::TempDir temp;
    std::string noise(4096, '\0');
    // A fixed seed makes the same bytes on every run, so a failure can be repeated.
    uint32_t x = 12345;
    for (char& c : noise) {
        x = x * 1103515245 + 12345;
        // The top byte is taken because the low bits of such a generator repeat after a few steps.
        // The unsigned multiplication wraps, which the language defines.
        c = static_cast<char>(x >> 24);
    }
    // Compared as a difference, because the count may already have been raised by other tests in
    // the same process.
    const uint64_t before = TagReadCount();
    for (const char* name : {"noise.mp3", "noise.flac", "empty.ogg", "missing.opus"}) {
        SCOPED_TRACE(name);
        // The missing file is left unwritten on purpose, and the empty one is created with no
        // bytes, so both go through the reader next to the noise.
        if (std::string(name) != "missing.opus")
            temp.writeFile(name, std::string(name).starts_with("empty") ? "" : noise);
        const SongTags tags = ReadSongTags(native(temp.path() / name));
        // Compares the whole result with a default one, so a stray format name, duration or rating
        // from a failed parse would show up too.
        EXPECT_EQ(tags, SongTags{});
        EXPECT_FALSE(tags.readable);
    }
    // One read for each of the four names: an attempt counts even if the file is missing or cannot
    // be parsed.
    EXPECT_EQ(TagReadCount() - before, 4u);
}

} // namespace
} // namespace tl
