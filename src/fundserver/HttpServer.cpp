/*
 * Serves HTTP/1.1 over QTcpServer with one request per connection. accept tracks each new socket
 * in m_open and gives it a buffer. readFrom collects bytes until the header and the declared body
 * are in, then removes the buffer and calls answer, which runs the handler and writes the reply. A
 * socket without a buffer has already been answered. The response's delivery fields can slow a
 * reply, cut it short or stall it.
 */
#include "HttpServer.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {
// A header longer than 64 KiB, or a declared body above 1 MiB, gets 413 without the handler.
constexpr int kMaxHeader = 64 * 1024;
constexpr qint64 kMaxBody = 1024 * 1024;
} // namespace

QByteArray HttpRequest::header(const QByteArray &name) const
{
    // readFrom stores header names in lower case, so a lookup in any case finds them.
    const QByteArray want = name.toLower();
    for (const auto &h : headers)
        if (h.first == want) return h.second;
    return {};
}

HttpResponse HttpResponse::ok(const QByteArray &body, const QByteArray &contentType)
{
    HttpResponse r;
    r.body = body;
    r.contentType = contentType;
    return r;
}

HttpResponse HttpResponse::error(int status)
{
    HttpResponse r;
    r.status = status;
    r.contentType = "text/html; charset=utf-8";
    r.body = "<html><head><title>" + QByteArray::number(status) + ' ' + HttpServer::reasonPhrase(status) +
             "</title></head><body><h1>" + QByteArray::number(status) + ' ' + HttpServer::reasonPhrase(status) +
             "</h1></body></html>\r\n";
    return r;
}

HttpServer::HttpServer(Handler handler, QObject *parent)
    : QObject(parent), m_server(new QTcpServer(this)), m_handler(std::move(handler))
{
    connect(m_server, &QTcpServer::newConnection, this, &HttpServer::accept);
}

HttpServer::~HttpServer() { close(); }

bool HttpServer::listen(const QHostAddress &address, quint16 port) { return m_server->listen(address, port); }

void HttpServer::close()
{
    m_server->close();
    // Sockets are detached from this object before abort, so their disconnected handlers do not
    // touch m_open while it is being emptied.
    const QList<QTcpSocket *> open = m_open;
    m_open.clear();
    for (QTcpSocket *s : open) {
        m_buffers.remove(s);
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
}

bool HttpServer::isListening() const { return m_server->isListening(); }
quint16 HttpServer::port() const { return m_server->serverPort(); }
QString HttpServer::errorString() const { return m_server->errorString(); }

QString HttpServer::baseUrl() const
{
    QHostAddress a = m_server->serverAddress();
    // A wildcard or unset address cannot be reached through a URL, so the loopback address is used
    // in its place.
    if (a == QHostAddress::Any || a == QHostAddress::AnyIPv4 || a.isNull()) a = QHostAddress::LocalHost;
    const QString host = a.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + a.toString() + u']' : a.toString();
    return QStringLiteral("http://%1:%2").arg(host).arg(port());
}

QByteArray HttpServer::reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return status < 400 ? "OK" : "Error";
    }
}

void HttpServer::accept()
{
    while (QTcpSocket *s = m_server->nextPendingConnection()) {
        m_open << s;
        // An entry in m_buffers marks a socket that is still waiting for its request.
        m_buffers.insert(s, {});
        connect(s, &QTcpSocket::readyRead, this, [this, s] { readFrom(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            m_open.removeAll(s);
            m_buffers.remove(s);
            s->deleteLater();
        });
    }
}

void HttpServer::readFrom(QTcpSocket *socket)
{
    if (!m_buffers.contains(socket)) {
        socket->readAll(); // answered already: anything more is ignored
        return;
    }
    QByteArray &buf = m_buffers[socket];
    buf += socket->readAll();
    const int headerEnd = buf.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        if (buf.size() > kMaxHeader) {
            m_buffers.remove(socket);
            HttpRequest none;
            answer(socket, none);
        }
        return;
    }
    HttpRequest req;
    // Lines are split on LF and trimmed, which also drops each CR.
    const QList<QByteArray> lines = buf.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    req.method = first.value(0);
    const QByteArray target = first.value(1);
    const int q = target.indexOf('?');
    req.path = q < 0 ? target : target.left(q);
    req.query = q < 0 ? QByteArray() : target.mid(q + 1);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        if (colon <= 0) continue;
        req.headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    bool lengthOk = true;
    const QByteArray lengthText = req.header("content-length");
    const qint64 length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&lengthOk);
    // Every refusal here passes an empty request, which answer turns into 413; a malformed
    // Content-Length is refused the same way.
    if (!lengthOk || length < 0 || length > kMaxBody || headerEnd > kMaxHeader) {
        m_buffers.remove(socket);
        answer(socket, HttpRequest{});
        return;
    }
    // For example, a header ending at 100 with Content-Length 20 needs at least 124 buffered
    // bytes, the 4 being the blank line's CRLF CRLF.
    if (buf.size() - (headerEnd + 4) < length) return; // the rest of the body is still on its way
    req.body = buf.mid(headerEnd + 4, length);
    m_buffers.remove(socket);
    emit requestReceived(req);
    answer(socket, req);
}

void HttpServer::answer(QTcpSocket *socket, const HttpRequest &request)
{
    // An empty method with an empty path means a refused size (413), and an empty method with a
    // path gives 400. Only other requests reach the handler.
    const HttpResponse r = request.method.isEmpty() ? HttpResponse::error(request.path.isEmpty() ? 413 : 400)
                                                     : m_handler(request);
    // Nothing is written, and the socket stays open until the client leaves or close runs.
    if (r.stallBeforeHeaders) return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reasonPhrase(r.status) + "\r\n";
    head += "Server: velora-fundserver\r\n";
    if (!r.contentType.isEmpty()) head += "Content-Type: " + r.contentType + "\r\n";
    if (r.declareLength) head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    for (const auto &h : r.extraHeaders) head += h.first + ": " + h.second + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    const bool headOnly = request.method == "HEAD";
    if (r.trickleMs > 0 && !headOnly) {
        // One byte at a time; the timer belongs to the socket, so a client
        // that gives up (or the server closing) ends it.
        auto *timer = new QTimer(socket);
        // The counter is shared so that each timer tick continues where the last one stopped; the
        // body is captured by value.
        auto sent = std::make_shared<qint64>(0);
        const QByteArray body = r.body;
        // The guard turns null if the socket is deleted, so any later tick does nothing.
        QPointer<QTcpSocket> guard(socket);
        QObject::connect(timer, &QTimer::timeout, socket, [guard, timer, sent, body] {
            if (!guard || guard->state() != QAbstractSocket::ConnectedState) return;
            if (*sent >= body.size()) {
                timer->stop();
                guard->disconnectFromHost();
                return;
            }
            guard->write(body.mid(*sent, 1));
            guard->flush();
            ++*sent;
        });
        timer->start(r.trickleMs);
        return;
    }
    qint64 send = headOnly ? 0 : r.body.size();
    // For example, a 100-byte body with dropAfter 40 sends 40 bytes and then disconnects; HEAD
    // sends none.
    if (r.dropAfter >= 0) send = qMin(send, r.dropAfter);
    // A stallAfter limit sends that many bytes and then holds the connection open without closing
    // it.
    if (r.stallAfter >= 0) send = qMin(send, r.stallAfter);
    socket->write(r.body.left(send));
    if (r.stallAfter >= 0 && !headOnly) {
        socket->flush();
        return; // stays open, silent, until the client gives up or the server closes
    }
    // Closing after the last byte ends the body when no length was declared,
    // and cuts it short when a drop was asked for.
    socket->disconnectFromHost();
}
