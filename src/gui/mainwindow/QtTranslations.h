#pragma once
#include <QLocale>
#include <QString>

/// Loads Qt's own translations (qtbase: the standard buttons of message
/// boxes, file dialogs and button boxes, the line edits' context menus) for
/// `locale` from Qt's translations folder and installs them for the whole
/// program. Returns the file loaded, or an empty string when the folder has
/// none for that language (the buttons then keep Qt's English texts).
QString InstallQtTranslations(const QLocale &locale = QLocale(QLocale::Chinese, QLocale::China));
