// The font of a message box's text.
#include "windows/MessageFont.h"

#include <QFontDatabase>
#include <QStringList>

namespace tl {

// Looks at single UTF-16 units, so ideographs stored as surrogate pairs match no range. Empty text
// gives false.
bool HasJapanese(const QString& text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // For example, U+3042 falls in the first range and the full-width U+FF21 in the last.
        if ((u >= 0x3000 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x9FFF) ||
            (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF))
            return true;
    }
    return false;
}

namespace {

bool DrawsJapanese(const QString& family) {
    return QFontDatabase::writingSystems(family).contains(QFontDatabase::Japanese);
}

} // namespace

QFont MessageFont(const QFont& font, const QString& text) {
    if (!HasJapanese(text) || DrawsJapanese(font.family()))
        return font;
    // The systems' own proportional Japanese user-interface fonts first, then any other.
    static const char* const preferred[] = {"Yu Gothic UI",     "Meiryo UI",  "MS UI Gothic",
                                            "Noto Sans CJK JP", "VL PGothic", "IPAPGothic",
                                            "TakaoPGothic",     "VL Gothic"};
    const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
    QString family;
    // The order of the array decides: the first name that is installed wins.
    for (const char* name : preferred) {
        if (japanese.contains(QLatin1String(name))) {
            family = QLatin1String(name);
            break;
        }
    }
    // Takes effect only if no preferred family was found, and then keeps the first usable one.
    for (const QString& f : japanese) {
        // Names beginning with @ are Windows' fonts for vertical text.
        if (family.isEmpty() && !f.startsWith(QLatin1Char('@')))
            family = f;
    }
    // Without a Japanese family the caller's font stays.
    if (family.isEmpty())
        return font;
    // Copying keeps size and weight; only the family list is replaced.
    QFont chosen = font;
    chosen.setFamilies({family});
    return chosen;
}

} // namespace tl
