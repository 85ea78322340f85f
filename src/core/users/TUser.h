#pragma once
#include <QString>

class TMain;

/// Login states of the current user.
enum LoginStates {
    LoginOk = 500,
    LoginRefused = 502,
    UserCreated = 550,
    UserAbandoned = 551,
};

/// The logged-in user (or the user being created).
class TUser {
public:
    int UserID = 0;
    QString NickName, PwdMD5, Email, Password;
    QString UserFolder, MyIni, ListIni, ChartIni;
    int LoginState = 0;

    /// UserFolder = <users>/user<N>/ and the three INI paths below it.
    void SetFolders(const QString &usersFolder);
    /// Creates UserFolder; LoginState 0 on success, 1 on failure.
    void CreateUserFolder();
    void WriteUserToMyIni() const;
    void WriteUserToUsersIni(const TMain &main) const;
    /// The database file of the user.
    QString DatabasePath() const { return UserFolder + QStringLiteral("lumb.sqlite"); }
};
