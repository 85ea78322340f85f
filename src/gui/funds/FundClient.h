#pragma once
#include <QByteArray>
#include <QDate>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class TMain;

/// One request to the fund server, running in the background of Qt's network
/// facility; `finished` arrives on the thread that made it (the UI thread).
/// The request ends as exactly one outcome. A reply counts as arrived only
/// with a success status and, when the server declared a length, all of it;
/// a reply that grows past its limit is cut off; a server that sends nothing
/// for the time-out counts as a lost connection, and one that has not
/// finished by the deadline as timed out.
class FundRequest : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Pending,
        Arrived,        ///< body complete
        Unreachable,    ///< no connection to the server (refused, unknown host, no host set)
        ConnectionLost, ///< the connection broke or stalled during the reply
        TimedOut,       ///< the reply took longer than the overall deadline
        ErrorStatus,    ///< the server answered with an error status
        TooLarge,       ///< the reply passed its size limit
        Cancelled,      ///< stopped by the user
    };

    /// A GET when `postBody` is null, else a form-encoded POST. `timeoutMs`:
    /// the longest silence; `deadlineMs`: the longest the whole request may
    /// take (a server that sends a byte every few seconds never falls silent).
    FundRequest(QNetworkAccessManager *nam, const QNetworkRequest &request, const QByteArray &postBody,
                qint64 maxBytes, int timeoutMs, int deadlineMs, QObject *parent = nullptr);
    /// A request that fails at once (no server configured, a malformed host).
    FundRequest(Outcome failure, const QString &detail, QObject *parent = nullptr);
    ~FundRequest() override;

    Outcome outcome() const { return m_outcome; }
    bool arrived() const { return m_outcome == Outcome::Arrived; }
    /// The HTTP status, 0 when none arrived.
    int status() const { return m_status; }
    QByteArray body() const { return m_body; }
    /// What the network facility said (for diagnostics).
    QString detail() const { return m_detail; }

    /// Stops the request; the outcome becomes Cancelled.
    void cancel();

signals:
    void progress(qint64 received, qint64 total);
    void finished();

private:
    void done();
    void abortWith(Outcome why);

    // Guarded: the network manager may be destroyed (and its replies with it) first.
    QPointer<QNetworkReply> m_reply;
    QTimer *m_watchdog = nullptr;
    QTimer *m_deadline = nullptr;
    qint64 m_maxBytes = 0;
    Outcome m_outcome = Outcome::Pending;
    Outcome m_abortReason = Outcome::Pending;
    int m_status = 0;
    QByteArray m_body;
    QString m_detail;
};

/// The four requests of the fund server: their paths, methods and bodies
/// are fixed; the host, the time-out and the deadline come from config/server.ini.
class FundClient : public QObject {
    Q_OBJECT
public:
    explicit FundClient(const TMain &main, QObject *parent = nullptr);

    /// GET /api/mobile/api/date.xml
    FundRequest *listDate();
    /// GET /api/mobile/api/fundlist<n>.csv, with the user agent "vlr webcopy".
    FundRequest *list(int n);
    /// POST /api/win_client/fundprice.php, symbol=<code>&date=<YYYY-MM-DD>.
    FundRequest *nav(const QString &code, const QDate &date);
    /// POST /api/mobile/api/fundnet.php, symbol=<code>.
    FundRequest *details(const QString &code);

    /// The form body of a POST: each value percent-encoded, so a typed code
    /// can only ever be the value of its own field.
    static QByteArray formBody(const QList<QPair<QString, QString>> &fields);
    QString host() const { return m_host; }

private:
    FundRequest *make(const QString &path, const QByteArray &postBody, qint64 maxBytes,
                      const QByteArray &userAgent = {});

    QNetworkAccessManager *m_nam;
    QString m_host;
    int m_timeoutMs;
    int m_deadlineMs;
};
