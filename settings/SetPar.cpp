// Drive kind texts, the default profile and the program-wide settings instance.
#include "settings/SetPar.h"

#include "base/Text.h"

// Marks a text for Qt's lupdate, which reads the marker in the source, and gives the text itself:
// the windows translate a drive kind's text in this context, and the core does without Qt.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, text) text
#endif

namespace tl {

std::u16string DriveKindText(int16_t code) {
    switch (code) {
    case KindUnknown:
        return U16(QT_TRANSLATE_NOOP("DriveKind", "不明"));
    case KindRemovable:
        return U16(QT_TRANSLATE_NOOP("DriveKind", "リムーバブル ディスク"));
    case KindFixed:
        return U16(QT_TRANSLATE_NOOP("DriveKind", "ハード ディスク"));
    case KindNetwork:
        return U16(QT_TRANSLATE_NOOP("DriveKind", "ネットワーク ドライブ"));
    case KindCdRom:
        return U16(QT_TRANSLATE_NOOP("DriveKind", "CD-ROM"));
    case KindRamDisk:
        return U16(QT_TRANSLATE_NOOP("DriveKind", "RAM ディスク"));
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
    SetFirstRunDefaults(state, appFolder, appFolder);
}

void SetFirstRunDefaults(SetParState& state, const std::u16string& library,
                         const std::u16string& device) {
    state.Header.LibraryPath = library;
    state.Header.WinLeft = 0;
    state.Header.WinTop = 0;
    state.Devices.clear();
    state.Devices.push_back(DefaultProfile(device));
    state.Header.DeviceCount = 1;
}

SetParState& SetPar() {
    static SetParState state;
    return state;
}

} // namespace tl
