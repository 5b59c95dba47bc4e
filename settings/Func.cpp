// Reading and writing the settings file.
#include "settings/Func.h"

#include "base/Cp932.h"
#include "base/Helpers.h"
#include "services/Services.h"
#include "settings/SettingsCodec.h"

namespace tl {

bool FileExists(Services& services, const std::u16string& path) {
    return services.EntryExists(path, false);
}

Status SaveSettings(const SetParState& state, Services& services) {
    // A folder's name may hold characters that code page 932 cannot: the file keeps the path as
    // code page 932 holds it, and the options file beside it the exact text (see LoadOptions).
    SettingsHeader header = state.Header;
    header.LibraryPath = Cp932Form(header.LibraryPath);
    DeviceList devices = state.Devices;
    for (int i = 1; i <= devices.size(); ++i) {
        devices(i).DestPath = Cp932Form(devices(i).DestPath);
        devices(i).DestSubPath = Cp932Form(devices(i).DestSubPath);
    }
    auto bytes = EncodeSettings(header, devices);
    if (!bytes)
        return bytes.error();
    // Written beside and renamed over, so the old file survives a failure at any point.
    return services.WriteFileAtomic(state.IniPath, bytes.value());
}

Result<std::u16string> KeepDamagedCopy(Services& services, const std::u16string& path,
                                       const std::string& bytes) {
    const std::u16string first = path + u".damaged";
    std::u16string newest;
    std::u16string name = first;
    for (int n = 2; services.EntryExists(name, true); ++n) {
        newest = name;
        name = first + u"-" + NumText(n);
    }
    // A file read again and again while it stays damaged (a watcher's every look) is kept once.
    if (!newest.empty()) {
        auto length = services.FileLength(newest);
        if (length && length.value() == static_cast<int64_t>(bytes.size())) {
            auto kept = services.ReadWholeFile(newest);
            if (kept && kept.value() == bytes)
                return newest;
        }
    }
    if (Status s = services.WriteFileAtomic(name, bytes); !s)
        return s.error();
    return name;
}

LoadReport LoadSettings(SetParState& state, Services& services) {
    LoadReport report;
    report.file = state.IniPath;
    std::string bytes;
    if (auto read = services.ReadWholeFile(state.IniPath)) {
        bytes = std::move(read.value());
    } else {
        report.readError = read.error();
        report.damaged = true;
    }

    DecodedSettings decoded = DecodeSettings(bytes);
    // A lost library path stays empty: a folder the user never chose is not made the library.
    state.Header = decoded.headerComplete ? decoded.header : SettingsHeader{};
    report.libraryPathLost = decoded.libraryPathLost;
    state.Devices = std::move(decoded.devices);
    report.recordsKept = state.Devices.size();
    report.recordsAnnounced = decoded.announced;
    report.damaged = report.damaged || decoded.damaged;
    report.firstRunDefaults = !report.damaged && IsFirstRunDefaults(bytes);

    if (state.Devices.size() == 0) {
        state.Devices.push_back(DefaultProfile(services.AppFolder()));
        report.defaultProfileAdded = true;
    }
    state.Header.DeviceCount = static_cast<int16_t>(state.Devices.size());

    if (report.damaged && !report.readError) {
        if (auto copy = KeepDamagedCopy(services, state.IniPath, bytes))
            report.damagedCopy = copy.value();
        else
            report.copyError = copy.error();
    }
    return report;
}

} // namespace tl
