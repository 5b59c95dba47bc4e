// Native paths into the path boxes, and the boxes' right-click menu.
#include "windows/PathBox.h"

#include "services/Services.h"
#include "windows/Texts.h"
#include "windows/WindowFlow.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace tl {

// Converts native paths to the drive-letter form the program works with, and builds the
// right-click menu that fills a path box. Typed text and picked folders go through the same
// conversion, which yields nothing when no drive holds the path. The caller decides what that
// means: typed text stays as it was, while a picked folder is reported and the box keeps its old
// content. The signal handlers hold the services and the flow by reference, so both must outlive
// the box and the dialog.
std::optional<QString> NativeInLetterForm(Services& services, const QString& native) {
    // Some file managers end a folder's address with "/"; the program's paths never end in a
    // separator below the drive root.
    QString trimmed = native;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    // A text without a UTF-8 form (half a surrogate pair) is left as it is, for OK to refuse.
    const std::string utf8 = trimmed.toStdString();
    if (trimmed.isEmpty() || QString::fromStdString(utf8) != trimmed)
        return std::nullopt;
    const auto path = services.FromNativePath(utf8);
    if (!path)
        return std::nullopt;
    return Q(*path);
}

QString LetterForm(Services& services, const QString& text) {
    return NativeInLetterForm(services, text).value_or(text);
}

void KeepLetterForm(Services& services, QLineEdit* box) {
    // Setting the text from code does not emit editingFinished, so the handler cannot trigger
    // itself. With the box as context, the connection ends when the box is destroyed.
    QObject::connect(box, &QLineEdit::editingFinished, box, [&services, box] {
        const QString form = LetterForm(services, box->text());
        if (form != box->text())
            box->setText(form);
    });
}

namespace {

void PickInto(WindowFlow& flow, QWidget* dialog, QLineEdit* box) {
    Services& services = flow.Platform();
    // The folder dialog needs a native path, so the box's text goes to letter form and back to
    // native; where that fails, the start is empty.
    const QString start =
        Q(services.NativePathText(U(LetterForm(services, box->text()))).value_or(u""));
    const QString picked = flow.PickFolder(dialog, start);
    if (picked.isEmpty())
        return;
    const std::optional<QString> path = NativeInLetterForm(services, picked);
    if (!path) {
        flow.Tell(dialog, NoLetteredDriveText(picked));
        return;
    }
    box->setText(*path);
}

} // namespace

void AddPathMenu(WindowFlow& flow, QWidget* dialog, QLineEdit* box, bool drives) {
    dialog->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(
        dialog, &QWidget::customContextMenuRequested, dialog,
        [&flow, dialog, box, drives](const QPoint& at) {
            // Made afresh each time: the drives are those of this moment.
            delete dialog->findChild<QMenu*>(QStringLiteral("PathMenu"),
                                             Qt::FindDirectChildrenOnly);
            auto* menu = new QMenu(dialog);
            menu->setObjectName(QStringLiteral("PathMenu"));
            menu->setAttribute(Qt::WA_DeleteOnClose);
            // The menu and its actions belong to the dialog, not to the box, so an action could
            // fire after the box is gone; the QPointer is null by then.
            QPointer<QLineEdit> target = box;
            QAction* pick =
                menu->addAction(QCoreApplication::translate("PathBox", "フォルダを選択..."));
            pick->setObjectName(QStringLiteral("PickFolder"));
            QObject::connect(pick, &QAction::triggered, dialog, [&flow, dialog, target] {
                if (target)
                    PickInto(flow, dialog, target);
            });
            if (drives) {
                menu->addSection(QCoreApplication::translate("PathBox", "ドライブ"));
                Services& services = flow.Platform();
                for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
                    if (!services.DriveExists(letter))
                        continue;
                    const QString root = QString(QChar(letter)) + QStringLiteral(":\\");
                    // A drive that is not ready is still listed, by its letter alone, without
                    // being asked for a description.
                    const std::u16string known =
                        services.IsReady(letter) ? services.DriveDescription(letter) : u"";
                    QAction* drive = menu->addAction(
                        known.empty() ? root.left(2)
                                      : QStringLiteral("%1  %2").arg(root.left(2), Q(known)));
                    drive->setObjectName(QStringLiteral("Drive") + QChar(letter));
                    QObject::connect(drive, &QAction::triggered, dialog, [target, root] {
                        if (target)
                            target->setText(root);
                    });
                }
            }
            // popup() returns at once, so the menu has to live on the heap until it closes.
            menu->popup(dialog->mapToGlobal(at));
        });
}

} // namespace tl
