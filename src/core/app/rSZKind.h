#pragma once
#include <QList>
#include <QString>

class TMoney;

/// One row of the fixed table of category analyses: the command's number, the
/// result table it fills, the analysis kind the analysis store takes as its
/// QueryKind, and the text the window caption shows.
struct rSZKind {
    int Id = 0;
    QString TableName;
    int QueryKind = 0;
    QString Caption;
};

/// The analysis kinds, rows 1 … 9 and 11 … 14, in number order.
const QList<rSZKind> &SZKindTable();
/// The row of that number, or null.
const rSZKind *FindSZKind(int id);
/// The row an assignee menu item runs: 301 … 399 row 13, 401 … 499 row 14; 0 otherwise.
int SZKindRowForTag(int tag);

/// What the panes and the chart make of an analysis kind.
struct SZKindFigures {
    int StatKind = 0;     ///< the statistic of its total
    bool IncomePane = false; ///< panShouru when true, panZhichu otherwise
    int ChartId = 0;      ///< the chart.ini section number
};
/// The figures of analysis kind `queryKind` (2100 … 2113); StatKind 0 for another kind.
SZKindFigures SZKindFiguresFor(int queryKind);

/// Runs one category analysis on the analysis store: the row's result table
/// dropped and created again from db.ini in `dataFolder`, the date limit taken
/// from the ledger store's range (none while the ledger shows all records; its
/// search never counts), the row's insert … select, then the result table's
/// rows opened ordered by amount, with `avg` rounded to two decimals (halves
/// to the even neighbour) for the sub-category kinds. `applyTo` is the
/// assignee of rows 13 and 14.
void RunSZKindAnalysis(TMoney &analysis, const TMoney &ledger, const QString &dataFolder,
                       const rSZKind &row, const QString &applyTo = {});
