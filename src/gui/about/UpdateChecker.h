#pragma once
#include "update/UpdateInfo.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QWidget;

/// The update facility: fetches the information file from the update server
/// in the background and compares its version number with the program's.
/// Quiet, it only reports; otherwise a newer version is offered in its own
/// dialog (TfrmNewVersion).
class UpdateChecker : public QObject {
    Q_OBJECT
public:
    explicit UpdateChecker(QObject *parent = nullptr);

    /// The information file's address: the update host followed by UpdateInfoPath().
    static QUrl InfoUrl(const QString &updateHost);
    /// Starts a check of the file at `url` (a check still running is dropped).
    /// `dialogParent` owns the offer of a newer version when not quiet.
    void check(const QUrl &url, bool quiet, QWidget *dialogParent, int programNumber);
    bool running() const { return !m_reply.isNull(); }
    /// Drops the check that runs, without a notice.
    void cancel();
    /// Longest wait for the server (ms).
    void setTimeout(int ms) { m_timeout = ms; }

signals:
    /// A newer version exists (after the offer, when not quiet).
    void newerAvailable(const UpdateInfo &info);
    /// The program is the newest version.
    void noNewer();
    /// The information file could not be fetched or read.
    void infoMissing();

private:
    void finished(QNetworkReply *reply, bool quiet, int programNumber);

    QNetworkAccessManager *m_net;
    QPointer<QNetworkReply> m_reply;
    QPointer<QWidget> m_dialogParent;
    int m_timeout = 15000;
};
