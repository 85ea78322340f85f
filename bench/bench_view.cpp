// Times the ledger view on generated ledgers, each operation as a ratio
// against the bare engine work of the same query in the same process.
#include "BenchData.h"

#include "app/Clock.h"
#include "app/TChart.h"
#include "app/rSZKind.h"
#include "chart/TfrmChart.h"
#include "settings/NumberedList.h"
#include "views/MakView.h"
#include "views/SZKindView.h"
#include "mainwindow/TfrmMain.h"
#include "settings/IniFile.h"
#include "store/SqliteDb.h"
#include "store/StoreGrid.h"
#include "users/UserAccounts.h"
#include "views/ShouZhiView.h"
#include "widgets/MessageService.h"
#include "widgets/StoreGridView.h"

#include <QAction>
#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QRegularExpression>
#include <QSpinBox>
#include <QValueAxis>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void report(const QString &op, int n, double ms, double base, double target)
{
    std::printf("%-34s %9d %10.2f %10.2f %7.2fx %6.1fx %s\n", qPrintable(op), n, ms, base, ms / base, target,
                ms / base <= target ? "ok" : "OVER");
    std::fflush(stdout);
}

void stepRead(sqlite3 *db, const SqlClause &q)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, q.sql.toUtf8().constData(), -1, &st, nullptr);
    for (int i = 0; i < q.binds.size(); ++i) {
        const QByteArray v = q.binds[i].toString().toUtf8();
        sqlite3_bind_text(st, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    volatile size_t sink = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(st); ++c) sink = sink + size_t(sqlite3_column_bytes(st, c));
    sqlite3_finalize(st);
}

void benchSize(int n)
{
    QTemporaryDir dir;
    const QString app = dir.path() + "/";
    QDir().mkpath(app + "config");
    QDir().mkpath(app + "users");
    QDir().mkpath(app + "fund");
    for (const QString &f : QDir(QStringLiteral(VELORA_CONFIG_DIR)).entryList(QDir::Files))
        QFile::copy(QStringLiteral(VELORA_CONFIG_DIR "/") + f, app + "config/" + f);
    TMain main;
    main.SetAppFolder(app);
    TUser u;
    RegisterNewUser(main, "bench", "bench1", "", u);
    main.SetUserCount(1);
    WriteIniString(main.UsersIni, "login", "lastlogin", "bench");
    WriteIniBool(main.UsersIni, "login", "skiplogin", true);
    // The generated ledger becomes the user's database.
    const QString generated = MakeLedger(dir.path() + "/gen", n);
    QFile::copy(generated + "lumb.sqlite", u.UserFolder + "lumb.sqlite");

    sqlite3 *base = nullptr;
    sqlite3_open_v2((u.UserFolder + "lumb.sqlite").toUtf8().constData(), &base,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_exec(base, "PRAGMA mmap_size=268435456; PRAGMA cache_size=-32768;", nullptr, nullptr, nullptr);
    Clock::set(QDateTime(QDate(2015, 6, 15), QTime(9, 0)));
    // BENCH_RUNS=9 bench_view 1000000: more runs for steadier medians.
    const int runs = qEnvironmentVariableIsSet("BENCH_RUNS") ? std::max(1, qEnvironmentVariableIntValue("BENCH_RUNS"))
                                                             : (n >= 1000000 ? 3 : 5);

    TfrmMain w(app);
    w.show();
    while (w.User.LoginState != LoginOk) QApplication::processEvents();
    auto *v = static_cast<ShouZhiView *>(w.ViewFor(ViewShouZhi));
    TMoney &s = w.ShouZhiStore;

    // Opening the view on all records: query, columns, default order, panes.
    s.QueryKind = QueryAll;
    const double open = MedianMs(runs, [&] {
        v->OpenView();
        QApplication::processEvents();
    });
    s.BuildSelect();
    const SqlClause all = s.Query();
    report("open the view (all rows)", n, open, MedianMs(runs, [&] { stepRead(base, all); }), 1.5);

    // A quick range: this month, the code path alone and with the repaint.
    const double monthCode = MedianMs(runs * 4, [&] { v->QuickRange(1); });
    report("quick range: this month", n, monthCode, MedianMs(runs * 4, [&] { stepRead(base, s.Query()); }), 1.5);
    // One frame of the window, the same whatever the ledger's size.
    const double frame = MedianMs(runs * 4, [&] {
        w.update();
        w.repaint();
    });
    std::printf("%-34s %9d %10.2f   (one repaint of the whole window, for information)\n", "  repaint of the window", n, frame);

    // A note search over all records.
    v->ShowAll();
    auto *keyword = w.findChild<QLineEdit *>("txtSZSearchNoteKeyword");
    keyword->setText("周末郊游");
    const double search = MedianMs(runs, [&] {
        v->SearchNote();
        QApplication::processEvents();
    });
    const SqlClause searchQuery = s.Query();
    report("note search, all records", n, search, MedianMs(runs, [&] { stepRead(base, searchQuery); }), 1.5);
    keyword->clear();
    v->SearchNote();

    // Saving a record while a month is shown: insert, query again, panes.
    v->QuickRange(1);
    const double save = MedianMs(runs * 4, [&] {
        s.InsertValues({"2015-06-15", "支出", "餐饮", "12.5", "现金", "", "午饭", "", "", "0", "0", "全家", "", "", "", "", ""});
        s.BuildSelect();
        s.OpenQuery();
        v->AfterRecordChanged();
    });
    const double saveBase = MedianMs(runs * 4, [&] {
        sqlite3_exec(base, "INSERT INTO shouzhi (date,kind,subkind,money,paymode,cartype,note,repeat,currencymark,"
                           "exchangerate,foreigncurrency,applyto,source,mark1,mark2,mark3,mark4) VALUES "
                           "('2015-06-15','支出','餐饮',12.5,'现金','','午饭','','',0,0,'全家','','','','','')",
                     nullptr, nullptr, nullptr);
        stepRead(base, s.Query());
    });
    report("save a record (month shown)", n, save, saveBase, 1.5);

    // Every category analysis as the view runs it over all records: result
    // table dropped, created and filled, its rows opened, averages rounded,
    // grid set up, pane total. The baseline is the kind's grouped SELECT with
    // the engine's own sum, read to its last row.
    v->ShowAll();
    w.Action("actFuncSZKind")->trigger();
    auto *szk = static_cast<SZKindView *>(w.ViewFor(ViewSZKind));
    TMoney &a = w.AnalysisStore;
    for (const rSZKind &k : SZKindTable()) {
        const QString applyTo = QStringLiteral("全家");
        szk->RunAnalysis(k.Id, applyTo);
        a.PrepareAnalysis();
        QString select = a.SqlText.mid(a.SqlText.indexOf(QLatin1String("SELECT")));
        select += QStringLiteral(" where ") + a.WhereClause.text + QStringLiteral(" group by ") + a.GroupBy;
        select.replace(QRegularExpression(QStringLiteral("\"([^\"]*)\"")), QStringLiteral("'\\1'"));
        const SqlClause grouped = SqlClause::Raw(select);
        // The view and its baseline take turns, so a busy moment of the
        // machine weighs on both sides of the ratio alike. The analysis
        // writes its scratch table into the file, which drops the pages the
        // baseline's connection holds: the baseline reads once untimed after
        // each analysis, so it is timed as warm as the view's own reading.
        std::vector<double> view, bare;
        for (int i = 0; i < runs; ++i) {
            view.push_back(MedianMs(1, [&] {
                szk->RunAnalysis(k.Id, applyTo);
                QApplication::processEvents();
            }));
            stepRead(base, grouped);
            bare.push_back(MedianMs(1, [&] { stepRead(base, grouped); }));
        }
        std::sort(view.begin(), view.end());
        std::sort(bare.begin(), bare.end());
        report(QStringLiteral("view analysis %1 (%2 rows)").arg(k.QueryKind).arg(szk->gridView()->grid()->rowCount()), n,
               view[view.size() / 2], bare[bare.size() / 2], 1.5);
    }

    // The chart of the daily expense over all records (a point per day),
    // from creating the window to its first frame; the baseline is a bare
    // chart of one bar series of the same values, one colour, no marks.
    szk->RunAnalysis(1);
    const int points = szk->gridView()->grid()->rowCount();
    QList<qreal> values;
    for (int r = 0; r < points; ++r) values << szk->gridView()->grid()->cellValue(r, 2).toDouble();
    const double bare = MedianMs(runs, [&] {
        auto *chart = new QChart;
        QChartView view(chart);
        view.resize(722, 380);
        auto *set = new QBarSet(QStringLiteral("money"));
        set->append(values);
        auto *series = new QBarSeries;
        series->append(set);
        chart->addSeries(series);
        chart->createDefaultAxes();
        view.show();
        QApplication::processEvents();
        view.grab();
    });
    for (int type : {ChartBar, ChartPie, ChartLine}) {
        WriteIniInteger(w.User.ChartIni, QStringLiteral("chart_3500"), QStringLiteral("SeriesType"), type);
        w.Chart.ChartId = 3500;
        const double draw = MedianMs(runs, [&] {
            TfrmChart c(w.Chart, a, w.User.ChartIni, &w);
            c.show();
            QApplication::processEvents();
            c.ChartImage();
        });
        const char *names[] = {"bar", "pie", "line"};
        std::printf("%-34s %9d %10.2f %10.2f %7.2fx   %s (target 500 ms)\n",
                    qPrintable(QStringLiteral("chart of daily expense, %1").arg(QString::fromLatin1(names[type - ChartBar]))),
                    points, draw, bare, draw / bare, draw <= 500 ? "ok" : "OVER");
        std::fflush(stdout);
    }
    WriteIniInteger(w.User.ChartIni, QStringLiteral("chart_3500"), QStringLiteral("SeriesType"), ChartBar);

    // The annual table of one year with 30 sub-categories as the view runs
    // it (table, rows, grid, the year's two totals), against one GROUP BY by
    // sub-category and month.
    SaveList(w.User.ListIni, QStringLiteral("shouzhi"), QStringLiteral("zhichu"), BenchSubkinds());
    w.Action("actFuncMAK")->trigger();
    auto *makView = static_cast<MakView *>(w.ViewFor(ViewMak));
    w.findChild<QSpinBox *>(QStringLiteral("spinMAKYear"))->setValue(2015);
    SqlClause byMonth = SqlClause::Raw(QStringLiteral("SELECT subkind, substr(date,6,2) AS m, sum(money) FROM shouzhi "
                                                      "WHERE date>=? AND date<=? GROUP BY subkind, m"));
    byMonth.binds << QStringLiteral("2015-01-01") << QStringLiteral("2015-12-31");
    report(QStringLiteral("view annual table, 30 sub-categories"), n, MedianMs(runs, [&] {
               makView->RunAnnual(QStringLiteral("支出"));
               QApplication::processEvents();
           }),
           MedianMs(runs, [&] { stepRead(base, byMonth); }), 2.0);
    Clock::reset();
    sqlite3_close(base);
    w.close();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Messages::setScripted(true);
    const QList<int> sizes = BenchSizes(argc, argv, {10000, 100000, 1000000});
    std::printf("%-34s %9s %10s %10s %8s %7s\n", "operation", "rows", "ms", "base ms", "ratio", "target");
    for (int n : sizes) benchSize(n);
    return 0;
}
