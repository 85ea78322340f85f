/*
 * Answers the fund client's HTTP requests from files under one data folder. handle routes each
 * request by path and method. The date file and the fund lists are sent as stored, while the two
 * POST endpoints read a form, load the fund's NAV history from fundnet/<code>.xml and build an XML
 * reply. The owned HttpServer calls the constructor's callback for each parsed request, and that
 * callback reports every answer through served.
 */
#include "FundServer.h"

#include <QDate>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {
const QByteArray kXml = "text/xml; charset=utf-8";

struct NavEntry {
    QString date, net, dayReturns;
};

// The form fields of a POST body ("a=1&b=2", "+" for a blank).
QUrlQuery formOf(const QByteArray &body)
{
    QByteArray b = body;
    // QUrlQuery does not turn "+" into a blank, so it is rewritten as %20 first; a literal plus
    // arrives as %2B and is decoded later.
    b.replace('+', "%20");
    return QUrlQuery(QString::fromUtf8(b));
}

// A fund code names a file, so only letters and digits are taken.
bool validCode(const QString &code)
{
    // One to six letters or digits, so no slash or dot reaches the file path built from it.
    static const QRegularExpression re(QStringLiteral("^[0-9A-Za-z]{1,6}$"));
    return re.match(code).hasMatch();
}

// The NAV history of a fund, newest first; false when the fund is unknown.
bool readHistory(const QString &folder, const QString &code, QList<NavEntry> &out)
{
    QFile f(folder + QStringLiteral("fundnet/") + code + QStringLiteral(".xml"));
    if (!f.open(QIODevice::ReadOnly)) return false;
    QDomDocument doc;
    if (!doc.setContent(f.readAll())) return false;
    const QDomElement root = doc.documentElement();
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        // Only children whose tag begins with NET are entries, so a count element and any others
        // are skipped.
        if (!e.tagName().startsWith(QStringLiteral("NET"))) continue;
        out << NavEntry{e.firstChildElement(QStringLiteral("DATE")).text(),
                        e.firstChildElement(QStringLiteral("FUNDNET")).text(),
                        e.firstChildElement(QStringLiteral("DAYRETURNS")).text()};
    }
    return true;
}

QByteArray escaped(const QString &s) { return s.toHtmlEscaped().toUtf8(); }

QByteArray element(const char *name, const QString &text)
{
    return QByteArray("<") + name + '>' + escaped(text) + "</" + name + '>';
}
} // namespace

FundServer::FundServer(const QString &dataFolder, QObject *parent)
    : QObject(parent), m_folder(QDir(dataFolder).absolutePath() + u'/')
{
    // The callback runs for every parsed request; the line it emits reads like "POST
    // /api/win_client/fundprice.php 200".
    m_http = new HttpServer([this](const HttpRequest &r) {
        const HttpResponse answer = handle(r);
        emit served(QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(r.method), QString::fromUtf8(r.path))
                        .arg(answer.status));
        return answer;
    }, this);
}

bool FundServer::listen(const QHostAddress &address, quint16 port) { return m_http->listen(address, port); }

HttpResponse FundServer::handle(const HttpRequest &request) const
{
    // Captures the file name, fundlist0.csv up to fundlist8.csv; any other digit falls through to
    // 404.
    static const QRegularExpression list(QStringLiteral("^/api/mobile/api/(fundlist[0-8]\\.csv)$"));
    const QString path = QString::fromUtf8(request.path);
    // HEAD is answered like GET, and HttpServer drops the body for it.
    const bool get = request.method == "GET" || request.method == "HEAD";
    if (path == QStringLiteral("/api/mobile/api/date.xml"))
        return get ? serveFile(QStringLiteral("date.xml"), kXml) : HttpResponse::error(405);
    if (const auto m = list.match(path); m.hasMatch())
        return get ? serveFile(m.captured(1), "text/csv") : HttpResponse::error(405);
    if (path == QStringLiteral("/api/win_client/fundprice.php"))
        return request.method == "POST" ? navOnDate(request) : HttpResponse::error(405);
    if (path == QStringLiteral("/api/mobile/api/fundnet.php"))
        return request.method == "POST" ? recentNavs(request) : HttpResponse::error(405);
    return HttpResponse::error(404);
}

HttpResponse FundServer::serveFile(const QString &name, const QByteArray &contentType) const
{
    QFile f(m_folder + name);
    if (!f.open(QIODevice::ReadOnly)) return HttpResponse::error(404);
    return HttpResponse::ok(f.readAll(), contentType);
}

HttpResponse FundServer::navOnDate(const HttpRequest &request) const
{
    const QUrlQuery form = formOf(request.body);
    const QString code = form.queryItemValue(QStringLiteral("symbol"), QUrl::FullyDecoded);
    const QString date = form.queryItemValue(QStringLiteral("date"), QUrl::FullyDecoded);
    // Dates that do not exist, such as 2024-02-30, fail fromString and also give 400.
    if (!validCode(code) || !QDate::fromString(date, QStringLiteral("yyyy-MM-dd")).isValid())
        return HttpResponse::error(400);
    QList<NavEntry> history;
    QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<fundprice>";
    // The NAV of the day, or of the last trading day before it.
    if (readHistory(m_folder, code, history)) {
        for (const NavEntry &e : history) {
            // Dates compare as text, which orders yyyy-MM-dd by day; with the newest first, the
            // first entry not after the asked date is the answer. An unknown fund, or no such
            // entry, leaves an empty fundprice element with status 200.
            if (e.date > date) continue;
            body += "<FUND0>" + element("SYMBOL", code) + element("NETDATE", e.date) + element("LATESTNET", e.net) +
                    "</FUND0>";
            break;
        }
    }
    body += "</fundprice>\r\n";
    return HttpResponse::ok(body, kXml);
}

HttpResponse FundServer::recentNavs(const HttpRequest &request) const
{
    const QString code = formOf(request.body).queryItemValue(QStringLiteral("symbol"), QUrl::FullyDecoded);
    if (!validCode(code)) return HttpResponse::error(400);
    QList<NavEntry> history;
    // An unknown fund is not an error here: it gives a reply with count 0.
    readHistory(m_folder, code, history);
    const int n = int(qMin<qsizetype>(history.size(), kRecentCount));
    QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<fundnet>" + element("count", QString::number(n));
    for (int i = 0; i < n; ++i) {
        const NavEntry &e = history[i];
        // Elements are named NET0, NET1 and so on up to n-1, in the history's newest-first order.
        const QByteArray name = "NET" + QByteArray::number(i);
        body += '<' + name + '>' + element("DATE", e.date) + element("FUNDNET", e.net) +
                element("DAYRETURNS", e.dayReturns) + "</" + name + '>';
    }
    body += "</fundnet>\r\n";
    return HttpResponse::ok(body, kXml);
}
