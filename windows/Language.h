// The language of the windows: Japanese (the texts as written) or English (a translation).
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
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

// Where Qt's own translations are looked for, first found first: a "translations" folder beside
// the program and the program's folder itself (where a zip ships them), then Qt's own folder
// (where a system's Qt keeps them, /usr/share/qt6/translations on Debian).
QStringList QtTranslationFolders();

// Puts Qt's own texts (the message boxes' buttons, the standard dialogs) in the language, from
// qtbase_<language>.qm in the first of `folders` that has it. None for English, Qt's own
// language, nor when no folder has the file: then those texts stay English, which still works.
std::unique_ptr<QTranslator> UseQtTexts(QCoreApplication& app, Language language,
                                        const QStringList& folders = QtTranslationFolders());

} // namespace tl
