// Drive kind texts, the default profile and the program-wide settings instance.
#include "settings/SetPar.h"

#include "base/Text.h"

namespace tl {

std::u16string DriveKindText(int16_t code) {
    switch (code) {
    case KindUnknown:
        return U16("不明");
    case KindRemovable:
        return U16("リムーバブル ディスク");
    case KindFixed:
        return U16("ハード ディスク");
    case KindNetwork:
        return U16("ネットワーク ドライブ");
    case KindCdRom:
        return U16("CD-ROM");
    case KindRamDisk:
        return U16("RAM ディスク");
    default:
        return {};
    }
}

std::u16string WithoutDrivePart(const std::u16string& path) {
    return path.size() > 3 ? path.substr(3) : std::u16string();
}

DeviceProfile DefaultProfile(const std::u16string& appFolder) {
    DeviceProfile p;
    p.Name = u"";
    p.DriveKind = KindRemovable;
    p.DestPath = appFolder;
    p.DestSubPath = WithoutDrivePart(appFolder);
    p.Extensions = u".mp3";
    p.CapacityMB = 128;
    p.ReSearch = 1;
    return p;
}

void SetFirstRunDefaults(SetParState& state, const std::u16string& appFolder) {
    state.Header.LibraryPath = appFolder;
    state.Header.WinLeft = 0;
    state.Header.WinTop = 0;
    state.Devices.clear();
    state.Devices.push_back(DefaultProfile(appFolder));
    state.Header.DeviceCount = 1;
}

SetParState& SetPar() {
    static SetParState state;
    return state;
}

} // namespace tl
