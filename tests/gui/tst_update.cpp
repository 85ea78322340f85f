/*
 * Exercises the update check end to end. Each test builds a Setup that logs a main window in,
 * points its server.ini updatehost at a loopback HTTP server and fixes the connectivity answer. It
 * then triggers either the manual check action or the quiet automatic check, and inspects the
 * message boxes, the status pane, the server's request log and the user's ini. init pins the clock
 * and cleanup releases it, so the weekly NextCheckDate arithmetic is predictable. Any check that
 * reaches the server must be followed by settle before the test asserts on the outcome.
 */
#include "GuiFixture.h"
#include "LoopbackHttpServer.h"
#include "about/TfrmNewVersion.h"
#include "about/UpdateCheck.h"
#include "about/UpdateChecker.h"
#include "app/Clock.h"
#include "platform/Connectivity.h"
#include "settings/IniFile.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QStringEncoder>
#include <QTextBrowser>

namespace {
// Connectivity stub whose query returns the value given at construction, so a test decides whether
// the window believes it is online without touching the real network state.
class FixedConnectivity : public IConnectivity {
public:
    explicit FixedConnectivity(bool on) : m_on(on) {}
    std::optional<bool> query() const override { return m_on; }

private:
    bool m_on;
};

QByteArray infoFile(int number, const QString &version)
{
    // The note lines are encoded in GB18030, and manualFindsNewer compares them as decoded text in
    // the dialog, so the checker must read this encoding.
    QStringEncoder enc("GB18030");
    return enc.encode(QStringLiteral("[update]\r\nnumber=%1\r\nversion=%2\r\nurl=https://dl.example/velora-%2.tar.xz\r\n"
                                     "date=2026-12-20\r\n[update_notes]\r\ncount=2\r\ns1=预算视图更快\r\ns2=修正转账余额\r\n")
                          .arg(number)
                          .arg(version));
}
} // namespace

// The version check against an update server on this machine.
class TestUpdate : public QObject {
    Q_OBJECT
    const QString kPath = "/client/update/vlr2011.inf";

    // Members are built in declaration order, so the fixture and the server already exist when the
    // constructor body writes the server's baseUrl into server.ini; they are destroyed in reverse,
    // window first.
    struct Setup {
        GuiFixture fx;
        LoopbackHttpServer server;
        std::unique_ptr<TfrmMain> w;
        explicit Setup(bool online = true)
        {
            w = fx.loggedIn();
            // Points the checker at this loopback server; noUpdateServer overwrites the same key
            // with an empty string to test the unset case.
            WriteIniString(fx.app.config() + "server.ini", "server", "updatehost", server.baseUrl());
            w->SetConnectivity(std::make_unique<FixedConnectivity>(online));
            // Clears what was recorded during login, so assertions see only what the check itself
            // produces.
            Messages::clear();
        }
        QString pane() const { return Find<QLabel>(w.get(), "panMessage")->text(); }
        // Waits until the check has its answer.
        void settle()
        {
            // Polls for up to 10 seconds for the checker to stop; the short wait afterwards lets
            // pending events that show boxes or set the pane run before the test reads them.
            QTRY_VERIFY_WITH_TIMEOUT(!w->Updates().Running(), 10000);
            QTest::qWait(20);
        }
    };

private slots:
    // Each test starts at a fixed 09:00, so the expected next automatic check is exactly seven
    // days later at the same time.
    void init() { Clock::set(QDateTime(QDate(2026, 12, 12), QTime(9, 0))); }
    void cleanup() { Clock::reset(); }
    void manualWithoutConnection();
    void manualUpToDate();
    void manualFindsNewer();
    void automaticFindsNone();
    void automaticWhenDue_data();
    void automaticWhenDue();
    void automaticFindsNewer();
    void missingInformationFile_data();
    void missingInformationFile();
    void refusedDateWrite();
    void noUpdateServer();
};

void TestUpdate::manualWithoutConnection()
{
    Setup s(false);
    // Offline, the manual check first asks whether to go on; answering No leaves the server
    // untouched.
    Messages::setNextAnswer(false);
    s.w->Action("actFuncCheckUpdate")->trigger();
    QCOMPARE(s.fx.texts(), QStringList{"软件检测到您好像没有处理互联网连接状态，\r\n是否还是要进行新版本检查？"});
    QCOMPARE(Messages::last().kind, Messages::Kind::Question);
    QTest::qWait(300);
    QCOMPARE(s.server.requestCount(kPath), 0);
    // No answer given: No is the default, and nothing is asked of the server.
    s.w->Action("actFuncCheckUpdate")->trigger();
    QTest::qWait(300);
    QCOMPARE(s.server.requestCount(kPath), 0);
    // Yes: the check runs all the same.
    s.server.serveBytes(kPath, infoFile(1017, "1.0.0.17"));
    Messages::clear();
    Messages::setNextAnswer(true);
    s.w->Action("actFuncCheckUpdate")->trigger();
    s.settle();
    // One request, for the information file path, shows that answering Yes leads to a normal
    // check.
    QCOMPARE(s.server.requests().size(), 1);
    QCOMPARE(s.server.requests().first().path, kPath.toUtf8());
    QCOMPARE(s.fx.texts().last(), QStringLiteral("您所使用的是最新版本。"));
}

void TestUpdate::manualUpToDate()
{
    Setup s;
    s.server.serveBytes(kPath, infoFile(1017, "1.0.0.17"));
    s.w->Action("actFuncCheckUpdate")->trigger();
    s.settle();
    // CheckKind records that this run came from the menu action, and such a run leaves the weekly
    // date unwritten, as checked below.
    QCOMPARE(s.w->Updates().CheckKind, int(UpdateCheck::ManualCheck));
    QCOMPARE(s.fx.texts(), QStringList{"您所使用的是最新版本。"});
    QCOMPARE(Messages::last().kind, Messages::Kind::Information);
    QCOMPARE(s.pane(), QStringLiteral("您使用的Velora-理财账本是最新版本"));
    // A manual check does not move the weekly date.
    QVERIFY(!IniValueExists(s.w->User.MyIni, "CheckUpdate", "NextCheckDate"));
}

void TestUpdate::manualFindsNewer()
{
    Setup s;
    s.server.serveBytes(kPath, infoFile(1018, "1.0.0.18"));
    QUrl opened;
    // Captures the url instead of launching a browser when download is clicked; the opener is
    // reset at the end of the test.
    TfrmNewVersion::setUrlOpener([&](const QUrl &u) {
        opened = u;
        return true;
    });
    bool offered = false;
    // Runs when the new-version dialog opens modally. The dialog must show the served version and
    // release date, the running version, and the notes joined by newlines in sN order.
    OnModal<TfrmNewVersion>([&](TfrmNewVersion *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("Velora-理财账本-发现新版本"));
        QCOMPARE(d->lblNewVersion->text(), QStringLiteral("发现新版本：1.0.0.18（发布日期：2026-12-20）"));
        QCOMPARE(d->lblCurrentVersion->text(), QStringLiteral("您现在使用的版本：1.0.0.17"));
        QCOMPARE(d->txtNotes->toPlainText(), QStringLiteral("预算视图更快\n修正转账余额"));
        QVERIFY(d->btnUpdateDownload->isEnabled());
        offered = true;
        d->btnUpdateDownload->click();
    });
    s.w->Action("actFuncCheckUpdate")->trigger();
    s.settle();
    // offered is set only inside the modal callback, so this waits until the dialog really
    // appeared; when a newer version is offered, no message box is shown.
    QTRY_VERIFY(offered);
    QCOMPARE(opened, QUrl("https://dl.example/velora-1.0.0.18.tar.xz"));
    QVERIFY(s.fx.texts().isEmpty());
    TfrmNewVersion::setUrlOpener(nullptr);
}

void TestUpdate::automaticFindsNone()
{
    Setup s;
    s.server.serveBytes(kPath, infoFile(1017, "1.0.0.17"));
    // Automatic is the quiet path: its result goes to the status pane only.
    s.w->Updates().Automatic();
    s.settle();
    QCOMPARE(s.server.requestCount(kPath), 1);
    QCOMPARE(s.pane(), QStringLiteral("您使用的Velora-理财账本是最新版本"));
    QVERIFY(s.fx.texts().isEmpty()); // no message box
    // The next quiet check a week later, in the section it is read from.
    QCOMPARE(ReadIniDateTime(s.w->User.MyIni, "CheckUpdate", "NextCheckDate", QDateTime()),
             QDateTime(QDate(2026, 12, 19), QTime(9, 0)));
    // Not due again before then.
    s.w->Updates().Automatic();
    QTest::qWait(200);
    QCOMPARE(s.server.requestCount(kPath), 1);
    // Half an hour past the stored date, so the check is due again and a second request reaches
    // the server.
    Clock::set(QDateTime(QDate(2026, 12, 19), QTime(9, 30)));
    s.w->Updates().Automatic();
    s.settle();
    QCOMPARE(s.server.requestCount(kPath), 2);
}

// Against the fixed clock, stored dates before it make the check run and later ones do not; the
// ChechUpdate rows show the date is honoured under that section name as well.
void TestUpdate::automaticWhenDue_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("date");
    QTest::addColumn<bool>("runs");
    QTest::newRow("no date") << "" << "" << true;
    QTest::newRow("date passed") << "CheckUpdate" << "2026/12/1 8:00:00" << true;
    QTest::newRow("date to come") << "CheckUpdate" << "2026/12/15 8:00:00" << false;
    QTest::newRow("earlier files: passed") << "ChechUpdate" << "2026/11/1 8:00:00" << true;
    QTest::newRow("earlier files: to come") << "ChechUpdate" << "2026/12/18 8:00:00" << false;
}

void TestUpdate::automaticWhenDue()
{
    QFETCH(QString, section);
    QFETCH(QString, date);
    QFETCH(bool, runs);
    Setup s;
    s.server.serveBytes(kPath, infoFile(1017, "1.0.0.17"));
    // An empty section means no date is stored at all, which counts as due.
    if (!section.isEmpty()) WriteIniString(s.w->User.MyIni, section, "NextCheckDate", date);
    s.w->Updates().Automatic();
    // A check that must not run is given a fixed 300 ms, which is enough to see that no request is
    // made.
    if (runs) s.settle();
    else QTest::qWait(300);
    QCOMPARE(s.server.requestCount(kPath), runs ? 1 : 0);
    QCOMPARE(s.pane(), runs ? QStringLiteral("您使用的Velora-理财账本是最新版本") : QString());
}

void TestUpdate::automaticFindsNewer()
{
    Setup s;
    // Build 1020 is higher than the running 1017.
    s.server.serveBytes(kPath, infoFile(1020, "1.1.0.3"));
    s.w->Updates().Automatic();
    s.settle();
    QCOMPARE(s.pane(), QStringLiteral("发现Velora-理财账本新版本"));
    QVERIFY(s.fx.texts().isEmpty());
    QVERIFY(!s.w->findChild<TfrmNewVersion *>()); // quiet: no offer
    // Finding a newer version leaves NextCheckDate unwritten, so the next start checks again.
    QVERIFY(!IniValueExists(s.w->User.MyIni, "CheckUpdate", "NextCheckDate"));
}

void TestUpdate::missingInformationFile_data()
{
    QTest::addColumn<bool>("manual");
    QTest::addColumn<int>("fault"); // 0 no file, 1 server error, 2 a web page, 3 dropped, 4 server down, 5 stalled
    // Each of the six faults runs once for the manual action and once for the automatic check,
    // giving twelve rows.
    for (bool manual : {true, false}) {
        const char *kind = manual ? "manual" : "automatic";
        QTest::addRow("%s, no file", kind) << manual << 0;
        QTest::addRow("%s, server error", kind) << manual << 1;
        QTest::addRow("%s, a web page", kind) << manual << 2;
        QTest::addRow("%s, dropped half-way", kind) << manual << 3;
        QTest::addRow("%s, server down", kind) << manual << 4;
        QTest::addRow("%s, stalled", kind) << manual << 5;
    }
}

void TestUpdate::missingInformationFile()
{
    QFETCH(bool, manual);
    QFETCH(int, fault);
    Setup s;
    // The faults that spoil a reply first serve the real file, so the failure comes from the fault
    // and not from a missing file; case 0 serves nothing at all.
    switch (fault) {
    case 1: s.server.setFault(kPath, LoopbackHttpServer::Fault::ServerError); break;
    case 2:
        s.server.serveBytes(kPath, infoFile(1017, "1.0.0.17"));
        s.server.setFault(kPath, LoopbackHttpServer::Fault::HtmlPage);
        break;
    case 3:
        s.server.serveBytes(kPath, infoFile(1017, "1.0.0.17"));
        s.server.setFault(kPath, LoopbackHttpServer::Fault::DropMidBody);
        break;
    case 4: s.server.stop(); break;
    case 5:
        s.server.serveBytes(kPath, infoFile(1017, "1.0.0.17"));
        s.server.setFault(kPath, LoopbackHttpServer::Fault::Stall);
        // Lowers the checker's timeout to 500 ms, so the stalled request fails well inside
        // settle's 10-second limit.
        s.w->Updates().Checker().setTimeout(500);
        break;
    default: break;
    }
    if (manual) s.w->Action("actFuncCheckUpdate")->trigger();
    else s.w->Updates().Automatic();
    s.settle();
    if (manual) {
        // Every fault, an HTML page in place of the file included, gives the same single manual
        // error message.
        QTRY_COMPARE(s.fx.texts(), QStringList{"服务器软件更新文件错误，请稍后再试。"});
    } else {
        // The check at start never shows a box: a line in the status bar.
        QTest::qWait(100);
        QCOMPARE(s.fx.texts(), QStringList());
        QCOMPARE(s.pane(), QStringLiteral("没能检查新版本（更新服务器没有应答），下次启动时再试。"));
    }
    // Tried again at the next start.
    QVERIFY(!IniValueExists(s.w->User.MyIni, "CheckUpdate", "NextCheckDate"));
    // After a failure the pane must not carry the up-to-date wording.
    QVERIFY(!s.pane().contains("最新版本"));
}

void TestUpdate::refusedDateWrite()
{
    Setup s;
    s.server.serveBytes(kPath, infoFile(1017, "1.0.0.17"));
    QFile my(s.w->User.MyIni);
    // With the user's ini read-only, saving the weekly date fails after a successful check. The
    // test expects this to be reported in the pane rather than in a box.
    QVERIFY(my.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    s.w->Updates().Automatic();
    s.settle();
    // At start: a line in the status bar, no box.
    QCOMPARE(s.fx.texts(), QStringList());
    QCOMPARE(s.pane(), QStringLiteral("检查新版本时候碰到错误，下次启动时再试。"));
    // Restores owner write access before the fixture is torn down.
    my.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestUpdate::noUpdateServer()
{
    Setup s;
    // An empty updatehost counts as no server configured.
    WriteIniString(s.fx.app.config() + "server.ini", "server", "updatehost", "");
    // At start: nothing is asked and nothing is said.
    s.w->Updates().Automatic();
    QTest::qWait(200);
    QCOMPARE(s.fx.texts(), QStringList());
    QCOMPARE(s.server.requests().size(), 0);
    // Asked for: the box says where the server is set.
    s.w->Action("actFuncCheckUpdate")->trigger();
    // No settle is needed here: no request is made, and the manual path shows its box right away,
    // naming config/server.ini as the place to set the host.
    QCOMPARE(s.fx.texts().size(), 1);
    QVERIFY(s.fx.texts().first().startsWith("没有设置更新服务器。"));
    QVERIFY(s.fx.texts().first().contains("config/server.ini"));
    QCOMPARE(s.server.requests().size(), 0);
}

QTEST_MAIN(TestUpdate)
#include "tst_update.moc"
