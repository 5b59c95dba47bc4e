// The skinned main window: the start and settings hotspots and the run's status labels.
#pragma once

#include "engine/RunDisplay.h"
#include "engine/RunTypes.h"

#include <QMargins>
#include <QPixmap>
#include <QWidget>
#include <memory>

class QAction;
class QLabel;
class QMenu;

namespace tl {

class ClickLabel;
class WindowFlow;

// The client size that the load step gives the main window. The outside is r x 128 by r x 208
// twips, r being the outer width in twips per pixel of client width as the window is before
// the change; the client is what `frame` leaves of it.
QSize MainClientSize(int outerWidth, int clientWidth, QMargins frame, double twipsPerPixel);

struct RunReport;

// The messages that follow a run: an unreadable library, the devices left untouched, and the
// file operations that failed, in that order.
void ReportRun(WindowFlow& flow, QWidget* parent, const RunReport& report);

class MainF : public QWidget, public RunDisplay {
    Q_OBJECT
public:
    explicit MainF(WindowFlow& flow);
    ~MainF() override;

    bool Running() const { return m_running; }

    // RunDisplay
    void SetMessL(const std::u16string& text) override;
    void SetWorkL(const std::u16string& text) override;
    void SetPercL(const std::u16string& text) override;
    void SetPercT(const std::u16string& text) override;
    void Yield() override;
    void SetMainEnabled(bool enabled) override;
    bool StopRequested() override { return m_stopRequested; }

    // Asks the run to end after the file being copied or deleted.
    void RequestStop();
    // Shows what a run would do now, changing nothing.
    void ShowPreview();

protected:
    // Esc and the right-click menu reach the window while a run disables it.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void load();
    void startRun();
    // A run or preview over `settings`, each profile with its options, drawn on `clock`, shown
    // in this window.
    RunContext runContext(const SetParState& settings, Clock& clock);

    WindowFlow& m_flow;
    QPixmap m_skin;
    ClickLabel* m_start;
    ClickLabel* m_settings;
    QLabel* m_messL;
    QLabel* m_workL;
    QLabel* m_percT;
    QLabel* m_percL;
    std::unique_ptr<QMenu> m_menu;
    QAction* m_preview;
    QAction* m_stop;
    bool m_running = false;
    bool m_stopRequested = false;
};

} // namespace tl
