// Keeping a window inside the screen.
#include "windows/Placement.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

namespace tl {

namespace {

const char* const kScrollName = "FitScroll";

// Moves the window's contents, as they are, into a scroll area that fills it: a layout goes
// into the scroll area's widget with every control it manages; controls placed by hand go
// there at their places, the widget taking the window's size. Windows of their own (menus,
// dialogs) stay children of the window.
QScrollArea* wrapInScrollArea(QWidget* window) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("FitContent"));
    if (QLayout* layout = window->layout()) {
        content->setLayout(layout); // reparents the layout and the controls it manages
    } else {
        content->setFixedSize(window->size());
        const QList<QWidget*> children = window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* child : children) {
            if (child->isWindow())
                continue;
            const bool shown = !child->isHidden();
            const QRect place = child->geometry();
            child->setParent(content);
            child->setGeometry(place);
            child->setVisible(shown);
        }
    }
    auto* scroll = new QScrollArea(window);
    scroll->setObjectName(QLatin1String(kScrollName));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    content->show();
    return scroll;
}

} // namespace

void FitInside(QWidget* window, const QRect& area) {
    if (!window || area.isEmpty())
        return;
    const QRect frame = window->frameGeometry();
    const QSize decoration = frame.size() - window->size();
    const QSize room = area.size() - decoration;
    auto* scroll =
        window->findChild<QScrollArea*>(QLatin1String(kScrollName), Qt::FindDirectChildrenOnly);
    if (!scroll && (window->width() > room.width() || window->height() > room.height()))
        scroll = wrapInScrollArea(window);
    if (scroll) {
        // The designed size, with room for a scroll bar across where the other one shows.
        QSize whole = scroll->widget()->sizeHint().expandedTo(scroll->widget()->size());
        if (scroll->widget()->layout())
            whole = scroll->widget()->layout()->totalSizeHint();
        const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
        QSize fit = whole;
        if (whole.height() > room.height())
            fit.rwidth() += bar;
        if (fit.width() > room.width())
            fit.rheight() += bar;
        fit = fit.boundedTo(room);
        const bool fixed = window->minimumSize() == window->maximumSize();
        if (fixed) {
            window->setFixedSize(fit);
        } else {
            window->setMinimumSize(window->minimumSize().boundedTo(fit));
            window->resize(fit);
        }
    }
    const QRect now = window->frameGeometry();
    const int x = std::max(area.left(), std::min(now.left(), area.right() + 1 - now.width()));
    const int y = std::max(area.top(), std::min(now.top(), area.bottom() + 1 - now.height()));
    if (x != now.left() || y != now.top())
        window->move(x, y); // a window's position is its frame's
}

void KeepInsideScreen(QWidget* window) {
    if (!window)
        return;
    QScreen* screen = QGuiApplication::screenAt(window->frameGeometry().center());
    if (!screen)
        screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    FitInside(window, screen->availableGeometry());
}

} // namespace tl
