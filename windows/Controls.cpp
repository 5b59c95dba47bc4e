// The fixed dialog frame shared by the main window, the settings window and the device dialog.
#include "windows/Controls.h"

#include "windows/ElidedLabel.h"

#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QStyle>
#include <algorithm>

namespace tl {

namespace {

// The width that a one-line caption needs in its box, or 0 where the control has none.
int CaptionWidth(const QWidget* w) {
    const QFontMetrics fm = w->fontMetrics();
    if (const auto* check = qobject_cast<const QCheckBox*>(w)) {
        if (check->text().isEmpty())
            return 0;
        return fm.horizontalAdvance(check->text()) +
               w->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
               w->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
    }
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->text().isEmpty() || label->wordWrap())
            return 0;
        const QMargins m = label->contentsMargins();
        return fm.horizontalAdvance(label->text()) + m.left() + m.right();
    }
    return 0;
}

} // namespace

void MakeFixedDialog(QWidget* window, QSize clientSize) {
    window->setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    window->setFixedSize(clientSize);
}

void UseDialogFont(QWidget* window) {
    QFont font = window->font();
    font.setPointSize(9);
    window->setFont(font);
}

QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, QRect twips) {
    // A caption that a wider font would still not fit shows its beginning and its end.
    auto* label = AddControl<ElidedLabel>(parent, name, twips);
    label->setText(text);
    return label;
}

void FitCaptions(QWidget* window) {
    const QList<QWidget*> controls = window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    const int right = window->width() - Px(120);
    for (QWidget* w : controls) {
        const int need = CaptionWidth(w);
        if (need <= w->width())
            continue;
        // The room reaches to the next control on the same lines, or to the window's margin.
        const QRect box = w->geometry();
        int limit = right;
        for (const QWidget* other : controls) {
            const QRect o = other->geometry();
            if (other != w && o.left() >= box.right() && o.top() <= box.bottom() &&
                o.bottom() >= box.top())
                limit = std::min(limit, o.left() - Px(60));
        }
        w->resize(std::clamp(need, box.width(), std::max(box.width(), limit - box.left())),
                  box.height());
    }
}

} // namespace tl
