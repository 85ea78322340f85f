/*
 * Keeps a user's bank balance checks per account in my.ini and compares one of them with the
 * program's own balance. readAll parses the numbered entries of the account_checks section, Checks
 * filters them by account and orders them by date, and Keep rewrites the whole section with one
 * entry replaced or added. Compare takes the account's balance on the check date from
 * ComputeAccountBalances, finds the previous check of the same account, and gathers from the
 * period between them the ledger rows whose payment mode and card map to the account and the
 * transfers into or out of it, sorted by date.
 */
#include "Reconciliation.h"

#include "AccountRule.h"
#include "SqliteDb.h"
#include "TMoney.h"
#include "TransBalances.h"
#include "money/SerialDate.h"
#include "settings/IniFile.h"

#include <sqlite3.h>

#include <algorithm>

namespace {
const QString kSection = QStringLiteral("account_checks");

QList<ReconcileCheck> readAll(const IniDocument &doc)
{
    QList<ReconcileCheck> out;
    // Entries are numbered from 1 up to count, so a missing count reads no entries at all.
    const int n = doc.readInteger(kSection, QStringLiteral("count"), 0);
    for (int i = 1; i <= n; ++i) {
        ReconcileCheck c;
        c.account = doc.readString(kSection, QStringLiteral("account%1").arg(i), QString());
        c.date = DateFromText(doc.readString(kSection, QStringLiteral("date%1").arg(i), QString()));
        // The parse result is not checked; an entry is dropped only for an empty account or an
        // unreadable date.
        Amount::parse(doc.readString(kSection, QStringLiteral("balance%1").arg(i), QString()), c.stated);
        // Skipped entries leave no gap in the result, and Keep renumbers from it, so a rewrite
        // drops them from the file.
        if (!c.account.isEmpty() && c.date.isValid()) out << c;
    }
    return out;
}

// `date>"<after>" and date<="<upTo>"` (no lower bound when `after` is invalid).
SqlClause period(const QDate &after, const QDate &upTo)
{
    SqlClause c;
    // With after = A and upTo = B this gives date>A AND date<=B: the earlier check's own day is
    // left out, while the checked day is included, matching the balance taken on that date.
    if (after.isValid()) c.raw(QStringLiteral("date>")).value(DateText(after)).raw(QStringLiteral(" AND "));
    c.raw(QStringLiteral("date<=")).value(DateText(upTo));
    return c;
}
} // namespace

QList<ReconcileCheck> Reconciliation::Checks(const QString &myIni, const QString &account)
{
    QList<ReconcileCheck> out;
    for (const ReconcileCheck &c : readAll(IniDocument::load(myIni)))
        if (c.account == account) out << c;
    // Stable, so checks on the same date keep their order in the file.
    std::stable_sort(out.begin(), out.end(), [](const ReconcileCheck &a, const ReconcileCheck &b) { return a.date < b.date; });
    return out;
}

void Reconciliation::Keep(const QString &myIni, const ReconcileCheck &check)
{
    // The section is read, changed in memory and written back whole.
    IniDocument doc = IniDocument::loadForWrite(myIni);
    QList<ReconcileCheck> all = readAll(doc);
    // Removing any check with the same account and date first makes the new one replace it rather
    // than sit beside it.
    all.erase(std::remove_if(all.begin(), all.end(),
                             [&](const ReconcileCheck &c) { return c.account == check.account && c.date == check.date; }),
              all.end());
    // The new check goes last whatever its date; Checks does the ordering when reading.
    all << check;
    // Erased before writing because readAll may have dropped unreadable entries, so the new count
    // can be smaller than the old one and the higher numbered keys would otherwise stay in the
    // file.
    doc.eraseSection(kSection);
    doc.writeInteger(kSection, QStringLiteral("count"), int(all.size()));
    for (int i = 0; i < all.size(); ++i) {
        doc.writeString(kSection, QStringLiteral("account%1").arg(i + 1), all[i].account);
        doc.writeString(kSection, QStringLiteral("date%1").arg(i + 1), DateText(all[i].date));
        doc.writeString(kSection, QStringLiteral("balance%1").arg(i + 1), all[i].stated.toPlainText());
    }
    doc.save(myIni);
}

Reconciliation::Outcome Reconciliation::Compare(TMoney &trans, TMoney &ledger, const AccountRule &rule, const QString &myIni,
                                                const ReconcileCheck &check)
{
    Outcome o;
    // Balances are computed for every account on the check date; when none matches, own keeps its
    // default Amount.
    for (const TransBalance &b : ComputeAccountBalances(trans, ledger, rule, myIni, check.date))
        if (b.account == check.account) o.own = b.total;
    o.difference = check.stated - o.own;
    // Checks returns oldest first, so the last earlier one assigned is the most recent check
    // before this date; with none, since stays invalid and period applies no lower bound.
    for (const ReconcileCheck &c : Checks(myIni, check.account))
        if (c.date < check.date) o.since = c.date;

    // The ledger's payment mode and card pairs of the period that are this account's.
    const SqlClause when = period(o.since, check.date);
    SqlClause pairs;
    // Which account a payment mode and card belong to is decided by AccountRule in C++, so the
    // distinct pairs of the period are fetched first and turned into a filter.
    pairs.raw(QStringLiteral("SELECT DISTINCT ifnull(paymode, ''), ifnull(cartype, '') FROM ")).ident(ledger.TableName);
    pairs.raw(QStringLiteral(" WHERE ")).append(when);
    SqlClause mine;
    ledger.Connection().query(pairs, [&](sqlite3_stmt *st) {
        const QString pay = SqliteDb::columnValue(st, 0).toString(), card = SqliteDb::columnValue(st, 1).toString();
        if (rule.AccountOf(pay, card) != check.account) return;
        // Builds (pair) OR (pair) …, using the same ifnull forms as the first query so rows with
        // NULL mode or card match the empty text read back.
        mine.raw(mine.isEmpty() ? QStringLiteral("(") : QStringLiteral(" OR ("));
        mine.raw(QStringLiteral("ifnull(paymode, '')=")).value(pay).raw(QStringLiteral(" AND ifnull(cartype, '')=")).value(card);
        mine.raw(QStringLiteral(")"));
    });
    // When no pair of the period belongs to the account, no ledger rows are queried.
    if (!mine.isEmpty()) {
        SqlClause rows;
        rows.raw(QStringLiteral("SELECT id, date, kind, subkind, money, note FROM ")).ident(ledger.TableName);
        rows.raw(QStringLiteral(" WHERE ")).append(when).raw(QStringLiteral(" AND (")).append(mine).raw(QStringLiteral(")"));
        ledger.Connection().query(rows, [&](sqlite3_stmt *st) {
            const QString kind = SqliteDb::columnValue(st, 2).toString();
            const Amount money = Amount::fromDouble(sqlite3_column_double(st, 4));
            // A 收入 row adds its money, a 支出 row subtracts it, and any other kind counts as a zero
            // Amount.
            AccountMovement m{QStringLiteral("shouzhi"), sqlite3_column_int64(st, 0),
                              DateFromText(SqliteDb::columnValue(st, 1).toString()),
                              kind + u' ' + SqliteDb::columnValue(st, 3).toString(),
                              kind == QStringLiteral("收入") ? money : kind == QStringLiteral("支出") ? Amount() - money : Amount(),
                              SqliteDb::columnValue(st, 5).toString()};
            o.movements << m;
        });
    }
    SqlClause moves;
    moves.raw(QStringLiteral("SELECT id, date, fromkind, tokind, money, note FROM ")).ident(trans.TableName);
    // Transfers are matched on either side, so a transfer between two other accounts never
    // appears.
    moves.raw(QStringLiteral(" WHERE ")).append(when).raw(QStringLiteral(" AND (fromkind=")).value(check.account);
    moves.raw(QStringLiteral(" OR tokind=")).value(check.account).raw(QStringLiteral(")"));
    trans.Connection().query(moves, [&](sqlite3_stmt *st) {
        const QString from = SqliteDb::columnValue(st, 2).toString(), to = SqliteDb::columnValue(st, 3).toString();
        const Amount money = Amount::fromDouble(sqlite3_column_double(st, 4));
        const qint64 id = sqlite3_column_int64(st, 0);
        const QDate date = DateFromText(SqliteDb::columnValue(st, 1).toString());
        const QString note = SqliteDb::columnValue(st, 5).toString();
        // A transfer to itself moves nothing, but is listed both ways as the balances count it.
        if (from == check.account) o.movements << AccountMovement{QStringLiteral("trans"), id, date, QStringLiteral("转出到 ") + to, Amount() - money, note};
        if (to == check.account) o.movements << AccountMovement{QStringLiteral("trans"), id, date, QStringLiteral("转入自 ") + from, money, note};
    });
    // Stable, so on the same date ledger rows stay ahead of transfers, each in the order their
    // query returned them.
    std::stable_sort(o.movements.begin(), o.movements.end(),
                     [](const AccountMovement &a, const AccountMovement &b) { return a.date < b.date; });
    return o;
}
