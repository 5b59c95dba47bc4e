// A message whose lines hold label and value pairs, shown with the values in a column.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QString>

namespace tl {

// A dialog of `text` with `buttons` below it. A line holding a tab is a row of two cells, the
// part before the tab and the rest, each in its column of a grid, so that the values start at
// one x whatever the font makes of the labels' widths; any other line spans both columns.
// exec() gives the standard button clicked, or 0 when the dialog was closed otherwise.
class TableMessage : public QDialog {
    Q_OBJECT
public:
    TableMessage(QWidget* parent, const QString& title, const QString& text,
                 QDialogButtonBox::StandardButtons buttons);
};

} // namespace tl
