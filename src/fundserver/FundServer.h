#pragma once
#include "HttpServer.h"

#include <QString>

/// The fund data server: answers the four requests of the program's fund
/// data client from a folder of files.
///
/// The folder holds `date.xml` (the list date), `fundlist0.csv` …
/// `fundlist8.csv` (the nine fund lists) and `fundnet/<code>.xml`, the NAV
/// history of each fund in the form of a recent-NAV reply, newest first.
///
///   GET  /api/mobile/api/date.xml          date.xml as it stands
///   GET  /api/mobile/api/fundlist<N>.csv   fundlist<N>.csv as it stands
///   POST /api/win_client/fundprice.php     symbol=<code>&date=<YYYY-MM-DD>:
///        the NAV of the fund on that date (the last one on or before it)
///   POST /api/mobile/api/fundnet.php       symbol=<code>: the fund's latest
///        kRecentCount NAVs
///
/// Files are read at every request, so the data can be replaced while the
/// server runs. Every reply declares its length.
class FundServer : public QObject {
    Q_OBJECT
public:
    static constexpr int kRecentCount = 10;

    explicit FundServer(const QString &dataFolder, QObject *parent = nullptr);

    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 port() const { return m_http->port(); }
    QString baseUrl() const { return m_http->baseUrl(); }
    QString errorString() const { return m_http->errorString(); }
    void close() { m_http->close(); }
    QString dataFolder() const { return m_folder; }

    /// The answer to one request (the server's whole logic, callable without a socket).
    HttpResponse handle(const HttpRequest &request) const;

signals:
    /// One line per request answered: method, path, status.
    void served(const QString &line);

private:
    HttpResponse serveFile(const QString &name, const QByteArray &contentType) const;
    HttpResponse navOnDate(const HttpRequest &request) const;
    HttpResponse recentNavs(const HttpRequest &request) const;

    QString m_folder;
    HttpServer *m_http;
};
