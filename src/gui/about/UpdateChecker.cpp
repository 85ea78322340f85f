/*
 * Fetches the update information file, one request at a time, and reports one of three signals.
 * finished acts only on the reply check last recorded, so a cancelled or superseded one is
 * ignored.
 */
#include "UpdateChecker.h"

#include "TfrmNewVersion.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
// An information file is a few lines; anything far larger is not one.
constexpr qint64 kMaxInfoBytes = 256 * 1024;
} // namespace

UpdateChecker::UpdateChecker(QObject *parent) : QObject(parent), m_net(new QNetworkAccessManager(this)) {}

QUrl UpdateChecker::InfoUrl(const QString &updateHost)
{
    QString host = updateHost.trimmed();
    while (host.endsWith(u'/')) host.chop(1);
    if (host.isEmpty()) return {};
    if (!host.contains(QLatin1String("://"))) host.prepend(QStringLiteral("http://"));
    return QUrl(host + UpdateInfoPath());
}

void UpdateChecker::cancel()
{
    if (!m_reply) return;
    QNetworkReply *r = m_reply;
    // Cleared and disconnected before abort, so a finished signal raised while aborting never
    // reaches finished().
    m_reply.clear();
    r->disconnect(this);
    r->abort();
    r->deleteLater();
}

void UpdateChecker::check(const QUrl &url, bool quiet, QWidget *dialogParent, int programNumber)
{
    cancel();
    m_dialogParent = dialogParent;
    if (!url.isValid() || url.isEmpty()) {
        emit infoMissing();
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(m_timeout);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = m_net->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64 total) {
        // total is -1 when the size is unknown, so the received count alone then stops an
        // oversized body, which ends as an error and infoMissing.
        if (received > kMaxInfoBytes || total > kMaxInfoBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, quiet, programNumber] { finished(reply, quiet, programNumber); });
}

void UpdateChecker::finished(QNetworkReply *reply, bool quiet, int programNumber)
{
    reply->deleteLater();
    if (m_reply != reply) return;
    m_reply.clear();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    std::optional<UpdateInfo> info;
    if (reply->error() == QNetworkReply::NoError && status == 200) info = UpdateInfo::Parse(reply->readAll());
    if (!info) {
        emit infoMissing();
        return;
    }
    if (!info->isNewerThan(programNumber)) {
        emit noNewer();
        return;
    }
    if (!quiet) {
        // exec blocks until the offer is closed, so newerAvailable arrives afterwards.
        TfrmNewVersion offer(*info, m_dialogParent);
        offer.exec();
    }
    emit newerAvailable(*info);
}
