// Message boxes with the program's title.
#include "windows/Prompt.h"

#include "windows/MessageFont.h"

#include <QMessageBox>

namespace tl {

PromptAnswer MessageBoxPrompt::Ask(QWidget* parent, const QString& text, PromptButtons buttons) {
    // Messages keep the CR LF line breaks of their texts; the toolkit only needs the LF.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox::StandardButtons shownButtons = QMessageBox::Ok;
    if (buttons == PromptButtons::YesNo)
        shownButtons = QMessageBox::Yes | QMessageBox::No;
    else if (buttons == PromptButtons::OkCancel)
        shownButtons = QMessageBox::Ok | QMessageBox::Cancel;
    QMessageBox box(QMessageBox::NoIcon, kProgramTitle, shown, shownButtons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setFont(MessageFont(box.font(), shown));
    const int answer = box.exec();
    if (buttons == PromptButtons::Ok)
        return PromptAnswer::Ok;
    if (buttons == PromptButtons::OkCancel)
        return answer == QMessageBox::Ok ? PromptAnswer::Ok : PromptAnswer::Cancel;
    return answer == QMessageBox::Yes ? PromptAnswer::Yes : PromptAnswer::No;
}

} // namespace tl
