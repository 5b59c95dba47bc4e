// The four windows shown by name, the one place that knows which of them are open, and the
// services they share.
#pragma once

#include "settings/MainC.h"
#include "settings/Options.h"
#include "windows/Prompt.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QFileSystemWatcher;
class QWidget;

namespace tl {

class Clock;
struct RunReport;
class LibSetF;
class MainF;
class MainOptionF;
class OptionF;
class Services;
struct RunState;

enum class WindowKind { Main, Settings, Device, Library };

class WindowFlow : public QObject, public StartupWindows {
    Q_OBJECT
public:
    WindowFlow(SetParState& state, Services& services, Prompt& prompt, Clock& clock, RunState& run);
    // Open windows are destroyed without their close handlers, so nothing is saved or shown.
    ~WindowFlow() override;

    // Builds the window anew and displays it when it is not open; otherwise brings up the open
    // one without loading it again.
    void Show(WindowKind kind);
    // True while the window is displayed (a closed window waiting for deletion is not open).
    bool IsOpen(WindowKind kind) const;
    // The open window of that kind, or null.
    QWidget* Window(WindowKind kind) const;
    bool AnyOpen() const;

    // A window calls this when its close went ahead. Once the handlers that are running have
    // shown whatever comes next, the program ends if no window is open any more.
    void WindowClosed();
    void SetLastWindowClosedHandler(std::function<void()> handler);

    // A message with OK.
    void Tell(QWidget* parent, const QString& text);
    // A question with Yes and No; true for Yes.
    bool Confirm(QWidget* parent, const QString& text);
    // The system's folder dialog over `parent`, starting in the native folder `start`: the
    // picked folder's native path, or an empty text.
    QString PickFolder(QWidget* parent, const QString& start);
    // A question with OK and Cancel; true for OK.
    bool Proceed(QWidget* parent, const QString& text);
    // SaveSettings, reporting a failure over `parent`. True when the file was written. A file
    // that start-up could not read or copy aside is replaced only after the user's yes; on
    // No it stays as it is and the settings stay in memory.
    bool Save(QWidget* parent);
    // Save, and on a failure offer to try again until it succeeds or the user declines: for
    // the last save before the program may end.
    bool SaveWithRetry(QWidget* parent);

    SetParState& State() { return m_state; }
    Services& Platform() { return m_services; }
    Clock& RunClock() { return m_clock; }
    RunState& Run() { return m_run; }

    // The options kept beside the settings file, read on first use into the program's options
    // and each profile's own; a damaged or unreadable file is said once and gives the defaults.
    ProgramOptions& Options();
    // The options of profile `index` (1-based), read on first use as Options() is.
    ProfileOptions& OptionsOf(int index);
    // A copy of the settings for a run, each profile with its options (read on first use).
    SetParState RunSettings();
    // Writes the options file when an option or the profiles it names changed since it was read
    // or written, and it exists or would hold anything but the defaults; a failure is reported
    // over `parent`.
    bool SaveOptionsFile(QWidget* parent);
    // Remembers the volume each device of `report` was refilled on and saves the options file
    // when that changed; nothing while the options file is as it was read damaged or unread, so
    // that only a change of the user's rewrites it. A failure is reported over `parent`.
    void RememberVolumesOf(const RunReport& report, QWidget* parent);

    // StartupWindows
    void ShowMainWindow() override { Show(WindowKind::Main); }
    void ShowLibraryDialog() override { Show(WindowKind::Library); }
    void ShowDeviceDialog() override { Show(WindowKind::Device); }
    void ReportDamagedSettings(const LoadReport& report) override;
    void ReportSaveFailure(const Error& error) override;
    // Keeps the lock and watches for a second start's request to come to the front.
    void KeepInstanceLock(std::unique_ptr<InstanceLock> lock) override;
    void ReportNoInstanceLock(const Error& error) override;
    void WakeRunningInstance() override;

    // True when a run may start. Without the settings file's lock it may not: that is said over
    // `parent` (with `tell`) and false given.
    bool MayRun(QWidget* parent, bool tell = true);
    // Why no run may start, for a notification; empty when one may.
    QString NoRunReason() const;

    // Brings the open windows up (a minimised one back to its normal size). A window that is
    // not open is not created: the first-run dialogs keep their order.
    void BringToFront();

signals:
    // A second start on the same settings file asked this program to come to the front.
    void WokenBySecondStart();

private:
    void endIfNoWindow();
    void loadOptions();
    void checkWakeFile();
    enum class SaveOutcome { Saved, Declined, Failed };
    SaveOutcome save(QWidget* parent);

    SetParState& m_state;
    Services& m_services;
    Prompt& m_prompt;
    Clock& m_clock;
    RunState& m_run;
    std::function<void()> m_lastWindowClosed;
    // Set while the settings file on disk holds what no copy keeps.
    bool m_askBeforeReplacing = false;
    std::unique_ptr<InstanceLock> m_lock;
    std::optional<std::u16string> m_noLock; // why no lock could be had
    QFileSystemWatcher* m_wakeWatcher = nullptr;
    std::string m_lastWake; // the wake file's content when it was last looked at

    ProgramOptions m_options;
    bool m_optionsLoaded = false;
    bool m_optionsFileExists = false;
    // Set while the options file holds what no copy keeps (it could not be read or copied).
    bool m_optionsUnsafe = false;
    // The options file was damaged when read and has not been written since.
    bool m_optionsDamaged = false;
    // What the options file holds as far as the program knows: the program's options, and per
    // profile the name and destination that name its record, and its options.
    struct OptionsRecord {
        std::u16string name, destination;
        ProfileOptions options;
        friend bool operator==(const OptionsRecord&, const OptionsRecord&) = default;
    };
    static std::vector<OptionsRecord> optionsRecords(const SetParState& state);
    static std::u16string exactLibrary(const SetParState& state);
    static bool holdsReplacements(const SetParState& state);
    ProgramOptions m_optionsOnDisk;
    std::vector<OptionsRecord> m_recordsOnDisk;
    std::u16string m_libraryOnDisk;

    QPointer<MainF> m_main;
    QPointer<MainOptionF> m_settings;
    QPointer<OptionF> m_device;
    QPointer<LibSetF> m_library;
};

} // namespace tl
