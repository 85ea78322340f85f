#pragma once
#include "HttpServer.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

/// A web server on 127.0.0.1 for tests of network code: serves bytes or files
/// at paths, answers through handlers, records every request, and misbehaves
/// on purpose, path by path, the ways a real network does. It listens on a
/// free port from construction; nothing ever leaves the machine.
///
///     LoopbackHttpServer web;
///     web.serveFile("/info/version.ini", fixture);
///     web.setFault("/info/version.ini", LoopbackHttpServer::Fault::DropMidBody);
///     ... point the program at web.baseUrl() ...
class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    enum class Fault {
        None,
        NotFound,            ///< 404 with an HTML page
        ServerError,         ///< 500 with an HTML page
        HtmlPage,            ///< 200 with an HTML page instead of the content
        NoLength,            ///< the whole body, no Content-Length, end by closing
        DropMidBody,         ///< Content-Length declared, connection closed after half the body
        DropMidBodyNoLength, ///< no Content-Length, connection closed after half the body
        Stall,               ///< headers and half the body, then silence with the connection open
        StallBeforeHeaders,  ///< nothing at all, the connection kept open
        Trickle,             ///< the body one byte every 200 ms: never silent, never done soon
    };
    using Handler = std::function<HttpResponse(const HttpRequest &)>;

    explicit LoopbackHttpServer(QObject *parent = nullptr);
    ~LoopbackHttpServer() override;

    /// The port listened on (kept after stop(), so requests then find nobody).
    quint16 port() const { return m_port; }
    /// "http://127.0.0.1:<port>".
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    /// Answers GET (and HEAD) of `path` with these bytes.
    void serveBytes(const QString &path, const QByteArray &body,
                    const QByteArray &contentType = "application/octet-stream");
    /// Answers GET of `path` with the file's bytes as they are when requested (404 when it is missing).
    void serveFile(const QString &path, const QString &file,
                   const QByteArray &contentType = "application/octet-stream");
    /// Answers every method of `path` through `handler`.
    void setHandler(const QString &path, Handler handler);
    /// Answers paths without a route of their own (default: 404).
    void setFallback(Handler handler) { m_fallback = std::move(handler); }
    /// Misbehaves for `path` ("*": every path) until cleared.
    void setFault(const QString &path, Fault fault);
    void clearFaults() { m_faults.clear(); }

    /// Every request read, in order.
    QList<HttpRequest> requests() const { return m_requests; }
    /// The number of requests read for `path`.
    int requestCount(const QString &path) const;
    void clearRequests() { m_requests.clear(); }

    /// Stops listening and closes every connection; requests then fail as
    /// with a server that is down (the port stays unused).
    void stop() { m_http->close(); }

private:
    HttpResponse answer(const HttpRequest &request);

    HttpServer *m_http;
    quint16 m_port = 0;
    QHash<QString, Handler> m_routes;
    QHash<QString, Fault> m_faults;
    Handler m_fallback;
    QList<HttpRequest> m_requests;
};
