#pragma once
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>

#include <functional>

class QTcpServer;
class QTcpSocket;

/// One request as the server read it: method, path (without the query),
/// query, header fields (names in lower case) and the body.
struct HttpRequest {
    QByteArray method;
    QByteArray path;
    QByteArray query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    /// The value of a header field, matched without regard to case; empty when absent.
    QByteArray header(const QByteArray &name) const;
};

/// What the server answers. Besides an ordinary reply it can misbehave in
/// the ways a real network does, so clients can be tried against them:
/// leave out the length, drop the connection part-way through the body, or
/// stall (stop sending and keep the connection open).
struct HttpResponse {
    int status = 200;
    QByteArray contentType = "text/plain; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> extraHeaders;
    /// Send Content-Length (otherwise the end of the body is the end of the connection).
    bool declareLength = true;
    /// Close the connection after this many bytes of the body (-1: send it all).
    qint64 dropAfter = -1;
    /// Stop sending after this many bytes of the body and keep the connection
    /// open until the client gives up (-1: send it all).
    qint64 stallAfter = -1;
    /// Send nothing at all, not even the status line, and keep the connection open.
    bool stallBeforeHeaders = false;
    /// Send the body one byte every this many milliseconds (0: at once), so
    /// the connection never falls silent and yet the reply takes its time.
    int trickleMs = 0;

    static HttpResponse ok(const QByteArray &body, const QByteArray &contentType);
    static HttpResponse error(int status);
};

/// A small HTTP/1.1 server on QTcpServer: one request per connection, the
/// answer from a handler, then the connection is closed. Requests with a
/// header over 64 KiB or a body over 1 MiB are refused with 413.
class HttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;

    explicit HttpServer(Handler handler, QObject *parent = nullptr);
    ~HttpServer() override;

    /// Listens on `address`:`port` (port 0 picks a free one); false when refused.
    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    /// Stops listening and closes every open connection (stalled ones included).
    void close();
    bool isListening() const;
    quint16 port() const;
    /// "http://127.0.0.1:<port>" for the address listened on.
    QString baseUrl() const;
    QString errorString() const;

    static QByteArray reasonPhrase(int status);

signals:
    /// A request was read completely (before it is answered).
    void requestReceived(const HttpRequest &request);

private:
    void accept();
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const HttpRequest &request);

    QTcpServer *m_server;
    Handler m_handler;
    QList<QTcpSocket *> m_open;
    /// Bytes of each connection read so far, until its request is complete.
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
