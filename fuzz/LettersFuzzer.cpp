// libFuzzer entry point: a letters file.
#include "FuzzChecks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto problem = tl::fuzz::CheckLetters(bytes)) {
        // abort() makes libFuzzer keep the input as a crash.
        std::fprintf(stderr, "letters: %s\n", problem->c_str());
        std::abort();
    }
    return 0;
}
