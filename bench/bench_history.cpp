// The cost of the change history: a ledger change with its history entry
// against the same change alone. Both run through the same store operation
// on the same connection and file; the baseline's table has the ledger's
// definition under a name that is not a record table, so no history is kept.
// Measured twice: with the database settings as the program ships them
// (every change committed to the disk), and with syncing off, where the
// history's share is largest: a change alone writes the pages of its table
// and indexes, with its history entry it writes two pages more (the entry's
// and the step's), each copied to the rollback journal first, and these
// writes, not the processor, make up nearly all of the difference.
// A synced change costs about a millisecond and the disk's timing varies
// from one commit to the next, so that row takes the median of many rounds.
#include "BenchData.h"

#include "settings/IniFile.h"
#include "store/History.h"
#include "store/SqliteDb.h"
#include "store/TMoney.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <map>

namespace {

const QString kPlain = QStringLiteral("plainledger");

QStringList ledgerRow(int i)
{
    return {"2026-12-03", "支出", "餐饮", QString::number(10 + i % 90) + ".5", "现金", "", "晚饭" + QString::number(i),
            "", "", "0", "0", "全家", "", "", "", "", ""};
}

struct Pair {
    double history = 0, plain = 0;
};

// Median of `runs` rounds; each round makes `changes` changes through both
// stores, taking turns so that drift of the machine hits both alike.
Pair measure(int runs, int changes, const std::function<void(TMoney &, int)> &change, TMoney &rec, TMoney &plain)
{
    std::vector<double> h, p;
    for (int r = 0; r < runs; ++r) {
        for (int turn = 0; turn < 2; ++turn) {
            TMoney &s = (r + turn) % 2 ? rec : plain;
            const double ms = MedianMs(1, [&] {
                for (int i = 0; i < changes; ++i) change(s, r * changes + i);
            });
            (&s == &rec ? h : p).push_back(ms / changes);
        }
    }
    std::sort(h.begin(), h.end());
    std::sort(p.begin(), p.end());
    return {h[h.size() / 2], p[p.size() / 2]};
}

void report(const char *op, const char *mode, int n, const Pair &m)
{
    const double ratio = m.history / m.plain;
    std::printf("%-8s %-22s %9d %10.3f %10.3f %7.2fx %6.1fx %s\n", op, mode, n, m.history, m.plain, ratio, 1.2,
                ratio <= 1.2 ? "ok" : "OVER");
    std::fflush(stdout);
}

void benchSize(const QString &root, int n)
{
    const QString folder = MakeLedger(root, n);
    // The baseline table: the ledger's definition under another name, same rows, same indexes.
    const QString ini = folder + "db.ini";
    const int fields = ReadIniInteger(ini, "table_shouzhi", "FieldCount", 0);
    WriteIniInteger(ini, "table_" + kPlain, "FieldCount", fields);
    for (int f = 1; f <= fields; ++f)
        WriteIniString(ini, "table_" + kPlain, QStringLiteral("Field%1").arg(f),
                       ReadIniString(ini, "table_shouzhi", QStringLiteral("Field%1").arg(f), QString()));
    TMoney rec, plain;
    rec.Open(folder, "shouzhi");
    plain.Open(folder, kPlain);
    SqliteDb &db = rec.Connection();
    db.exec(SqlClause::Raw("INSERT INTO " + kPlain + " SELECT * FROM shouzhi"));
    db.exec(SqlClause::Raw("ANALYZE"));

    for (const char *mode : {"as shipped (synced)", "sync off (no disk wait)"}) {
        const bool synced = QByteArray(mode).startsWith("as");
        db.exec(SqlClause::Raw(synced ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF"));
        const int runs = synced ? 15 : 9, changes = synced ? 40 : 300;
        report("add", mode, n, measure(runs, changes, [](TMoney &s, int i) { s.InsertValues(ledgerRow(i)); }, rec, plain));
        // Changes and deletes of rows spread over the ledger.
        report("change", mode, n, measure(runs, changes, [n](TMoney &s, int i) {
                   QStringList v{QString()};
                   v << ledgerRow(i + 7);
                   s.UpdateValues(v, "id", QString::number(1 + (i * 7919) % n));
               }, rec, plain));
        std::map<TMoney *, int> next;
        report("delete", mode, n, measure(runs, changes, [n, &next](TMoney &s, int) {
                   // Each store deletes its own next row, from the middle of the ledger on.
                   s.DeleteById(n / 2 + next[&s]++);
               }, rec, plain));
    }
    History h(rec);
    std::printf("%-8s history steps kept: %lld (bound %d)\n", "", qlonglong(h.Items().size()), History::kDefaultLimit);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QList<int> sizes = BenchSizes(argc, argv, {10000, 1000000});
    QTemporaryDir dir;
    std::printf("%-8s %-22s %9s %10s %10s %8s %7s\n", "change", "settings", "rows", "ms hist", "ms alone", "ratio",
                "target");
    for (int n : sizes) benchSize(dir.path(), n);
    return 0;
}
