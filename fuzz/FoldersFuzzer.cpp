// libFuzzer entry point: a device's folders' records.
#include "FuzzChecks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto problem = tl::fuzz::CheckFolderRecords(bytes)) {
        // abort() makes libFuzzer keep the input as a crash.
        std::fprintf(stderr, "folders: %s\n", problem->c_str());
        std::abort();
    }
    return 0;
}
