/*
 * Fills the application record's folder and file paths from one program folder, and reads and
 * writes the user count and numbered lists through the settings helpers. SetAppFolder has to run
 * first, because every other method reads a path that it sets.
 */
#include "TMain.h"

#include "settings/FileHelpers.h"
#include "settings/IniFile.h"
#include "settings/NumberedList.h"

void TMain::SetAppFolder(const QString &appFolder)
{
    // Every later path is built by appending to AppFolder, so AppFolder is passed through
    // WithTrailingSeparator first.
    AppFolder = WithTrailingSeparator(appFolder);
    UsersFolder = AppFolder + QStringLiteral("users/");
    ConfigFolder = AppFolder + QStringLiteral("config/");
    UsersIni = ConfigFolder + QStringLiteral("users.ini");
    CopyFileIni = ConfigFolder + QStringLiteral("copyfile.ini");
    FundFolder = AppFolder + QStringLiteral("fund/");
}

int TMain::GetUserCount() const
{
    return ReadIniInteger(UsersIni, QStringLiteral("User"), QStringLiteral("UserCount"), 0);
}

void TMain::SetUserCount(int n) const
{
    WriteIniInteger(UsersIni, QStringLiteral("User"), QStringLiteral("UserCount"), n);
}

QStringList TMain::LoadListToStrings(const QString &group, const QString &file,
                                     const QString &name) const
{
    return ReadList(file, group, name);
}

void TMain::AppendToList(const QString &value, const QString &group, const QString &file,
                         const QString &name) const
{
    ::AppendToList(value, group, file, name);
}
