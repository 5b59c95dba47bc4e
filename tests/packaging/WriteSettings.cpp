// write_test_settings INI LIBRARY NAME FOLDER EXTENSIONS CAPACITY-MB: saves a settings file with
// the library folder and one device profile, all of them paths with drive letters of the drive
// table that TUMBLELOAD_DRIVES names. The package's test makes the settings of a user of the
// installed program with it, as the windows would have saved them.
#include "EngineFixtures.h"
#include "base/Text.h"
#include "services/Services.h"
#include "settings/Func.h"
#include "settings/SetPar.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fputs("usage: write_test_settings INI LIBRARY NAME FOLDER EXTENSIONS CAPACITY-MB\n",
                   stderr);
        return 2;
    }
    auto services = tl::CreatePlatformServices();
    if (!services) {
        std::fprintf(stderr, "write_test_settings: %s\n",
                     tl::Utf16ToUtf8(services.error().message).c_str());
        return 1;
    }
    tl::SetParState state;
    state.IniPath = tl::Utf8ToUtf16(argv[1]);
    state.Header.LibraryPath = tl::Utf8ToUtf16(argv[2]);
    state.Devices.push_back(tl::test::MakeProfile(tl::Utf8ToUtf16(argv[3]),
                                                  tl::Utf8ToUtf16(argv[4]),
                                                  tl::Utf8ToUtf16(argv[5]), std::stoi(argv[6])));
    state.Header.DeviceCount = 1;
    const tl::Status saved = tl::SaveSettings(state, *services.value());
    if (!saved) {
        std::fprintf(stderr, "write_test_settings: %s\n",
                     tl::Utf16ToUtf8(saved.error().message).c_str());
        return 1;
    }
    return 0;
}
