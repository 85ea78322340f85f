#pragma once
#include "SqlClause.h"

#include <QString>

#include <memory>

class ResultSet;
class SqliteDb;

/// Income, expense and balance of the ledger per month across a span of
/// years: one row per month (1月 … 12月) and a last row "合计" with each
/// year's totals; per year a column of income (`shouru<Y>`), of expense
/// (`zhichu<Y>`) and of balance (`yue<Y>`), grouped by kind so that the same
/// month of every year stands side by side. The first column `month` holds
/// the row's caption.
///
/// Everything comes from one statement: the records of the span are grouped
/// by month once (sums in fixed point, exact to the fen) and the few groups
/// are then laid out per year; no record is read one by one.
class TrendTable {
public:
    struct Filter {
        int firstYear = 0;
        int lastYear = 0;
        QString subkind; ///< only this sub-category; empty: all
        QString applyto; ///< only this assignee; empty: all
    };

    /// The statement for `filter` (years in order; at most kMaxYears).
    static SqlClause Statement(const Filter &filter);
    /// Runs the statement on the ledger `shouzhi` of `db`.
    static std::shared_ptr<ResultSet> Compute(SqliteDb &db, const Filter &filter);
    /// One grouped pass over the same records without the layout per year:
    /// the yardstick of the benchmark.
    static SqlClause Baseline(const Filter &filter);

    /// The column names of year `year`.
    static QString IncomeColumn(int year) { return QStringLiteral("shouru%1").arg(year); }
    static QString ExpenseColumn(int year) { return QStringLiteral("zhichu%1").arg(year); }
    static QString BalanceColumn(int year) { return QStringLiteral("yue%1").arg(year); }

    /// The widest span one table shows.
    static constexpr int kMaxYears = 30;
};
