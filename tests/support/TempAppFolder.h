#pragma once
#include "app/TMain.h"

#include <QString>
#include <QTemporaryDir>

/// A program folder in a temporary directory: config/ with the built
/// installation data, users/ and fund/. Removed with the object.
class TempAppFolder {
public:
    TempAppFolder();
    QString path() const { return m_dir.path() + QLatin1Char('/'); }
    QString config() const { return path() + QStringLiteral("config/"); }
    /// Puts the installation's own config/server.ini back, unchanged (the
    /// folder starts with the update server left out).
    void useShippedServerIni() const;
    /// A TMain pointed at this folder.
    TMain main() const;
    /// Writes a UTF-8 text as a GB18030 file (an INI fixture).
    static void writeIni(const QString &file, const QString &text);

private:
    QTemporaryDir m_dir;
};
