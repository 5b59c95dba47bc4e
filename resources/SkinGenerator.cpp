// Paints the main window's skin and the program's icon; their output is committed beside it.
//
// Usage: skin_generator OUTPUT_FOLDER (writes skin.bmp and icon.bmp there).
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <cstdio>

namespace {

const QColor kGround(0xd4, 0xd4, 0xd0);
const QColor kShadow(0x80, 0x80, 0x7c);
const QColor kHighlight(0xff, 0xff, 0xff);

// The large round start button: a bevelled disc with a bright face.
void paintRoundButton(QPainter& p, QPointF centre, qreal radius) {
    p.setPen(Qt::NoPen);
    p.setBrush(kShadow);
    p.drawEllipse(centre + QPointF(1.5, 1.5), radius, radius);
    QLinearGradient rim(centre - QPointF(radius, radius), centre + QPointF(radius, radius));
    rim.setColorAt(0, kHighlight);
    rim.setColorAt(1, QColor(0x60, 0x68, 0x78));
    p.setBrush(rim);
    p.drawEllipse(centre, radius, radius);
    QRadialGradient face(centre - QPointF(radius * 0.35, radius * 0.4), radius * 1.3);
    face.setColorAt(0, QColor(0xa8, 0xc8, 0xf0));
    face.setColorAt(0.6, QColor(0x40, 0x70, 0xb8));
    face.setColorAt(1, QColor(0x18, 0x38, 0x78));
    p.setBrush(face);
    p.drawEllipse(centre, radius - 4, radius - 4);
}

void paintLabel(QPainter& p, const QRectF& box, const QString& text, const QFont& font,
                const QColor& colour, bool shadow) {
    p.setFont(font);
    if (shadow) {
        p.setPen(QColor(0x10, 0x20, 0x40));
        p.drawText(box.translated(1, 1), Qt::AlignCenter, text);
    }
    p.setPen(colour);
    p.drawText(box, Qt::AlignCenter, text);
}

QImage paintSkin() {
    QImage skin(128, 192, QImage::Format_RGB32);
    skin.fill(kGround);
    QPainter p(&skin);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    paintRoundButton(p, QPointF(64, 60), 57);
    QFont title("DejaVu Sans");
    title.setPixelSize(20);
    title.setBold(true);
    paintLabel(p, QRectF(7, 30, 114, 28), QStringLiteral("Tumble"), title, Qt::white, true);
    paintLabel(p, QRectF(7, 58, 114, 28), QStringLiteral("load"), title, Qt::white, true);

    // Recessed display panel: dark upper and left edges, light lower and right ones.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(14, 125, 102, 25), QColor(0xc8, 0xcc, 0x98));
    p.setPen(kShadow);
    p.drawLine(14, 125, 115, 125);
    p.drawLine(14, 125, 14, 149);
    p.setPen(kHighlight);
    p.drawLine(15, 149, 115, 149);
    p.drawLine(115, 126, 115, 149);

    // Flat settings button with its one-pixel frame from (10, 159) to (117, 182).
    p.fillRect(QRect(11, 160, 106, 22), QColor(0xe4, 0xe4, 0xe0));
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(Qt::NoBrush);
    p.drawRect(10, 159, 107, 23);
    p.setRenderHint(QPainter::Antialiasing);
    QFont small("DejaVu Sans");
    small.setPixelSize(11);
    paintLabel(p, QRectF(11, 160, 106, 22), QStringLiteral("Setting Options"), small,
               QColor(0x20, 0x20, 0x20), false);
    return skin;
}

QImage paintIcon() {
    QImage icon(64, 64, QImage::Format_RGB32);
    icon.fill(kGround);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    paintRoundButton(p, QPointF(31.5, 31.5), 29);
    QFont font("DejaVu Sans");
    font.setPixelSize(26);
    font.setBold(true);
    paintLabel(p, QRectF(2, 2, 60, 60), QStringLiteral("TL"), font, Qt::white, true);
    return icon;
}

} // namespace

int main(int argc, char** argv) {
    // A GUI application object gives QPainter its fonts; no window is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: skin_generator OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // Qt writes 32-bit images as 24-bit bitmaps.
    if (!paintSkin().save(out.filePath("skin.bmp"), "BMP") ||
        !paintIcon().save(out.filePath("icon.bmp"), "BMP")) {
        std::fprintf(stderr, "skin_generator: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
