// Recording display for runs.
#include "EngineFixtures.h"

#include "base/Text.h"

namespace tl::test {

DeviceProfile MakeProfile(std::u16string name, std::u16string dest, std::u16string extensions,
                          int32_t capacityMB, int16_t kind, int16_t reSearch) {
    DeviceProfile p;
    p.Name = std::move(name);
    p.DriveKind = kind;
    // Derived before the next line moves `dest` away.
    p.DestSubPath = WithoutDrivePart(dest);
    p.DestPath = std::move(dest);
    p.Extensions = std::move(extensions);
    p.CapacityMB = capacityMB;
    p.ReSearch = reSearch;
    return p;
}

void RecordingDisplay::set(const char* label, std::u16string& field, const std::u16string& text) {
    field = text;
    events.push_back(std::string(label) + "=" + Utf16ToUtf8(text));
}

// Replays the event log, remembering the latest PercT text and adding it at each yield.
// "PercT=10", "PercT=33", "yield", "yield" gives "33" twice; a yield before the first PercT gives
// an empty string.
std::vector<std::string> RecordingDisplay::percentagesAtYields() const {
    std::vector<std::string> shown;
    std::string current;
    for (const std::string& e : events) {
        // Searching from position 0 matches only at the start of the event.
        if (e.rfind("PercT=", 0) == 0)
            current = e.substr(6);
        else if (e == "yield")
            shown.push_back(current);
    }
    return shown;
}

} // namespace tl::test
