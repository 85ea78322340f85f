// Times the paper and file copies of the ledger grid on generated ledgers:
// the print preview (first page shown, and every page laid out as a preview
// dialog does) against reading the same rows, and the CSV export against the
// sqlite3 command-line shell writing the same rows with -csv.
#include "BenchData.h"

#include "app/Clock.h"
#include "mainwindow/TfrmMain.h"
#include "print/GridReport.h"
#include "print/TfrmPrintPreview.h"
#include "settings/IniFile.h"
#include "store/CsvExport.h"
#include "store/StoreGrid.h"
#include "users/UserAccounts.h"
#include "views/ShouZhiView.h"
#include "widgets/MessageService.h"
#include "widgets/StoreGridView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

void report(const QString &op, int n, double ms, double base, double target)
{
    std::printf("%-40s %9d %10.2f %10.2f %7.2fx %6.1fx %s\n", qPrintable(op), n, ms, base, ms / base, target,
                ms / base <= target ? "ok" : "OVER");
    std::fflush(stdout);
}

void benchSize(int n, bool fullPreview)
{
    QTemporaryDir dir;
    const QString app = dir.path() + "/";
    for (const char *sub : {"config", "users", "fund"}) QDir().mkpath(app + sub);
    for (const QString &f : QDir(QStringLiteral(VELORA_CONFIG_DIR)).entryList(QDir::Files))
        QFile::copy(QStringLiteral(VELORA_CONFIG_DIR "/") + f, app + "config/" + f);
    TMain main;
    main.SetAppFolder(app);
    TUser u;
    RegisterNewUser(main, "bench", "bench1", "", u);
    main.SetUserCount(1);
    WriteIniString(main.UsersIni, "login", "lastlogin", "bench");
    WriteIniBool(main.UsersIni, "login", "skiplogin", true);
    const QString generated = MakeLedger(dir.path() + "/gen", n);
    QFile::copy(generated + "lumb.sqlite", u.UserFolder + "lumb.sqlite");
    Clock::set(QDateTime(QDate(2015, 6, 15), QTime(9, 0)));

    TfrmMain w(app);
    w.show();
    while (w.User.LoginState != LoginOk) QApplication::processEvents();
    auto *v = static_cast<ShouZhiView *>(w.ViewFor(ViewShouZhi));
    v->ShowAll();
    StoreGridView *grid = v->grid();
    const int runs = n >= 1000000 ? 3 : 5;

    // Reading the rows the grid shows, as the engine gives them: the baseline
    // of the preview.
    const double read = MedianMs(runs, [&] { w.ShouZhiStore.OpenQuery(); });
    v->ShowAll();

    // Print preview: the first page laid out and painted.
    const double first = MedianMs(runs, [&] {
        QPrinter printer(QPrinter::HighResolution);
        GridReport::SetupPrinter(printer);
        GridReport report(grid, w.windowTitle(), QDateTime::currentDateTime());
        QImage page(printer.paperRect(QPrinter::DevicePixel).size().toSize() / 8, QImage::Format_RGB32);
        page.setDotsPerMeterX(int(printer.resolution() / 8 / 0.0254));
        page.setDotsPerMeterY(int(printer.resolution() / 8 / 0.0254));
        page.fill(Qt::white);
        report.layout(&page, QRectF(QPointF(0, 0), page.size()));
        QPainter p(&page);
        report.paintPage(p, 0);
    });
    std::printf("%-40s %9d %10.2f   (absolute; target 1000 ms)\n", "preview: first page laid out and painted", n, first);
    report("preview: first page / reading the rows", n, first, read, 1.0);
    // The preview window as the command opens it: laid out on the printer,
    // the first page painted and shown on screen.
    const double window = MedianMs(runs, [&] {
        TfrmPrintPreview preview(grid, w.windowTitle(), &w);
        preview.show();
        QApplication::processEvents();
        preview.hide();
    });
    std::printf("%-40s %9d %10.2f   (absolute; target 1000 ms)\n", "preview: window with its first page", n, window);
    report("preview window / reading the rows", n, window, read, 1.0);
    if (fullPreview) {
        // Every page recorded, as Qt's preview dialog does before it shows.
        QPrinter printer(QPrinter::HighResolution);
        GridReport::SetupPrinter(printer);
        QPrintPreviewWidget preview(&printer);
        QObject::connect(&preview, &QPrintPreviewWidget::paintRequested, [&](QPrinter *pr) {
            GridReport report(grid, w.windowTitle(), QDateTime::currentDateTime());
            report.print(*pr);
        });
        QElapsedTimer t;
        t.start();
        preview.updatePreview();
        const double all = double(t.nsecsElapsed()) / 1e6;
        std::printf("%-40s %9d %10.2f   (%d pages)\n", "preview: all pages recorded (Qt dialog)", n, all,
                    preview.pageCount());
    }

    // CSV export of the rows in hand against sqlite3 -csv on the same rows.
    const QString sqlite3 = QStandardPaths::findExecutable("sqlite3");
    std::vector<int> cols;
    for (int c : grid->grid()->displayOrder()) cols.push_back(c);
    const QString out = dir.path() + "/export.csv";
    const double ours = MedianMs(runs, [&] { WriteGridCsv(*grid->grid(), cols, out); });
    const double withQuery = MedianMs(runs, [&] {
        w.ShouZhiStore.OpenQuery();
        w.ShouZhiStore.DefaultSort();
        WriteGridCsv(*grid->grid(), cols, out);
    });
    if (sqlite3.isEmpty()) {
        std::printf("sqlite3 not installed: export %.2f ms\n", ours);
    } else {
        w.ShouZhiStore.BuildSelect();
        const QString sql = w.ShouZhiStore.Query().sql + " order by date, id";
        const QString db = u.UserFolder + "lumb.sqlite";
        const QString shellOut = dir.path() + "/shell.csv";
        const double shell = MedianMs(runs, [&] {
            QProcess p;
            p.setStandardOutputFile(shellOut);
            p.start(sqlite3, {"-csv", "-header", db, sql});
            p.waitForFinished(-1);
        });
        report("CSV export (rows in hand) / sqlite3 -csv", n, ours, shell, 1.5);
        report("CSV export (query+sort+write) / sqlite3", n, withQuery, shell, 1.5);
        std::printf("%-40s %9d %10.1f MB ours, %.1f MB sqlite3\n", "  file sizes", n,
                    QFileInfo(out).size() / 1e6, QFileInfo(shellOut).size() / 1e6);
    }
    Clock::reset();
    w.close();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Messages::setScripted(true);
    QList<int> sizes;
    bool full = false;
    for (int i = 1; i < argc; ++i) {
        if (QString::fromLocal8Bit(argv[i]) == "--full-preview") full = true;
        else sizes << QString::fromLocal8Bit(argv[i]).toInt();
    }
    if (sizes.isEmpty()) sizes = {10000, 100000, 1000000};
    std::printf("%-40s %9s %10s %10s %8s %7s\n", "operation", "rows", "ms", "base ms", "ratio", "target");
    for (int n : sizes) benchSize(n, full);
    return 0;
}
