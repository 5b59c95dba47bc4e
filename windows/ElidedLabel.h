// A one-line label that shows a text too long for its box with an ellipsis instead of cutting
// it off; the whole text stays its text and its tooltip.
#pragma once

#include <QEvent>
#include <QLabel>
#include <QPainter>

namespace tl {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // What the box shows: the text, or its beginning and end around an ellipsis. The middle
    // goes, as a path is known by its drive and its last folders.
    QString Shown() const {
        return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(contentsRect(), static_cast<int>(alignment()), Shown());
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ToolTip)
            setToolTip(Shown() == text() ? QString() : text());
        return QLabel::event(e);
    }
};

} // namespace tl
