/*
 * Builds the per-account balance table. transferFigures reads each account's opening balance from
 * the ini file and sums the transfer table out of and into every account with two grouped queries.
 * ComputeAccountBalances adds the ledger's income minus expense per account from
 * LedgerNetByAccount, applying the same date limit so both figures cover the same span.
 * WriteTransBalances replaces the stored table with the result. ComputeTransBalances uses all
 * dates and no ledger part, so its total equals its balance.
 */
#include "TransBalances.h"

#include "AccountRule.h"
#include "money/SerialDate.h"
#include "settings/IniFile.h"
#include "store/SqliteDb.h"
#include "store/TMoney.h"

#include <sqlite3.h>

namespace {

// `date<="<upTo>"`, or nothing for all dates.
SqlClause upToClause(const QDate &upTo)
{
    SqlClause c;
    // An invalid date leaves the clause empty, and callers treat an empty clause as no date limit.
    // The date goes in through value() rather than as raw text.
    if (upTo.isValid()) c.raw(QStringLiteral("date<=")).value(DateText(upTo));
    return c;
}

// The Part's figures of each account of `accounts`, over the transfers up to `upTo`.
QList<TransBalance> transferFigures(TMoney &trans, const QStringList &accounts, const QString &myIni, const QDate &upTo)
{
    QList<TransBalance> out;
    // An empty list returns at once, without querying the table.
    if (accounts.isEmpty()) return out;
    const QString table = trans.TableName;
    const SqlClause extra = upToClause(upTo);
    // Each map covers every kind value in the table, not only the listed accounts. A listed
    // account with no transfers gets the map's default-constructed Amount from value().
    const QHash<QString, Amount> fromSums = trans.SumsBy(table, QStringLiteral("money"), QStringLiteral("fromkind"), extra);
    const QHash<QString, Amount> toSums = trans.SumsBy(table, QStringLiteral("money"), QStringLiteral("tokind"), extra);
    for (const QString &a : accounts) {
        TransBalance b;
        b.account = a;
        // A key missing from the section reads as the default 0.
        b.opening = Amount::fromDouble(ReadIniFloat(myIni, TransFirstMoneySection(), a, 0));
        b.out = fromSums.value(a);
        b.in = toSums.value(a);
        // For example, opening 100, out 30 and in 5 give a balance of 75.
        b.balance = b.opening - b.out + b.in;
        // Without ledger figures the total is the balance. ComputeAccountBalances overwrites it
        // with balance plus net.
        b.total = b.balance;
        out << b;
    }
    return out;
}

} // namespace

QList<TransBalance> ComputeTransBalances(TMoney &trans, const QStringList &accounts, const QString &myIni)
{
    // A default QDate is invalid, so no date limit applies and every transfer counts.
    return transferFigures(trans, accounts, myIni, {});
}

QHash<QString, Amount> LedgerNetByAccount(TMoney &ledger, const AccountRule &rule, const QDate &upTo)
{
    SqlClause s;
    // Grouping by paymode, cartype and kind lets the rule map each group once rather than each
    // row. Several groups can map to one account and accumulate in net.
    s.raw(QStringLiteral("SELECT paymode, cartype, kind, amount_total(money) FROM ")).ident(ledger.TableName);
    const SqlClause extra = upToClause(upTo);
    // WHERE is written only when a date limit exists, since the clause is empty otherwise.
    if (!extra.isEmpty()) s.raw(QStringLiteral(" WHERE ")).append(extra);
    s.raw(QStringLiteral(" GROUP BY paymode, cartype, kind"));
    QHash<QString, Amount> net;
    const QString income = QStringLiteral("收入"), expense = QStringLiteral("支出");
    ledger.Connection().query(s, [&](sqlite3_stmt *st) {
        const QString kind = SqliteDb::columnValue(st, 2).toString();
        // Any kind other than the two gets sign 0. Its group still creates the account's entry but
        // adds nothing to it.
        const int sign = kind == income ? 1 : kind == expense ? -1 : 0;
        const QString account = rule.AccountOf(SqliteDb::columnValue(st, 0).toString(), SqliteDb::columnValue(st, 1).toString());
        Amount &a = net[account]; // every account a record names shows, even at 0
        if (sign != 0) {
            // The summed column is read as a 64-bit count of Amount units, so the arithmetic stays
            // fixed point. For example, an income group of 5000 units and an expense group of 2000
            // units for one account leave 3000.
            const Amount sum = Amount::fromUnits(sqlite3_column_int64(st, 3));
            a = sign > 0 ? a + sum : a - sum;
        }
    });
    return net;
}

QList<TransBalance> ComputeAccountBalances(TMoney &trans, TMoney &ledger, const AccountRule &rule, const QString &myIni,
                                           const QDate &upTo)
{
    const QHash<QString, Amount> net = LedgerNetByAccount(ledger, rule, upTo);
    // The rule's own accounts come first, in the rule's order.
    QStringList accounts = rule.Accounts();
    // Accounts only the records name: mapped names in name order, then 现金, then the unassigned ones.
    QStringList extra;
    for (auto it = net.cbegin(); it != net.cend(); ++it)
        if (!accounts.contains(it.key()) && it.key() != AccountRule::Cash() && it.key() != AccountRule::Unassigned())
            extra << it.key();
    // QHash iteration order is arbitrary, so sorting gives the extra accounts a stable order.
    extra.sort();
    accounts << extra;
    // Cash, then Unassigned, are appended only when the ledger names them and the list lacks them.
    // Each therefore appears at most once, with Unassigned last.
    for (const QString &last : {AccountRule::Cash(), AccountRule::Unassigned()})
        if (net.contains(last) && !accounts.contains(last)) accounts << last;
    // The same upTo as the ledger pass, so transfers and records cover the same dates.
    QList<TransBalance> out = transferFigures(trans, accounts, myIni, upTo);
    for (TransBalance &b : out) {
        b.net = net.value(b.account);
        // For example, a balance of 75 and a net of −20 give a total of 55.
        b.total = b.balance + b.net;
    }
    return out;
}

void WriteTransBalances(TMoney &transbal, const QList<TransBalance> &balances)
{
    // The drop, create and inserts all run inside this transaction and are committed together at
    // the end.
    SqliteTransaction tx(transbal.Connection());
    // Dropping first lets the table be recreated from the current layout. The existence check
    // avoids dropping a table that is absent.
    if (transbal.TableExists(transbal.TableName)) transbal.DropTable();
    transbal.CreateTable();
    // The value order must match the table's column order: account, opening, out, in, balance,
    // net, total.
    for (const TransBalance &b : balances)
        transbal.InsertValues({b.account, b.opening.toPlainText(), b.out.toPlainText(), b.in.toPlainText(),
                               b.balance.toPlainText(), b.net.toPlainText(), b.total.toPlainText()});
    tx.commit();
}
