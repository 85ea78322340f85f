/*
 * Sends requests to one configured fund server through QNetworkAccessManager. FundClient::make
 * joins the configured host with a fixed path. If the result is not a valid http or https URL, it
 * returns a FundRequest that has already failed; otherwise it starts a GET or a form POST using
 * the configured silence time-out and overall deadline. Each FundRequest owns two single-shot
 * timers and a guarded reply pointer. The watchdog, the deadline, the size limit and cancel all go
 * through abortWith, which keeps the first reason and aborts the reply. done() then turns the
 * finished reply into one outcome, status, body and detail, and emits finished.
 */
#include "FundClient.h"

#include "app/TMain.h"
#include "funds/FundData.h"
#include "funds/FundReplies.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

FundRequest::FundRequest(QNetworkAccessManager *nam, const QNetworkRequest &request, const QByteArray &postBody,
                         qint64 maxBytes, int timeoutMs, int deadlineMs, QObject *parent)
    : QObject(parent), m_maxBytes(maxBytes)
{
    // Only a null QByteArray selects GET; the getters pass QByteArray() for that.
    m_reply = postBody.isNull() ? nam->get(request) : nam->post(request, postBody);
    // Any sign of life restarts the watchdog; silence for the whole time-out
    // (a stalled server, a cable pulled) ends the request as a lost connection.
    m_watchdog = new QTimer(this);
    m_watchdog->setSingleShot(true);
    m_watchdog->setInterval(timeoutMs);
    connect(m_watchdog, &QTimer::timeout, this, [this] { abortWith(Outcome::ConnectionLost); });
    m_watchdog->start();
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    m_deadline->setInterval(deadlineMs);
    connect(m_deadline, &QTimer::timeout, this, [this] { abortWith(Outcome::TimedOut); });
    m_deadline->start();
    // Header arrival and upload progress count as activity, so a slow upload does not trip the
    // watchdog.
    connect(m_reply, &QNetworkReply::metaDataChanged, m_watchdog, qOverload<>(&QTimer::start));
    connect(m_reply, &QNetworkReply::uploadProgress, m_watchdog, qOverload<>(&QTimer::start));
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        m_watchdog->start();
        // Checking the declared total as well stops an oversized reply on its first progress
        // signal; Qt reports a total of -1 when the size is unknown.
        if (received > m_maxBytes || total > m_maxBytes) {
            abortWith(Outcome::TooLarge);
            return;
        }
        emit progress(received, total);
    });
    connect(m_reply, &QNetworkReply::finished, this, &FundRequest::done);
}

FundRequest::FundRequest(Outcome failure, const QString &detail, QObject *parent)
    : QObject(parent), m_abortReason(failure), m_detail(detail)
{
    // Reported from the event loop, like every other outcome.
    QTimer::singleShot(0, this, [this] {
        m_outcome = m_abortReason;
        emit finished();
    });
}

FundRequest::~FundRequest()
{
    // Disconnecting first keeps the abort from calling done() on an object that is being
    // destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void FundRequest::cancel() { abortWith(Outcome::Cancelled); }

void FundRequest::abortWith(Outcome why)
{
    // Nothing to stop when finished, or when the request failed before it
    // could be sent (that failure is what it reports).
    if (m_outcome != Outcome::Pending || !m_reply) return;
    // Only the first reason is kept; a later cancel cannot replace an earlier watchdog or size
    // abort.
    if (m_abortReason == Outcome::Pending) m_abortReason = why;
    m_reply->abort(); // finishes the reply at once; done() reads the reason
}

void FundRequest::done()
{
    // The outcome is set only once, so a second finished signal changes nothing.
    if (m_outcome != Outcome::Pending) return;
    m_watchdog->stop();
    m_deadline->stop();
    QNetworkReply *r = m_reply.data();
    const QVariant statusAttr = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The status is 0 when no HTTP status arrived, for example when the connection was refused.
    m_status = statusAttr.isValid() ? statusAttr.toInt() : 0;
    m_detail = r->errorString();
    // A recorded abort reason wins over whatever status and error the aborted reply carries.
    if (m_abortReason != Outcome::Pending) {
        m_outcome = m_abortReason;
    } else if (m_status >= 400) {
        m_outcome = Outcome::ErrorStatus;
    } else if (r->error() != QNetworkReply::NoError) {
        switch (r->error()) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TimeoutError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
        case QNetworkReply::ProtocolUnknownError:
        case QNetworkReply::SslHandshakeFailedError:
            // Nothing came back from the server: it was never reached.
            m_outcome = m_status ? Outcome::ConnectionLost : Outcome::Unreachable;
            break;
        default:
            m_outcome = Outcome::ConnectionLost;
            break;
        }
    } else if (m_status < 200 || m_status >= 300) {
        m_outcome = Outcome::ErrorStatus;
    } else {
        m_body = r->readAll();
        // Qt already fails a body cut short of its declared length; checking
        // again costs nothing and does not depend on it.
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        // With a Content-Encoding, the declared length counts encoded bytes while readAll returns
        // decoded ones, so the comparison is skipped.
        if (length.isValid() && length.toLongLong() != m_body.size() && !r->rawHeader("Content-Encoding").size()) {
            m_body.clear();
            m_outcome = Outcome::ConnectionLost;
        } else if (m_body.size() > m_maxBytes) {
            m_body.clear();
            m_outcome = Outcome::TooLarge;
        } else {
            m_outcome = Outcome::Arrived;
        }
    }
    // m_reply is cleared before finished is emitted, so a later cancel or the destructor leaves
    // the reply alone; deleteLater is used because this runs inside the reply's own signal.
    m_reply = nullptr;
    r->deleteLater();
    emit finished();
}

FundClient::FundClient(const TMain &main, QObject *parent)
    : QObject(parent), m_nam(new QNetworkAccessManager(this)), m_host(FundServerHost(main)),
      m_timeoutMs(FundServerTimeoutMs(main)), m_deadlineMs(FundServerDeadlineMs(main))
{
}

QByteArray FundClient::formBody(const QList<QPair<QString, QString>> &fields)
{
    QByteArray body;
    for (const auto &[name, value] : fields) {
        if (!body.isEmpty()) body += '&';
        // For example, {{"symbol", "a&b"}} gives "symbol=a%26b", so a typed "&" cannot start a new
        // field.
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

FundRequest *FundClient::make(const QString &path, const QByteArray &postBody, qint64 maxBytes,
                              const QByteArray &userAgent)
{
    // The URL is the plain concatenation of host and path, so the host setting has to carry the
    // scheme to pass the check below.
    const QUrl url(m_host + path, QUrl::StrictMode);
    if (m_host.isEmpty() || !url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QStringLiteral("http") && url.scheme() != QStringLiteral("https")))
        return new FundRequest(FundRequest::Outcome::Unreachable,
                               QStringLiteral("config/server.ini 中的 fundhost 不是有效的服务器地址"), this);
    QNetworkRequest req(url);
    // Only a POST carries the form content type; a GET sends no Content-Type header.
    if (!postBody.isNull())
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    if (!userAgent.isEmpty()) req.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    return new FundRequest(m_nam, req, postBody, maxBytes, m_timeoutMs, m_deadlineMs, this);
}

FundRequest *FundClient::listDate()
{
    return make(QStringLiteral("/api/mobile/api/date.xml"), QByteArray(), funds::kMaxReplyBytes);
}

FundRequest *FundClient::list(int n)
{
    // The list request alone has its own size limit and a fixed user agent.
    return make(QStringLiteral("/api/mobile/api/") + funds::ListFileName(n), QByteArray(), funds::kMaxListBytes,
                QByteArrayLiteral("vlr webcopy"));
}

FundRequest *FundClient::nav(const QString &code, const QDate &date)
{
    return make(QStringLiteral("/api/win_client/fundprice.php"),
                formBody({{QStringLiteral("symbol"), code},
                          {QStringLiteral("date"), date.toString(QStringLiteral("yyyy-MM-dd"))}}),
                funds::kMaxReplyBytes);
}

FundRequest *FundClient::details(const QString &code)
{
    return make(QStringLiteral("/api/mobile/api/fundnet.php"), formBody({{QStringLiteral("symbol"), code}}),
                funds::kMaxReplyBytes);
}
