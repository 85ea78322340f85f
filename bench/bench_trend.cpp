// Times the trend table (收支趋势) on generated ledgers against one GROUP BY
// of the same records in the same process: the table may take at most twice
// as long as that baseline, since it reads the records in one grouped pass.
#include "BenchData.h"

#include "store/ResultSet.h"
#include "store/SqliteDb.h"
#include "store/TMoney.h"
#include "store/TrendTable.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QList<int> sizes = BenchSizes(argc, argv, {100000, 1000000});
    QTemporaryDir dir;
    std::printf("%-40s %9s %10s %10s %8s %7s\n", "operation", "rows", "ms", "base ms", "ratio", "target");
    for (int n : sizes) {
        const QString folder = MakeLedger(dir.path() + QStringLiteral("/%1").arg(n), n);
        TMoney s;
        s.Open(folder, QStringLiteral("shouzhi"));
        SqliteDb &db = s.Connection();
        // The generated ledger runs to 2025: its last three full years and that one.
        struct Case {
            const char *name;
            TrendTable::Filter filter;
        } cases[] = {
            {"trend, 4 years, all records", {2022, 2025, {}, {}}},
            {"trend, 20 years, all records", {2006, 2025, {}, {}}},
            {"trend, 4 years, one sub-category", {2022, 2025, BenchSubkinds().value(0), {}}},
        };
        for (const Case &c : cases) {
            const SqlClause base = TrendTable::Baseline(c.filter);
            int groups = 0;
            const double baseMs = MedianMs(5, [&] {
                groups = 0;
                db.query(base, [&](sqlite3_stmt *) { ++groups; });
            });
            int rows = 0;
            const double ms = MedianMs(5, [&] { rows = TrendTable::Compute(db, c.filter)->rowCount(); });
            std::printf("%-40s %9d %10.2f %10.2f %7.2fx %6.1fx %s\n", c.name, n, ms, baseMs, ms / baseMs, 2.0,
                        ms / baseMs <= 2.0 && rows == 13 && groups > 0 ? "ok" : "OVER");
            std::fflush(stdout);
        }
    }
    return 0;
}
