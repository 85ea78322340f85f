/*
 * Exercises LoopbackHttpServer's routes (bytes, a file, a handler), its record of requests, its
 * per-path faults and stop, always through Qt's own network client. fetch runs one request on a
 * fresh QNetworkAccessManager and waits at most five seconds. It returns what the client saw in a
 * Got.
 */
#include "LoopbackHttpServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

// The loopback server serves, records and misbehaves as asked, and Qt's
// network client sees each misbehaviour the way the program's network code
// expects (a cut body with a declared length is an error; one without a
// length is not, and only the content can tell).
class TestLoopbackServer : public QObject {
    Q_OBJECT

    struct Got {
        // finished stays false if the five-second wait ran out, and status stays 0 if no HTTP
        // status arrived.
        bool finished = false;
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        int status = 0;
        QByteArray body;
    };
    static Got fetch(LoopbackHttpServer &web, const QString &path, int transferTimeoutMs = 0,
                     const QByteArray &postBody = {})
    {
        QNetworkAccessManager nam;
        QNetworkRequest req(QUrl(web.baseUrl() + path));
        // 0 leaves the transfer timeout unset, so only fetch's own five-second wait can end a
        // silent server.
        if (transferTimeoutMs) req.setTransferTimeout(transferTimeoutMs);
        QNetworkReply *reply;
        // The test is isNull, not isEmpty: the default {} sends a GET, while an empty but non-null
        // array would POST an empty form.
        if (postBody.isNull()) {
            reply = nam.get(req);
        } else {
            req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
            reply = nam.post(req, postBody);
        }
        Got g;
        g.finished = QTest::qWaitFor([&] { return reply->isFinished(); }, 5000);
        g.error = reply->error();
        g.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        g.body = reply->readAll();
        // Aborting before delete stops a reply that did not finish within the wait.
        reply->abort();
        delete reply;
        return g;
    }
    // 16 bytes repeated 64 times gives 1024 bytes.
    static QByteArray content() { return QByteArray("0123456789abcdef").repeated(64); }

private slots:
    void servesAndRecords();
    void faults_data();
    void faults();
    void stallEndsOnlyByTheClientsTimeout_data();
    void stallEndsOnlyByTheClientsTimeout();
    void stoppedServerRefuses();
};

void TestLoopbackServer::servesAndRecords()
{
    LoopbackHttpServer web;
    QTemporaryDir dir;
    QFile f(dir.path() + "/a.txt");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("from a file");
    f.close();
    web.serveBytes("/b", "bytes", "text/plain");
    web.serveFile("/a", f.fileName());
    web.setHandler("/echo", [](const HttpRequest &r) {
        // The echo joins method, body and Content-Type with spaces, which shows the form header
        // fetch sets reaching the handler.
        return HttpResponse::ok(r.method + ' ' + r.body + ' ' + r.header("Content-Type"), "text/plain");
    });
    QCOMPARE(fetch(web, "/b").body, QByteArray("bytes"));
    QCOMPARE(fetch(web, "/a").body, QByteArray("from a file"));
    const Got post = fetch(web, "/echo", 0, "symbol=000001&date=2026-12-11");
    QCOMPARE(post.body, QByteArray("POST symbol=000001&date=2026-12-11 application/x-www-form-urlencoded"));
    const Got missing = fetch(web, "/nothing");
    QCOMPARE(missing.status, 404);
    QCOMPARE(missing.error, QNetworkReply::ContentNotFoundError);
    // The 404 request counts as well. Requests are kept in order, so index 2 is the POST to /echo.
    QCOMPARE(web.requests().size(), 4);
    QCOMPARE(web.requestCount("/echo"), 1);
    QCOMPARE(web.requests().at(2).method, QByteArray("POST"));
    QVERIFY(web.baseUrl().startsWith("http://127.0.0.1:"));
}

void TestLoopbackServer::faults_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("bodySize");
    // whole is 1024, so the drop-without-length row expects 512 bytes.
    const int whole = int(content().size());
    using F = LoopbackHttpServer::Fault;
    QTest::newRow("none") << int(F::None) << int(QNetworkReply::NoError) << 200 << whole;
    // A body size of -1 means the body's length is not checked.
    QTest::newRow("404") << int(F::NotFound) << int(QNetworkReply::ContentNotFoundError) << 404 << -1;
    QTest::newRow("500") << int(F::ServerError) << int(QNetworkReply::InternalServerError) << 500 << -1;
    QTest::newRow("html page") << int(F::HtmlPage) << int(QNetworkReply::NoError) << 200 << -1;
    QTest::newRow("no length") << int(F::NoLength) << int(QNetworkReply::NoError) << 200 << whole;
    // With the length declared, a cut body is an error of the transfer …
    QTest::newRow("drop with length") << int(F::DropMidBody) << int(QNetworkReply::RemoteHostClosedError) << 200 << -1;
    // … without it, the cut looks like the end: only the content tells.
    QTest::newRow("drop without length") << int(F::DropMidBodyNoLength) << int(QNetworkReply::NoError) << 200
                                         << whole / 2;
}

void TestLoopbackServer::faults()
{
    QFETCH(int, fault);
    QFETCH(int, error);
    QFETCH(int, status);
    QFETCH(int, bodySize);
    LoopbackHttpServer web;
    web.serveBytes("/data", content());
    web.setFault("/data", LoopbackHttpServer::Fault(fault));
    const Got g = fetch(web, "/data");
    QVERIFY(g.finished);
    QCOMPARE(int(g.error), error);
    QCOMPARE(g.status, status);
    if (bodySize >= 0) QCOMPARE(int(g.body.size()), bodySize);
    if (LoopbackHttpServer::Fault(fault) == LoopbackHttpServer::Fault::HtmlPage) QVERIFY(g.body.contains("<html>"));
    // A fault for one path leaves the others alone.
    web.serveBytes("/other", "fine");
    QCOMPARE(fetch(web, "/other").body, QByteArray("fine"));
}

void TestLoopbackServer::stallEndsOnlyByTheClientsTimeout_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("mid body") << int(LoopbackHttpServer::Fault::Stall);
    QTest::newRow("before headers") << int(LoopbackHttpServer::Fault::StallBeforeHeaders);
}

void TestLoopbackServer::stallEndsOnlyByTheClientsTimeout()
{
    QFETCH(int, fault);
    LoopbackHttpServer web;
    web.serveBytes("/data", content());
    // "*" sets the fault for every path.
    web.setFault("*", LoopbackHttpServer::Fault(fault));
    QNetworkAccessManager nam;
    QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(web.baseUrl() + "/data")));
    // With no transfer timeout, the reply must still be unfinished after 700 ms.
    QTest::qWait(700);
    QVERIFY(!reply->isFinished()); // the server keeps the connection open and silent
    reply->abort();
    delete reply;
    // The 300 ms transfer timeout must end the stall with an error well inside fetch's five-second
    // wait.
    const Got g = fetch(web, "/data", 300);
    QVERIFY(g.finished);
    QVERIFY(g.error != QNetworkReply::NoError);
}

void TestLoopbackServer::stoppedServerRefuses()
{
    LoopbackHttpServer web;
    web.serveBytes("/data", content());
    // After stop, a fetch must fail fast with a refused connection rather than wait.
    web.stop();
    const Got g = fetch(web, "/data");
    QVERIFY(g.finished);
    QCOMPARE(g.error, QNetworkReply::ConnectionRefusedError);
}

QTEST_GUILESS_MAIN(TestLoopbackServer)
#include "tst_loopbackserver.moc"
