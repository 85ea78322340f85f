/*
 * Sets a user's folder and INI paths, creates the folder, and writes the user's entry into my.ini
 * and the shared users.ini.
 */
#include "TUser.h"

#include "app/TMain.h"
#include "settings/IniFile.h"
#include "settings/PrivateFiles.h"

#include <QDir>

void TUser::SetFolders(const QString &usersFolder)
{
    // usersFolder is joined without a separator, so it must end in one: "/data/users/" with UserID
    // 3 gives "/data/users/user3/".
    UserFolder = usersFolder + QStringLiteral("user%1/").arg(UserID);
    MyIni = UserFolder + QStringLiteral("my.ini");
    ListIni = UserFolder + QStringLiteral("list.ini");
    ChartIni = UserFolder + QStringLiteral("chart.ini");
}

void TUser::CreateUserFolder()
{
    // The user's folder is the user's alone (0700).
    LoginState = QDir().mkpath(UserFolder) ? 0 : 1;
    if (LoginState == 0) PrivateFiles::makePrivate(UserFolder);
}

namespace {
void writeEntry(const QString &file, const QString &section, const TUser &u)
{
    WriteIniInteger(file, section, QStringLiteral("UserID"), u.UserID);
    WriteIniString(file, section, QStringLiteral("NickName"), u.NickName);
    WriteIniString(file, section, QStringLiteral("PwdMD5"), u.PwdMD5);
    WriteIniString(file, section, QStringLiteral("Email"), u.Email);
}
} // namespace

void TUser::WriteUserToMyIni() const { writeEntry(MyIni, QStringLiteral("user"), *this); }

void TUser::WriteUserToUsersIni(const TMain &main) const
{
    // Each user has a section named by number, such as "user3", so entries of different users
    // never share keys.
    writeEntry(main.UsersIni, QStringLiteral("user%1").arg(UserID), *this);
    // It holds the password digests: readable by this account only.
    PrivateFiles::makePrivate(main.UsersIni);
}
