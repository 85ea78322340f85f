/*
 * Loads Qt's own qtbase translation for a locale from Qt's translations folder and installs it for
 * the whole application, keeping a single installed translator.
 */
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QString InstallQtTranslations(const QLocale &locale)
{
    // One translator for the program's life; a second call replaces the first.
    static QTranslator *installed = nullptr;
    auto *translator = new QTranslator(QCoreApplication::instance());
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        delete translator;
        return {};
    }
    // The old translator is removed only after the new one has loaded, so a failed call leaves it
    // working.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return translator->filePath();
}
