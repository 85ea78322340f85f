#pragma once
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

/// One real Syncthing for tests, talking only on the loopback address. Its
/// home (keys, configuration, database) is a temporary folder; it listens on
/// tcp://127.0.0.1:<free port> only, its GUI/REST API on 127.0.0.1 with an
/// API key; global and local discovery, relays, NAT traversal, STUN, usage
/// reporting, crash reporting and upgrades are all off. Peers are introduced
/// by their static loopback address. The process dies with the test process
/// (parent-death signal) and is stopped, or killed, by the destructor.
///
///     SyncthingInstance a("a"), b("b");
///     a.prepare(); b.prepare();
///     a.share("family", pathA, {b}); b.share("family", pathB, {a});
///     a.start(); b.start();
///     a.waitConnected(b, 30000);
class SyncthingInstance {
public:
    explicit SyncthingInstance(const QString &name);
    ~SyncthingInstance();
    SyncthingInstance(const SyncthingInstance &) = delete;
    SyncthingInstance &operator=(const SyncthingInstance &) = delete;

    /// The syncthing program, or empty when it is not installed.
    static QString Program();

    /// Generates keys (the device id) and picks free loopback ports. False with `error()`.
    bool prepare();
    /// Writes the configuration: one folder shared with `peers`.
    bool share(const QString &folderId, const QString &folderPath, const QList<const SyncthingInstance *> &peers);
    bool start();
    /// Asks it to shut down and waits a bounded time; kills it otherwise.
    void stop();
    bool running() const { return m_process.state() != QProcess::NotRunning; }

    /// Waits (bounded) until the REST API answers.
    bool waitUp(int ms);
    /// Waits (bounded) until `peer` is connected.
    bool waitConnected(const SyncthingInstance &peer, int ms);
    /// Asks for a rescan of the folder now (the files just written go out).
    bool scan(const QString &folderId);

    QString deviceId() const { return m_deviceId; }
    int listenPort() const { return m_listenPort; }
    QString listenAddress() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(m_listenPort); }
    QString home() const { return m_home.path(); }
    QString error() const { return m_error; }
    /// The end of its log, for a failure message.
    QString logTail() const;

private:
    /// One REST call on 127.0.0.1; the status code (0 when unreachable) and body.
    int rest(const QByteArray &verb, const QString &path, QByteArray *body = nullptr, int ms = 5000) const;
    bool fail(const QString &text);
    QString m_name;
    QTemporaryDir m_home;
    QProcess m_process;
    QString m_deviceId;
    QString m_apiKey;
    int m_listenPort = 0;
    int m_guiPort = 0;
    QString m_error;
};
