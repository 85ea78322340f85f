// Times the table store on generated ledgers of 10 000, 100 000 and 1 000 000
// rows, each operation as a ratio against a baseline run in the same process
// on the same database file.
#include "BenchData.h"

#include "store/ResultSet.h"
#include "store/SqliteDb.h"
#include "store/StoreGrid.h"
#include "store/TMoney.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <malloc.h>

namespace {

struct Row {
    QString op;
    int n;
    double ms, base;
    double target;
};
QList<Row> g_rows;

void report(const QString &op, int n, double ms, double base, double target)
{
    g_rows << Row{op, n, ms, base, target};
    std::printf("%-34s %9d %10.2f %10.2f %7.2fx %6.1fx %s\n", qPrintable(op), n, ms, base, ms / base, target,
                ms / base <= target ? "ok" : "OVER");
    std::fflush(stdout);
}

// A bare engine loop over a statement: prepare, bind, step to the end.
void bareLoop(sqlite3 *db, const SqlClause &q, bool readColumns = false)
{
    sqlite3_stmt *st = nullptr;
    const QByteArray sql = q.sql.toUtf8();
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    for (int i = 0; i < q.binds.size(); ++i) {
        const QByteArray v = q.binds[i].toString().toUtf8();
        sqlite3_bind_text(st, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    volatile size_t sink = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        if (!readColumns) continue;
        const int cols = sqlite3_column_count(st);
        for (int c = 0; c < cols; ++c) sink = sink + size_t(sqlite3_column_bytes(st, c));
    }
    sqlite3_finalize(st);
}

void execRaw(sqlite3 *db, const QString &sql) { sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr); }

void benchSize(const QString &root, int n)
{
    const QString folder = MakeLedger(root, n);
    const int runs = n >= 1000000 ? 3 : 5;
    TMoney s;
    StoreGrid grid;
    s.Open(folder, "shouzhi");
    s.Grid = &grid;
    sqlite3 *base = nullptr; // the baseline's own connection to the same file
    sqlite3_open_v2((folder + "lumb.sqlite").toUtf8().constData(), &base,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // The same connection settings as the store's, so the ratios measure the store's own work.
    sqlite3_exec(base, "PRAGMA mmap_size=268435456; PRAGMA cache_size=-32768;", nullptr, nullptr, nullptr);

    // Opening every row into the grid's rows.
    s.QueryKind = QueryAll;
    s.FilterOn = false;
    s.BuildSelect();
    const double open = MedianMs(runs, [&] { s.OpenQuery(); });
    const double stepOnly = MedianMs(runs, [&] { bareLoop(base, s.Query()); });
    const double stepRead = MedianMs(runs, [&] { bareLoop(base, s.Query(), true); });
    // The baseline steps and reads every column of every row: what any holder
    // of the rows must do. A loop that only steps lets the engine skip
    // decoding the records; it is printed for information.
    report("open all rows into the grid", n, open, stepRead, 1.5);
    std::printf("%-34s %9d %10.2f   (open is %.2fx of it)\n", "  step loop without reading", n, stepOnly, open / stepOnly);

    // Memory held per 100 000 rows.
    s.QueryKind = QueryRange;
    s.BeginDate = QDate(2030, 1, 1);
    s.EndDate = QDate(2030, 1, 1);
    s.SetDateClause();
    s.BuildSelect();
    s.OpenQuery();
    malloc_trim(0);
    const long long before = ResidentBytes();
    s.QueryKind = QueryAll;
    s.BuildSelect();
    s.OpenQuery();
    const long long after = ResidentBytes();
    const double perRows = 100000.0 / n;
    std::printf("%-34s %9d   held %.1f MB, resident +%.1f MB per 100 000 rows (target 40 MB)\n", "memory", n,
                s.Rows()->memoryBytes() * perRows / 1e6, (after - before) * perRows / 1e6);

    // One month in the middle of the ledger.
    s.QueryKind = QueryRange;
    s.BeginDate = QDate(2015, 6, 1);
    s.EndDate = QDate(2015, 6, 30);
    s.SetDateClause();
    s.BuildSelect();
    report("one-month range", n, MedianMs(runs * 4, [&] { s.OpenQuery(); }),
           MedianMs(runs * 4, [&] { bareLoop(base, s.Query(), true); }), 1.5);

    // The two totals of the panes over all records, read from the table.
    s.QueryKind = QueryAll;
    s.SearchOn = false;
    const double totals = MedianMs(runs, [&] {
        s.StatKind = 5000;
        s.ComputeStat();
        s.StatKind = 5001;
        s.ComputeStat();
    });
    SqlClause income = SqlClause::Raw("select sum(money) as stat from shouzhi where kind = ?");
    income.binds << QStringLiteral("收入");
    SqlClause expense = SqlClause::Raw("select sum(money) as stat from shouzhi where kind = ?");
    expense.binds << QStringLiteral("支出");
    report("two totals (query)", n, totals, MedianMs(runs, [&] {
               bareLoop(base, income);
               bareLoop(base, expense);
           }), 1.5);
    // Totals over one month, as the ledger shows them after a quick range:
    // read from the table, and summed from the month's rows in hand.
    s.QueryKind = QueryRange;
    s.SetDateClause();
    s.OrderByMoney = true; // the rows in hand no longer match: the table answers
    auto twoTotals = [&] {
        s.StatKind = 5000;
        s.ComputeStat();
        s.StatKind = 5001;
        s.ComputeStat();
    };
    const double monthTotals = MedianMs(runs * 4, twoTotals);
    SqlClause mi = SqlClause::Raw("select sum(money) from shouzhi where kind = ? and date>=? and date<=?");
    mi.binds << QStringLiteral("收入") << "2015-06-01" << "2015-06-30";
    SqlClause me = mi;
    me.binds[0] = QStringLiteral("支出");
    const double monthBase = MedianMs(runs * 4, [&] {
        bareLoop(base, mi);
        bareLoop(base, me);
    });
    report("two totals, one month (query)", n, monthTotals, monthBase, 1.5);
    s.OrderByMoney = false;
    s.BuildSelect();
    s.OpenQuery();
    report("two totals, one month (rows)", n, MedianMs(runs * 4, twoTotals), monthBase, 1.5);

    // Every analysis kind over all records: drop, create, insert … select.
    struct Kind { int kind; const char *table; };
    const Kind kinds[] = {{2100, "szkday"}, {2101, "szkday"}, {2102, "szkshouru"}, {2103, "szkzhichu"},
                          {2104, "szkpaymode"}, {2105, "szkpaymode"}, {2106, "szkapplyto"}, {2107, "szkapplyto"},
                          {2108, "szkcurrency"}, {2110, "szkapplyto0"}, {2111, "szkapplyto0"}, {2112, "szkapplyto"},
                          {2113, "szkapplyto"}};
    TMoney a;
    for (const Kind &k : kinds) {
        const double ms = MedianMs(runs, [&] {
            a.Open(folder, QString::fromLatin1(k.table), true);
            a.QueryKind = k.kind;
            a.AnalysisRangeOn = false;
            a.ApplyToFilter = QStringLiteral("全家");
            a.PrepareAnalysis();
            a.RunAnalysis();
        });
        // The same statement with the engine's own sum, on the baseline connection.
        const QString create = a.SqlText; // replaced below
        Q_UNUSED(create);
        QString sql = a.SqlText;
        sql.replace(QLatin1String("\"支出\""), QLatin1String("'支出'"));
        sql.replace(QLatin1String("\"收入\""), QLatin1String("'收入'"));
        sql.replace(QLatin1String("\"全家\""), QLatin1String("'全家'"));
        sql.replace(QLatin1String("<>\"\""), QLatin1String("<>''"));
        const QString table = QString::fromLatin1(k.table);
        TMoney def;
        def.DataFolder = folder;
        def.DefinitionFile = folder + "db.ini";
        def.TableName = table;
        def.FieldCount = def.ReadFieldCount();
        def.LoadFieldDefs();
        QStringList cols;
        for (int c = 0; c < def.FieldCount; ++c) cols << def.FieldDefs[size_t(c)].Name + " " + def.FieldDefs[size_t(c)].SqlType;
        const double b = MedianMs(runs, [&] {
            execRaw(base, "DROP TABLE IF EXISTS " + table);
            execRaw(base, "CREATE TABLE " + table + " (" + cols.join(',') + ")");
            execRaw(base, sql);
        });
        report(QStringLiteral("analysis %1").arg(k.kind), n, ms, b, 1.5);
    }

    // The annual table of one year with 30 sub-categories.
    TMAK mak;
    mak.Open(folder, "mak", true);
    const QStringList subs = BenchSubkinds();
    SqlClause groupBy = SqlClause::Raw("SELECT subkind, substr(date,6,2) AS m, sum(money) FROM shouzhi "
                                       "WHERE date>=? AND date<=? GROUP BY subkind, m");
    groupBy.binds << "2015-01-01" << "2015-12-31";
    report("annual table, 30 sub-categories", n, MedianMs(runs, [&] { mak.BuildAnnualTable("支出", subs, 2015); }),
           MedianMs(runs, [&] { bareLoop(base, groupBy); }), 2.0);

    // The budget view's actual amounts: 30 budgets of one month.
    report("BudgetActual x30", n, MedianMs(runs, [&] {
               for (const QString &sub : subs) s.BudgetActual("2015", "6", sub, Amount::fromFen(100000));
           }),
           MedianMs(runs, [&] {
               for (const QString &sub : subs) {
                   SqlClause q = SqlClause::Raw("SELECT total(money) as sum FROM shouzhi where subkind = ? and date>=? and date<=?");
                   q.binds << sub << "2015-06-01" << "2015-06-30";
                   bareLoop(base, q);
               }
           }), 1.5);
    sqlite3_close(base);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i) sizes << QString::fromLocal8Bit(argv[i]).toInt();
    if (sizes.isEmpty()) sizes = {10000, 100000, 1000000};
    QTemporaryDir dir;
    std::printf("%-34s %9s %10s %10s %8s %7s\n", "operation", "rows", "ms", "base ms", "ratio", "target");
    for (int n : sizes) benchSize(dir.path(), n);
    return 0;
}
