/*
 * Holds the fixed table of category analyses and the lookups around it, and runs one analysis on
 * an analysis store. A caller finds a row by its number with FindSZKind, or maps an assignee menu
 * tag to row 13 or 14 with SZKindRowForTag. It passes that row to RunSZKindAnalysis. It then asks
 * SZKindFiguresFor, with the row's QueryKind, for the statistic, the pane and the chart to show.
 */
#include "rSZKind.h"

#include "money/SerialDate.h"
#include "settings/FileHelpers.h"
#include "store/SqliteDb.h"
#include "store/TMoney.h"

const QList<rSZKind> &SZKindTable()
{
    // Built on the first call and kept for the rest of the run, so the pointers FindSZKind returns
    // stay valid. Several rows share one result table: 4 and 5 both fill szkpaymode, and 6, 7, 13
    // and 14 all fill szkapplyto. Running one of them replaces what another left there. There is
    // no row 10.
    static const QList<rSZKind> table = {
        {1, QStringLiteral("szkday"), 2100, QStringLiteral("按照日期-支出归类")},
        {2, QStringLiteral("szkshouru"), 2102, QStringLiteral("按照收支类别-收入归类")},
        {3, QStringLiteral("szkzhichu"), 2103, QStringLiteral("按照收支类别-支出归类")},
        {4, QStringLiteral("szkpaymode"), 2104, QStringLiteral("按照支付方式-支出归类")},
        {5, QStringLiteral("szkpaymode"), 2105, QStringLiteral("按照支付方式-收入归类")},
        {6, QStringLiteral("szkapplyto"), 2106, QStringLiteral("按照分配到-支出的子类归类")},
        {7, QStringLiteral("szkapplyto"), 2107, QStringLiteral("按照分配到-收入的子类归类")},
        {8, QStringLiteral("szkday"), 2101, QStringLiteral("按照日期-收入归类")},
        {9, QStringLiteral("szkcurrency"), 2108, QStringLiteral("按照外币-支出归类")},
        {11, QStringLiteral("szkapplyto0"), 2110, QStringLiteral("按照分配到-支出归类")},
        {12, QStringLiteral("szkapplyto0"), 2111, QStringLiteral("按照分配到-收入归类")},
        {13, QStringLiteral("szkapplyto"), 2112, QStringLiteral("按照分配到-支出归类1")},
        {14, QStringLiteral("szkapplyto"), 2113, QStringLiteral("按照分配到-收入归类1")},
    };
    return table;
}

const rSZKind *FindSZKind(int id)
{
    // A linear search over thirteen rows; a number not in the table, such as 10, gives null.
    for (const rSZKind &r : SZKindTable())
        if (r.Id == id) return &r;
    return nullptr;
}

int SZKindRowForTag(int tag)
{
    // Tag 350 gives row 13 and 450 gives row 14; tags 300, 400 and 500 fall outside both ranges
    // and give 0.
    if (tag >= 301 && tag <= 399) return 13;
    if (tag >= 401 && tag <= 499) return 14;
    return 0;
}

SZKindFigures SZKindFiguresFor(int queryKind)
{
    // Kinds 2106 and 2112 share their figures, and so do 2107 and 2113. Rows 6 and 13 therefore
    // end in the same pane and chart, and so do rows 7 and 14.
    switch (queryKind) {
    case 2100: return {6002, false, 3500};
    case 2101: return {6003, true, 3507};
    case 2102: return {6000, true, 3501};
    case 2103: return {6001, false, 3502};
    case 2104: return {6004, false, 3503};
    case 2105: return {6005, true, 3504};
    case 2106:
    case 2112: return {6006, false, 3505};
    case 2107:
    case 2113: return {6007, true, 3506};
    case 2108: return {6010, false, 3508};
    case 2110: return {6008, false, 3509};
    case 2111: return {6009, true, 3510};
    // An unknown kind gets StatKind 0, the expense pane and ChartId 0.
    default: return {};
    }
}

void RunSZKindAnalysis(TMoney &analysis, const TMoney &ledger, const QString &dataFolder,
                       const rSZKind &row, const QString &applyTo)
{
    // Dropping, creating and filling the result table is one transaction:
    // one write to the disk instead of three, and no half-filled table.
    analysis.DataFolder = WithTrailingSeparator(dataFolder);
    analysis.Connect();
    SqliteTransaction tx(analysis.Connection());
    // The result table starts empty: dropped when it exists, created from its layout.
    analysis.Open(dataFolder, row.TableName, true);
    analysis.QueryKind = row.QueryKind;
    analysis.ApplyToFilter = applyTo;
    // The result table is shown whole: no condition of the store's own, ordered by amount.
    analysis.FilterOn = false;
    analysis.SearchOn = false;
    analysis.OrderByMoney = true;
    // The range the ledger shows, never its search.
    analysis.AnalysisRangeOn = ledger.QueryKind != QueryAll;
    // The dates come from the ledger store, not the analysis store, so the result follows the
    // range the ledger window shows.
    analysis.AnalysisBegin = analysis.AnalysisRangeOn ? DateText(ledger.BeginDate) : QString();
    analysis.AnalysisEnd = analysis.AnalysisRangeOn ? DateText(ledger.EndDate) : QString();
    analysis.PrepareAnalysis();
    analysis.RunAnalysis();
    // The commit comes before BuildSelect and OpenQuery, so the rows are read back only after the
    // filled table is written.
    tx.commit();
    analysis.BuildSelect();
    analysis.OpenQuery();
    // Only the income and expense category kinds (2102, 2103) get their avg column rounded.
    if (row.QueryKind == 2102 || row.QueryKind == 2103) analysis.RoundColumnHalfEven(QStringLiteral("avg"), 2);
}
