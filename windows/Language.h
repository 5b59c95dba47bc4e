// The language of the windows: Japanese (the texts as written) or English (a translation).
#pragma once

#include <QLocale>
#include <QString>
#include <QTranslator>
#include <memory>

class QCoreApplication;

namespace tl {

enum class Language { Japanese, English };

// TUMBLELOAD_LANG ("ja" or "en") decides when set; otherwise the locale does: Japanese for
// Japanese, English for every other.
Language ChooseLanguage(const QString& forced, const QLocale& locale);

// The language the program starts in, from its environment and the user's locale.
Language StartLanguage();

// Puts the windows' texts in the language; the translator stays installed while the returned
// object lives (none for Japanese, whose texts need no translation).
std::unique_ptr<QTranslator> UseLanguage(QCoreApplication& app, Language language);

} // namespace tl
