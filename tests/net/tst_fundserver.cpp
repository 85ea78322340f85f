/*
 * Checks the fund data server in three ways. FundServer::handle answers HttpRequest values built
 * in memory, over the sample folder or a small temporary one, and the program's own parsers read
 * the replies. The sample data set is read straight from disk and checked with those same parsers.
 * The built executable is started as a user starts it and fetched from over HTTP. The sample
 * folder serves the date file, the nine fund lists, fundnet history files and the two POST
 * queries.
 */
#include "FundServer.h"
#include "funds/FundListFile.h"
#include "funds/FundReplies.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The fund data server the project ships: its four requests over a data
// folder, its refusals, the program started as a user starts it, and the
// sample data set read by the program's own parsers.
class TestFundServer : public QObject {
    Q_OBJECT

    static HttpRequest request(const QByteArray &method, const QByteArray &path, const QByteArray &body = {})
    {
        // Sets only method, path and body, so every request reaches handle without headers.
        HttpRequest r;
        r.method = method;
        r.path = path;
        r.body = body;
        return r;
    }
    // The sample folder's path is fixed at build time by a macro.
    static QString sample() { return QStringLiteral(VELORA_FUNDSERVER_SAMPLE); }

private slots:
    void sampleDataReadsWhole();
    void routes_data();
    void routes();
    void navOnDateTakesTheLastTradingDay();
    void recentNavsAreTheLatestTen();
    void codesNeverNameOtherFiles();
    void programServesOverHttp();
};

void TestFundServer::sampleDataReadsWhole()
{
    // Every entry of every list is held to the list date: its history file must open, and its
    // newest entry must carry that date and the list's NAV.
    QFile date(sample() + "/date.xml");
    QVERIFY(date.open(QIODevice::ReadOnly));
    const auto listDate = ParseListDateReply(date.readAll());
    QVERIFY2(listDate.ok, qPrintable(listDate.error));
    QSet<QString> codes;
    // There are nine lists, numbered 0 to 8, matching routes_data, where list 8 answers 200 and
    // list 9 answers 404.
    for (int n = 0; n < 9; ++n) {
        QFile f(sample() + "/" + QStringLiteral("fundlist%1.csv").arg(n));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const FundListParse p = ParseFundList(f.readAll());
        QVERIFY2(p.complete, qPrintable(p.error));
        QVERIFY(!p.entries.isEmpty());
        for (const TRFundlist &e : p.entries) {
            QVERIFY(e.FundCode.startsWith("99"));     // invented codes …
            QVERIFY(e.FundName.startsWith("示例"));  // … and names marked as samples
            // Only list 5's codes are gathered, into a set, so a repeated code there would bring
            // the count below 40.
            if (n == 5) codes << e.FundCode;
            // Each fund's history ends with the NAV its list shows.
            QFile h(sample() + "/fundnet/" + e.FundCode + ".xml");
            QVERIFY(h.open(QIODevice::ReadOnly));
            const auto history = ParseFundDetailReply(h.readAll());
            QVERIFY2(history.ok, qPrintable(history.error));
            // first() is the newest entry, because histories run newest first, as
            // recentNavsAreTheLatestTen checks.
            QCOMPARE(history.value.first().NetDate, listDate.value);
            QCOMPARE(history.value.first().FundNet, e.FundNet);
        }
    }
    QCOMPARE(codes.size(), 40);
}

void TestFundServer::routes_data()
{
    // Each row gives a method, a path and the status handle must return. The NAV path refuses GET
    // with 405, and a POST with no body with 400.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("date") << QByteArray("GET") << QByteArray("/api/mobile/api/date.xml") << 200;
    QTest::newRow("list 0") << QByteArray("GET") << QByteArray("/api/mobile/api/fundlist0.csv") << 200;
    QTest::newRow("list 8") << QByteArray("GET") << QByteArray("/api/mobile/api/fundlist8.csv") << 200;
    QTest::newRow("list 9") << QByteArray("GET") << QByteArray("/api/mobile/api/fundlist9.csv") << 404;
    QTest::newRow("post to a list") << QByteArray("POST") << QByteArray("/api/mobile/api/fundlist1.csv") << 405;
    QTest::newRow("get the nav") << QByteArray("GET") << QByteArray("/api/win_client/fundprice.php") << 405;
    QTest::newRow("unknown") << QByteArray("GET") << QByteArray("/index.html") << 404;
    QTest::newRow("nav without symbol") << QByteArray("POST") << QByteArray("/api/win_client/fundprice.php") << 400;
}

void TestFundServer::routes()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    FundServer server(sample());
    const HttpResponse r = server.handle(request(method, path));
    QCOMPARE(r.status, status);
    // Every response must declare its length, refusals included. In tst_loopbackserver, a cut body
    // is reported as an error only when the length was declared.
    QVERIFY(r.declareLength);
    if (path.endsWith(".csv") && status == 200) {
        // The file name is the part of the path after its last '/', so
        // "/api/mobile/api/fundlist8.csv" reads "fundlist8.csv" from the sample folder.
        QFile f(sample() + "/" + QString::fromLatin1(path.mid(path.lastIndexOf('/') + 1)));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(r.body, f.readAll()); // the file as it stands
    }
}

void TestFundServer::navOnDateTakesTheLastTradingDay()
{
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/fundnet");
    QFile h(dir.path() + "/fundnet/123456.xml");
    QVERIFY(h.open(QIODevice::WriteOnly));
    h.write("<fundnet><count>2</count>"
            "<NET0><DATE>2026-12-11</DATE><FUNDNET>1.2345</FUNDNET><DAYRETURNS>0.56%</DAYRETURNS></NET0>"
            "<NET1><DATE>2026-12-10</DATE><FUNDNET>1.2276</FUNDNET><DAYRETURNS>-0.10%</DAYRETURNS></NET1></fundnet>");
    h.close();
    FundServer server(dir.path());
    // The lambda returns -1 for any reply ParseNavReply rejects, so an unknown date and an unknown
    // fund look the same here.
    auto nav = [&](const QByteArray &body) {
        const HttpResponse r = server.handle(request("POST", "/api/win_client/fundprice.php", body));
        const auto parsed = ParseNavReply(r.body);
        return parsed.ok ? parsed.value : qint64(-1);
    };
    // A stored NAV of 1.2345 comes back as 12345, so the parsed value is the NAV times 10000.
    QCOMPARE(nav("symbol=123456&date=2026-12-11"), qint64(12345));
    QCOMPARE(nav("symbol=123456&date=2026-12-13"), qint64(12345)); // a Sunday: Friday's NAV
    QCOMPARE(nav("symbol=123456&date=2026-12-10"), qint64(12276));
    QCOMPARE(nav("symbol=123456&date=2026-12-01"), qint64(-1));    // before the history: no FUND0
    QCOMPARE(nav("symbol=654321&date=2026-12-11"), qint64(-1));    // unknown fund
    // A month of 13 must be refused with status 400, not answered with an unparseable reply.
    QCOMPARE(server.handle(request("POST", "/api/win_client/fundprice.php", "symbol=123456&date=2026-13-01")).status,
             400);
}

void TestFundServer::recentNavsAreTheLatestTen()
{
    FundServer server(sample());
    // The fundnet query returns the latest kRecentCount entries, newest first.
    const HttpResponse r = server.handle(request("POST", "/api/mobile/api/fundnet.php", "symbol=990001"));
    const auto parsed = ParseFundDetailReply(r.body);
    QVERIFY2(parsed.ok, qPrintable(parsed.error));
    QCOMPARE(parsed.value.size(), FundServer::kRecentCount);
    QCOMPARE(parsed.value.first().NetDate, QStringLiteral("2026-12-11"));
    QVERIFY(parsed.value.at(0).NetDate > parsed.value.at(1).NetDate);
    const auto unknown =
        ParseFundDetailReply(server.handle(request("POST", "/api/mobile/api/fundnet.php", "symbol=000000")).body);
    // An unknown symbol still gets a reply that parses as ok, just with no entries.
    QVERIFY(unknown.ok);
    QCOMPARE(unknown.value.size(), 0);
}

void TestFundServer::codesNeverNameOtherFiles()
{
    FundServer server(sample());
    // These bodies must all get 400 before any file is named: a parent step, the same step
    // percent-encoded, a seven-digit code and an empty code.
    for (const QByteArray &body : {QByteArray("symbol=../date"), QByteArray("symbol=%2E%2E%2Fx"),
                                   QByteArray("symbol=1234567"), QByteArray("symbol=")}) {
        QCOMPARE(server.handle(request("POST", "/api/mobile/api/fundnet.php", body)).status, 400);
    }
}

void TestFundServer::programServesOverHttp()
{
    QProcess p;
    // Port 0 lets the system choose a port, so the URL has to be read from the first line the
    // program prints.
    p.start(QStringLiteral(VELORA_FUNDSERVER_EXE), {"--port", "0", "--data", sample()});
    QVERIFY(p.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return p.canReadLine(); }, 10000));
    const QString banner = QString::fromUtf8(p.readLine()).trimmed();
    const int at = banner.indexOf("http://127.0.0.1:");
    QVERIFY2(at >= 0, qPrintable(banner));
    // The banner may have text before the URL, so only the part from the URL onwards is used as
    // the base.
    const QString base = banner.mid(at);
    QNetworkAccessManager nam;
    QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(base + "/api/mobile/api/date.xml")));
    QVERIFY(QTest::qWaitFor([&] { return reply->isFinished(); }, 5000));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(ParseListDateReply(reply->readAll()).value, QStringLiteral("2026-12-11"));
    delete reply;
    // The next line is the program's log of the request, with method, path and status.
    QVERIFY(QTest::qWaitFor([&] { return p.canReadLine(); }, 5000));
    QVERIFY(QString::fromUtf8(p.readLine()).contains("GET /api/mobile/api/date.xml 200"));
    p.kill();
    p.waitForFinished();
    // A folder without data is refused at the start.
    QTemporaryDir empty;
    // execute blocks until the program exits. Exit code 2 means startup was refused.
    QCOMPARE(QProcess::execute(QStringLiteral(VELORA_FUNDSERVER_EXE), {"--data", empty.path()}), 2);
}

QTEST_GUILESS_MAIN(TestFundServer)
#include "tst_fundserver.moc"
