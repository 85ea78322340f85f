#pragma once
#include "TUser.h"

#include <QString>

class TMain;

/// MD5 (RFC 1321) of the text's GBK bytes as 32 lower-case hexadecimal digits.
QString Md5Hex(const QString &text);

/// True when some registered user has exactly this nickname (case counts).
bool NicknameExists(const TMain &main, const QString &nickname);

enum class UserField { NickName, Password, Email };
/// The validation message of a field's text, empty when the text passes.
/// The text is looked at without leading and trailing blanks; empty passes.
QString ValidationMessage(UserField field, const QString &text);

/// Outcome of registering a new user, in the order the checks run.
enum class NewUserOutcome {
    Created,
    NicknameInvalid,
    NicknameTaken,
    PasswordInvalid,
    EmailInvalid,
    FolderExists,
    FolderFailed,
};
/// The refusal message of an outcome ("" for Created).
QString NewUserMessage(NewUserOutcome outcome);

/// Checks the three texts and, when they pass, registers the user: number
/// N = UserCount + 1, folder users/user<N>/, the entry in my.ini and users.ini,
/// the template files copied. `user` receives the record. UserCount is raised
/// by the caller after it told the user (SetUserCount), as the last step.
NewUserOutcome RegisterNewUser(const TMain &main, const QString &nickname,
                               const QString &password, const QString &email, TUser &user);

/// Checks a login. In skip mode the nickname alone decides. Returns the user
/// number, or 0 when refused.
int CheckLogin(const TMain &main, const QString &nickname, const QString &password, bool skip);

/// Fills `user` for the registered user N after a successful login.
void LoadLoggedInUser(const TMain &main, int userId, const QString &nickname,
                      const QString &password, TUser &user);

/// Brings the user's INI files up to the templates named in copyfile.ini.
void UpdateUserTemplates(const TMain &main, const TUser &user);
