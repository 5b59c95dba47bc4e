// Showing the windows by name and ending the program with its last window.
#include "windows/WindowFlow.h"

#include "base/Cp932.h"
#include "engine/RememberVolumes.h"
#include "services/Services.h"
#include "windows/LibSetF.h"
#include "windows/MainF.h"
#include "windows/MainOptionF.h"
#include "windows/OptionF.h"
#include "windows/Placement.h"
#include "windows/Resources.h"
#include "windows/Texts.h"

#include <QFileSystemWatcher>
#include <random>

namespace tl {

namespace {

template <class W> W* Bring(QPointer<W>& slot, WindowFlow& flow) {
    if (!slot || !slot->isVisible())
        slot = new W(flow);
    slot->show();
    // Its place, in pixels of a screen at 100 %, may lie off a smaller or more scaled one.
    KeepInsideScreen(slot);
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
    // The options file holds the exact texts of paths that the settings file holds with "?" in
    // place of what code page 932 cannot hold (no folder's name has a "?"): every window shows
    // the exact texts.
    if (!m_optionsLoaded && holdsReplacements(m_state))
        loadOptions();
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

QString WindowFlow::PickFolder(QWidget* parent, const QString& start) {
    return m_prompt.PickFolder(parent, start);
}

bool WindowFlow::Proceed(QWidget* parent, const QString& text) {
    return m_prompt.Ask(parent, text, PromptButtons::OkCancel) == PromptAnswer::Ok;
}

WindowFlow::SaveOutcome WindowFlow::save(QWidget* parent) {
    if (m_askBeforeReplacing) {
        if (!Confirm(parent, ReplaceUnreadFileText(m_state.IniPath)))
            return SaveOutcome::Declined;
        m_askBeforeReplacing = false;
    }
    const Status saved = SaveSettings(m_state, m_services);
    if (saved) {
        // The options follow the profile list that was just saved, and keep the exact paths.
        if (m_optionsLoaded || !PathsAsStored(m_state))
            SaveOptionsFile(parent);
        return SaveOutcome::Saved;
    }
    Tell(parent, SaveFailureText(saved.error()));
    return SaveOutcome::Failed;
}

ProgramOptions& WindowFlow::Options() {
    loadOptions();
    return m_options;
}

ProfileOptions& WindowFlow::OptionsOf(int index) {
    loadOptions();
    return m_state.Devices(index).Options;
}

SetParState WindowFlow::RunSettings() {
    loadOptions();
    return m_state;
}

// Each record of the options file as it would be written: the name and destination that name it
// (a renamed profile or a moved destination is a change of the file even when no option
// changed), and the profile's options.
std::vector<WindowFlow::OptionsRecord> WindowFlow::optionsRecords(const SetParState& state) {
    std::vector<OptionsRecord> records;
    for (int i = 1; i <= state.Header.DeviceCount && i <= state.Devices.size(); ++i)
        records.push_back(
            {state.Devices(i).Name, state.Devices(i).DestPath, state.Devices(i).Options});
    return records;
}

bool WindowFlow::holdsReplacements(const SetParState& state) {
    if (state.Header.LibraryPath.find(u'?') != std::u16string::npos)
        return true;
    for (int i = 1; i <= state.Header.DeviceCount && i <= state.Devices.size(); ++i)
        if (state.Devices(i).DestPath.find(u'?') != std::u16string::npos)
            return true;
    return false;
}

// The library's text that the options file keeps: none where the settings file holds it.
std::u16string WindowFlow::exactLibrary(const SetParState& state) {
    const std::u16string& library = state.Header.LibraryPath;
    return Cp932Form(library) == library ? std::u16string() : library;
}

void WindowFlow::loadOptions() {
    if (!m_optionsLoaded) {
        m_optionsLoaded = true;
        OptionsLoad load = LoadOptions(m_state, m_services);
        m_options = std::move(load.options);
        m_optionsFileExists = load.existed;
        m_optionsUnsafe = load.unsafeToReplace;
        m_optionsDamaged = load.problem.has_value();
        m_optionsOnDisk = m_options;
        m_recordsOnDisk = optionsRecords(m_state);
        // What the file holds, not what the library is now: it may have been changed before.
        m_libraryOnDisk = load.library;
        if (load.problem)
            Tell(nullptr, DamagedOptionsText(*load.problem, load.damagedCopy));
    }
}

void WindowFlow::RememberVolumesOf(const RunReport& report, QWidget* parent) {
    // A damaged or unread options file is rewritten only for a change of the user's.
    loadOptions();
    if (!m_optionsDamaged && !m_optionsUnsafe && RememberVolumes(report, m_state))
        SaveOptionsFile(parent);
}

bool WindowFlow::SaveOptionsFile(QWidget* parent) {
    const ProgramOptions& options = Options();
    // Only what the user changed is written: a damaged file stays as it is (and its records
    // that could be read keep counting) until an option or the profile list changes.
    auto records = optionsRecords(m_state);
    const std::u16string library = exactLibrary(m_state);
    if (options == m_optionsOnDisk && records == m_recordsOnDisk && library == m_libraryOnDisk)
        return true;
    if (!m_optionsFileExists && AllDefault(options, m_state))
        return true;
    if (m_optionsUnsafe) {
        if (!Confirm(parent, ReplaceUnreadFileText(OptionsFilePath(m_state.IniPath))))
            return false;
        m_optionsUnsafe = false;
    }
    const Status saved = SaveOptions(options, m_state, m_services);
    if (!saved) {
        Tell(parent, SaveFailureText(saved.error()));
        return false;
    }
    m_optionsFileExists = true;
    m_optionsDamaged = false;
    m_optionsOnDisk = options;
    m_recordsOnDisk = std::move(records);
    m_libraryOnDisk = library;
    return true;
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

void WindowFlow::KeepInstanceLock(std::unique_ptr<InstanceLock> lock) {
    m_lock = std::move(lock);
    // A wake file left from an earlier session is no request.
    m_lastWake = m_services.ReadWholeFile(WakeFileOf(m_state)).valueOr({});
    // The folder is watched rather than the file: the file is replaced by a rename, which ends
    // a watch on the file itself.
    const auto folder = m_services.NativePathText(SettingsFolder(WakeFileOf(m_state)));
    if (!folder)
        return;
    m_wakeWatcher = new QFileSystemWatcher(this);
    if (!m_wakeWatcher->addPath(Q(*folder)))
        return;
    connect(m_wakeWatcher, &QFileSystemWatcher::directoryChanged, this, &WindowFlow::checkWakeFile);
}

void WindowFlow::ReportNoInstanceLock(const Error& error) {
    m_noLock = error.message;
}

bool WindowFlow::MayRun(QWidget* parent, bool tell) {
    if (!m_noLock)
        return true;
    if (tell)
        Tell(parent, NoRunText(*m_noLock));
    return false;
}

QString WindowFlow::NoRunReason() const {
    return m_noLock ? NoRunText(*m_noLock) : QString();
}

void WindowFlow::checkWakeFile() {
    auto bytes = m_services.ReadWholeFile(WakeFileOf(m_state));
    if (!bytes || bytes.value() == m_lastWake)
        return;
    m_lastWake = std::move(bytes.value());
    BringToFront();
    emit WokenBySecondStart();
}

void WindowFlow::WakeRunningInstance() {
    // A new content each time, so that the running program sees a change.
    std::random_device random;
    const std::string request = std::to_string(random()) + "-" + std::to_string(random());
    if (!m_services.WriteFileAtomic(WakeFileOf(m_state), request))
        Tell(nullptr, AlreadyRunningText());
}

void WindowFlow::BringToFront() {
    for (WindowKind kind :
         {WindowKind::Settings, WindowKind::Device, WindowKind::Library, WindowKind::Main}) {
        QWidget* w = Window(kind);
        if (!w)
            continue;
        if (w->isMinimized())
            w->showNormal();
        w->raise();
        w->activateWindow();
    }
}

} // namespace tl
