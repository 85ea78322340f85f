#pragma once
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QTcpServer;
class QTcpSocket;

/// A small web server on 127.0.0.1 for tests of network code: answers GET
/// requests with the bytes set for their path (404 otherwise), counts them,
/// and can answer a path with an error status or drop the connection half-way.
/// Listens on a free port from construction; nothing leaves the machine.
class MiniHttpServer : public QObject {
    Q_OBJECT
public:
    enum class Fault { None, ServerError, DropMidBody, Stall };

    explicit MiniHttpServer(QObject *parent = nullptr);
    ~MiniHttpServer() override;

    quint16 port() const { return m_port; }
    /// "http://127.0.0.1:<port>".
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    void serveBytes(const QString &path, const QByteArray &body);
    void remove(const QString &path) { m_bodies.remove(path); }
    void setFault(const QString &path, Fault fault) { m_faults.insert(path, fault); }
    /// The paths requested, in order.
    QStringList requests() const { return m_requests; }
    int requestCount() const { return int(m_requests.size()); }
    /// Stops listening: later requests find nobody.
    void stop();

private:
    void readRequest(QTcpSocket *socket);

    QTcpServer *m_server;
    quint16 m_port = 0;
    QHash<QString, QByteArray> m_bodies;
    QHash<QString, Fault> m_faults;
    QStringList m_requests;
};
