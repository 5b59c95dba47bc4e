// The embedded skin and icon.
#include "windows/Resources.h"

// Q_INIT_RESOURCE must be expanded outside any namespace.
static void initTumbleloadResources() {
    Q_INIT_RESOURCE(tumbleload);
}

namespace tl {

void InitResources() {
    static const bool done = (initTumbleloadResources(), true);
    (void)done;
}

QPixmap SkinPicture() {
    InitResources();
    return QPixmap(QStringLiteral(":/skin.bmp"));
}

QIcon ProgramIcon() {
    InitResources();
    return QIcon(QStringLiteral(":/icon.bmp"));
}

} // namespace tl
