/*
 * Serves canned HTTP answers on a loopback port the system picks. Each accepted socket is parented
 * to the server and deleted once it disconnects. readRequest answers as soon as the request
 * headers are complete: it records the path, applies any fault set for it, and then closes the
 * connection.
 */
#include "MiniHttpServer.h"

#include <QTcpServer>
#include <QTcpSocket>

MiniHttpServer::MiniHttpServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    if (!m_server->listen(QHostAddress::LocalHost, 0)) qFatal("loopback server cannot listen");
    m_port = m_server->serverPort();
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = m_server->nextPendingConnection()) {
            s->setParent(this);
            connect(s, &QTcpSocket::readyRead, this, [this, s] { readRequest(s); });
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
}

MiniHttpServer::~MiniHttpServer() = default;

void MiniHttpServer::serveBytes(const QString &path, const QByteArray &body) { m_bodies.insert(path, body); }

void MiniHttpServer::stop() { m_server->close(); }

void MiniHttpServer::readRequest(QTcpSocket *socket)
{
    // Bytes arriving over several reads collect in the socket's "buffer" property until the blank
    // line ending the headers appears. A request body is never read.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    socket->setProperty("buffer", QByteArray());
    const QList<QByteArray> first = buffer.left(buffer.indexOf("\r\n")).split(' ');
    // The second word of the request line, e.g. "GET /a.csv HTTP/1.1" gives "/a.csv". A line
    // without a space gives an empty path.
    const QString path = first.size() > 1 ? QString::fromLatin1(first[1]) : QString();
    m_requests << path;
    const Fault fault = m_faults.value(path, Fault::None);
    // A stalled path is counted but gets no reply, so the client waits until its own time-out.
    if (fault == Fault::Stall) return;
    QByteArray status = "200 OK", body;
    if (fault == Fault::ServerError) {
        status = "500 Internal Server Error";
        body = "<html><body>error</body></html>";
    } else if (!m_bodies.contains(path)) {
        status = "404 Not Found";
        body = "<html><body>not found</body></html>";
    } else {
        body = m_bodies.value(path);
    }
    QByteArray reply = "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                       "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
    if (fault == Fault::DropMidBody) {
        // Content-Length still states the full size, so a 10-byte body sends only 5 bytes before
        // the close.
        socket->write(reply + body.left(body.size() / 2));
        socket->flush();
        socket->disconnectFromHost();
        return;
    }
    socket->write(reply + body);
    socket->disconnectFromHost();
}
