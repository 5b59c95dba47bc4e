// The cover size the library index keeps, read with TagLib from each format's own pictures, is
// the size of the picture the converter carries (found by FFmpeg): the front cover where one
// says so, else the first; nothing when that one is no JPEG or PNG.
#include "ConvertAudio.h"
#include "EmbedPictures.h"
#include "TempDir.h"
#include "convert/CoverArt.h"
#include "convert/FFmpegParts.h"
#include "library/TagReader.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::EmbeddedPicture;
using test::SourceFormat;

// The bytes of the cover the converter would carry from the file, 0 for none.
int64_t carriedBytes(const fs::path& path) {
    auto input = convert::OpenInput(path.u16string(), path.u16string());
    if (!input)
        return -1;
    const auto cover = convert::FrontCover(*input.value());
    return cover ? static_cast<int64_t>(cover->bytes.size()) : 0;
}

// A whole 1x1 PNG.
const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4"
                      "\x89\0\0\0\nIDATx\x9c\x63\0\x01\0\0\x05\0\x01\r\n-\xb4\0\0\0\0IEND\xae"
                      "B`\x82",
                      67);
// A picture the converter does not carry.
const std::string gif = std::string("GIF89a\x01\0\x01\0\0\0\0;", 14) + std::string(500, '\0');

TEST(CoverSize, IsTheSizeOfThePictureTheConverterCarriesInEachFormat) {
    const auto large = test::MakeJpeg(600, 400);
    const auto small = test::MakeJpeg(200, 200);
    if (!large || !small)
        GTEST_SKIP() << "ffmpeg cannot make the covers";
    ASSERT_NE(large->size(), small->size());
    const EmbeddedPicture front{3, "image/jpeg", *large};
    const EmbeddedPicture back{4, "image/jpeg", *small};
    const EmbeddedPicture other{0, "image/jpeg", *small};
    const int64_t largeBytes = static_cast<int64_t>(large->size());
    const int64_t smallBytes = static_cast<int64_t>(small->size());
    struct Case {
        const char* name;
        std::vector<EmbeddedPicture> pictures;
        int64_t bytes; // what the index keeps
        // The same in MP4 and WavPack, whose pictures do not tell the converter what they show
        // (MP4's say nothing, APE's say it in the names of their items), so the first counts.
        int64_t firstBytes;
    };
    const Case cases[] = {
        {"no picture", {}, 0, 0},
        {"a front cover", {front}, largeBytes, largeBytes},
        {"a back cover before the front cover", {back, front}, largeBytes, smallBytes},
        {"a picture of no kind said", {other}, smallBytes, smallBytes},
        {"a PNG front cover", {{3, "image/png", png}}, 67, 67},
        // MP4's converter passes over a GIF, as no picture.
        {"a GIF front cover, which is not carried", {{3, "image/gif", gif}, back}, 0, smallBytes},
    };
    const SourceFormat formats[] = {SourceFormat::Flac, SourceFormat::Wav,  SourceFormat::Aiff,
                                    SourceFormat::Alac, SourceFormat::Aac,  SourceFormat::Mp3,
                                    SourceFormat::Ogg,  SourceFormat::Opus, SourceFormat::WavPack};
    test::TempDir temp;
    int n = 0;
    for (const SourceFormat format : formats) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(test::NameOf(format)) + ", " + c.name);
            const fs::path path =
                temp.path() / ("song" + std::to_string(++n) + test::ExtensionOf(format));
            std::string why;
            if (!test::MakeSource(format, test::Signal::Noise, path, why)) {
                ADD_FAILURE() << "skipped: " << why; // reported, and the others still run
                continue;
            }
            ASSERT_TRUE(test::EmbedPictures(path, format, c.pictures));
            const bool first = format == SourceFormat::Alac || format == SourceFormat::Aac ||
                               format == SourceFormat::WavPack;
            const SongTags tags = ReadSongTags(path.u16string());
            EXPECT_TRUE(tags.readable);
            EXPECT_EQ(tags.coverBytes, first ? c.firstBytes : c.bytes);
            EXPECT_EQ(tags.coverBytes, carriedBytes(path));
        }
    }
}

} // namespace
} // namespace tl
