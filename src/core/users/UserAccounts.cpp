#include "UserAccounts.h"

#include "app/TMain.h"
#include "settings/FileHelpers.h"
#include "settings/IniFile.h"
#include "settings/TextHelpers.h"
#include "settings/VeloraError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>

QString Md5Hex(const QString &text)
{
    QStringEncoder gbk("GB18030");
    const QByteArray bytes = gbk.encode(text);
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

bool NicknameExists(const TMain &main, const QString &nickname)
{
    const int count = main.GetUserCount();
    for (int n = 1; n <= count; ++n) {
        const QString nick = ReadIniString(main.UsersIni, QStringLiteral("user%1").arg(n),
                                           QStringLiteral("NickName"), QString());
        if (nick == nickname) return true;
    }
    return false;
}

namespace {

bool isNameChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_';
}

bool isMailChar(QChar c) { return isNameChar(c) || c == u'-' || c == u'.'; }

// Letters, digits and "_", 4 to 16 of them; the character test comes first.
// The characters and the shortest length are judged without the blanks at
// the ends, the longest on the text as typed: the login boxes take 16
// characters, so a nickname or password that is longer with its blanks could
// be created but never typed at the login.
QString nameRule(const QString &typed, const QString &text, const char *shortMsg, const char *longMsg,
                 const char *charMsg)
{
    for (QChar c : text)
        if (!isNameChar(c)) return QString::fromUtf8(charMsg);
    if (text.size() < 4) return QString::fromUtf8(shortMsg);
    if (typed.size() > 16) return QString::fromUtf8(longMsg);
    return {};
}

bool emailOk(const QString &text)
{
    const int at = text.indexOf(u'@');
    if (at <= 0 || at == text.size() - 1) return false;
    for (int i = 0; i < text.size(); ++i)
        if (i != at && !isMailChar(text[i])) return false;
    return true;
}

} // namespace

QString ValidationMessage(UserField field, const QString &raw)
{
    const QString text = TrimBoth(raw);
    if (text.isEmpty()) return {};
    switch (field) {
    case UserField::NickName:
        return nameRule(raw, text, "用户昵称短了一些", "用户昵称太长了", "用户名不太符合要求哦");
    case UserField::Password:
        return nameRule(raw, text, "密码短了一些", "密码长了一些", "密码格式好像不太符合要求哦");
    case UserField::Email:
        return emailOk(text) ? QString() : QStringLiteral("电子邮件格式好像还不太对哦！");
    }
    return {};
}

QString NewUserMessage(NewUserOutcome outcome)
{
    switch (outcome) {
    case NewUserOutcome::Created: return {};
    case NewUserOutcome::NicknameInvalid: return QStringLiteral("用户名不规范，请重新输入。");
    case NewUserOutcome::NicknameTaken: return QStringLiteral("用户名已经存在，请重新输入。");
    case NewUserOutcome::PasswordInvalid: return QStringLiteral("密码不合规范，请重新输入。");
    case NewUserOutcome::EmailInvalid: return QStringLiteral("电子邮件格式不规范，请重新输入。");
    case NewUserOutcome::FolderExists: return QStringLiteral("用户路径已经存在。");
    case NewUserOutcome::FolderFailed: return QStringLiteral("创建用户路径错误。");
    }
    return {};
}

NewUserOutcome RegisterNewUser(const TMain &main, const QString &nickname,
                               const QString &password, const QString &email, TUser &user)
{
    if (!ValidationMessage(UserField::NickName, nickname).isEmpty())
        return NewUserOutcome::NicknameInvalid;
    if (NicknameExists(main, nickname)) return NewUserOutcome::NicknameTaken;
    if (!ValidationMessage(UserField::Password, password).isEmpty())
        return NewUserOutcome::PasswordInvalid;
    if (!ValidationMessage(UserField::Email, email).isEmpty()) return NewUserOutcome::EmailInvalid;

    TUser u;
    u.NickName = nickname;
    u.Password = password;
    u.Email = email;
    u.PwdMD5 = Md5Hex(password);
    u.UserID = main.GetUserCount() + 1;
    u.SetFolders(main.UsersFolder);
    if (QFileInfo::exists(u.UserFolder)) return NewUserOutcome::FolderExists;
    u.CreateUserFolder();
    if (u.LoginState != 0) return NewUserOutcome::FolderFailed;
    try {
        u.WriteUserToMyIni();
        u.WriteUserToUsersIni(main);
        const int files = ReadIniInteger(main.CopyFileIni, QStringLiteral("user_file"),
                                         QStringLiteral("filecount"), 0);
        for (int i = 1; i <= files; ++i) {
            const QString name = ReadIniString(main.CopyFileIni, QStringLiteral("user_file"),
                                               QStringLiteral("file%1").arg(i), QString());
            if (name.isEmpty()) continue;
            const QString source = main.ConfigFolder + name;
            if (QFileInfo(source).isFile()) CopyFileBytes(source, u.UserFolder + name);
        }
    } catch (const VeloraError &) {
        // The folder made a moment ago goes again: left half filled, it would
        // refuse every later try with "用户路径已经存在。".
        QDir(u.UserFolder).removeRecursively();
        throw;
    }
    user = u;
    return NewUserOutcome::Created;
}

int CheckLogin(const TMain &main, const QString &nickname, const QString &password, bool skip)
{
    const QString digest = Md5Hex(password);
    const int count = main.GetUserCount();
    int found = 0;
    // Every entry is looked at, so a later entry with the same nickname decides.
    for (int n = 1; n <= count; ++n) {
        const QString section = QStringLiteral("user%1").arg(n);
        if (ReadIniString(main.UsersIni, section, QStringLiteral("NickName"), QString()) != nickname)
            continue;
        const QString stored = ReadIniString(main.UsersIni, section, QStringLiteral("PwdMD5"), QString());
        found = (skip || stored == digest) ? n : 0;
    }
    return found;
}

void LoadLoggedInUser(const TMain &main, int userId, const QString &nickname,
                      const QString &password, TUser &user)
{
    user.NickName = nickname;
    user.PwdMD5 = Md5Hex(password);
    user.UserID = userId;
    user.SetFolders(main.UsersFolder);
    user.LoginState = LoginOk;
}

void UpdateUserTemplates(const TMain &main, const TUser &user)
{
    const QString list = QStringLiteral("user_file");
    const int files = ReadIniInteger(main.CopyFileIni, list, QStringLiteral("filecount"), 0);
    const QString version = QStringLiteral("version");
    for (int i = 1; i <= files; ++i) {
        const QString name = ReadIniString(main.CopyFileIni, list, QStringLiteral("file%1").arg(i), QString());
        // The extension test is exact: "db.INI" is never upgraded.
        if (!name.endsWith(QLatin1String(".ini"))) continue;
        const QString templ = main.ConfigFolder + name;
        const QString copy = user.UserFolder + name;
        if (!QFileInfo(copy).isFile()) {
            if (QFileInfo(templ).isFile()) CopyFileBytes(templ, copy);
            continue;
        }
        const int t = ReadIniInteger(templ, version, QStringLiteral("ver"), 0);
        const int u = ReadIniInteger(copy, version, QStringLiteral("ver"), 0);
        if (u >= t) continue;
        const QString mode = ReadIniString(templ, version, QStringLiteral("copymode"), QStringLiteral("over"));
        if (mode == QLatin1String("over")) {
            CopyFileBytes(templ, copy);
        } else if (mode == QLatin1String("bind")) {
            // The missing sections arrive with their lines as the template
            // holds them, and the new version with them, in one replacement:
            // a crash leaves the old copy or the upgraded one.
            const IniDocument from = IniDocument::load(templ);
            IniDocument to = IniDocument::loadForWrite(copy);
            // A section the copy has but holds no key in gets the keys under
            // its own header.
            for (const QString &section : from.sectionNames())
                to.addMissingSection(section, from.rawSectionLines(section));
            to.writeInteger(version, QStringLiteral("ver"), t);
            to.save(copy);
        }
    }
}
