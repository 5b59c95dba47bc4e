// A program that refreshes the library index of a flat library folder, one file per
// transaction, saying "stored N" after each: the test kills it in the middle.
//   library_index_child LIBRARY INDEX     (program-form paths; the drives come from
//                                          TUMBLELOAD_DRIVES)
#include "base/Text.h"
#include "library/LibraryIndex.h"
#include "services/Services.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    auto created = tl::CreatePlatformServices();
    if (!created)
        return 4;
    tl::Services* services = created.value().get();
    const std::u16string library = tl::Utf8ToUtf16(argv[1]);
    const std::u16string index = tl::Utf8ToUtf16(argv[2]);
    auto names = services->ListFolder(library + u"\\", false);
    if (!names)
        return 3;
    const std::vector<std::u16string> paths = names.value();
    tl::LibraryIndex libraryIndex(*services, index, library);
    tl::RefreshOptions options;
    options.batchFiles = 1;
    options.threads = 2;
    options.stored = [](size_t count) {
        std::printf("stored %zu\n", count);
        std::fflush(stdout);
    };
    const tl::IndexRefresh refreshed =
        libraryIndex.Refresh(tl::StampLibraryFiles(*services, library, paths), options);
    std::printf("done %zu\n", refreshed.tagsRead);
    return refreshed.warnings.empty() ? 0 : 1;
}
