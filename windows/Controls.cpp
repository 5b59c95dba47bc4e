// The fixed dialog frame shared by the main window, the settings window and the device dialog.
#include "windows/Controls.h"

namespace tl {

void MakeFixedDialog(QWidget* window, QSize clientSize) {
    window->setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    window->setFixedSize(clientSize);
}

} // namespace tl
