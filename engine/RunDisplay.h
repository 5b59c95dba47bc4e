// What a run needs of the main window: its four status labels, a yield, its enabled state and a
// stop request.
#pragma once

#include <string>

namespace tl {

class RunDisplay {
public:
    virtual ~RunDisplay() = default;
    virtual void SetMessL(const std::u16string& text) = 0;
    virtual void SetWorkL(const std::u16string& text) = 0;
    virtual void SetPercL(const std::u16string& text) = 0;
    virtual void SetPercT(const std::u16string& text) = 0;
    // Lets pending window messages be processed, such as painting the labels.
    virtual void Yield() = 0;
    // Disables the main window for the run and enables it again at its end.
    virtual void SetMainEnabled(bool enabled) = 0;
    // Read at each yield of the deletions and copies: true ends the run there, between two
    // whole files.
    virtual bool StopRequested() { return false; }
};

// A display that shows nothing: for runs and previews whose report is all that is wanted. Given
// another display, its yields are that display's, so that its window keeps processing messages
// while its texts stay as they are; its stop request is not read.
class SilentDisplay : public RunDisplay {
public:
    SilentDisplay() = default;
    explicit SilentDisplay(RunDisplay& yieldTo) : m_yieldTo(&yieldTo) {}
    void SetMessL(const std::u16string&) override {}
    void SetWorkL(const std::u16string&) override {}
    void SetPercL(const std::u16string&) override {}
    void SetPercT(const std::u16string&) override {}
    void Yield() override {
        if (m_yieldTo)
            m_yieldTo->Yield();
    }
    void SetMainEnabled(bool) override {}

private:
    RunDisplay* m_yieldTo = nullptr;
};

} // namespace tl
