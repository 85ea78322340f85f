#pragma once
#include "FundServer.h"
#include "GuiFixture.h"
#include "LoopbackHttpServer.h"
#include "app/TMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

/// A program folder whose config/server.ini points at a loopback web server
/// that answers as the project's fund server does, from a copy of the sample
/// data the test may change. Faults are set on `web` path by path.
struct FundFixture : GuiFixture {
    static constexpr const char *kDate = "/api/mobile/api/date.xml";
    static constexpr const char *kNav = "/api/win_client/fundprice.php";
    static constexpr const char *kDetails = "/api/mobile/api/fundnet.php";
    static QString listPath(int n) { return QStringLiteral("/api/mobile/api/fundlist%1.csv").arg(n); }

    QTemporaryDir data;
    LoopbackHttpServer web;
    FundServer *fundServer = nullptr;
    /// A waiting window that failed stays open until the user closes it; the
    /// fixture closes each one (as a user would) and counts them.
    QTimer closer;
    int closedAfterFailure = 0;

    FundFixture();
    ~FundFixture();

    /// Writes config/server.ini: fundhost at the loopback server (or `host`),
    /// and the time-out in seconds.
    void pointServer(double timeoutSeconds = 1, const QString &host = {});
    /// The server's list date, written into its date.xml.
    void setServerDate(const QString &date);
    /// Replaces a file of the server's data folder.
    void writeServerFile(const QString &name, const QByteArray &bytes);
    QString serverFile(const QString &name) const { return data.path() + u'/' + name; }
    /// The bytes of a file of the program's fund folder (empty when missing).
    QByteArray fundFile(const QString &name) const;
    void writeFundFile(const QString &name, const QByteArray &bytes) const;
    /// Files in the fund folder besides the ones named (temporary leftovers).
    QStringList strayFundFiles() const;
    /// Requests for the nine list files.
    int listRequests() const;
};
