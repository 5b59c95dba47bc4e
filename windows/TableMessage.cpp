// A message with its values in a column.
#include "windows/TableMessage.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl {

namespace {

// Lays out a message as a grid of plain-text labels above a row of buttons. The text is cut at its
// line breaks: a line with a tab becomes a label cell and a value cell, and one without spans both
// columns. The cells are children of the dialog, which deletes them.
QLabel* cell(QWidget* parent, const QString& text, const char* name) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

TableMessage::TableMessage(QWidget* parent, const QString& title, const QString& text,
                           QDialogButtonBox::StandardButtons buttons)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TableMessage"));
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 2);
    grid->setVerticalSpacing(0);
    int row = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab < 0) {
            grid->addWidget(cell(this, line, "MessageLine"), row++, 0, 1, 2);
            continue;
        }
        grid->addWidget(cell(this, line.left(tab), "MessageLabel"), row, 0);
        // Only the first tab divides the line: "a\tb\tc" gives "a" and "b\tc". The row advances
        // here, after both cells have used it.
        grid->addWidget(cell(this, line.mid(tab + 1), "MessageValue"), row++, 1);
    }
    // The values' column takes what room is left; the labels keep their widths.
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addSpacing(fontMetrics().height() / 2);
    auto* box = new QDialogButtonBox(buttons, this);
    layout->addWidget(box);
    // Passing the standard button to done() lets the caller tell Yes from Ok, which accept() would
    // merge into one result.
    connect(box, &QDialogButtonBox::clicked, this,
            [this, box](QAbstractButton* b) { done(box->standardButton(b)); });
    layout->setSizeConstraint(QLayout::SetFixedSize);
    if (QPushButton* first = box->button(QDialogButtonBox::Ok))
        first->setDefault(true);
    else if (QPushButton* yes = box->button(QDialogButtonBox::Yes))
        yes->setDefault(true);
}

} // namespace tl
