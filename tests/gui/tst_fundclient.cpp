#include "FundFixture.h"
#include "funds/FundData.h"
#include "funds/FundDownload.h"
#include "funds/FundListBatch.h"
#include "funds/TfrmLoading.h"
#include "settings/IniFile.h"

#include <QLabel>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>

// The fund data client against a loopback server: the four requests as the
// server sees them, the waiting window in its three modes, the list batch and
// the download, and every network fault ending in its messages with the old
// files intact and nothing half-written.
class TestFundClient : public QObject {
    Q_OBJECT

    static const QString kGeneral, kUnreachable, kLost, kWrite;

    struct Run {
        bool accepted = false;
        QStringList messages;
    };
    static Run loading(TMain &main, int mode)
    {
        Messages::clear();
        main.QueryMode = mode;
        TfrmLoading w(main, nullptr);
        Run r;
        r.accepted = w.exec() == QDialog::Accepted;
        r.messages = GuiFixture::texts();
        return r;
    }
    static QString myIni(FundFixture &fx) { return fx.app.path() + "users/my.ini"; }

private slots:
    void navQuery();
    void listDateAndRecentNavs();
    void waitingWindowFaults_data();
    void waitingWindowFaults();
    void replyFileCannotBeWritten();
    void unknownCodeIsNotANetworkFault();
    void emptyListBodyKeepsTheOldFile_data();
    void emptyListBodyKeepsTheOldFile();
    void noServerConfigured();
    void downloadWhenListsAreOlder();
    void noDownloadWhenDatesAreEqual();
    void listFileMissingInTheBatch();
    void batchFaults_data();
    void batchFaults();
    void failedDateCheckDownloadsNothing();
    void cancelledBatch();
};

const QString TestFundClient::kGeneral = QStringLiteral("网络连接故障，请稍后再试。");
const QString TestFundClient::kUnreachable = QStringLiteral("服务器无法访问，请稍后再试。");
const QString TestFundClient::kLost = QStringLiteral("检测到互联网连接中断，请稍后再试。");
const QString TestFundClient::kWrite = QStringLiteral("无法写文件，请稍后再试。");

void TestFundClient::navQuery()
{
    FundFixture fx;
    TMain main = fx.app.main();
    main.QueryFundCode = "990001";
    main.QueryDate = QDate(2026, 12, 13); // a Sunday: the server answers Friday's NAV
    const Run r = loading(main, FundNetQuery);
    QVERIFY(r.accepted);
    QVERIFY(r.messages.isEmpty());
    QCOMPARE(main.LatestNet, qint64(13083));
    // The server says which day's NAV it sent.
    QCOMPARE(main.LatestNetDate, QStringLiteral("2026-12-11"));
    const HttpRequest req = fx.web.requests().last();
    QCOMPARE(req.method, QByteArray("POST"));
    QCOMPARE(req.path, QByteArray(FundFixture::kNav));
    QCOMPARE(req.body, QByteArray("symbol=990001&date=2026-12-13"));
    QCOMPARE(req.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
    QVERIFY(fx.fundFile("xml.txt").contains("<LATESTNET>1.3083</LATESTNET>")); // the reply as received
    // A typed code is one form value, whatever it holds.
    main.QueryFundCode = "99&x=1";
    loading(main, FundNetQuery);
    QCOMPARE(fx.web.requests().last().body, QByteArray("symbol=99%26x%3D1&date=2026-12-13"));
}

void TestFundClient::listDateAndRecentNavs()
{
    FundFixture fx;
    TMain main = fx.app.main();
    QVERIFY(loading(main, ListDateQuery).accepted);
    QCOMPARE(main.ServerListDate, QStringLiteral("2026-12-11"));
    QCOMPARE(fx.web.requests().last().method, QByteArray("GET"));
    QVERIFY(fx.fundFile("date.xml").contains("2026-12-11"));

    main.QueryFundCode = "990003";
    QVERIFY(loading(main, FundDetailQuery).accepted);
    QCOMPARE(fx.web.requests().last().body, QByteArray("symbol=990003"));
    QCOMPARE(main.FundDetailCount, 10); // more than the four shown
    QCOMPARE(main.FundDetails.first().NetDate, QStringLiteral("2026-12-11"));
    QCOMPARE(main.FundDetails.first().FundNet, 1.2046);
    QVERIFY(fx.fundFile("funddetail.txt").contains("<count>10</count>"));

    main.QueryFundCode = "123456"; // not a fund of the server: count 0
    QVERIFY(loading(main, FundDetailQuery).accepted);
    QCOMPARE(main.FundDetailCount, 0);
    QVERIFY(main.FundDetails.isEmpty());
}

void TestFundClient::waitingWindowFaults_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("fault"); // -1: the server is down
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("stayedOpen");
    using F = LoopbackHttpServer::Fault;
    const QStringList unreachable{kUnreachable, kGeneral}, lost{kLost, kGeneral}, status{kGeneral};
    for (int mode : {FundNetQuery, ListDateQuery, FundDetailQuery}) {
        const QByteArray m = mode == FundNetQuery ? "nav" : mode == ListDateQuery ? "date" : "details";
        QTest::newRow(m + ", server down") << mode << -1 << unreachable << true;
        QTest::newRow(m + ", 404") << mode << int(F::NotFound) << status << true;
        QTest::newRow(m + ", 500") << mode << int(F::ServerError) << status << true;
        QTest::newRow(m + ", dropped mid-body") << mode << int(F::DropMidBody) << lost << true;
        QTest::newRow(m + ", stalled mid-body") << mode << int(F::Stall) << lost << true;
        QTest::newRow(m + ", stalled before answering") << mode << int(F::StallBeforeHeaders) << lost << true;
        // Never silent, never done: the deadline ends it.
        QTest::newRow(m + ", trickled") << mode << int(F::Trickle)
                                        << QStringList{"服务器在 1 秒内没有送完数据，请稍后再试。", kGeneral} << true;
        // A reply that came but does not read: its reason, and the window closes.
        QTest::newRow(m + ", dropped without length") << mode << int(F::DropMidBodyNoLength)
                                                      << QStringList{"服务器返回的数据不完整或不是基金数据"} << false;
        QTest::newRow(m + ", html page") << mode << int(F::HtmlPage)
                                         << QStringList{"服务器返回的不是基金数据（含有文档类型定义）。"} << false;
    }
}

void TestFundClient::waitingWindowFaults()
{
    QFETCH(int, mode);
    QFETCH(int, fault);
    QFETCH(QStringList, messages);
    QFETCH(bool, stayedOpen);
    FundFixture fx;
    TMain main = fx.app.main();
    main.QueryFundCode = "990001";
    main.QueryDate = QDate(2026, 12, 11);
    // What an earlier successful run left.
    main.LatestNet = 77777;
    main.ServerListDate = "2026-01-01";
    main.FundDetails = {TRFundDetail{"2026-01-01", 9.9, "9%"}};
    main.FundDetailCount = 1;
    for (const char *name : {"xml.txt", "date.xml", "funddetail.txt"}) fx.writeFundFile(name, "old");
    if (fault < 0) fx.web.stop();
    else fx.web.setFault("*", LoopbackHttpServer::Fault(fault));
    if (fault == int(LoopbackHttpServer::Fault::Trickle)) {
        // A byte every 200 ms keeps a 3-second silence watch content.
        fx.pointServer(3);
        WriteIniFloat(fx.app.config() + "server.ini", "server", "funddeadline", 1);
    }

    const Run r = loading(main, mode);
    QVERIFY(!r.accepted);
    QCOMPARE(r.messages.size(), messages.size());
    for (int i = 0; i < messages.size(); ++i)
        QVERIFY2(r.messages[i].startsWith(messages[i]), qPrintable(r.messages[i]));
    QCOMPARE(Messages::last().kind, Messages::Kind::Error);
    QCOMPARE(fx.closedAfterFailure, stayedOpen ? 1 : 0);
    // Nothing changed, nothing half-written.
    QCOMPARE(main.LatestNet, qint64(77777));
    QCOMPARE(main.ServerListDate, QStringLiteral("2026-01-01"));
    QCOMPARE(main.FundDetailCount, 1);
    QCOMPARE(main.FundDetails.first().FundNet, 9.9);
    for (const char *name : {"xml.txt", "date.xml", "funddetail.txt"}) QCOMPARE(fx.fundFile(name), QByteArray("old"));
    QCOMPARE(fx.strayFundFiles(), QStringList{});
}

void TestFundClient::replyFileCannotBeWritten()
{
    FundFixture fx;
    TMain main = fx.app.main();
    main.QueryFundCode = "990001";
    main.QueryDate = QDate(2026, 12, 11);
    main.LatestNet = 5;
    QVERIFY(QDir().mkpath(fx.app.path() + "fund/xml.txt")); // a folder where the file goes
    const Run r = loading(main, FundNetQuery);
    QVERIFY(!r.accepted);
    QCOMPARE(r.messages, (QStringList{kGeneral, kWrite}));
    QCOMPARE(fx.closedAfterFailure, 1);
    QCOMPARE(main.LatestNet, qint64(5));
}

void TestFundClient::unknownCodeIsNotANetworkFault()
{
    FundFixture fx;
    TMain main = fx.app.main();
    main.QueryFundCode = "99-001"; // the fund server answers 400
    main.QueryDate = QDate(2026, 12, 11);
    main.LatestNet = 77777;
    for (int mode : {FundNetQuery, FundDetailQuery}) {
        const Run r = loading(main, mode);
        QVERIFY(!r.accepted);
        QCOMPARE(fx.web.requests().last().path, QByteArray(mode == FundNetQuery ? FundFixture::kNav : FundFixture::kDetails));
        QCOMPARE(r.messages, QStringList{"没有找到基金代码“99-001”，请检查基金代码。"});
        QCOMPARE(Messages::last().kind, Messages::Kind::Information);
        QCOMPARE(fx.closedAfterFailure, 0); // the window closed by itself
    }
    QCOMPARE(main.LatestNet, qint64(77777));
}

void TestFundClient::emptyListBodyKeepsTheOldFile_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("a line break") << QByteArray("\r\n");
    QTest::newRow("last line cut") << QByteArray("\"990001\";\"示例\";\"1.2\";\"1%\"\r\n\"990002\";\"示");
}

void TestFundClient::emptyListBodyKeepsTheOldFile()
{
    QFETCH(QByteArray, body);
    FundFixture fx;
    TMain main = fx.app.main();
    const QString my = myIni(fx);
    const QByteArray old = "\"000001\";\"旧\";\"1\";\"1%\"\r\n";
    for (int n = 0; n < 9; ++n) fx.writeFundFile(QStringLiteral("fundlist%1.csv").arg(n), old);
    // A 200 reply with a declared length that matches what was sent.
    fx.writeServerFile("fundlist5.csv", body);
    FundDownload::Run(main, my, nullptr);
    QCOMPARE(GuiFixture::texts(), QStringList{"服务器的基金列表不完整，原来的列表保留不变，请稍后再试。"});
    QCOMPARE(fx.fundFile("fundlist5.csv"), old);
    QVERIFY(fx.fundFile("fundlist4.csv").contains("990"));
    QCOMPARE(ReadFundListDate(my), QStringLiteral("1900-01-01")); // tried again next time
    QCOMPARE(main.FundListCount, 1);                            // the old list of all funds
}

void TestFundClient::noServerConfigured()
{
    FundFixture fx;
    fx.pointServer(1, "");
    TMain main = fx.app.main();
    const Run r = loading(main, ListDateQuery);
    QVERIFY(!r.accepted);
    QCOMPARE(r.messages, (QStringList{kUnreachable, kGeneral}));
    QVERIFY(fx.web.requests().isEmpty());
}

void TestFundClient::downloadWhenListsAreOlder()
{
    FundFixture fx;
    TMain main = fx.app.main();
    const QString my = myIni(fx);
    // A first run: no fundlistdate, "1900-01-01" sorts before any server date.
    FundDownload::Run(main, my, nullptr);
    QVERIFY(GuiFixture::texts().isEmpty());
    QCOMPARE(fx.listRequests(), 9);
    for (int n = 0; n < 9; ++n) {
        const HttpRequest r = fx.web.requests().at(1 + n);
        QCOMPARE(r.path, FundFixture::listPath(n).toUtf8());
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(r.header("user-agent"), QByteArray("vlr webcopy"));
        QFile served(fx.serverFile(QStringLiteral("fundlist%1.csv").arg(n)));
        QVERIFY(served.open(QIODevice::ReadOnly));
        QCOMPARE(fx.fundFile(QStringLiteral("fundlist%1.csv").arg(n)), served.readAll());
    }
    QCOMPARE(main.LocalListDate, QStringLiteral("1900-01-01"));
    QVERIFY(main.ListOutdated);
    QCOMPARE(ReadFundListDate(my), QStringLiteral("2026-12-11"));
    QCOMPARE(main.FundListCount, 40); // list 5 loaded
    QVERIFY(ReadCsv2Array(my));
    QCOMPARE(fx.strayFundFiles(), QStringList{});
}

void TestFundClient::noDownloadWhenDatesAreEqual()
{
    FundFixture fx;
    TMain main = fx.app.main();
    const QString my = myIni(fx);
    FundDownload::Run(main, my, nullptr);
    fx.web.clearRequests();
    // Same date: no list is fetched; list 5 is loaded again when csv2array is false.
    WriteCsv2Array(my, false);
    main.FundList.clear();
    FundDownload::Run(main, my, nullptr);
    QCOMPARE(fx.web.requests().size(), 1);
    QCOMPARE(fx.listRequests(), 0);
    QVERIFY(!main.ListOutdated);
    QCOMPARE(main.FundListCount, 40);
    // csv2array true: nothing loaded, the list held stays.
    main.FundList.clear();
    FundDownload::Run(main, my, nullptr);
    QVERIFY(main.FundList.isEmpty());
    // A newer server date fetches the nine again.
    fx.setServerDate("2026-12-14");
    FundDownload::Run(main, my, nullptr);
    QCOMPARE(fx.listRequests(), 9);
    QCOMPARE(ReadFundListDate(my), QStringLiteral("2026-12-14"));
    QCOMPARE(main.FundListCount, 40); // the new list of all funds is loaded
}

void TestFundClient::listFileMissingInTheBatch()
{
    FundFixture fx;
    TMain main = fx.app.main();
    const QString my = myIni(fx);
    for (int n = 0; n < 9; ++n) fx.writeFundFile(QStringLiteral("fundlist%1.csv").arg(n), "\"000001\";\"旧\";\"1\";\"1%\"\r\n");
    WriteIniString(my, "fund", "fundlistdate", "2026-11-30");
    QFile::remove(fx.serverFile("fundlist3.csv"));
    FundDownload::Run(main, my, nullptr);
    QCOMPARE(GuiFixture::texts(), QStringList{"服务器数据文件访问故障，请稍后再试。"});
    QCOMPARE(Messages::last().kind, Messages::Kind::Error);
    QCOMPARE(fx.listRequests(), 9); // the batch goes on after a missing file
    QVERIFY(fx.fundFile("fundlist2.csv").contains("990017"));
    QCOMPARE(fx.fundFile("fundlist3.csv"), QByteArray("\"000001\";\"旧\";\"1\";\"1%\"\r\n"));
    // Not all nine arrived: the date stays, so the next download tries again.
    QCOMPARE(ReadFundListDate(my), QStringLiteral("2026-11-30"));
    fx.web.clearRequests();
    Messages::clear();
    QFile::copy(QStringLiteral(VELORA_FUNDSERVER_SAMPLE) + "/fundlist3.csv", fx.serverFile("fundlist3.csv"));
    FundDownload::Run(main, my, nullptr);
    QVERIFY(GuiFixture::texts().isEmpty());
    QCOMPARE(fx.listRequests(), 9);
    QVERIFY(fx.fundFile("fundlist3.csv").contains("990025"));
    QCOMPARE(ReadFundListDate(my), QStringLiteral("2026-12-11"));
}

void TestFundClient::batchFaults_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("requests"); // list requests made
    using F = LoopbackHttpServer::Fault;
    const QString connection = QStringLiteral("服务器连接故障，请稍后再试。");
    const QString file = QStringLiteral("服务器数据文件访问故障，请稍后再试。");
    // A broken connection ends the batch at the failing file.
    QTest::newRow("dropped mid-body") << int(F::DropMidBody) << connection << 7;
    QTest::newRow("stalled") << int(F::Stall) << connection << 7;
    QTest::newRow("500") << int(F::ServerError) << connection << 7;
    // A file that came but is not a whole fund list replaces nothing; the batch goes on.
    const QString incomplete = QStringLiteral("服务器的基金列表不完整，原来的列表保留不变，请稍后再试。");
    QTest::newRow("dropped without length") << int(F::DropMidBodyNoLength) << incomplete << 9;
    QTest::newRow("html page") << int(F::HtmlPage) << incomplete << 9;
    QTest::newRow("404") << int(F::NotFound) << file << 9;
}

void TestFundClient::batchFaults()
{
    QFETCH(int, fault);
    QFETCH(QString, message);
    QFETCH(int, requests);
    FundFixture fx;
    TMain main = fx.app.main();
    const QString my = myIni(fx);
    const QByteArray old = "\"000001\";\"旧\";\"1\";\"1%\"\r\n";
    for (int n = 0; n < 9; ++n) fx.writeFundFile(QStringLiteral("fundlist%1.csv").arg(n), old);
    // List 6, whose half ends inside a line (a body cut exactly at a line
    // end without a declared length cannot be told from a whole one).
    fx.web.setFault(FundFixture::listPath(6), LoopbackHttpServer::Fault(fault));
    FundDownload::Run(main, my, nullptr);
    QCOMPARE(GuiFixture::texts(), QStringList{message});
    // Qt may send a request again once on its own; which files were asked for counts.
    for (int n = 0; n < 9; ++n) QCOMPARE(fx.web.requestCount(FundFixture::listPath(n)) > 0, n < requests);
    QVERIFY(fx.fundFile("fundlist5.csv").contains("990040")); // arrived before the fault
    QCOMPARE(fx.fundFile("fundlist6.csv"), old);               // never half-written
    QCOMPARE(ReadFundListDate(my), QStringLiteral("1900-01-01"));
    QCOMPARE(fx.strayFundFiles(), QStringList{});
}

void TestFundClient::failedDateCheckDownloadsNothing()
{
    FundFixture fx;
    TMain main = fx.app.main();
    const QString my = myIni(fx);
    main.ServerListDate = "2026-12-11"; // from an earlier check of this run
    fx.web.setFault(FundFixture::kDate, LoopbackHttpServer::Fault::ServerError);
    FundDownload::Run(main, my, nullptr);
    QCOMPARE(fx.listRequests(), 0);
    QCOMPARE(fx.closedAfterFailure, 1);
    // List 5 is not held: its loading says so, and csv2array stays false.
    QCOMPARE(GuiFixture::texts().size(), 2);
    QVERIFY(GuiFixture::texts().last().contains("fundlist5.csv"));
    QVERIFY(!ReadCsv2Array(my));
}

void TestFundClient::cancelledBatch()
{
    FundFixture fx;
    TMain main = fx.app.main();
    const QString my = myIni(fx);
    fx.pointServer(30);
    fx.web.setFault(FundFixture::listPath(2), LoopbackHttpServer::Fault::Stall);
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        auto *d = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
        if (d && fx.web.requestCount(FundFixture::listPath(2)) == 1) {
            QCOMPARE(d->windowTitle(), QStringLiteral("下载数据文件"));
            QPushButton *button = d->findChild<QPushButton *>();
            QCOMPARE(button->text(), QStringLiteral("取消"));
            button->click();
        }
    });
    cancel.start(20);
    QElapsedTimer t;
    t.start();
    const FundListBatch::Result r = FundListBatch::Run(main, nullptr);
    QVERIFY(t.elapsed() < 20000); // ended by the user, not by the time-out
    QVERIFY(r.cancelled);
    QVERIFY(!r.allArrived);
    QCOMPARE(r.arrived, 2);
    QCOMPARE(fx.listRequests(), 3);
    QVERIFY(GuiFixture::texts().isEmpty());
    QVERIFY(fx.fundFile("fundlist2.csv").isEmpty());
    Q_UNUSED(my);
}

QTEST_MAIN(TestFundClient)
#include "tst_fundclient.moc"
