// The tray icon and its watch.
#include "windows/TrayWatch.h"

#include "engine/StartRun.h"
#include "settings/AutoRefill.h"
#include "windows/MainF.h"
#include "windows/Resources.h"
#include "windows/Texts.h"
#include "windows/WindowFlow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace tl {

namespace {

// A refill from the tray shows nothing but its notifications; it learns from the run whether
// the copies were flushed to the device.
class TrayRun final : public SilentDisplay, public RunObserver {
public:
    void DeviceFinished(const std::u16string&, bool flushedNow) override { flushed = flushedNow; }
    bool flushed = false;
};

} // namespace

TrayWatch::TrayWatch(WindowFlow& flow) : m_flow(flow) {
    m_icon.setIcon(ProgramIcon());
    m_icon.setToolTip(QStringLiteral("Tumbleload"));
    m_icon.setContextMenu(&m_menu);
    connect(&m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason r) {
                if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick)
                    LeaveTray();
            });
    connect(&m_menu, &QMenu::aboutToShow, this, &TrayWatch::rebuildMenu);
    m_timer.setInterval(2000);
    connect(&m_timer, &QTimer::timeout, this, [this] { Look(); });
    // Every main window that is built anew is watched for being minimised.
    qApp->installEventFilter(this);
    rebuildMenu();
}

QMenu& TrayWatch::Menu() {
    rebuildMenu();
    return m_menu;
}

std::vector<ProfileSighting> TrayWatch::sightings(std::set<std::u16string>& names) {
    // Which profiles refill when connected is what the options file on disk says, by name.
    auto loaded = LoadAutoRefill(m_flow.Platform(), m_flow.State());
    names = loaded ? loaded.value() : std::set<std::u16string>();
    SetParState watched = m_flow.RunSettings();
    for (int i = 1; i <= watched.Devices.size(); ++i)
        watched.Devices(i).Options.autoRefill = names.count(watched.Devices(i).Name) != 0;
    return WatchList(m_flow.Platform(), watched);
}

void TrayWatch::rebuildMenu() {
    m_menu.clear();
    m_menu.addAction(QCoreApplication::translate("TrayWatch", "Tumbleload を表示"), this,
                     &TrayWatch::LeaveTray);
    m_menu.addSeparator();
    const SetParState& state = m_flow.State();
    auto loaded = LoadAutoRefill(m_flow.Platform(), state);
    int listed = 0;
    for (int i = 1; loaded && i <= state.Devices.size(); ++i)
        if (loaded.value().count(state.Devices(i).Name)) {
            m_menu
                .addAction(QCoreApplication::translate("TrayWatch", "接続したら補充: %1")
                               .arg(Q(state.Devices(i).Name)))
                ->setEnabled(false);
            ++listed;
        }
    if (listed == 0)
        m_menu
            .addAction(
                QCoreApplication::translate("TrayWatch", "接続したら補充するデバイスはありません"))
            ->setEnabled(false);
    m_menu.addSeparator();
    m_menu.addAction(QCoreApplication::translate("TrayWatch", "終了"), this, [this] {
        // Closed as the user would close it, so that its position and the settings are saved.
        LeaveTray();
        if (m_main)
            m_main->close();
    });
}

void TrayWatch::EnterTray() {
    // The program ends when its last shown window closes: with the main window hidden, a
    // settings window closing would end it behind the user's back.
    m_main = m_flow.Window(WindowKind::Main);
    if (!m_main || m_flow.IsOpen(WindowKind::Settings) || m_flow.IsOpen(WindowKind::Device) ||
        m_flow.IsOpen(WindowKind::Library))
        return;
    m_main->hide();
    std::set<std::u16string> names;
    m_watch.Begin(sightings(names));
    m_watching = true;
    rebuildMenu();
    m_icon.show();
    m_timer.start();
}

void TrayWatch::LeaveTray() {
    if (!m_watching)
        return;
    m_watching = false;
    m_timer.stop();
    m_icon.hide();
    if (m_main) {
        m_main->showNormal();
        m_main->activateWindow();
    }
}

int TrayWatch::Look() {
    if (!m_watching || m_refilling)
        return 0;
    // Shown again by other means (a second start brings it to the front): the tray is done.
    if (!m_main || m_main->isVisible()) {
        LeaveTray();
        return 0;
    }
    // Never beside a run of the main window (one that was minimised while it went on).
    if (auto* main = qobject_cast<MainF*>(m_main.data()); main && main->Running())
        return 0;
    std::set<std::u16string> names;
    const std::vector<ProfileSighting> seen = sightings(names);
    int refills = 0;
    for (size_t i : m_watch.Due(seen)) {
        m_watch.Started(seen[i].key);
        SetParState one = m_flow.RunSettings();
        const DeviceProfile profile = one.Devices(static_cast<int>(i) + 1);
        one.Devices.clear();
        one.Devices.push_back(profile);
        one.Header.DeviceCount = 1;
        if (!m_flow.MayRun(nullptr, false)) {
            notify(QCoreApplication::translate("TrayWatch", "%1 は補充されませんでした。")
                       .arg(Q(profile.Name)) +
                   u'\n' + m_flow.NoRunReason());
            continue;
        }
        notify(QCoreApplication::translate("TrayWatch",
                                           "%1 を補充しています。取り外さないでください。")
                   .arg(Q(profile.Name)));
        TrayRun display;
        RunContext context{one,          m_flow.Platform(), display, m_flow.RunClock(),
                           m_flow.Run(), &display};
        m_refilling = true;
        const RunReport report = StartRun(context);
        m_refilling = false;
        ++refills;
        m_flow.RememberVolumesOf(report, nullptr);
        if (report.devicesDone > 0 && report.failures.empty() && display.flushed)
            notify(QCoreApplication::translate("TrayWatch",
                                               "%1 の補充が終わりました。安全に取り外せます。")
                       .arg(Q(profile.Name)));
        else if (!report.failures.empty())
            notify(QCoreApplication::translate("TrayWatch", "%1 の補充で %n 件の問題がありました。",
                                               nullptr, Count(report.failures.size()))
                       .arg(Q(profile.Name)));
        else
            notify(QCoreApplication::translate("TrayWatch", "%1 は補充されませんでした。")
                       .arg(Q(profile.Name)));
    }
    return refills;
}

void TrayWatch::notify(const QString& text) {
    m_lastMessage = text;
    if (m_icon.isVisible())
        m_icon.showMessage(QStringLiteral("Tumbleload"), text, ProgramIcon());
}

bool TrayWatch::eventFilter(QObject* watched, QEvent* event) {
    // The tray takes the minimised main window only when there is a tray to show it in and a
    // profile to watch for; otherwise minimising stays what it always was.
    if (event->type() == QEvent::WindowStateChange && !m_watching &&
        qobject_cast<MainF*>(watched) && static_cast<QWidget*>(watched)->isMinimized() &&
        QSystemTrayIcon::isSystemTrayAvailable()) {
        auto loaded = LoadAutoRefill(m_flow.Platform(), m_flow.State());
        if (loaded && !loaded.value().empty())
            QTimer::singleShot(0, this, &TrayWatch::EnterTray);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tl
