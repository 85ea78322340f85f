/*
 * Checks user accounts. ValidationMessage covers nicknames, passwords and emails. RegisterNewUser
 * writes users.ini and a numbered users/userN folder holding the copied templates. CheckLogin
 * finds a user id, and LoadLoggedInUser fills in the user's paths. UpdateUserTemplates brings a
 * user's copies up to the template's version, either replacing them or, in bind mode, merging
 * them. UpgradeChartLabels corrects chart labels from older copies. The tests raise the user count
 * themselves with SetUserCount after each registration, before the next registration or login that
 * depends on it.
 */
#include "TempAppFolder.h"
#include "settings/IniFile.h"
#include "settings/NumberedList.h"
#include "users/ChartIniUpgrade.h"
#include "users/UserAccounts.h"

#include <QDir>
#include <QFile>
#include <QtTest>

// Each slot works in its own temporary app folder, so no state passes from one test to the next.
class TestUsers : public QObject {
    Q_OBJECT
private slots:
    void validation_data();
    void validation();
    void firstAndSecondUser();
    void nicknameTakenIsCaseSensitive();
    void invalidInputRegistersNothing();
    void existingFolderRefused();
    void blanksAndEmptyFieldsAreKept();
    void login();
    void templatesOver();
    void templatesBind();
    void templatesBindFillsAnEmptySection();
    void templatesExtensionTestIsExact();
    void missingTemplateSkipped();
    void chartLabelsUpgraded_data();
    void chartLabelsUpgraded();
};

void TestUsers::validation_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // The UserField values travel as ints in the data column and are cast back in validation.
    const int nick = int(UserField::NickName), pwd = int(UserField::Password), mail = int(UserField::Email);
    QTest::newRow("nick ok") << nick << "Ab_1" << "";
    // " Ab_1 " is accepted: the 4 characters inside are long enough, and the blanks around them do
    // not count as bad characters.
    QTest::newRow("nick blanks around") << nick << " Ab_1 " << "";
    QTest::newRow("nick upper") << nick << "ABCD" << "";
    QTest::newRow("nick short") << nick << "ab" << "用户昵称短了一些";
    QTest::newRow("nick long") << nick << "abcdefghijklmnopq" << "用户昵称太长了";
    QTest::newRow("nick char") << nick << "abc!" << "用户名不太符合要求哦";
    // "a!" is both too short and has a bad character; the character message wins.
    QTest::newRow("nick char before length") << nick << "a!" << "用户名不太符合要求哦";
    QTest::newRow("nick chinese") << nick << "张三丰四" << "用户名不太符合要求哦";
    // An empty field gives no message here.
    QTest::newRow("nick empty") << nick << "" << "";
    // What is created must fit the 16-character login box as typed, blanks included.
    QTest::newRow("nick 16 and a blank") << nick << "abcdefghijklmnop " << "用户昵称太长了";
    QTest::newRow("nick 15 and a blank") << nick << " abcdefghijklmno" << "";
    // The lower limit counts without the blanks: only "ab" is left, 2 characters, so it is too
    // short.
    QTest::newRow("nick 4 between blanks") << nick << "  ab  " << "用户昵称短了一些";
    // The blank would fail the format check, yet 17 characters report the length message.
    QTest::newRow("pwd 16 and a blank") << pwd << " 1234567890123456" << "密码长了一些";
    QTest::newRow("pwd short") << pwd << "abc" << "密码短了一些";
    QTest::newRow("pwd long") << pwd << "12345678901234567" << "密码长了一些";
    QTest::newRow("pwd char") << pwd << "pa ss" << "密码格式好像不太符合要求哦";
    QTest::newRow("pwd 16") << pwd << "1234567890123456" << "";
    QTest::newRow("mail ok") << mail << "li.ming-1@mail.example.cn" << "";
    QTest::newRow("mail no at") << mail << "liming" << "电子邮件格式好像还不太对哦！";
    QTest::newRow("mail nothing after at") << mail << "li@" << "电子邮件格式好像还不太对哦！";
    // Exactly one @ is allowed; a second one fails.
    QTest::newRow("mail two ats") << mail << "a@b@c" << "电子邮件格式好像还不太对哦！";
    QTest::newRow("mail empty") << mail << "" << "";
}

void TestUsers::validation()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    // An empty expected message means the text is valid.
    QCOMPARE(ValidationMessage(UserField(field), text), message);
}

void TestUsers::firstAndSecondUser()
{
    TempAppFolder app;
    const TMain main = app.main();
    QCOMPARE(main.GetUserCount(), 0);
    TUser u;
    // RegisterNewUser fills u with the new id and paths.
    QCOMPARE(RegisterNewUser(main, "liming", "secret1", "li@example.cn", u), NewUserOutcome::Created);
    // The user count is raised by the caller, not by RegisterNewUser.
    main.SetUserCount(main.GetUserCount() + 1);
    QCOMPARE(u.UserID, 1);
    // The folder is users/user<UserID>/ under the app path.
    QCOMPARE(u.UserFolder, app.path() + "users/user1/");
    QVERIFY(QDir(u.UserFolder).exists());
    QCOMPARE(ReadIniString(main.UsersIni, "user1", "NickName", ""), QStringLiteral("liming"));
    // users.ini keeps the MD5 hex of the password, not the password itself.
    QCOMPARE(ReadIniString(main.UsersIni, "user1", "PwdMD5", ""), Md5Hex("secret1"));
    QCOMPARE(ReadIniInteger(u.MyIni, "user", "UserID", 0), 1);
    QCOMPARE(ReadIniString(u.MyIni, "user", "Email", ""), QStringLiteral("li@example.cn"));
    for (const char *f : {"db.ini", "list.ini", "chart.ini"}) QVERIFY(QFile::exists(u.UserFolder + f));
    // After SetUserCount, usercount in the [user] section of users.ini reads 1.
    QCOMPARE(ReadIniInteger(main.UsersIni, "user", "usercount", 0), 1);

    TUser v;
    // An empty email is accepted, and the id follows the raised count: 2.
    QCOMPARE(RegisterNewUser(main, "wanghong", "secret2", "", v), NewUserOutcome::Created);
    QCOMPARE(v.UserID, 2);
    QCOMPARE(v.UserFolder, app.path() + "users/user2/");
}

void TestUsers::nicknameTakenIsCaseSensitive()
{
    TempAppFolder app;
    const TMain main = app.main();
    TUser u;
    QCOMPARE(RegisterNewUser(main, "abcd", "pass1", "", u), NewUserOutcome::Created);
    main.SetUserCount(1);
    QVERIFY(NicknameExists(main, "abcd"));
    // Nickname lookup compares case exactly, so "ABCD" is free and can register beside "abcd".
    QVERIFY(!NicknameExists(main, "ABCD"));
    QCOMPARE(RegisterNewUser(main, "abcd", "pass2", "", u), NewUserOutcome::NicknameTaken);
    QCOMPARE(RegisterNewUser(main, "ABCD", "pass2", "", u), NewUserOutcome::Created);
    QCOMPARE(NewUserMessage(NewUserOutcome::NicknameTaken), QStringLiteral("用户名已经存在，请重新输入。"));
}

void TestUsers::invalidInputRegistersNothing()
{
    TempAppFolder app;
    const TMain main = app.main();
    TUser u;
    // Nickname, password and email are checked in turn, each with its own outcome. None of these
    // writes a folder or even users.ini.
    QCOMPARE(RegisterNewUser(main, "ab", "pass1", "", u), NewUserOutcome::NicknameInvalid);
    QCOMPARE(RegisterNewUser(main, "abcd", "p!", "", u), NewUserOutcome::PasswordInvalid);
    QCOMPARE(RegisterNewUser(main, "abcd", "pass1", "bad", u), NewUserOutcome::EmailInvalid);
    QVERIFY(!QDir(app.path() + "users/user1").exists());
    QVERIFY(!QFile::exists(main.UsersIni));
}

void TestUsers::existingFolderRefused()
{
    TempAppFolder app;
    const TMain main = app.main();
    // A folder that already exists for id 1 blocks the registration.
    QDir().mkpath(app.path() + "users/user1");
    TUser u;
    QCOMPARE(RegisterNewUser(main, "abcd", "pass1", "", u), NewUserOutcome::FolderExists);
    QCOMPARE(NewUserMessage(NewUserOutcome::FolderExists), QStringLiteral("用户路径已经存在。"));
}

void TestUsers::blanksAndEmptyFieldsAreKept()
{
    TempAppFolder app;
    const TMain main = app.main();
    TUser u;
    QCOMPARE(RegisterNewUser(main, " Ab_1 ", "", "", u), NewUserOutcome::Created);
    // An empty password is registered too; its MD5 is stored like any other.
    QCOMPARE(ReadIniString(main.UsersIni, "user1", "PwdMD5", ""), Md5Hex(""));
    main.SetUserCount(1);
    // The nickname keeps its blanks: the login must type them too.
    QCOMPARE(ReadIniString(main.UsersIni, "user1", "NickName", ""), QStringLiteral(" Ab_1 "));
    // CheckLogin returns the user's id on a match and 0 otherwise.
    QCOMPARE(CheckLogin(main, " Ab_1 ", "", false), 1);
    QCOMPARE(CheckLogin(main, "Ab_1", "", false), 0);
}

void TestUsers::login()
{
    TempAppFolder app;
    const TMain main = app.main();
    TUser u;
    RegisterNewUser(main, "liming", "secret1", "", u);
    main.SetUserCount(1);
    RegisterNewUser(main, "wanghong", "secret2", "", u);
    main.SetUserCount(2);
    QCOMPARE(CheckLogin(main, "wanghong", "secret2", false), 2);
    QCOMPARE(CheckLogin(main, "wanghong", "secret1", false), 0);
    QCOMPARE(CheckLogin(main, "nobody", "secret1", false), 0);
    QCOMPARE(CheckLogin(main, "LIMING", "secret1", false), 0);
    // With the last argument true, the password is not compared: an empty one still finds liming,
    // id 1, but an unknown name still gives 0.
    QCOMPARE(CheckLogin(main, "liming", "", true), 1);
    QCOMPARE(CheckLogin(main, "nobody", "", true), 0);
    TUser in;
    // Given the id, LoadLoggedInUser sets the login state and the paths of the user's ini files.
    LoadLoggedInUser(main, 2, "wanghong", "secret2", in);
    QCOMPARE(in.LoginState, int(LoginOk));
    QCOMPARE(in.MyIni, app.path() + "users/user2/my.ini");
    QCOMPARE(in.ListIni, app.path() + "users/user2/list.ini");
    QCOMPARE(in.ChartIni, app.path() + "users/user2/chart.ini");
}

// A user folder with a list.ini copy at version `userVer` holding an extra entry.
static TUser userWithCopy(const TempAppFolder &app, int userVer)
{
    TUser u;
    u.UserID = 1;
    u.SetFolders(app.path() + "users/");
    QDir().mkpath(u.UserFolder);
    // The user's copy has a third kind, 借入, that the template lacks, so an overwrite can be told
    // apart from a merge.
    TempAppFolder::writeIni(u.ListIni, QStringLiteral("[version]\r\nver=%1\r\n[shouzhi_kind]\r\ncount=3\r\ns1=支出\r\ns2=收入\r\ns3=借入\r\n").arg(userVer));
    return u;
}

void TestUsers::templatesOver()
{
    TempAppFolder app;
    const TMain main = app.main();
    // Without a copymode, a copy at a lower version (2 < 3) is replaced whole, so only the
    // template's 2 kinds remain.
    TempAppFolder::writeIni(app.config() + "list.ini", "[version]\r\nver=3\r\n[shouzhi_kind]\r\ncount=2\r\ns1=支出\r\ns2=收入\r\n[new]\r\nk=1\r\n");
    TUser u = userWithCopy(app, 2);
    UpdateUserTemplates(main, u);
    QCOMPARE(ReadIniInteger(u.ListIni, "version", "ver", 0), 3);
    QCOMPARE(ReadList(u.ListIni, "shouzhi", "kind").size(), 2);

    // A copy at the template's version is left alone.
    TempAppFolder::writeIni(u.ListIni, "[version]\r\nver=3\r\n[mine]\r\nk=1\r\n");
    // The versions are equal (3), so the user's own section survives.
    UpdateUserTemplates(main, u);
    QVERIFY(IniSectionExists(u.ListIni, "mine"));
}

void TestUsers::templatesBind()
{
    TempAppFolder app;
    const TMain main = app.main();
    // In bind mode the user's sections stay as they are. Only sections the copy lacks are added,
    // and the template's empty [empty] section is not.
    TempAppFolder::writeIni(app.config() + "list.ini",
                            "[version]\r\nver=3\r\ncopymode=bind\r\n[shouzhi_kind]\r\ncount=2\r\ns1=支出\r\ns2=收入\r\n[goods_unitname]\r\ncount=1\r\ns1=公斤\r\n[empty]\r\n");
    TUser u = userWithCopy(app, 2);
    UpdateUserTemplates(main, u);
    QCOMPARE(ReadIniInteger(u.ListIni, "version", "ver", 0), 3);
    QCOMPARE(ReadList(u.ListIni, "shouzhi", "kind"), (QStringList{"支出", "收入", "借入"}));
    QCOMPARE(ReadList(u.ListIni, "goods", "unitname"), QStringList{"公斤"});
    QVERIFY(!IniSectionExists(u.ListIni, "empty"));
    // The db.ini and chart.ini the user lacked arrive whole.
    QVERIFY(QFile::exists(u.UserFolder + "db.ini"));
    QVERIFY(QFile::exists(u.UserFolder + "chart.ini"));
}

void TestUsers::templatesBindFillsAnEmptySection()
{
    TempAppFolder app;
    const TMain main = app.main();
    TempAppFolder::writeIni(app.config() + "list.ini",
                            "[version]\r\nver=3\r\ncopymode=bind\r\n[goods_unitname]\r\ncount=2\r\ns1=公斤\r\ns2=个\r\n");
    TUser u = userWithCopy(app, 2);
    // The user's copy has the section, but empty (a header, a comment).
    TempAppFolder::writeIni(u.ListIni, "[version]\r\nver=2\r\n[Goods_UnitName]\r\n;units\r\n[shouzhi_kind]\r\ncount=1\r\ns1=支出\r\n");
    UpdateUserTemplates(main, u);
    QCOMPARE(ReadList(u.ListIni, "goods", "unitname"), (QStringList{"公斤", "个"}));
    QCOMPARE(ReadList(u.ListIni, "shouzhi", "kind"), QStringList{"支出"});
    // One section of that name, not a second one behind the first.
    QFile f(u.ListIni);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Lower-casing the whole file counts every spelling of the header, proving no second section
    // was appended.
    QCOMPARE(f.readAll().toLower().count("unitname]"), 1);
    QCOMPARE(ReadIniInteger(u.ListIni, "version", "ver", 0), 3);
}

void TestUsers::templatesExtensionTestIsExact()
{
    TempAppFolder app;
    const TMain main = app.main();
    // copyfile.ini lists the templates to copy, here one named with an upper-case .INI.
    TempAppFolder::writeIni(app.config() + "copyfile.ini", "[user_file]\r\nfilecount=1\r\nfile1=db.INI\r\n");
    TempAppFolder::writeIni(app.config() + "db.INI", "[version]\r\nver=9\r\n[table_x]\r\nFieldCount=1\r\n");
    TUser u;
    u.UserID = 1;
    u.SetFolders(app.path() + "users/");
    QDir().mkpath(u.UserFolder);
    TempAppFolder::writeIni(u.UserFolder + "db.INI", "[version]\r\nver=1\r\n");
    UpdateUserTemplates(main, u);
    // An upper-case .INI is not brought up as an ini: the copy keeps ver 1 and gets no table_x.
    QCOMPARE(ReadIniInteger(u.UserFolder + "db.INI", "version", "ver", 0), 1);
    QVERIFY(!IniSectionExists(u.UserFolder + "db.INI", "table_x"));
}

void TestUsers::missingTemplateSkipped()
{
    TempAppFolder app;
    const TMain main = app.main();
    // gone.ini has no template in the config folder, so both registration and the update skip it
    // and still copy list.ini.
    TempAppFolder::writeIni(app.config() + "copyfile.ini", "[user_file]\r\nfilecount=2\r\nfile1=gone.ini\r\nfile2=list.ini\r\n");
    TUser u;
    QCOMPARE(RegisterNewUser(main, "abcd", "pass1", "", u), NewUserOutcome::Created);
    QVERIFY(!QFile::exists(u.UserFolder + "gone.ini"));
    QVERIFY(QFile::exists(u.ListIni));
    UpdateUserTemplates(main, u);
    QVERIFY(!QFile::exists(u.UserFolder + "gone.ini"));
}

void TestUsers::chartLabelsUpgraded_data()
{
    // A user's chart.ini before and after login: the labels of the payment-mode
    // and currency charts as first shipped are corrected, anything the user
    // chose stays, and the copy reaches the template's version.
    QTest::addColumn<QString>("copy");
    QTest::addColumn<QStringList>("labels"); // XLabel of chart_3503, chart_3504, chart_3508 afterwards
    const QString ownTitles = "[chart_3503]\r\nChartTitle=我的支付方式\r\nSeriesType=4001\r\nXLabel=cartype\r\nYValues=money\r\n"
                              "[chart_3504]\r\nChartTitle=收入方式\r\nSeriesType=4000\r\nXLabel=cartype\r\nYValues=money\r\n"
                              "[chart_3508]\r\nChartTitle=外币\r\nSeriesType=4002\r\nXLabel=currencymark\r\nYValues=money\r\n";
    // A copy at version 1 with the labels cartype and currencymark gets paymode and subkind.
    QTest::newRow("as first shipped") << "[version]\r\nver=1\r\ncopymode=over\r\n" + ownTitles
                                      << QStringList{"paymode", "paymode", "subkind"};
    // A copy without a [version] section is treated like the old one.
    QTest::newRow("no version") << ownTitles << QStringList{"paymode", "paymode", "subkind"};
    QTest::newRow("labels the user chose")
        << "[version]\r\nver=1\r\n[chart_3503]\r\nXLabel=kind\r\n[chart_3504]\r\nXLabel= cartype \r\n[chart_3508]\r\nXLabel=money\r\n"
        << QStringList{"kind", "paymode", "money"};
    QTest::newRow("already corrected, then chosen again")
        << "[version]\r\nver=2\r\n" + ownTitles << QStringList{"cartype", "cartype", "currencymark"};
    QTest::newRow("sections missing arrive from the template")
        << "[version]\r\nver=1\r\n[chart_3500]\r\nChartTitle=每天\r\n" << QStringList{"paymode", "paymode", "subkind"};
}

void TestUsers::chartLabelsUpgraded()
{
    QFETCH(QString, copy);
    QFETCH(QStringList, labels);
    TempAppFolder app;
    const TMain main = app.main();
    TUser u;
    QCOMPARE(RegisterNewUser(main, "abcd", "pass1", "", u), NewUserOutcome::Created);
    TempAppFolder::writeIni(u.ChartIni, copy);
    const bool hadOwn = copy.contains("我的支付方式");
    // As the login runs them: the labels first, then the templates.
    UpgradeChartLabels(u);
    UpdateUserTemplates(main, u);
    QStringList got;
    for (const char *section : {"chart_3503", "chart_3504", "chart_3508"}) got << ReadIniString(u.ChartIni, section, "XLabel", "");
    QCOMPARE(got, labels);
    // The copy ends at the template's version, which must be at least 2.
    QCOMPARE(ReadIniInteger(u.ChartIni, "version", "ver", 0), ReadIniInteger(app.config() + "chart.ini", "version", "ver", 0));
    QVERIFY(ReadIniInteger(u.ChartIni, "version", "ver", 0) >= 2);
    // Every chart has its section after the upgrade; the user's own titles and kinds stay.
    if (!copy.contains("ver=2"))
        for (int id = 3500; id <= 3510; ++id) QVERIFY(IniSectionExists(u.ChartIni, QStringLiteral("chart_%1").arg(id)));
    if (hadOwn) {
        QCOMPARE(ReadIniString(u.ChartIni, "chart_3503", "ChartTitle", ""), QStringLiteral("我的支付方式"));
        QCOMPARE(ReadIniInteger(u.ChartIni, "chart_3503", "SeriesType", 0), 4001);
        QCOMPARE(ReadIniInteger(u.ChartIni, "chart_3508", "SeriesType", 0), 4002);
    }
    if (copy.contains("每天")) QCOMPARE(ReadIniString(u.ChartIni, "chart_3500", "ChartTitle", ""), QStringLiteral("每天"));
    // A second login changes nothing more.
    const QByteArray once = [&] { QFile f(u.ChartIni); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    UpgradeChartLabels(u);
    UpdateUserTemplates(main, u);
    QFile f(u.ChartIni);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), once);
}

QTEST_GUILESS_MAIN(TestUsers)
#include "tst_users.moc"
