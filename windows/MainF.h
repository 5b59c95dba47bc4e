// The skinned main window: the start and settings hotspots and the run's status labels.
#pragma once

#include "engine/RunDisplay.h"

#include <QMargins>
#include <QPixmap>
#include <QWidget>

class QLabel;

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

    bool Running() const { return m_running; }

    // RunDisplay
    void SetMessL(const std::u16string& text) override;
    void SetWorkL(const std::u16string& text) override;
    void SetPercL(const std::u16string& text) override;
    void SetPercT(const std::u16string& text) override;
    void Yield() override;
    void SetMainEnabled(bool enabled) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void load();
    void startRun();

    WindowFlow& m_flow;
    QPixmap m_skin;
    ClickLabel* m_start;
    ClickLabel* m_settings;
    QLabel* m_messL;
    QLabel* m_workL;
    QLabel* m_percT;
    QLabel* m_percL;
    bool m_running = false;
};

} // namespace tl
