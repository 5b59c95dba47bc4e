// Window geometry is designed in twips (1/1440 inch); this turns it into the toolkit's pixels.
#pragma once

#include <QRect>
#include <QSize>

namespace tl {

// Twips per pixel at the primary screen's logical resolution: 15 at 96 dots per inch.
double TwipsPerPixel();

// A length in twips as whole pixels.
int Px(double twips);

QRect TwipsRect(int left, int top, int width, int height);
QSize TwipsSize(int width, int height);

} // namespace tl
