/*
 * Each request the HttpServer reads goes to answer(), which records it, picks a handler by exact
 * path (own route, then fallback, then 404) and then reshapes the response by any fault set for
 * that path or for "*". serveBytes and serveFile are thin wrappers over setHandler that answer
 * other methods than GET and HEAD with 405. Routes, faults and recorded requests live in member
 * containers the test can read or change between requests.
 */
#include "LoopbackHttpServer.h"

#include <QFile>

LoopbackHttpServer::LoopbackHttpServer(QObject *parent) : QObject(parent)
{
    m_http = new HttpServer([this](const HttpRequest &r) { return answer(r); }, this);
    // Port 0 lets the system pick a free port; the chosen one is read back next and kept, so
    // baseUrl() stays the same after stop().
    if (!m_http->listen(QHostAddress::LocalHost, 0)) qFatal("loopback server: %s", qPrintable(m_http->errorString()));
    m_port = m_http->port();
}

LoopbackHttpServer::~LoopbackHttpServer() { m_http->close(); }

void LoopbackHttpServer::serveBytes(const QString &path, const QByteArray &body, const QByteArray &contentType)
{
    setHandler(path, [body, contentType](const HttpRequest &r) {
        if (r.method != "GET" && r.method != "HEAD") return HttpResponse::error(405);
        return HttpResponse::ok(body, contentType);
    });
}

void LoopbackHttpServer::serveFile(const QString &path, const QString &file, const QByteArray &contentType)
{
    setHandler(path, [file, contentType](const HttpRequest &r) {
        if (r.method != "GET" && r.method != "HEAD") return HttpResponse::error(405);
        // The file is opened anew on each request, so changes made between requests are served; a
        // missing or unreadable file gives 404.
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) return HttpResponse::error(404);
        return HttpResponse::ok(f.readAll(), contentType);
    });
}

void LoopbackHttpServer::setHandler(const QString &path, Handler handler) { m_routes.insert(path, std::move(handler)); }

void LoopbackHttpServer::setFault(const QString &path, Fault fault)
{
    // Storing nothing for None lets the path fall back to a "*" fault again, if one is set.
    if (fault == Fault::None) m_faults.remove(path);
    else m_faults.insert(path, fault);
}

int LoopbackHttpServer::requestCount(const QString &path) const
{
    int n = 0;
    // Exact comparison of the decoded path: "/a" and "/a/" count apart.
    for (const HttpRequest &r : m_requests) n += QString::fromUtf8(r.path) == path;
    return n;
}

HttpResponse LoopbackHttpServer::answer(const HttpRequest &request)
{
    // Recorded before routing, so requests answered with 404 or a fault are counted too.
    m_requests << request;
    const QString path = QString::fromUtf8(request.path);
    HttpResponse r;
    if (const auto route = m_routes.constFind(path); route != m_routes.constEnd()) r = (*route)(request);
    else if (m_fallback) r = m_fallback(request);
    else r = HttpResponse::error(404);

    // A path's own fault wins over "*": with "*" set to Stall and "/x" to NotFound, "/x" gets 404
    // and every other path stalls.
    const Fault fault = m_faults.value(path, m_faults.value(QStringLiteral("*"), Fault::None));
    // Taken from the handler's body before any fault replaces it; a 1001-byte body sends 500 bytes
    // before dropping or stalling.
    const qint64 half = r.body.size() / 2;
    switch (fault) {
    case Fault::None: break;
    case Fault::NotFound: r = HttpResponse::error(404); break;
    case Fault::ServerError: r = HttpResponse::error(500); break;
    case Fault::HtmlPage:
        r = HttpResponse::ok("<!DOCTYPE html>\r\n<html><head><title>Welcome</title></head>"
                             "<body><p>This domain is parked.</p></body></html>\r\n",
                             "text/html; charset=utf-8");
        break;
    case Fault::NoLength: r.declareLength = false; break;
    case Fault::DropMidBody: r.dropAfter = half; break;
    case Fault::DropMidBodyNoLength:
        r.declareLength = false;
        r.dropAfter = half;
        break;
    case Fault::Stall: r.stallAfter = half; break;
    case Fault::StallBeforeHeaders: r.stallBeforeHeaders = true; break;
    case Fault::Trickle: r.trickleMs = 200; break;
    }
    return r;
}
