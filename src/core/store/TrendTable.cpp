/*
 * Builds and runs the SQL for a month-by-year income and expense table over the ledger shouzhi.
 * Statement normalizes the year span and groups the filtered records by year-month in a
 * materialized CTE. It then left-joins that CTE to a fixed twelve-row list of months and pivots
 * each year into its own income, expense and balance columns. A 合计 row numbered 13 follows the
 * months. RecordCondition supplies the date, sub-category and assignee filter shared by Statement
 * and Baseline, so the two read the same records.
 */
#include "TrendTable.h"

#include "ResultSet.h"
#include "SqliteDb.h"

#include <QDate>

#include <sqlite3.h>

#include <algorithm>

namespace {

// The records of the filter: "where date>=… and date<=…" with the optional
// sub-category and assignee, every value bound.
SqlClause RecordCondition(const TrendTable::Filter &f)
{
    // Years are zero-padded to four digits so the bounds match a four-digit date text; year 5
    // gives 0005-01-01 to 0005-12-31.
    SqlClause c = SqlClause::Raw(QStringLiteral(" WHERE "));
    c.append(SqlClause::DateRange(QStringLiteral("%1-01-01").arg(f.firstYear, 4, 10, QChar(u'0')),
                                  QStringLiteral("%1-12-31").arg(f.lastYear, 4, 10, QChar(u'0'))));
    // An empty sub-category or assignee adds no condition.
    if (!f.subkind.isEmpty()) c.raw(QStringLiteral(" and ")).append(SqlClause::Equals(QStringLiteral("subkind"), f.subkind));
    if (!f.applyto.isEmpty()) c.raw(QStringLiteral(" and ")).append(SqlClause::Equals(QStringLiteral("applyto"), f.applyto));
    return c;
}

} // namespace

SqlClause TrendTable::Statement(const Filter &filter)
{
    // Normalizing works on a copy, so the caller's filter is left unchanged.
    Filter f = filter;
    if (f.lastYear < f.firstYear) std::swap(f.firstYear, f.lastYear);
    f.firstYear = std::clamp(f.firstYear, 1, 9999);
    // For example, firstYear 2025 and lastYear 1990 swap to 1990..2025, then lastYear clamps to
    // 1990+30−1 = 2019. A default filter of 0..0 becomes 1..1.
    f.lastYear = std::clamp(f.lastYear, f.firstYear, std::min(9999, f.firstYear + kMaxYears - 1));

    // The months of the span, each once: income and expense in
    // ten-thousandths of a yuan (amount_total), by year and month.
    SqlClause s = SqlClause::Raw(QStringLiteral("WITH g AS MATERIALIZED (SELECT CAST(substr(\"date\",1,4) AS INTEGER) AS y, "
                                                "CAST(substr(\"date\",6,2) AS INTEGER) AS m, "
                                                "amount_total(CASE WHEN \"kind\"="));
    // The kind names are added through value(), like the filter values.
    s.value(QStringLiteral("收入"));
    s.raw(QStringLiteral(" THEN \"money\" END) AS inc, amount_total(CASE WHEN \"kind\"="));
    s.value(QStringLiteral("支出"));
    s.raw(QStringLiteral(" THEN \"money\" END) AS exp FROM \"shouzhi\""));
    s.append(RecordCondition(f));
    // Grouping on the first seven characters gives one g row per year-month, carrying its y and m.
    s.raw(QStringLiteral(" GROUP BY substr(\"date\",1,7)), months(mon, month) AS (VALUES "));
    QStringList months;
    // Each entry pairs a month number with its caption, for example (3,'3月'). Every month thus
    // gets a row even when no records fall in it.
    for (int m = 1; m <= 12; ++m) months << QStringLiteral("(%1,'%1月')").arg(m);
    s.raw(months.join(u',') + QStringLiteral(")"));

    // Per year its three columns, grouped by kind: every income column, then
    // every expense column, then every balance column.
    QStringList incomes, expenses, balances;
    for (int y = f.firstYear; y <= f.lastYear; ++y) {
        // The sum collects that year's g rows. coalesce turns a month with no records, or a year
        // with none, into 0.
        const QString inc = QStringLiteral("coalesce(sum(CASE WHEN g.y=%1 THEN g.inc END),0)").arg(y);
        const QString exp = QStringLiteral("coalesce(sum(CASE WHEN g.y=%1 THEN g.exp END),0)").arg(y);
        // Dividing by 10000.0 turns ten-thousandths of a yuan into yuan as a real number; 123400
        // becomes 12.34.
        incomes << QStringLiteral("%1/10000.0 AS %2").arg(inc, QuoteIdent(IncomeColumn(y)));
        expenses << QStringLiteral("%1/10000.0 AS %2").arg(exp, QuoteIdent(ExpenseColumn(y)));
        // The balance is taken from the integer sums before the division.
        balances << QStringLiteral("(%1-%2)/10000.0 AS %3").arg(inc, exp, QuoteIdent(BalanceColumn(y)));
    }
    // The outer select lists month and the year columns only. mon stays in the subquery just for
    // ordering.
    QStringList names{QStringLiteral("month")};
    for (const auto &column : {&IncomeColumn, &ExpenseColumn, &BalanceColumn})
        for (int y = f.firstYear; y <= f.lastYear; ++y) names << QuoteIdent((*column)(y));
    const QString columns = (incomes + expenses + balances).join(QStringLiteral(", "));
    // The twelve months, then the year totals, in the order of their numbers.
    s.raw(QStringLiteral(" SELECT ") + names.join(QStringLiteral(", ")) +
          QStringLiteral(" FROM (SELECT months.mon AS mon, months.month AS month, ") + columns +
          QStringLiteral(" FROM months LEFT JOIN g ON g.m=months.mon GROUP BY months.mon UNION ALL SELECT 13, "));
    s.value(QStringLiteral("合计"));
    s.raw(QStringLiteral(", ") + columns + QStringLiteral(" FROM g) ORDER BY mon"));
    return s;
}

std::shared_ptr<ResultSet> TrendTable::Compute(SqliteDb &db, const Filter &filter)
{
    auto rows = std::make_shared<ResultSet>();
    const SqlClause s = Statement(filter);
    sqlite3_stmt *stmt = db.prepare(s);
    const int rc = rows->load(stmt);
    // The statement is finalized before the result code is checked, so it is released whether
    // loading succeeded or not.
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) db.fail(s);
    return rows;
}

SqlClause TrendTable::Baseline(const Filter &f)
{
    // total() sums money as floating point, with no month list or per-year layout.
    SqlClause s = SqlClause::Raw(
        QStringLiteral("SELECT substr(\"date\",1,7), \"kind\", total(\"money\") FROM \"shouzhi\""));
    s.append(RecordCondition(f));
    s.raw(QStringLiteral(" GROUP BY 1, 2"));
    return s;
}
