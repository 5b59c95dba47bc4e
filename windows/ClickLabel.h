// A transparent label that takes clicks: the main window's hotspots.
#pragma once

#include <QLabel>
#include <QMouseEvent>

namespace tl {

class ClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override {
        m_pressed = event->button() == Qt::LeftButton;
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A press that is dragged off the hotspot before release is no click.
        const bool click = m_pressed && event->button() == Qt::LeftButton &&
                           rect().contains(event->position().toPoint());
        m_pressed = false;
        if (click)
            emit clicked();
    }

    // The second press of a double click arrives as this event; it is no new click, so a
    // double click on the start hotspot starts one run, not two.
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        m_pressed = false;
        event->accept();
    }

private:
    bool m_pressed = false;
};

} // namespace tl
