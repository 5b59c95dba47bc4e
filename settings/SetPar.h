// The settings in memory and the transient window state, held program-wide in SetPar.
#pragma once

#include "settings/ProfileOptions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tl {

struct SettingsHeader {
    std::u16string LibraryPath;
    float WinLeft = 0; // twips
    float WinTop = 0;  // twips
    int16_t DeviceCount = 0;
};

// One registered device: the fields the settings file holds, and the options that the options
// file beside it keeps, so that each profile carries its own wherever it is copied or moved.
struct DeviceProfile {
    std::u16string Name;
    int16_t DriveKind = 0;
    std::u16string DestPath;
    std::u16string DestSubPath;
    std::u16string Extensions;
    int32_t CapacityMB = 0;
    int16_t ReSearch = 0;
    ProfileOptions Options; // never in the settings file

    // The same record of the settings file: the options are compared on their own
    // (a.Options == b.Options), since the settings file never holds them.
    friend bool operator==(const DeviceProfile& a, const DeviceProfile& b) {
        return a.Name == b.Name && a.DriveKind == b.DriveKind && a.DestPath == b.DestPath &&
               a.DestSubPath == b.DestSubPath && a.Extensions == b.Extensions &&
               a.CapacityMB == b.CapacityMB && a.ReSearch == b.ReSearch;
    }
};

// Drive kind codes as the drive service reports them.
enum DriveKindCode : int16_t {
    KindUnknown = 0,
    KindRemovable = 1,
    KindFixed = 2,
    KindNetwork = 3,
    KindCdRom = 4,
    KindRamDisk = 5,
};

// The display text of a drive kind code; empty for a code outside 0 to 5.
std::u16string DriveKindText(int16_t code);

// A new profile as both the first run and "add" make it.
DeviceProfile DefaultProfile(const std::u16string& appFolder);

// A text without its first three characters (drive letter, colon, backslash).
std::u16string WithoutDrivePart(const std::u16string& path);

// Edit modes.
enum EditModeCode : int16_t { EditFirstRun = 0, EditNormal = 1, EditAdding = 2 };

// The profiles, addressed 1 to DeviceCount; equal when the settings file holds the same records.
class DeviceList {
public:
    DeviceProfile& operator()(int index) { return m_items.at(static_cast<size_t>(index - 1)); }
    const DeviceProfile& operator()(int index) const {
        return m_items.at(static_cast<size_t>(index - 1));
    }
    int size() const { return static_cast<int>(m_items.size()); }
    void resize(int count) { m_items.resize(count > 0 ? static_cast<size_t>(count) : 0); }
    void clear() { m_items.clear(); }
    void push_back(DeviceProfile profile) { m_items.push_back(std::move(profile)); }
    void erase(int index) { m_items.erase(m_items.begin() + (index - 1)); }
    friend bool operator==(const DeviceList&, const DeviceList&) = default;

private:
    std::vector<DeviceProfile> m_items;
};

// Everything the program remembers, and the transient state the windows share.
struct SetParState {
    SettingsHeader Header;
    DeviceList Devices;

    // Never stored.
    std::u16string IniPath;
    // Where a second start asks the running program to the front; empty for beside IniPath.
    std::u16string WakePath;
    // Where the library index is kept; empty keeps it in memory for the run (nothing written).
    std::u16string IndexPath;
    // Where converted files are kept for later refills; empty keeps none (each is converted).
    std::u16string ConvertedPath;
    int16_t EditMode = EditNormal;
    int16_t SelectedIndex = 0;

    // Sets DeviceCount and resizes Devices in the same step, as the two must always agree.
    void SetDeviceCount(int16_t count) {
        Header.DeviceCount = count;
        Devices.resize(count);
    }
};

// The settings that a first start in `appFolder` makes and saves at once: that folder as the
// library, the main window at 0, 0 and one default profile.
void SetFirstRunDefaults(SetParState& state, const std::u16string& appFolder);
// The same with `library` as the library and `device` as the default profile's destination.
void SetFirstRunDefaults(SetParState& state, const std::u16string& library,
                         const std::u16string& device);

// The one program-wide instance used by the program. Code takes it by reference, so tests
// pass their own.
SetParState& SetPar();

} // namespace tl
