/*
 * Builds a month-by-month balance history from grouped SQL sums. Ledger rows become per-month
 * changes of the account AccountRule maps their payment mode and card to; transfers subtract from
 * the sending and add to the receiving account. The opening balances read from myIni seed a
 * running total that each month then adds to.
 */
#include "AccountHistory.h"

#include "AccountRule.h"
#include "SqliteDb.h"
#include "TMoney.h"
#include "TransBalances.h"
#include "settings/IniFile.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <sqlite3.h>

namespace {

QDate monthEnd(const QString &ym)
{
    // "2024-02" gives 2024-02-29; text that is not a year and month gives a null date, which later
    // keeps such months out.
    const QDate first = QDate::fromString(ym + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
    return first.isValid() ? first.addMonths(1).addDays(-1) : QDate();
}

} // namespace

QList<MonthBalance> MonthEndBalances(TMoney &trans, TMoney &ledger, const AccountRule &rule, const QString &myIni,
                                     const QString &account, const QDate &today)
{
    // Month → account → change of the month.
    QMap<QString, QHash<QString, Amount>> change;
    QSet<QString> ledgerAccounts;
    const QString income = QStringLiteral("收入"), expense = QStringLiteral("支出");
    SqlClause l;
    l.raw(QStringLiteral("SELECT substr(date, 1, 7), paymode, cartype, kind, amount_total(money) FROM "))
        .ident(ledger.TableName)
        .raw(QStringLiteral(" GROUP BY 1, 2, 3, 4"));
    ledger.Connection().query(l, [&](sqlite3_stmt *st) {
        const QString month = SqliteDb::columnValue(st, 0).toString();
        const QString kind = SqliteDb::columnValue(st, 3).toString();
        const QString a = rule.AccountOf(SqliteDb::columnValue(st, 1).toString(), SqliteDb::columnValue(st, 2).toString());
        ledgerAccounts.insert(a);
        // Rows of other kinds still create a zero entry, which marks the month as holding the
        // account.
        Amount &c = change[month][a];
        const Amount sum = Amount::fromUnits(sqlite3_column_int64(st, 4));
        if (kind == income) c = c + sum;
        else if (kind == expense) c = c - sum;
    });
    // The first pass groups by fromkind and subtracts, the second by tokind and adds.
    for (const bool out : {true, false}) {
        SqlClause t;
        t.raw(QStringLiteral("SELECT substr(date, 1, 7), ")).ident(out ? QStringLiteral("fromkind") : QStringLiteral("tokind"));
        t.raw(QStringLiteral(", amount_total(money) FROM ")).ident(trans.TableName).raw(QStringLiteral(" GROUP BY 1, 2"));
        trans.Connection().query(t, [&](sqlite3_stmt *st) {
            Amount &c = change[SqliteDb::columnValue(st, 0).toString()][SqliteDb::columnValue(st, 1).toString()];
            const Amount sum = Amount::fromUnits(sqlite3_column_int64(st, 2));
            c = out ? c - sum : c + sum;
        });
    }
    // The accounts counted: one, or every row of the balance table.
    QSet<QString> counted;
    if (!account.isEmpty()) counted.insert(account);
    else {
        for (const QString &a : rule.Accounts()) counted.insert(a);
        counted.unite(ledgerAccounts);
    }
    Amount balance;
    // Each ReadIniFloat opens myIni again, one read per counted account.
    for (const QString &a : std::as_const(counted))
        balance = balance + Amount::fromDouble(ReadIniFloat(myIni, TransFirstMoneySection(), a, 0));

    QList<MonthBalance> out;
    QString first;
    // QMap keeps "yyyy-MM" keys in ascending order, so the first month found holding a counted
    // account is the earliest one.
    for (auto it = change.cbegin(); it != change.cend() && first.isEmpty(); ++it)
        for (auto a = it->cbegin(); a != it->cend(); ++a)
            if (counted.contains(a.key()) && monthEnd(it.key()).isValid()) {
                first = it.key();
                break;
            }
    if (first.isEmpty()) return out;
    const QDate last = QDate(today.year(), today.month(), 1);
    // Runs from the first day of the first month to today's month: with first 2024-11 and today
    // 2025-01-15 the points are 2024-11-30, 2024-12-31 and 2025-01-15. Changes of later months are
    // not added.
    for (QDate m = monthEnd(first).addDays(1).addMonths(-1); m <= last; m = m.addMonths(1)) {
        const QString key = m.toString(QStringLiteral("yyyy-MM"));
        const auto it = change.constFind(key);
        if (it != change.cend())
            for (auto a = it->cbegin(); a != it->cend(); ++a)
                if (counted.contains(a.key())) balance = balance + a.value();
        const QDate end = m.addMonths(1).addDays(-1);
        out << MonthBalance{end > today ? today : end, balance};
    }
    return out;
}
