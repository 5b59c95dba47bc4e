// Message boxes with the program's title, and the system's folder dialog.
#include "windows/Prompt.h"

#include "windows/MessageFont.h"
#include "windows/Placement.h"
#include "windows/TableMessage.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QScreen>

namespace tl {

namespace {

// Keeps a dialog inside the screen each time it is shown, once the toolkit has placed it.
class InsideScreenOnShow : public QObject {
public:
    explicit InsideScreenOnShow(QWidget* dialog) : m_dialog(dialog) {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_dialog && event->type() == QEvent::Show)
            KeepInsideScreen(m_dialog);
        return false;
    }

private:
    QWidget* m_dialog;
};

// A message box grows with its text and cannot scroll: a text of more lines than the screen
// holds goes to the table's dialog, which can.
bool tallerThanScreen(QWidget* parent, const QString& text) {
    QScreen* screen =
        parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    const QFontMetrics metrics(MessageFont(QApplication::font("QMessageBox"), text));
    // The lines, and about four more for the buttons, the margins and the title bar.
    const qsizetype lines = text.count(QLatin1Char('\n')) + 1 + 4;
    return lines * metrics.lineSpacing() > screen->availableGeometry().height();
}

// A text with label and value pairs: the values in a column of their own.
PromptAnswer askWithTable(QWidget* parent, const QString& text, PromptButtons buttons) {
    QDialogButtonBox::StandardButtons shownButtons = QDialogButtonBox::Ok;
    if (buttons == PromptButtons::YesNo)
        shownButtons = QDialogButtonBox::Yes | QDialogButtonBox::No;
    else if (buttons == PromptButtons::OkCancel)
        shownButtons = QDialogButtonBox::Ok | QDialogButtonBox::Cancel;
    TableMessage box(parent, kProgramTitle, text, shownButtons);
    box.setFont(MessageFont(box.font(), text));
    InsideScreenOnShow keep(&box);
    const int answer = box.exec();
    if (buttons == PromptButtons::Ok)
        return PromptAnswer::Ok;
    if (buttons == PromptButtons::OkCancel)
        return answer == QDialogButtonBox::Ok ? PromptAnswer::Ok : PromptAnswer::Cancel;
    return answer == QDialogButtonBox::Yes ? PromptAnswer::Yes : PromptAnswer::No;
}

} // namespace

PromptAnswer MessageBoxPrompt::Ask(QWidget* parent, const QString& text, PromptButtons buttons) {
    // Messages keep the CR LF line breaks of their texts; the toolkit only needs the LF.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (shown.contains(QLatin1Char('\t')) || tallerThanScreen(parent, shown))
        return askWithTable(parent, shown, buttons);
    QMessageBox::StandardButtons shownButtons = QMessageBox::Ok;
    if (buttons == PromptButtons::YesNo)
        shownButtons = QMessageBox::Yes | QMessageBox::No;
    else if (buttons == PromptButtons::OkCancel)
        shownButtons = QMessageBox::Ok | QMessageBox::Cancel;
    QMessageBox box(QMessageBox::NoIcon, kProgramTitle, shown, shownButtons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setFont(MessageFont(box.font(), shown));
    // Centred on a small window near the screen's edge, the box would open partly off it.
    InsideScreenOnShow keep(&box);
    const int answer = box.exec();
    if (buttons == PromptButtons::Ok)
        return PromptAnswer::Ok;
    if (buttons == PromptButtons::OkCancel)
        return answer == QMessageBox::Ok ? PromptAnswer::Ok : PromptAnswer::Cancel;
    return answer == QMessageBox::Yes ? PromptAnswer::Yes : PromptAnswer::No;
}

QString MessageBoxPrompt::PickFolder(QWidget* parent, const QString& start) {
    return QFileDialog::getExistingDirectory(parent, kProgramTitle, start);
}

} // namespace tl
