// A program that converts sources into a conversion cache one after another, saying
// "converting N" before each and "stored N" after: the test kills it in the middle.
//   convert_cache_child CACHE SOURCE...   (program-form paths; the drives come from
//                                          TUMBLELOAD_DRIVES)
#include "base/Text.h"
#include "convert/ConversionCache.h"
#include "convert/Converter.h"
#include "services/Services.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    auto created = tl::CreatePlatformServices();
    if (!created)
        return 4;
    tl::Services& services = *created.value();
    tl::ConversionCache cache(services, tl::Utf8ToUtf16(argv[1]));
    const tl::Converter converter(services);
    const tl::ConversionSettings settings{tl::TargetCodec::Mp3, 128};
    for (int i = 2; i < argc; ++i) {
        const std::u16string path = tl::Utf8ToUtf16(argv[i]);
        const tl::SourceIdentity source{path, services.FileLength(path).valueOr(-1),
                                        services.ModificationTime(path).valueOr(0)};
        std::printf("converting %d\n", i - 1);
        std::fflush(stdout);
        if (!cache.Obtain(converter, path, source, settings, nullptr))
            return 1;
        std::printf("stored %d\n", i - 1);
        std::fflush(stdout);
    }
    return 0;
}
