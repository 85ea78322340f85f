/*
 * Builds a throwaway program folder. The constructor copies every installed config file into
 * config/ and blanks the update host. useShippedServerIni puts the shipped server.ini back, main
 * hands out a TMain rooted at the folder, and writeIni stores INI fixtures as GB18030 bytes.
 */
#include "TempAppFolder.h"

#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

TempAppFolder::TempAppFolder()
{
    QDir root(m_dir.path());
    root.mkpath(QStringLiteral("config"));
    root.mkpath(QStringLiteral("users"));
    root.mkpath(QStringLiteral("fund"));
    const QDir source(QStringLiteral(VELORA_CONFIG_DIR));
    const QStringList names = source.entryList(QDir::Files);
    // An empty list means the build's config directory is wrong or absent, so stop at once rather
    // than let tests run in a folder with no configuration.
    if (names.isEmpty()) qFatal("cannot read the installation's config files in %s", VELORA_CONFIG_DIR);
    for (const QString &name : names)
        if (!QFile::copy(source.filePath(name), config() + name))
            qFatal("cannot copy the installation's %s into the test folder", qPrintable(name));
    // No test reaches the installation's update server: the quiet check after
    // login stays off unless a test points it at a server of its own.
    WriteIniString(config() + QStringLiteral("server.ini"), QStringLiteral("server"), QStringLiteral("updatehost"),
                   QString());
}

void TempAppFolder::useShippedServerIni() const
{
    const QString target = config() + QStringLiteral("server.ini");
    // QFile::copy does not overwrite an existing file, so the blanked server.ini written by the
    // constructor must be removed first.
    QFile::remove(target);
    if (!QFile::copy(QStringLiteral(VELORA_CONFIG_DIR "/server.ini"), target)) qFatal("cannot copy the shipped server.ini");
}

TMain TempAppFolder::main() const
{
    TMain m;
    m.SetAppFolder(path());
    return m;
}

void TempAppFolder::writeIni(const QString &file, const QString &text)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write fixture %s", qPrintable(file));
    // The text is encoded before writing, so the file holds GB18030 bytes whatever the QString
    // held.
    QStringEncoder enc("GB18030");
    f.write(enc.encode(text));
}
