// File drops onto the dialogs' path fields.
#include "windows/FolderDrop.h"

#include "services/PathHelpers.h"
#include "services/Services.h"
#include "windows/PathBox.h"
#include "windows/Texts.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

namespace tl {

FolderDrop::FolderDrop(Services& services, QLineEdit* target)
    : QObject(target), m_services(services), m_target(target) {}

void FolderDrop::Watch(QWidget* widget) {
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
}

bool FolderDrop::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!drag->mimeData()->hasUrls())
            return false; // dropped text goes to the box itself (see below)
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData()->hasUrls()) {
            // A native path dropped as text on the box replaces its text in letter form; other
            // text is inserted by the box as usual.
            if (watched != m_target || !drop->mimeData()->hasText())
                return false;
            const auto form = NativeInLetterForm(m_services, drop->mimeData()->text().trimmed());
            if (!form)
                return false;
            drop->acceptProposedAction();
            m_target->setText(*form);
            return true;
        }
        drop->acceptProposedAction();
        const QUrl first = drop->mimeData()->urls().value(0);
        if (!first.isLocalFile())
            return true;
        // A file outside every drive has no path in the program's form; the box stays as it is.
        if (const auto path = NativeInLetterForm(m_services, first.toLocalFile()))
            m_target->setText(Q(ResolveShortcut(m_services, U(*path))));
        return true;
    }
    default:
        return false;
    }
}

} // namespace tl
