/*
 * Runs tests against a local fund server. The constructor copies the sample server data into a
 * temporary folder, serves it through a FundServer behind the loopback web server, and points
 * server.ini at it. A 20 ms timer then rejects each visible loading window that has failed, and
 * counts it. The other helpers read and write files on the server side and in the program's fund
 * folder, and count list requests.
 */
#include "FundFixture.h"

#include "funds/TfrmLoading.h"
#include "settings/IniFile.h"

#include <QApplication>

namespace {
// Recurses into each subfolder with the matching target path, so the whole sample tree is
// reproduced under the temporary folder.
void copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    const QDir src(from);
    for (const QFileInfo &fi : src.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (fi.isDir()) copyTree(fi.filePath(), to + u'/' + fi.fileName());
        else QFile::copy(fi.filePath(), to + u'/' + fi.fileName());
    }
}
} // namespace

FundFixture::FundFixture()
{
    copyTree(QStringLiteral(VELORA_FUNDSERVER_SAMPLE), data.path());
    fundServer = new FundServer(data.path(), &web);
    web.setFallback([this](const HttpRequest &r) { return fundServer->handle(r); });
    pointServer();
    // The timer keeps running for the fixture's whole life, so a failure window shown at any point
    // is closed within about 20 ms.
    QObject::connect(&closer, &QTimer::timeout, [this] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *loading = qobject_cast<TfrmLoading *>(w);
            if (loading && loading->isVisible() && loading->failed()) {
                ++closedAfterFailure;
                loading->reject();
            }
        }
    });
    closer.start(20);
}

FundFixture::~FundFixture()
{
    closer.stop();
    web.stop();
}

void FundFixture::pointServer(double timeoutSeconds, const QString &host)
{
    const QString ini = app.config() + QStringLiteral("server.ini");
    // Only a null host, the default, means the loopback server's base URL. An empty but non-null
    // string is written as it is and leaves fundhost blank.
    WriteIniString(ini, QStringLiteral("server"), QStringLiteral("fundhost"), host.isNull() ? web.baseUrl() : host);
    WriteIniFloat(ini, QStringLiteral("server"), QStringLiteral("fundtimeout"), timeoutSeconds);
}

void FundFixture::setServerDate(const QString &date)
{
    writeServerFile(QStringLiteral("date.xml"),
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<fundlist><date>" + date.toUtf8() +
                        "</date></fundlist>\r\n");
}

void FundFixture::writeServerFile(const QString &name, const QByteArray &bytes)
{
    QFile f(serverFile(name));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(f.fileName()));
    f.write(bytes);
}

QByteArray FundFixture::fundFile(const QString &name) const
{
    QFile f(app.path() + QStringLiteral("fund/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void FundFixture::writeFundFile(const QString &name, const QByteArray &bytes) const
{
    QFile f(app.path() + QStringLiteral("fund/") + name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(f.fileName()));
    f.write(bytes);
}

QStringList FundFixture::strayFundFiles() const
{
    QStringList known{QStringLiteral("date.xml"), QStringLiteral("xml.txt"), QStringLiteral("funddetail.txt")};
    // The nine list files are fundlist0.csv through fundlist8.csv. Anything else in the fund
    // folder, hidden files included, counts as stray.
    for (int n = 0; n < 9; ++n) known << QStringLiteral("fundlist%1.csv").arg(n);
    QStringList stray;
    for (const QString &f : QDir(app.path() + QStringLiteral("fund")).entryList(QDir::Files | QDir::Hidden))
        if (!known.contains(f)) stray << f;
    return stray;
}

int FundFixture::listRequests() const
{
    int n = 0;
    // Adds up the counts for listPath(0) through listPath(8).
    for (int i = 0; i < 9; ++i) n += web.requestCount(listPath(i));
    return n;
}
