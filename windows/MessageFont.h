// The font of a message box's text: one family for every letter of it.
#pragma once

#include <QFont>
#include <QString>

namespace tl {

// `font`, or where `text` holds Japanese and `font`'s family has no Japanese letters, the same
// size in a family that has both the Japanese and the Latin letters. Left to the toolkit, each
// script of a line would be drawn in a fallback font of its own, so that the blanks that indent
// a line, and with them the lines of the preview, would not line up.
QFont MessageFont(const QFont& font, const QString& text);

// Whether `text` holds hiragana, katakana, CJK ideographs or full-width forms.
bool HasJapanese(const QString& text);

} // namespace tl
