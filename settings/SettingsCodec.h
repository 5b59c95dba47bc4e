// The byte layout of the settings file: packed, little-endian, texts in code page 932.
#pragma once

#include "base/Result.h"
#include "settings/SetPar.h"

#include <string>
#include <string_view>

namespace tl {

// The file's bytes for `header` and its DeviceCount profiles. A text that code page 932
// cannot hold, or that is longer than its 16-bit byte count can express, gives an Error whose
// message names the field.
Result<std::string> EncodeSettings(const SettingsHeader& header, const DeviceList& devices);

struct DecodedSettings {
    bool headerComplete = false;
    SettingsHeader header;        // LibraryPath empty when it was lost
    bool libraryPathLost = false; // no header, or its LibraryPath did not decode
    DeviceList devices;           // the complete, readable records, in file order
    int recordsUnreadable = 0;    // complete records dropped for a text that did not decode
    int16_t announced = 0;        // DeviceCount as the file states it
    bool damaged = false;         // shorter than announced, a count below 1, or an invalid text
};

// Reads as many complete records as the data holds, never past its end, and never sizes
// anything from the stated count. The byte counts frame every text, so a text that does not
// decode costs only its own record (in the header, only LibraryPath).
DecodedSettings DecodeSettings(std::string_view bytes);

// True when `bytes` are exactly what a first start saves (SetFirstRunDefaults) for the folders
// that they name as the library and the destination: settings that the user never confirmed, since
// the device settings dialog takes no profile without a name.
bool IsFirstRunDefaults(std::string_view bytes);

} // namespace tl
