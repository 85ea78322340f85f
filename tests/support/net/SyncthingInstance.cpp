/*
 * Drives a real syncthing process for tests through prepare, share, start and then the waits, each
 * step returning false with a message left by fail(). prepare runs "syncthing generate" into the
 * temporary home for the device id, then picks a random API key and two loopback ports; share
 * writes config.xml from those values for this device and its peers; start launches "serve" on the
 * same home. All later talk goes through rest(), a blocking HTTP call to the GUI port carrying the
 * API key, used by the polling waits, scan and stop.
 */
#include "SyncthingInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <QXmlStreamWriter>

#include <csignal>
#include <sys/prctl.h>

namespace {

/// A port free on 127.0.0.1 at this moment.
int freeLoopbackPort()
{
    // The probe closes when it goes out of scope, freeing the port for syncthing to take; 0 when
    // listening fails.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? int(probe.serverPort()) : 0;
}

QString randomKey()
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString key;
    // Thirty-two characters, each drawn from the 62 letters and digits.
    for (int i = 0; i < 32; ++i) key += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(62)]);
    return key;
}

void element(QXmlStreamWriter &x, const QString &name, const QString &text) { x.writeTextElement(name, text); }

} // namespace

SyncthingInstance::SyncthingInstance(const QString &name) : m_name(name) {}

SyncthingInstance::~SyncthingInstance() { stop(); }

QString SyncthingInstance::Program() { return QStandardPaths::findExecutable(QStringLiteral("syncthing")); }

bool SyncthingInstance::fail(const QString &text)
{
    // The instance name in the message tells which of several instances failed; returning false
    // lets callers write return fail(...).
    m_error = QStringLiteral("syncthing %1: %2").arg(m_name, text);
    return false;
}

bool SyncthingInstance::prepare()
{
    // The temporary folder could not be created.
    if (!m_home.isValid()) return fail(QStringLiteral("no temporary home"));
    QProcess gen;
    gen.setProcessChannelMode(QProcess::MergedChannels);
    gen.start(Program(), {QStringLiteral("generate"), QStringLiteral("--home=") + home(), QStringLiteral("--no-default-folder"),
                          QStringLiteral("--skip-port-probing")});
    // On a 30 s timeout the process is killed and waited for again so it does not outlive the
    // QProcess object.
    if (!gen.waitForFinished(30000)) {
        gen.kill();
        gen.waitForFinished(5000);
        return fail(QStringLiteral("generate did not finish"));
    }
    const QString out = QString::fromUtf8(gen.readAll());
    // Eight groups of seven upper-case letters or digits joined by hyphens, searched in the merged
    // output; static so the pattern is compiled once.
    static const QRegularExpression idPattern(QStringLiteral("Device ID:\\s*([A-Z0-9]{7}(?:-[A-Z0-9]{7}){7})"));
    const QRegularExpressionMatch m = idPattern.match(out);
    // On failure the whole generate output goes into the error text.
    if (gen.exitCode() != 0 || !m.hasMatch()) return fail(QStringLiteral("generate failed: ") + out);
    m_deviceId = m.captured(1);
    m_apiKey = randomKey();
    m_listenPort = freeLoopbackPort();
    m_guiPort = freeLoopbackPort();
    while (m_guiPort == m_listenPort && m_guiPort != 0) m_guiPort = freeLoopbackPort();
    if (!m_listenPort || !m_guiPort) return fail(QStringLiteral("no free loopback port"));
    return true;
}

bool SyncthingInstance::share(const QString &folderId, const QString &folderPath, const QList<const SyncthingInstance *> &peers)
{
    // The folder marker Syncthing expects in a folder it is given.
    if (!QDir().mkpath(folderPath + QStringLiteral("/.stfolder"))) return fail(QStringLiteral("folder not writable"));
    // Truncated: any config.xml left by generate is replaced whole.
    QFile file(home() + QStringLiteral("/config.xml"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return fail(QStringLiteral("config not writable"));
    QXmlStreamWriter x(&file);
    x.setAutoFormatting(true);
    x.writeStartDocument();
    x.writeStartElement(QStringLiteral("configuration"));
    x.writeAttribute(QStringLiteral("version"), QStringLiteral("36"));

    x.writeStartElement(QStringLiteral("folder"));
    x.writeAttribute(QStringLiteral("id"), folderId);
    x.writeAttribute(QStringLiteral("label"), folderId);
    x.writeAttribute(QStringLiteral("path"), folderPath);
    x.writeAttribute(QStringLiteral("type"), QStringLiteral("sendreceive"));
    // Files written are found at once by the watcher, a rescan every few seconds as fallback.
    x.writeAttribute(QStringLiteral("rescanIntervalS"), QStringLiteral("3"));
    x.writeAttribute(QStringLiteral("fsWatcherEnabled"), QStringLiteral("true"));
    x.writeAttribute(QStringLiteral("fsWatcherDelayS"), QStringLiteral("1"));
    // This device first, then each peer, in the same order as the device entries below.
    for (const SyncthingInstance *d : QList<const SyncthingInstance *>{this} + peers) {
        x.writeStartElement(QStringLiteral("device"));
        x.writeAttribute(QStringLiteral("id"), d->deviceId());
        x.writeEndElement();
    }
    x.writeEndElement();

    // This device, and each peer at its static loopback address only.
    for (const SyncthingInstance *d : QList<const SyncthingInstance *>{this} + peers) {
        x.writeStartElement(QStringLiteral("device"));
        x.writeAttribute(QStringLiteral("id"), d->deviceId());
        x.writeAttribute(QStringLiteral("name"), d->m_name);
        x.writeAttribute(QStringLiteral("compression"), QStringLiteral("metadata"));
        // Reads each peer's id and listen port, so every peer must have passed prepare() before
        // this call.
        element(x, QStringLiteral("address"), d->listenAddress());
        element(x, QStringLiteral("autoAcceptFolders"), QStringLiteral("false"));
        x.writeEndElement();
    }

    x.writeStartElement(QStringLiteral("gui"));
    x.writeAttribute(QStringLiteral("enabled"), QStringLiteral("true"));
    x.writeAttribute(QStringLiteral("tls"), QStringLiteral("false"));
    // Same port and key that start() passes on the command line and that rest() uses.
    element(x, QStringLiteral("address"), QStringLiteral("127.0.0.1:%1").arg(m_guiPort));
    element(x, QStringLiteral("apikey"), m_apiKey);
    x.writeEndElement();

    x.writeStartElement(QStringLiteral("options"));
    // reconnectionIntervalS of 1 makes instances retry a peer every second, so waitConnected sees
    // the link soon after both start.
    const QList<std::pair<QString, QString>> options{
        {QStringLiteral("listenAddress"), listenAddress()},
        {QStringLiteral("globalAnnounceEnabled"), QStringLiteral("false")},
        {QStringLiteral("globalAnnounceServer"), QString()},
        {QStringLiteral("localAnnounceEnabled"), QStringLiteral("false")},
        {QStringLiteral("relaysEnabled"), QStringLiteral("false")},
        {QStringLiteral("natEnabled"), QStringLiteral("false")},
        {QStringLiteral("stunKeepaliveStartS"), QStringLiteral("0")},
        {QStringLiteral("stunKeepaliveMinS"), QStringLiteral("0")},
        {QStringLiteral("stunServer"), QString()},
        {QStringLiteral("urAccepted"), QStringLiteral("-1")},
        {QStringLiteral("urURL"), QString()},
        {QStringLiteral("autoUpgradeIntervalH"), QStringLiteral("0")},
        {QStringLiteral("releasesURL"), QString()},
        {QStringLiteral("crashReportingEnabled"), QStringLiteral("false")},
        {QStringLiteral("crashReportingURL"), QString()},
        {QStringLiteral("announceLANAddresses"), QStringLiteral("false")},
        {QStringLiteral("startBrowser"), QStringLiteral("false")},
        {QStringLiteral("restartOnWakeup"), QStringLiteral("false")},
        {QStringLiteral("reconnectionIntervalS"), QStringLiteral("1")},
        {QStringLiteral("progressUpdateIntervalS"), QStringLiteral("-1")},
    };
    for (const auto &[name, value] : options) element(x, name, value);
    x.writeEndElement();

    x.writeEndElement();
    x.writeEndDocument();
    // The || turns a failed flush into fail()'s message and false; the file is closed by its
    // destructor.
    return file.flush() || fail(QStringLiteral("config not written"));
}

bool SyncthingInstance::start()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("STNOUPGRADE"), QStringLiteral("1"));
    env.insert(QStringLiteral("STNORESTART"), QStringLiteral("1"));
    env.insert(QStringLiteral("STNODEFAULTFOLDER"), QStringLiteral("1"));
    // One process, no monitor above it: the parent-death signal then reaches Syncthing itself.
    env.insert(QStringLiteral("STMONITORED"), QStringLiteral("1"));
    env.insert(QStringLiteral("HOME"), home());
    // Removing proxy variables keeps syncthing's loopback connections from being sent to a proxy.
    for (const char *proxy : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        env.remove(QString::fromLatin1(proxy));
    m_process.setProcessEnvironment(env);
    // The log file that logTail() reads for failure messages.
    m_process.setStandardOutputFile(home() + QStringLiteral("/syncthing.log"));
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Dies with the test process, whatever ends it.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process.start(Program(), {QStringLiteral("serve"), QStringLiteral("--home=") + home(), QStringLiteral("--no-browser"),
                                QStringLiteral("--no-restart"), QStringLiteral("--no-upgrade"),
                                QStringLiteral("--gui-address=http://127.0.0.1:%1").arg(m_guiPort),
                                QStringLiteral("--gui-apikey=") + m_apiKey});
    // Only waits for the process to launch; waitUp() waits for the REST API.
    return m_process.waitForStarted(10000) || fail(QStringLiteral("did not start"));
}

void SyncthingInstance::stop()
{
    // Nothing to do when never started or already exited, so calling stop() before the destructor
    // is harmless.
    if (!running()) return;
    // Asks politely with 3 s for the call, then allows 10 s to exit before killing and waiting 5 s
    // more.
    rest("POST", QStringLiteral("/rest/system/shutdown"), nullptr, 3000);
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

int SyncthingInstance::rest(const QByteArray &verb, const QString &path, QByteArray *body, int ms) const
{
    // A fresh manager per call, with no proxy, so system proxy settings cannot reroute loopback
    // requests.
    QNetworkAccessManager nam;
    nam.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_guiPort).arg(path)));
    req.setRawHeader("X-API-Key", m_apiKey.toLatin1());
    req.setTransferTimeout(ms);
    QNetworkReply *reply = nam.sendCustomRequest(req, verb);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Backstop 500 ms after the transfer timeout in case finished never arrives; the local event
    // loop delivers other Qt events meanwhile.
    QTimer::singleShot(ms + 500, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    int status = 0;
    // A reply that never finished, or finished without an HTTP status such as a refused
    // connection, yields 0.
    if (reply->isFinished()) {
        status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (body) *body = reply->readAll();
    }
    // An unfinished reply is aborted and deleted before its manager goes out of scope.
    reply->abort();
    delete reply;
    return status;
}

bool SyncthingInstance::waitUp(int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        // A process that has exited ends the wait at once, with the log tail.
        if (!running()) return fail(QStringLiteral("exited: ") + logTail());
        // Each ping may take 1 s, then 200 ms pause; with ms of 5000 that is a handful of tries
        // before giving up.
        if (rest("GET", QStringLiteral("/rest/system/ping"), nullptr, 1000) == 200) return true;
        QThread::msleep(200);
    }
    return fail(QStringLiteral("REST API did not answer: ") + logTail());
}

bool SyncthingInstance::waitConnected(const SyncthingInstance &peer, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QByteArray body;
        if (rest("GET", QStringLiteral("/rest/system/connections"), &body, 2000) == 200) {
            // Looks up connections[deviceId].connected; bad JSON or a missing entry reads as false
            // and the loop tries again.
            const QJsonObject c = QJsonDocument::fromJson(body).object().value(QStringLiteral("connections")).toObject();
            if (c.value(peer.deviceId()).toObject().value(QStringLiteral("connected")).toBool()) return true;
        }
        QThread::msleep(250);
    }
    return fail(QStringLiteral("not connected to %1: ").arg(peer.m_name) + logTail());
}

bool SyncthingInstance::scan(const QString &folderId)
{
    // The folder id is percent-encoded to sit in the query; only status 200 counts as success.
    return rest("POST", QStringLiteral("/rest/db/scan?folder=%1").arg(QString::fromLatin1(QUrl::toPercentEncoding(folderId))), nullptr,
                10000) == 200;
}

QString SyncthingInstance::logTail() const
{
    QFile f(home() + QStringLiteral("/syncthing.log"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray all = f.readAll();
    // The last 3000 bytes of the log; empty when the log cannot be opened.
    return QString::fromUtf8(all.right(3000));
}
