#include "GuiFixture.h"
#include "LoopbackHttpServer.h"
#include "about/UpdateCheck.h"
#include "dialogs/TfrmNewUser.h"
#include "dialogs/TfrmUserLogin.h"
#include "funds/TfrmLoading.h"
#include "platform/Connectivity.h"
#include "settings/IniFile.h"
#include "views/View.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

// The installation as shipped, on a computer with a network route (as most
// homes have): started again and again, it reaches the ledger without a
// single box, and the fund pages open without one too. The installation's
// own config/server.ini is used, not the tests' copy.
class TestShippedStart : public QObject {
    Q_OBJECT

    class Online : public IConnectivity {
    public:
        std::optional<bool> query() const override { return true; }
    };

    static QString shippedServerIni() { return QStringLiteral(VELORA_CONFIG_DIR "/server.ini"); }
    // A host a test may reach: none at all, or this computer.
    static bool loopbackOrNone(const QString &host)
    {
        if (host.trimmed().isEmpty()) return true;
        const QString name = QUrl(host.trimmed()).host();
        return name == QLatin1String("127.0.0.1") || name == QLatin1String("::1") || name == QLatin1String("localhost");
    }
    // Starts the program in `folder`, logs in (creating the first user when
    // there is none) and returns the messages shown.
    static QStringList start(GuiFixture &fx, bool firstUser)
    {
        Messages::clear();
        TfrmMain w(fx.app.path());
        w.SetConnectivity(std::make_unique<Online>());
        auto login = [](TfrmUserLogin *l) {
            Find<QLineEdit>(l, "txtNickName")->setText("liming");
            Find<QLineEdit>(l, "txtPassword")->setText("secret1");
            Find<QPushButton>(l, "btnUserLoginOK")->click();
        };
        if (firstUser) {
            OnModal<TfrmNewUser>([&](TfrmNewUser *d) {
                Find<QLineEdit>(d, "txtNickName")->setText("liming");
                Find<QLineEdit>(d, "txtPassword")->setText("secret1");
                Find<QLineEdit>(d, "txtEmail")->setText("li@example.cn");
                OnModal<TfrmUserLogin>(login);
                Find<QPushButton>(d, "btnNewUserOK")->click();
            });
        } else {
            OnModal<TfrmUserLogin>(login);
        }
        w.show();
        if (!QTest::qWaitFor([&] { return w.User.LoginState == LoginOk; }, 10000)) {
            qWarning("no login");
            return {QStringLiteral("(no login)")};
        }
        // The check at start, had it begun, is given time to answer.
        QTest::qWaitFor([&] { return !w.Updates().Running(); }, 20000);
        QTest::qWait(100);
        QStringList marks;
        if (w.Main.CurrentView != ViewShouZhi) marks << QStringLiteral("(not the ledger)");
        // The fund pages, each twice.
        for (int i = 0; i < 2; ++i) {
            w.Action("actFuncFund")->trigger();
            w.Action("actFundList")->trigger();
        }
        if (w.findChild<TfrmLoading *>()) marks << QStringLiteral("(a waiting window)");
        w.close();
        return GuiFixture::texts() + marks;
    }

private slots:
    void shippedHostsAreUnsetOrLocal();
    void startsToTheLedgerWithoutABox_data();
    void startsToTheLedgerWithoutABox();
};

void TestShippedStart::shippedHostsAreUnsetOrLocal()
{
    // A host that does not exist (or any on the internet) costs a failed
    // check at every start; the installation leaves both unset.
    for (const char *key : {"fundhost", "updatehost"}) {
        const QString host = ReadIniString(shippedServerIni(), "server", key, "(missing)");
        QVERIFY2(host.trimmed().isEmpty(), qPrintable(QStringLiteral("%1=%2").arg(key, host)));
    }
}

void TestShippedStart::startsToTheLedgerWithoutABox_data()
{
    QTest::addColumn<bool>("serversDown");
    QTest::newRow("as shipped") << false;
    // Both servers set, neither answering (a host that does not exist, no route).
    QTest::newRow("servers that do not answer") << true;
}

void TestShippedStart::startsToTheLedgerWithoutABox()
{
    QFETCH(bool, serversDown);
    GuiFixture fx;
    fx.app.useShippedServerIni();
    LoopbackHttpServer nobody;
    nobody.stop();
    if (serversDown) {
        const QString ini = fx.app.config() + "server.ini";
        WriteIniString(ini, "server", "fundhost", nobody.baseUrl());
        WriteIniString(ini, "server", "updatehost", nobody.baseUrl());
    }
    // This test reaches no server outside this computer, whatever the file says.
    for (const char *key : {"fundhost", "updatehost"})
        QVERIFY(loopbackOrNone(ReadIniString(fx.app.config() + "server.ini", "server", key, "")));
    // The first start creates the first user: its one message says so.
    QCOMPARE(start(fx, true), QStringList{"新用户创建成功。"});
    // Then, twice in a row: the ledger, and not one box.
    QCOMPARE(start(fx, false), QStringList());
    QCOMPARE(start(fx, false), QStringList());
}

QTEST_MAIN(TestShippedStart)
#include "tst_shipped_start.moc"
