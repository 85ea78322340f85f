/*
 * Implements GuiFixture's helpers. registerUser creates an account and raises the user count,
 * skipLoginAs writes the skip-login settings, and loggedIn combines them to show a main window and
 * wait for its login. PendingModalTimers holds one process-wide list of waiting OnModal timers.
 */
#include "GuiFixture.h"

#include "settings/IniFile.h"
#include "users/UserAccounts.h"

QList<QPointer<QTimer>> &PendingModalTimers()
{
    static QList<QPointer<QTimer>> timers;
    return timers;
}

void GuiFixture::registerUser(const QString &nick, const QString &password)
{
    const TMain main = app.main();
    TUser u;
    if (RegisterNewUser(main, nick, password, QString(), u) != NewUserOutcome::Created)
        qFatal("could not register %s", qPrintable(nick));
    main.SetUserCount(main.GetUserCount() + 1);
}

void GuiFixture::skipLoginAs(const QString &nick)
{
    const TMain main = app.main();
    WriteIniString(main.UsersIni, "login", "lastlogin", nick);
    WriteIniBool(main.UsersIni, "login", "skiplogin", true);
}

std::unique_ptr<TfrmMain> GuiFixture::loggedIn(const QString &nick)
{
    // Registers only when the folder has no user yet, with the password secret1. Otherwise the
    // existing accounts are left alone.
    if (app.main().GetUserCount() == 0) registerUser(nick, QStringLiteral("secret1"));
    skipLoginAs(nick);
    auto w = std::make_unique<TfrmMain>(app.path());
    w->show();
    if (!QTest::qWaitFor([&] { return w->User.LoginState == LoginOk; }, 5000)) qFatal("login did not happen");
    return w;
}

QStringList GuiFixture::texts()
{
    QStringList out;
    for (const Messages::Shown &s : Messages::shown()) out << s.text;
    return out;
}
