// velora-fundserver: the fund data server of Velora-理财账本.
//
//   velora-fundserver [--listen ADDRESS] [--port PORT] [--data FOLDER]
//
// Serves the fund lists, the list date and the NAVs from FOLDER (default: the
// folder "sample" beside the program) on ADDRESS (default 127.0.0.1) and PORT
// (default 8080; 0 picks a free one). Point the program's config/server.ini
// at it: [server] fundhost=http://127.0.0.1:8080
#include "FundServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velora-fundserver"));
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Fund data server of Velora-理财账本"));
    cli.addHelpOption();
    QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Address to listen on."), QStringLiteral("address"),
                              QStringLiteral("127.0.0.1"));
    QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free port)."),
                            QStringLiteral("port"), QStringLiteral("8080"));
    QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Folder of the fund data."), QStringLiteral("folder"),
                            QCoreApplication::applicationDirPath() + QStringLiteral("/sample"));
    cli.addOptions({listen, port, data});
    cli.process(app);

    QTextStream out(stdout), err(stderr);
    const QString folder = cli.value(data);
    if (!QFileInfo(folder + QStringLiteral("/date.xml")).isFile()) {
        err << "velora-fundserver: no date.xml in " << QDir::toNativeSeparators(folder) << Qt::endl;
        return 2;
    }
    bool portOk = false;
    const uint portNumber = cli.value(port).toUInt(&portOk);
    const QHostAddress address(cli.value(listen));
    if (!portOk || portNumber > 65535 || address.isNull()) {
        err << "velora-fundserver: bad address or port" << Qt::endl;
        return 2;
    }
    FundServer server(folder);
    if (!server.listen(address, quint16(portNumber))) {
        err << "velora-fundserver: cannot listen: " << server.errorString() << Qt::endl;
        return 1;
    }
    QObject::connect(&server, &FundServer::served, [&out](const QString &line) {
        out << QDateTime::currentDateTime().toString(Qt::ISODate) << ' ' << line << Qt::endl;
    });
    out << "velora-fundserver serving " << QDir::toNativeSeparators(server.dataFolder()) << " on "
        << server.baseUrl() << Qt::endl;
    return app.exec();
}
