// The translator of the windows' texts, embedded as a resource.
#include "windows/Language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

// Q_INIT_RESOURCE must be expanded outside any namespace.
static void InitTranslations() {
    // Registers the embedded files, which a static library's resources need before a ":/" path can
    // find them; UseLanguage therefore calls this before load.
    Q_INIT_RESOURCE(tumbleload_translations);
}

namespace tl {

Language ChooseLanguage(const QString& forced, const QLocale& locale) {
    // Case and outer spaces do not count, so " EN " gives English even on a Japanese system. An
    // empty text or another word, such as "fr", falls through to the locale.
    const QString f = forced.trimmed().toLower();
    if (f == QLatin1String("ja"))
        return Language::Japanese;
    if (f == QLatin1String("en"))
        return Language::English;
    return locale.language() == QLocale::Japanese ? Language::Japanese : Language::English;
}

Language StartLanguage() {
    return ChooseLanguage(qEnvironmentVariable("TUMBLELOAD_LANG"), QLocale::system());
}

std::unique_ptr<QTranslator> UseLanguage(QCoreApplication& app, Language language) {
    if (language == Language::Japanese)
        return nullptr;
    InitTranslations();
    auto translator = std::make_unique<QTranslator>();
    // Without the translation the texts stay Japanese, which is still a working program.
    if (!translator->load(QStringLiteral(":/i18n/tumbleload_en.qm")))
        return nullptr;
    // The application does not take ownership, and a destroyed QTranslator removes itself, so a
    // caller that drops the result is back to the Japanese texts.
    app.installTranslator(translator.get());
    return translator;
}

QStringList QtTranslationFolders() {
    const QString program = QCoreApplication::applicationDirPath();
    return {program + QStringLiteral("/translations"), program,
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

std::unique_ptr<QTranslator> UseQtTexts(QCoreApplication& app, Language language,
                                        const QStringList& folders) {
    if (language != Language::Japanese)
        return nullptr;
    auto translator = std::make_unique<QTranslator>();
    for (const QString& folder : folders) {
        // With an empty folder, load would look for the bare file name in the current directory,
        // wherever the program was started.
        if (folder.isEmpty())
            continue;
        if (translator->load(QStringLiteral("qtbase_ja.qm"), folder)) {
            app.installTranslator(translator.get());
            return translator;
        }
    }
    return nullptr;
}

} // namespace tl
