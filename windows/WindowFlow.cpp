// Showing the windows by name and ending the program with its last window.
#include "windows/WindowFlow.h"

#include "windows/LibSetF.h"
#include "windows/MainF.h"
#include "windows/MainOptionF.h"
#include "windows/OptionF.h"
#include "windows/Resources.h"
#include "windows/Texts.h"

namespace tl {

namespace {

template <class W> W* Bring(QPointer<W>& slot, WindowFlow& flow) {
    if (!slot || !slot->isVisible())
        slot = new W(flow);
    slot->show();
    slot->raise();
    slot->activateWindow();
    return slot;
}

bool Displayed(const QWidget* w) {
    return w && w->isVisible();
}

} // namespace

WindowFlow::WindowFlow(SetParState& state, Services& services, Prompt& prompt, Clock& clock,
                       RunState& run)
    : m_state(state), m_services(services), m_prompt(prompt), m_clock(clock), m_run(run) {
    InitResources();
}

WindowFlow::~WindowFlow() {
    delete m_main.data();
    delete m_settings.data();
    delete m_device.data();
    delete m_library.data();
}

void WindowFlow::Show(WindowKind kind) {
    switch (kind) {
    case WindowKind::Main:
        Bring(m_main, *this);
        break;
    case WindowKind::Settings:
        Bring(m_settings, *this);
        break;
    case WindowKind::Device:
        Bring(m_device, *this);
        break;
    case WindowKind::Library:
        Bring(m_library, *this);
        break;
    }
}

QWidget* WindowFlow::Window(WindowKind kind) const {
    QWidget* w = nullptr;
    switch (kind) {
    case WindowKind::Main:
        w = m_main;
        break;
    case WindowKind::Settings:
        w = m_settings;
        break;
    case WindowKind::Device:
        w = m_device;
        break;
    case WindowKind::Library:
        w = m_library;
        break;
    }
    return Displayed(w) ? w : nullptr;
}

bool WindowFlow::IsOpen(WindowKind kind) const {
    return Window(kind) != nullptr;
}

bool WindowFlow::AnyOpen() const {
    return IsOpen(WindowKind::Main) || IsOpen(WindowKind::Settings) || IsOpen(WindowKind::Device) ||
           IsOpen(WindowKind::Library);
}

void WindowFlow::WindowClosed() {
    // Deferred: a handler closes its window first and shows the next one afterwards.
    QMetaObject::invokeMethod(this, &WindowFlow::endIfNoWindow, Qt::QueuedConnection);
}

void WindowFlow::endIfNoWindow() {
    if (!AnyOpen() && m_lastWindowClosed)
        m_lastWindowClosed();
}

void WindowFlow::SetLastWindowClosedHandler(std::function<void()> handler) {
    m_lastWindowClosed = std::move(handler);
}

void WindowFlow::Tell(QWidget* parent, const QString& text) {
    m_prompt.Ask(parent, text, PromptButtons::Ok);
}

bool WindowFlow::Confirm(QWidget* parent, const QString& text) {
    return m_prompt.Ask(parent, text, PromptButtons::YesNo) == PromptAnswer::Yes;
}

WindowFlow::SaveOutcome WindowFlow::save(QWidget* parent) {
    if (m_askBeforeReplacing) {
        if (!Confirm(parent, ReplaceUnreadFileText(m_state.IniPath)))
            return SaveOutcome::Declined;
        m_askBeforeReplacing = false;
    }
    const Status saved = SaveSettings(m_state, m_services);
    if (saved)
        return SaveOutcome::Saved;
    Tell(parent, SaveFailureText(saved.error()));
    return SaveOutcome::Failed;
}

bool WindowFlow::Save(QWidget* parent) {
    return save(parent) == SaveOutcome::Saved;
}

bool WindowFlow::SaveWithRetry(QWidget* parent) {
    for (;;) {
        const SaveOutcome outcome = save(parent);
        if (outcome != SaveOutcome::Failed)
            return outcome == SaveOutcome::Saved;
        if (!Confirm(parent, SaveRetryText()))
            return false;
    }
}

void WindowFlow::ReportDamagedSettings(const LoadReport& report) {
    m_askBeforeReplacing = report.fileUnsafeToReplace();
    QWidget* over = nullptr;
    for (WindowKind kind :
         {WindowKind::Main, WindowKind::Library, WindowKind::Device, WindowKind::Settings})
        if (!over)
            over = Window(kind);
    Tell(over, DamagedSettingsText(report));
}

void WindowFlow::ReportSaveFailure(const Error& error) {
    Tell(nullptr, SaveFailureText(error));
}

} // namespace tl
