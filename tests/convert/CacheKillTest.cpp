// A conversion into the cache killed with SIGKILL in the middle leaves no partial file under an
// entry's name, and nothing that a later lookup takes for an entry.
#include "ConvertAudio.h"
#include "Drives.h"
#include "PipedChild.h"
#include "convert/ConversionCache.h"

#include <cmath>
#include <gtest/gtest.h>

namespace tl {
namespace {

namespace fs = std::filesystem;

TEST(CacheKill, AConversionKilledInTheMiddleLeavesNoEntryAndNoPartialFile) {
    test::Drives drives{{{'E', 1}}};
    const fs::path root = drives.root('E');
    std::string why;
    for (const char* name : {"a", "b"})
        if (!test::MakeSource(test::SourceFormat::Flac, test::Signal::Noise,
                              root / "Music" / (std::string(name) + ".flac"), why))
            GTEST_SKIP() << why;
    if (!test::MakeSource(test::SourceFormat::Flac, test::Signal::Long,
                          root / "Music" / "long.flac", why))
        GTEST_SKIP() << why;
    drives.temp().writeFile("drive-E/Cache/mine.mp3", "the user's");

    test::PipedChild child({TUMBLELOAD_CACHE_CHILD, "E:\\Cache", "E:\\Music\\a.flac",
                            "E:\\Music\\b.flac", "E:\\Music\\long.flac"});
    ASSERT_TRUE(child.waitFor("stored 2"));
    ASSERT_TRUE(child.waitFor("converting 3"));
    EXPECT_TRUE(child.kill()) << "the conversion ended before the kill";

    // Every file under an entry's name is a whole song, before anything tidies up.
    size_t audio = 0;
    for (const std::string& name : test::EntriesOf(root / "Cache")) {
        if (!IsCacheEntryName(fs::path(name).u16string()) || name.ends_with(".key"))
            continue;
        ++audio;
        const test::Decoded decoded = test::DecodeFile(root / "Cache" / name);
        ASSERT_TRUE(decoded.ok) << name;
        const double length = decoded.durationMs();
        EXPECT_TRUE(std::abs(length - 3000) < 50 || std::abs(length - 30000) < 50)
            << name << " holds " << length << " ms";
    }
    EXPECT_GE(audio, 2u);

    ConversionCache cache(drives.services(), u"E:\\Cache");
    auto identity = [&](const std::u16string& path) {
        return SourceIdentity{path, drives.services().FileLength(path).value(),
                              drives.services().ModificationTime(path).value()};
    };
    const ConversionSettings settings{TargetCodec::Mp3, 128};
    EXPECT_TRUE(cache.Lookup(identity(u"E:\\Music\\a.flac"), settings));
    EXPECT_TRUE(cache.Lookup(identity(u"E:\\Music\\b.flac"), settings));
    // The killed one is absent, or whole if it had been stored at the last moment.
    if (const auto killed = cache.Lookup(identity(u"E:\\Music\\long.flac"), settings)) {
        const test::Decoded decoded =
            test::DecodeFile(fs::path(drives.services().NativePathText(killed->path).value()));
        EXPECT_NEAR(decoded.durationMs(), 30000, 50);
    }
    for (const std::string& name : test::EntriesOf(root / "Cache"))
        EXPECT_TRUE(IsCacheEntryName(fs::path(name).u16string()) || name == "mine.mp3") << name;
    EXPECT_EQ(test::ReadNative(root / "Cache" / "mine.mp3"), "the user's");
}

} // namespace
} // namespace tl
