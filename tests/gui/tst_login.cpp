/*
 * Tests the main window's login flow and its two dialogs, new user and login, against a fresh
 * application folder from GuiFixture. A test sets up its dialog answers with OnModal before the
 * step that opens the dialog, because that step blocks while the dialog is modal. Messages records
 * every message box and can preset the answer to the next question. Results are read back from the
 * users ini, the per-user folder, the window's User and Main state and the status panes.
 * FixedConnectivity stands in for the internet probe, and CountingView counts how often the frame
 * runs the logged-in step for a view.
 */
#include "GuiFixture.h"
#include "views/View.h"
#include "dialogs/TfrmNewUser.h"
#include "dialogs/TfrmUserLogin.h"
#include "platform/Connectivity.h"
#include "settings/IniFile.h"
#include "settings/NumberedList.h"
#include "store/SqliteDb.h"
#include "users/UserAccounts.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QToolButton>

class FixedConnectivity : public IConnectivity {
public:
    // Every query returns the answer given here; nullopt means no result, which the status test
    // expects to be shown as connected.
    explicit FixedConnectivity(std::optional<bool> answer) : m_answer(answer) {}
    std::optional<bool> query() const override { return m_answer; }

private:
    std::optional<bool> m_answer;
};

class TestLogin : public QObject {
    Q_OBJECT
private slots:
    // The application's QSettings are cleared once before all tests, so values stored by an
    // earlier run cannot change what the dialogs show.
    void initTestCase() { QSettings(QStringLiteral("lumbrook"), QStringLiteral("lumbrook")).clear(); }
    void firstStartCreatesUserThenLogsIn();
    void newUserDialogRefusals();
    void abandoningTheFirstUserEndsTheProgram();
    void escapeInTheFirstUserDialogAsksFirst();
    void enterMovesOneBoxAtATime();
    void wrongPasswordAndUnknownNicknameGiveTheSameRefusal();
    void skipLoginLogsInWithoutTheDialog();
    void failedSkipLoginShowsTheDialog();
    void onlyUserOneMayCreateUsers();
    void loginPreparation();
    void statusPanes();
    void showStepRunsOnce();
};

// With no users, showing the window opens the new-user dialog. Its OK button opens the login
// dialog with the new nickname filled in, and logging in there sets the state to LoginOk.
void TestLogin::firstStartCreatesUserThenLogsIn()
{
    GuiFixture fx;
    TfrmMain w(fx.app.path());
    QString nickInLogin;
    // The login callback is registered inside the new-user callback, so it waits for the login
    // dialog that the OK click opens.
    OnModal<TfrmNewUser>([&](TfrmNewUser *d) {
        Find<QLineEdit>(d, "txtNickName")->setText("liming");
        Find<QLineEdit>(d, "txtPassword")->setText("secret1");
        Find<QLineEdit>(d, "txtEmail")->setText("li@example.cn");
        // A valid nickname leaves the validation label empty.
        QCOMPARE(Find<QLabel>(d, "lblValNickName")->text(), QString());
        OnModal<TfrmUserLogin>([&](TfrmUserLogin *l) {
            nickInLogin = Find<QLineEdit>(l, "txtNickName")->text();
            Find<QLineEdit>(l, "txtPassword")->setText("secret1");
            Find<QPushButton>(l, "btnUserLoginOK")->click();
        });
        Find<QPushButton>(d, "btnNewUserOK")->click();
    });
    w.show();
    // Login runs after show returns, so the state is polled for up to 10 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(w.User.LoginState, int(LoginOk), 10000);
    QCOMPARE(nickInLogin, QStringLiteral("liming"));
    QVERIFY(GuiFixture::texts().contains("新用户创建成功。"));

    const TMain m = fx.app.main();
    QCOMPARE(m.GetUserCount(), 1);
    QCOMPARE(ReadIniString(m.UsersIni, "user1", "NickName", ""), QStringLiteral("liming"));
    QCOMPARE(ReadIniString(m.UsersIni, "login", "lastlogin", ""), QStringLiteral("liming"));
    // A dialog login stores skip-login as false; the default true makes the check fail if the key
    // is missing.
    QCOMPARE(ReadIniBool(m.UsersIni, "login", "skiplogin", true), false);
    const QString folder = fx.app.path() + "users/user1/";
    QCOMPARE(w.User.UserFolder, folder);
    QCOMPARE(ReadIniString(folder + "my.ini", "user", "NickName", ""), QStringLiteral("liming"));
    // The new user's folder holds three ini files and the sqlite database, and the ledger store
    // has both tables.
    for (const char *f : {"db.ini", "list.ini", "chart.ini", "lumb.sqlite"}) QVERIFY2(QFile::exists(folder + f), f);
    QVERIFY(w.ShouZhiStore.TableExists("shouzhi"));
    QVERIFY(w.ShouZhiStore.TableExists("price"));
    QCOMPARE(Find<QLabel>(&w, "panUsername")->text(), QStringLiteral("当前用户: liming"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Velora-理财账本-收支"));
    // After login the ledger view is current, and the title ends with its suffix.
    QCOMPARE(w.Main.CurrentView, int(ViewShouZhi));
}

// Each refusal leaves the dialog open and the user count unchanged, until a valid entry is
// accepted as user 2.
void TestLogin::newUserDialogRefusals()
{
    GuiFixture fx;
    fx.registerUser("abcd", "pass1");
    TMain main = fx.app.main();
    TfrmNewUser d(main);
    TUser target;
    d.setTarget(&target);
    auto *nick = Find<QLineEdit>(&d, "txtNickName");
    auto *pwd = Find<QLineEdit>(&d, "txtPassword");
    auto *ok = Find<QPushButton>(&d, "btnNewUserOK");
    // Validation runs while the nickname is typed: two characters are too short, and a punctuation
    // mark is refused.
    nick->setText("ab");
    QCOMPARE(Find<QLabel>(&d, "lblValNickName")->text(), QStringLiteral("用户昵称短了一些"));
    nick->setText("abc!");
    QCOMPARE(Find<QLabel>(&d, "lblValNickName")->text(), QStringLiteral("用户名不太符合要求哦"));
    // OK with an invalid nickname shows a warning instead of creating a user.
    ok->click();
    QCOMPARE(Messages::last().text, QStringLiteral("用户名不规范，请重新输入。"));
    QCOMPARE(Messages::last().kind, Messages::Kind::Warning);
    nick->setText("abcd");
    ok->click();
    QCOMPARE(Messages::last().text, QStringLiteral("用户名已经存在，请重新输入。"));
    // Messages is cleared so the next check proves that the Enter key itself produced the refusal.
    Messages::clear();
    d.show();
    QVERIFY(ActivateWindow(&d));
    nick->setFocus();
    QTest::keyClick(nick, Qt::Key_Return); // Enter in the nickname checks it at once
    QCOMPARE(Messages::last().text, QStringLiteral("用户名已经存在，请重新输入。"));
    // The uppercase form of the registered nickname passes the existence check, so the refusal now
    // comes from the password.
    nick->setText("ABCD");
    pwd->setText("p!");
    ok->click();
    QCOMPARE(Messages::last().text, QStringLiteral("密码不合规范，请重新输入。"));
    pwd->setText("pass2");
    Find<QLineEdit>(&d, "txtEmail")->setText("nomail");
    ok->click();
    QCOMPARE(Messages::last().text, QStringLiteral("电子邮件格式不规范，请重新输入。"));
    QCOMPARE(main.GetUserCount(), 1);
    // An empty e-mail is accepted where a malformed one was refused.
    Find<QLineEdit>(&d, "txtEmail")->clear();
    ok->click();
    QCOMPARE(Messages::last().text, QStringLiteral("新用户创建成功。"));
    QCOMPARE(main.GetUserCount(), 2);
    // The new user gets the next id, 2, and the target is marked UserCreated.
    QCOMPARE(target.UserID, 2);
    QCOMPARE(target.LoginState, int(UserCreated));
}

// Enter moves focus one box forward. In the new-user dialog, a user is created only when Enter is
// pressed on the focused OK button.
void TestLogin::enterMovesOneBoxAtATime()
{
    GuiFixture fx;
    fx.registerUser("abcd", "pass1");
    TMain main = fx.app.main();
    {
        TfrmNewUser d(main);
        TUser target;
        d.setTarget(&target);
        d.show();
        QVERIFY(ActivateWindow(&d));
        auto *nick = Find<QLineEdit>(&d, "txtNickName");
        auto *pwd = Find<QLineEdit>(&d, "txtPassword");
        auto *email = Find<QLineEdit>(&d, "txtEmail");
        auto *ok = Find<QPushButton>(&d, "btnNewUserOK");
        nick->setText("wangwu");
        pwd->setText("secret3");
        email->clear();
        nick->setFocus();
        QTest::keyClick(nick, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), pwd);
        QTest::keyClick(pwd, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), email);
        // Enter in the last box only moves to "确认"; it does not press it.
        QTest::keyClick(email, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), ok);
        QCOMPARE(main.GetUserCount(), 1);
        // No message yet shows that none of the earlier Enter presses submitted the form.
        QVERIFY(Messages::shown().isEmpty());
        QTest::keyClick(ok, Qt::Key_Return);
        QCOMPARE(Messages::last().text, QStringLiteral("新用户创建成功。"));
        QCOMPARE(main.GetUserCount(), 2);
    }
    {
        // The login dialog follows the same rule, moving from nickname to password.
        TUser user;
        TfrmUserLogin l(main, user);
        l.show();
        QVERIFY(ActivateWindow(&l));
        auto *nick = Find<QLineEdit>(&l, "txtNickName");
        nick->setText("abcd");
        nick->setFocus();
        QTest::keyClick(nick, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), Find<QLineEdit>(&l, "txtPassword"));
    }
}

// Closing the first-user dialog with btnClose marks the user abandoned and hides the main window,
// and no user is created.
void TestLogin::abandoningTheFirstUserEndsTheProgram()
{
    GuiFixture fx;
    TfrmMain w(fx.app.path());
    OnModal<TfrmNewUser>([](TfrmNewUser *d) { Find<QPushButton>(d, "btnClose")->click(); });
    w.show();
    QTRY_COMPARE(w.User.LoginState, int(UserAbandoned));
    QTRY_VERIFY(!w.isVisible());
    QCOMPARE(fx.app.main().GetUserCount(), 0);
}

// For the first user, Esc asks a question first. Later, for another user, Esc closes the dialog
// silently and still marks the target abandoned.
void TestLogin::escapeInTheFirstUserDialogAsksFirst()
{
    GuiFixture fx;
    TfrmMain w(fx.app.path());
    bool stayed = false;
    int asked = 0;
    OnModal<TfrmNewUser>([&](TfrmNewUser *d) {
        QVERIFY(ActivateWindow(d));
        // A stray Esc: the question, answered No, keeps the dialog and what was typed.
        Find<QLineEdit>(d, "txtNickName")->setText("liming");
        Messages::setNextAnswer(false);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // Counted right after the first Esc, so exactly one question must have been shown by then.
        asked = int(Messages::shown().size());
        stayed = d->isVisible() && Find<QLineEdit>(d, "txtNickName")->text() == "liming" &&
                 w.User.LoginState != UserAbandoned;
        // Esc again, answered Yes: the program ends as with 放弃.
        Messages::setNextAnswer(true);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    w.show();
    QTRY_COMPARE(w.User.LoginState, int(UserAbandoned));
    QTRY_VERIFY(!w.isVisible());
    QCOMPARE(asked, 1);
    QVERIFY(stayed);
    // Two questions in all, one for each Esc, the last one of kind Question.
    QCOMPARE(Messages::shown().size(), 2);
    QCOMPARE(Messages::last().kind, Messages::Kind::Question);
    QCOMPARE(fx.app.main().GetUserCount(), 0);

    // Creating another user later: Esc just closes the dialog, no question.
    GuiFixture fx2;
    fx2.registerUser("liming", "secret1");
    auto main = fx2.app.main();
    TfrmNewUser d(main);
    TUser other;
    d.setTarget(&other);
    OnModal<TfrmNewUser>([](TfrmNewUser *dlg) {
        QVERIFY(ActivateWindow(dlg));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    // exec shows the dialog modally and returns after the callback's Esc closes it.
    d.exec();
    QVERIFY(Messages::shown().isEmpty());
    QCOMPARE(other.LoginState, int(UserAbandoned));
}

// A wrong password and an unknown nickname give the same message. The dialog stays open for
// another try, and btnQuit then leaves LoginRefused and hides the window.
void TestLogin::wrongPasswordAndUnknownNicknameGiveTheSameRefusal()
{
    GuiFixture fx;
    fx.registerUser("liming", "secret1");
    TfrmMain w(fx.app.path());
    QStringList refusals;
    OnModal<TfrmUserLogin>([&](TfrmUserLogin *l) {
        auto *nick = Find<QLineEdit>(l, "txtNickName");
        auto *pwd = Find<QLineEdit>(l, "txtPassword");
        nick->setText("liming");
        pwd->setText("wrong");
        Find<QPushButton>(l, "btnUserLoginOK")->click();
        refusals << Messages::last().text;
        nick->setText("nobody");
        pwd->setText("secret1");
        Find<QPushButton>(l, "btnUserLoginOK")->click();
        refusals << Messages::last().text;
        QVERIFY(l->isVisible()); // the dialog stays for another try
        Find<QPushButton>(l, "btnQuit")->click();
    });
    w.show();
    QTRY_VERIFY(!w.isVisible());
    QCOMPARE(w.User.LoginState, int(LoginRefused));
    QCOMPARE(refusals, (QStringList{"用户名或者密码错误，请重新输入。", "用户名或者密码错误，请重新输入。"}));
}

// With skip-login set for a registered user, showing the window logs in with no dialog. The 1500
// ms watcher and the extra 200 ms wait would catch a dialog that opened late.
void TestLogin::skipLoginLogsInWithoutTheDialog()
{
    GuiFixture fx;
    fx.registerUser("liming", "secret1");
    fx.skipLoginAs("liming");
    TfrmMain w(fx.app.path());
    bool dialogSeen = false;
    // The watcher's callback closes the dialog if one opens, so a failure does not leave the test
    // blocked.
    OnModal<TfrmUserLogin>([&](TfrmUserLogin *l) { dialogSeen = true; l->close(); }, 1500);
    w.show();
    QTRY_COMPARE(w.User.LoginState, int(LoginOk));
    QTest::qWait(200);
    QVERIFY(!dialogSeen);
    QCOMPARE(w.User.UserID, 1);
}

// Skip-login naming an unknown nickname shows the refusal first and then the login dialog; Enter
// in the password box logs in.
void TestLogin::failedSkipLoginShowsTheDialog()
{
    GuiFixture fx;
    fx.registerUser("liming", "secret1");
    fx.skipLoginAs("gone");
    TfrmMain w(fx.app.path());
    OnModal<TfrmUserLogin>([&](TfrmUserLogin *l) {
        QCOMPARE(Messages::last().text, QStringLiteral("用户名或者密码错误，请重新输入。"));
        Find<QLineEdit>(l, "txtNickName")->setText("liming");
        Find<QLineEdit>(l, "txtPassword")->setText("secret1");
        QVERIFY(ActivateWindow(l));
        Find<QLineEdit>(l, "txtPassword")->setFocus();
        QTest::keyClick(Find<QLineEdit>(l, "txtPassword"), Qt::Key_Return); // Enter logs in
    });
    w.show();
    QTRY_COMPARE(w.User.LoginState, int(LoginOk));
    // The shown dialog's check box, off, is written back: the lock-out is over.
    QCOMPARE(ReadIniBool(fx.app.main().UsersIni, "login", "skiplogin", true), false);
}

// The new-user action and its toolbar button are shown only to user id 1, while user 2 sees
// neither.
void TestLogin::onlyUserOneMayCreateUsers()
{
    GuiFixture fx;
    fx.registerUser("liming", "secret1");
    fx.registerUser("wanghong", "secret2");
    {
        // The scope destroys this window before user 1 logs in.
        auto w = fx.loggedIn("wanghong");
        QCOMPARE(w->User.UserID, 2);
        QVERIFY(!w->Action("actFuncNewUser")->isVisible());
        QVERIFY(Find<QToolButton>(w.get(), "btnBar_actFuncNewUser")->isHidden());
    }
    auto w = fx.loggedIn("liming");
    QVERIFY(w->Action("actFuncNewUser")->isVisible());
    QVERIFY(!Find<QToolButton>(w.get(), "btnBar_actFuncNewUser")->isHidden());
    // User 1 creates a third user; the logged-in user stays as they are.
    OnModal<TfrmNewUser>([](TfrmNewUser *d) {
        Find<QLineEdit>(d, "txtNickName")->setText("wangwu");
        Find<QLineEdit>(d, "txtPassword")->setText("secret3");
        Find<QLineEdit>(d, "txtEmail")->clear();
        Find<QPushButton>(d, "btnNewUserOK")->click();
    });
    // The trigger runs the dialog through the callback above. The count goes to 3, and the
    // window's User stays user 1 with user 1's ini path.
    w->Action("actFuncNewUser")->trigger();
    QCOMPARE(fx.app.main().GetUserCount(), 3);
    QCOMPARE(w->User.UserID, 1);
    QCOMPARE(w->User.NickName, QStringLiteral("liming"));
    QCOMPARE(w->User.LoginState, int(LoginOk));
    QCOMPARE(w->User.MyIni, fx.app.path() + "users/user1/my.ini");
}

// The first login adds the prepaid card to the three-item payment list and writes two display
// values; the fund value is checked after closing. A later login keeps values the user has
// changed.
void TestLogin::loginPreparation()
{
    GuiFixture fx;
    fx.registerUser("liming", "secret1");
    const QString my = fx.app.path() + "users/user1/my.ini";
    const QString list = fx.app.path() + "users/user1/list.ini";
    {
        auto w = fx.loggedIn();
        // Three payment modes gain the prepaid card; showbigcolor written once.
        QCOMPARE(ReadList(list, "shouzhi", "paymode"), (QStringList{"现金", "信用卡", "借记卡", "消费卡"}));
        QCOMPARE(ReadIniString(my, "shouzhi", "showbigcolor", ""), QStringLiteral("1"));
        QCOMPARE(ReadIniString(my, "shouzhi", "showbig", ""), QStringLiteral("1000"));
        w->close();
        QCOMPARE(ReadIniString(my, "fund", "csv2array", ""), QStringLiteral("0"));
    }
    // A two-item list is not extended, and the edited values are not reset to the first-login
    // ones.
    SaveList(list, "shouzhi", "paymode", {"现金", "信用卡"});
    WriteIniString(my, "shouzhi", "showbigcolor", "0");
    WriteIniString(my, "shouzhi", "showbig", "500");
    auto w = fx.loggedIn();
    QCOMPARE(ReadList(list, "shouzhi", "paymode").size(), 2);
    QCOMPARE(ReadIniString(my, "shouzhi", "showbigcolor", ""), QStringLiteral("0"));
    QCOMPARE(ReadIniString(my, "shouzhi", "showbig", ""), QStringLiteral("500"));
}

// With showusecount on, the use-count pane shows the window's start count. Each replacement of the
// connectivity probe updates the internet pane and InternetOn at once.
void TestLogin::statusPanes()
{
    GuiFixture fx;
    fx.registerUser("liming", "secret1");
    WriteIniBool(fx.app.path() + "users/user1/my.ini", "shouzhi", "showusecount", true);
    auto w = fx.loggedIn();
    auto *count = Find<QLabel>(w.get(), "panUseCount");
    QVERIFY(!count->isHidden());
    QCOMPARE(count->text(), QStringLiteral("第%1次使用").arg(w->StartCount()));
    QVERIFY(w->StartCount() >= 1);
    auto *internet = Find<QLabel>(w.get(), "panInternet");
    // An unknown answer shows as connected and sets InternetOn.
    w->SetConnectivity(std::make_unique<FixedConnectivity>(std::nullopt));
    QCOMPARE(internet->text(), QStringLiteral("互联网连接"));
    QVERIFY(w->Main.InternetOn);
    w->SetConnectivity(std::make_unique<FixedConnectivity>(false));
    QCOMPARE(internet->text(), QStringLiteral("互联网没有连接"));
    QVERIFY(!w->Main.InternetOn);
}

// Counts the logged-in preparation the frame runs for each view.
class CountingView : public View {
public:
    // A minimal view: it has no store, grid or panes and answers only to code 9001.
    CountingView(ViewHost &host, QWidget *parent) : View(host, parent) {}
    QList<int> codes() const override { return {9001}; }
    TMoney *store() const override { return nullptr; }
    StoreGridView *gridView() const override { return nullptr; }
    QString captionSuffix(int) const override { return {}; }
    // Opening only activates the view under the given code.
    void open(int code) override { activateAs(code); }
    void requery() override {}
    ViewPanes panes() override { return {}; }
    // The frame calls this after a login, and each call increments prepared.
    void loggedIn() override { ++prepared; }
    int prepared = 0;
};

// Showing the window again while the login dialog waits must not open another login or repeat the
// logged-in step. Only one dialog must appear, and the counting view must be prepared once.
void TestLogin::showStepRunsOnce()
{
    GuiFixture fx;
    fx.registerUser("liming", "secret1");
    TfrmMain w(fx.app.path());
    auto *counter = new CountingView(w, w.pageMain);
    w.registerView(counter);
    int dialogs = 0;
    OnModal<TfrmUserLogin>([&](TfrmUserLogin *l) {
        ++dialogs;
        // Restored from minimised, raised by a second copy: the window is
        // shown again while the login waits.
        QShowEvent show;
        // A synthetic show event, then minimising and maximising, show the window again; the login
        // dialog must stay the active modal widget.
        QApplication::sendEvent(&w, &show);
        w.showMinimized();
        w.showMaximized();
        QTest::qWait(100);
        QCOMPARE(QApplication::activeModalWidget(), l);
        Find<QLineEdit>(l, "txtNickName")->setText("liming");
        Find<QLineEdit>(l, "txtPassword")->setText("secret1");
        Find<QPushButton>(l, "btnUserLoginOK")->click();
    });
    w.show();
    QTRY_COMPARE(w.User.LoginState, int(LoginOk));
    bool second = false;
    // A second watcher for 500 ms, with a 700 ms wait, catches any login dialog that opens after
    // the first login.
    OnModal<TfrmUserLogin>([&](TfrmUserLogin *l) { second = true; l->close(); }, 500);
    QTest::qWait(700);
    QVERIFY(!second);
    QCOMPARE(dialogs, 1);
    // The registered counting view ran its logged-in step exactly once.
    QCOMPARE(counter->prepared, 1);
    QCOMPARE(w.windowTitle(), QStringLiteral("Velora-理财账本-收支"));
}

// QTEST_MAIN runs the private slots in declaration order, with initTestCase first.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
