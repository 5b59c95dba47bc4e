// File drops onto the dialogs' path fields.
#include "windows/FolderDrop.h"

#include "services/PathHelpers.h"
#include "services/Services.h"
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

bool FolderDrop::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!drag->mimeData()->hasUrls())
            return false;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData()->hasUrls())
            return false;
        drop->acceptProposedAction();
        const QUrl first = drop->mimeData()->urls().value(0);
        if (!first.isLocalFile())
            return true;
        // Some file managers end a folder's address with "/"; the program's paths never end
        // in a separator below the drive root.
        QString native = first.toLocalFile();
        while (native.size() > 1 && native.endsWith(u'/'))
            native.chop(1);
        // A file outside every drive has no path in the program's form; the box stays as it is.
        const auto path = m_services.FromNativePath(native.toStdString());
        if (path)
            m_target->setText(Q(ResolveShortcut(m_services, *path)));
        return true;
    }
    default:
        return false;
    }
}

} // namespace tl
