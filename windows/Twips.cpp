// Twips to pixels at the screen's logical resolution.
#include "windows/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace tl {

double TwipsPerPixel() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    // A resolution of zero or less also counts as 96, keeping the result finite; 144 gives 10.
    return 1440.0 / (dpi > 0 ? dpi : 96.0);
}

int Px(double twips) {
    // Halves round away from zero: at 15 twips per pixel, 100 becomes 7.
    return static_cast<int>(std::lround(twips / TwipsPerPixel()));
}

QRect TwipsRect(int left, int top, int width, int height) {
    // Each value rounds alone: at 15, left 8 plus width 8 ends at 2, though Px(16) is 1.
    return QRect(Px(left), Px(top), Px(width), Px(height));
}

QSize TwipsSize(int width, int height) {
    return QSize(Px(width), Px(height));
}

} // namespace tl
