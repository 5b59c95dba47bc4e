// The dialogs' path boxes: native paths typed, dropped or picked there become the program's
// paths, and the right-click menu offers the system's folder dialog and lists the drives.
#pragma once

#include <QString>
#include <optional>

class QLineEdit;
class QWidget;

namespace tl {

class Services;
class WindowFlow;

// The letter form of the native path `native` (a trailing "/" aside), or nothing when no drive
// holds it.
std::optional<QString> NativeInLetterForm(Services& services, const QString& native);

// The program's form of a path in a box: the letter form of a native path that a drive holds
// (/media/me/CARD/Music as E:\Music); anything else as it is.
QString LetterForm(Services& services, const QString& text);

// Turns a native path typed into `box` into its letter form when the editing ends.
void KeepLetterForm(Services& services, QLineEdit* box);

// Gives `dialog` a right-click menu ("PathMenu") for `box`: the system's folder dialog, whose
// folder goes into the box in letter form, and, with `drives`, every drive's letter with what it
// is known by (its mount point or volume label), which puts the drive's root into the box.
void AddPathMenu(WindowFlow& flow, QWidget* dialog, QLineEdit* box, bool drives);

} // namespace tl
