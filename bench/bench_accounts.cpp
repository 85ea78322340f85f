// Times the budget figures and the account balances against baselines run in
// the same process on the same database file:
// - the budget view's query of one month (50 budgets over a ledger of 1 000 000
//   records): the budgets' rows, what was spent per row, the month's total,
//   against one grouped sum of the ledger over that month;
// - the balance table of 30 accounts over 100 000 transfers and the same
//   ledger of 1 000 000 records paid through those accounts: the transfer
//   sums, what each account's records add (收支净额), the scratch table
//   rebuilt and read back, against the same GROUP BYs run alone (one per
//   transfer direction, one of the ledger by payment mode, card and kind).
#include "BenchData.h"

#include "settings/IniFile.h"
#include "settings/NumberedList.h"
#include "store/AccountRule.h"
#include "store/BudgetFigures.h"
#include "store/ResultSet.h"
#include "store/SqliteDb.h"
#include "store/StoreGrid.h"
#include "store/TMoney.h"
#include "store/TransBalances.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace {

void report(const char *op, int n, double ms, double base, double target)
{
    std::printf("%-44s %9d %10.2f %10.2f %7.2fx %6.1fx %s\n", op, n, ms, base, ms / base, target,
                ms / base <= target ? "ok" : "OVER");
    std::fflush(stdout);
}

// A bare engine loop: prepare, bind texts, step to the end reading every column.
void bareLoop(sqlite3 *db, const char *sql, const QStringList &binds)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    for (int i = 0; i < binds.size(); ++i) {
        const QByteArray v = binds[i].toUtf8();
        sqlite3_bind_text(st, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    volatile double sink = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(st); ++c) sink = sink + sqlite3_column_double(st, c);
    sqlite3_finalize(st);
}

// The medians of `work` and of its `base`, run by turns so that a busy
// moment of the shared machine weighs on both sides of the ratio alike.
// `work` writes the file (the scratch table), which drops the pages the
// baseline's connection holds: the baseline reads once untimed after each
// run, so it is timed as warm as the work's own connection.
std::pair<double, double> byTurns(int runs, const std::function<void()> &work, const std::function<void()> &base)
{
    std::vector<double> w, b;
    for (int i = 0; i < runs; ++i) {
        w.push_back(MedianMs(1, work));
        base();
        b.push_back(MedianMs(1, base));
    }
    std::sort(w.begin(), w.end());
    std::sort(b.begin(), b.end());
    return {w[w.size() / 2], b[b.size() / 2]};
}

sqlite3 *baseline(const QString &file)
{
    sqlite3 *base = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &base, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // The store's connection settings, so the ratio measures the store's own work.
    sqlite3_exec(base, "PRAGMA mmap_size=268435456; PRAGMA cache_size=-32768;", nullptr, nullptr, nullptr);
    return base;
}

void benchBudget(const QString &folder, int rows)
{
    TMoney ledger, budget;
    ledger.Open(folder, "shouzhi"); // the ledger's indexes, as the program has them
    budget.Open(folder, "budget");
    // 50 budgets in June 2015: the 30 sub-categories the ledger uses and 20 without spending.
    QStringList subs = BenchSubkinds();
    for (int i = 0; i < 20; ++i) subs << QStringLiteral("计划外%1").arg(i);
    {
        SqliteTransaction tx(budget.Connection());
        for (const QString &s : subs) budget.InsertValues({"2015", "6", s, "1500", "0", "0", "", "", "", "", "", "", ""});
        for (const QString &s : subs) budget.InsertValues({"2015", "7", s, "1500", "0", "0", "", "", "", "", "", "", ""});
        tx.commit();
    }
    StoreGrid grid;
    budget.Grid = &grid;
    budget.QueryKind = QueryRange;
    budget.SetYearMonthClause(2015, 6);
    budget.HideColumns("kind,applyto,source,mark1,mark2,mark3");
    const int runs = 15;
    // What the view runs after every query: rows, figures, columns, the pane's total.
    auto view = [&] {
        budget.BuildSelect();
        budget.OpenQuery();
        ComputeBudgetFigures(budget);
        SetupGridColumns(grid);
        budget.StatKind = 6014;
        budget.ComputeStat();
    };
    view();
    if (grid.rowCount() != 50) std::printf("unexpected budget rows: %d\n", grid.rowCount());
    sqlite3 *base = baseline(folder + "lumb.sqlite");
    const char *grouped = "SELECT subkind, sum(money) FROM shouzhi WHERE date>=? AND date<=? GROUP BY subkind";
    const QStringList month{"2015-06-01", "2015-06-30"};
    bareLoop(base, grouped, month); // warm both connections alike
    const auto [ms, b] = byTurns(runs, view, [&] { bareLoop(base, grouped, month); });
    report("budget view, 50 budgets in a month", rows, ms, b, 1.5);
    // For comparison: one sum per budget row, as a row-by-row computation would run.
    const double perRow = MedianMs(runs, [&] {
        for (const QString &s : subs) budget.BudgetActual("2015", "6", s, Amount::fromFen(150000));
    });
    std::printf("%-44s %9d %10.2f   (%.2fx of the grouped sum)\n", "  one sum per budget row (not used)", rows, perRow,
                perRow / b);
    sqlite3_close(base);
}

void benchBalances(const QString &folder, int rows, int transfers)
{
    TMoney trans, bal, ledger;
    trans.Open(folder, "trans");
    ledger.Open(folder, "shouzhi");
    QStringList accounts;
    for (int i = 0; i < 30; ++i) accounts << QStringLiteral("账户%1").arg(i);
    {
        // The cards of the ledger's records name the accounts (cash stays cash);
        // a fixture, loaded without the history's triggers.
        sqlite3 *db = ledger.Connection().handle();
        sqlite3_exec(db, "DROP TRIGGER IF EXISTS velora_hist_shouzhi_update", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "UPDATE shouzhi SET cartype = '账户' || (id % 30) WHERE paymode <> '现金'", nullptr, nullptr, nullptr);
        SaveList(folder + "list.ini", "trans", "fromkind", accounts);
    }
    const QString my = folder + "my.ini";
    for (int i = 0; i < 30; ++i) WriteIniFloat(my, TransFirstMoneySection(), accounts[i], 1000 + i);
    {
        QRandomGenerator rng(20261213);
        sqlite3 *db = trans.Connection().handle();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO trans (date,fromkind,tokind,money,note) VALUES (?,?,?,?,'')", -1, &st,
                           nullptr);
        const QDate start(2006, 1, 1);
        for (int i = 0; i < transfers; ++i) {
            const QByteArray date = start.addDays(i / 15).toString("yyyy-MM-dd").toUtf8();
            const QByteArray from = accounts[int(rng.bounded(30))].toUtf8();
            const QByteArray to = accounts[int(rng.bounded(30))].toUtf8();
            sqlite3_bind_text(st, 1, date.constData(), int(date.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, from.constData(), int(from.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, to.constData(), int(to.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(st, 4, double(rng.bounded(1, 1000000)) / 100.0);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    bal.Open(folder, "transbal");
    StoreGrid grid;
    bal.Grid = &grid;
    // What the toggle runs: the sums, the table rebuilt, its rows read back.
    const AccountRule rule = AccountRule::ForUser(my, folder + "list.ini");
    if (rule.Accounts().size() != 30) std::printf("unexpected accounts: %lld\n", qlonglong(rule.Accounts().size()));
    auto toggle = [&] {
        WriteTransBalances(bal, ComputeAccountBalances(trans, ledger, rule, my));
        bal.BuildSelect();
        bal.OpenQuery();
        SetupGridColumns(grid);
    };
    toggle();
    // The 30 accounts and 现金.
    if (grid.rowCount() != 31) std::printf("unexpected balance rows: %d\n", grid.rowCount());
    sqlite3 *base = baseline(folder + "lumb.sqlite");
    auto twoGroupBys = [&] {
        bareLoop(base, "SELECT fromkind, sum(money) FROM trans GROUP BY fromkind", {});
        bareLoop(base, "SELECT tokind, sum(money) FROM trans GROUP BY tokind", {});
        bareLoop(base, "SELECT paymode, cartype, kind, sum(money) FROM shouzhi GROUP BY paymode, cartype, kind", {});
    };
    twoGroupBys();
    const int runs = 15;
    const auto [ms, b] = byTurns(runs, toggle, twoGroupBys);
    std::printf("%-44s %9d records\n", "  with the ledger", rows);
    report("account balances, 30 accounts", transfers, ms, b, 1.5);
    const double perAccount = MedianMs(5, [&] {
        for (const QString &a : accounts) {
            trans.SumWhere("trans", "money", SqlClause::Raw("1=1"), a, "fromkind");
            trans.SumWhere("trans", "money", SqlClause::Raw("1=1"), a, "tokind");
        }
    });
    std::printf("%-44s %9d %10.2f   (%.2fx of the GROUP BYs)\n", "  two sums per account (not used)", transfers,
                perAccount, perAccount / b);
    sqlite3_close(base);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Usage: bench_accounts [ledger rows] [transfers]   (default 1000000 100000)
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    const int transfers = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 100000;
    QTemporaryDir dir;
    std::printf("%-44s %9s %10s %10s %8s %7s\n", "operation", "rows", "ms", "base ms", "ratio", "target");
    const QString folder = MakeLedger(dir.path(), rows);
    benchBudget(folder, rows);
    benchBalances(folder, rows, transfers);
    return 0;
}
