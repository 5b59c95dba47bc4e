// Folders dropped from the file manager onto a label or a text box fill a path box.
#pragma once

#include <QObject>

class QLineEdit;
class QWidget;

namespace tl {

class Services;

// Watches drop targets. A drop that offers a list of files puts the first one, in the
// program's path form and with a shortcut resolved, into the target box; anything else is left
// to the widget (a text box still takes dropped text itself).
class FolderDrop : public QObject {
public:
    FolderDrop(Services& services, QLineEdit* target);
    void Watch(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Services& m_services;
    QLineEdit* m_target;
};

} // namespace tl
