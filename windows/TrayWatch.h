// While the main window is minimised, a tray icon that watches for devices being connected and
// refills a profile that has the option, once per plug-in.
#pragma once

#include "engine/PlugWatch.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <set>

namespace tl {

class WindowFlow;

class TrayWatch : public QObject {
    Q_OBJECT
public:
    explicit TrayWatch(WindowFlow& flow);

    // The tray icon's menu, rebuilt for the profiles as they are.
    QMenu& Menu();
    // True while the main window waits in the tray and devices are watched.
    bool Watching() const { return m_watching; }
    // Hides the minimised main window into the tray and starts watching; what is connected
    // now is not refilled. Only the main window can wait in the tray: with another window
    // open, nothing happens.
    void EnterTray();
    // Shows the main window again and stops watching.
    void LeaveTray();
    // One look at the devices: refills each profile with the option whose device was
    // connected since the last look, unless a run is going. Gives the number of refills.
    int Look();
    // The last notification, for the tests.
    QString LastMessage() const { return m_lastMessage; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<ProfileSighting> sightings(std::set<std::u16string>& names);
    void notify(const QString& text);
    void rebuildMenu();

    WindowFlow& m_flow;
    QPointer<QWidget> m_main; // hidden while in the tray, so the flow does not list it
    QSystemTrayIcon m_icon;
    QMenu m_menu;
    QTimer m_timer;
    PlugWatch m_watch;
    bool m_watching = false;
    bool m_refilling = false;
    QString m_lastMessage;
};

} // namespace tl
