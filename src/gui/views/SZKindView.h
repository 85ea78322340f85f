#pragma once
#include "View.h"

#include <QColor>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class StoreGridView;
class TMoney;
struct TChart;

/// The category analysis view (page tabSZKind): sums of the ledger records of
/// the ledger's range by day, sub-category, payment mode, assignee or
/// currency, each analysis written into its result table and shown ordered by
/// amount; the chart window draws the analysis shown.
class SZKindView : public View {
    Q_OBJECT
public:
    /// `store` is the analysis store; `ledger` the ledger store, whose range
    /// limits every analysis; `chart` the chart settings record.
    SZKindView(ViewHost &host, TMoney &store, const TMoney &ledger, TChart &chart, QWidget *parent);

    // The view contract.
    QList<int> codes() const override { return {ViewSZKind}; }
    QString openCommand() const override { return QStringLiteral("actFuncSZKind"); }
    TMoney *store() const override { return &m_store; }
    StoreGridView *gridView() const override { return grdSZKind; }
    QString captionSuffix(int code) const override;
    void open(int code) override;
    /// Runs the analysis shown again.
    void requery() override;
    ViewPanes panes() override;
    void loggedIn() override;
    void closing() override;
    CustomToolbar customToolbar() const override
    {
        return {toolbarSZK, QStringLiteral("收支归类分析工具栏自定义已经保存。")};
    }

    /// Runs the analysis of row `row` of the analysis kinds (13 and 14 for
    /// the assignee `applyTo`): result table, grid, caption, panes.
    void RunAnalysis(int row, const QString &applyTo = {});
    /// Fills both assignee submenus from the user's assignee list.
    void RebuildApplytoMenus();
    /// Shows the chart window of the analysis shown (modal).
    void ShowChart();
    /// The row number of the analysis shown.
    int CurrentRow() const { return m_row; }
    QToolBar *toolbar() const { return toolbarSZK; }
    QColor RowColour(int row) const;
    /// The share of row `row` in the analysis's total, as the status bar
    /// shows it when the row is selected: "占比：23.5%（1,234.00 / 合计 5,251.00）".
    QString ShareText(int row) const;

private:
    void buildToolbar();
    void readColourSettings();
    QAction *analysisAction(const char *name, int row, const QString &caption);

    TMoney &m_store;
    const TMoney &m_ledger;
    TChart &m_chart;
    QToolBar *toolbarSZK;
    StoreGridView *grdSZKind;
    QMenu *mnuApplytoZhichuSubkind = nullptr, *mnuApplytoShouruSubkind = nullptr;
    int m_row = 1;
    QString m_applyTo;
    bool m_showBigColor = true;
    double m_showBig = 1000;
};
