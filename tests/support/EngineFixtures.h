// Fixtures for runs: a display that records what it was told and a clock that stands still.
#pragma once

#include "engine/RunDisplay.h"
#include "services/Clock.h"
#include "settings/SetPar.h"

#include <string>
#include <vector>

namespace tl::test {

// A profile for `dest`, its sub-path derived as the device dialog derives it.
DeviceProfile MakeProfile(std::u16string name, std::u16string dest, std::u16string extensions,
                          int32_t capacityMB, int16_t kind = 1, int16_t reSearch = 1);

class FixedClock : public Clock {
public:
    explicit FixedClock(uint64_t ticks = 42) : m_ticks(ticks) {}
    uint64_t Ticks() override { return m_ticks; }

private:
    uint64_t m_ticks;
};

// Keeps every label text in order ("WorkL=DEL", "PercT=33", "yield", ...) and the current
// texts.
class RecordingDisplay : public RunDisplay {
public:
    void SetMessL(const std::u16string& text) override { set("MessL", MessL, text); }
    void SetWorkL(const std::u16string& text) override { set("WorkL", WorkL, text); }
    void SetPercL(const std::u16string& text) override { set("PercL", PercL, text); }
    void SetPercT(const std::u16string& text) override { set("PercT", PercT, text); }
    void Yield() override {
        ++yields;
        events.push_back("yield");
    }
    void SetMainEnabled(bool enabled) override {
        this->enabled = enabled;
        events.push_back(enabled ? "enabled" : "disabled");
    }

    // The PercT texts that were shown at a yield, in order.
    std::vector<std::string> percentagesAtYields() const;

    std::u16string MessL = u"Tumbleload", WorkL, PercL, PercT;
    std::vector<std::string> events;
    int yields = 0;
    bool enabled = true;

private:
    void set(const char* label, std::u16string& field, const std::u16string& text);
};

} // namespace tl::test
