#pragma once
#include "View.h"
#include "money/Amount.h"

#include <memory>

class FrozenColumnsGridView;
class QCategoryAxis;
class QChart;
class QChartView;
class QComboBox;
class QSpinBox;
class QToolBar;
class QValueAxis;
class ResultSet;
class TMoney;

/// The trend view 收支趋势 (page tabTrend): income, expense and balance of
/// each month across a span of years, the same month of every year side by
/// side, as a line chart (one line per year, for the figure chosen) and as a
/// grid (one row per month and a row of year totals; per year a column of
/// income, of expense and of balance). A sub-category and an assignee may
/// narrow the records. The span starts as the last three full years and
/// this one.
class TrendView : public View {
    Q_OBJECT
public:
    /// `ledger` is the ledger store: its connection reads the records.
    TrendView(ViewHost &host, TMoney &ledger, QWidget *parent);

    QList<int> codes() const override { return {ViewTrend}; }
    QString openCommand() const override { return QStringLiteral("actFuncTrend"); }
    /// No table of its own: the figures are computed from the ledger.
    TMoney *store() const override { return nullptr; }
    StoreGridView *gridView() const override;
    QString captionSuffix(int code) const override;
    void open(int code) override;
    /// Computes the table and the chart again for the span and filters chosen.
    void requery() override;
    ViewPanes panes() override;
    ReportFrame printFrame(const ReportFrame &shown) const override;
    /// The filters in force as the chart's title and the printout name them:
    /// "（餐饮，分配到孩子）", empty without filters.
    QString FilterText() const;
    void loggedIn() override;

    /// Sets the span of years and computes.
    void SetYears(int first, int last);
    /// The figure the chart draws: 0 income, 1 expense, 2 balance.
    void SetMeasure(int measure);
    /// The filters: empty texts for all.
    void SetFilters(const QString &subkind, const QString &applyto);
    int FirstYear() const;
    int LastYear() const;
    const std::shared_ptr<const ResultSet> &Rows() const { return m_rows; }

    QChart *chart() const { return m_chart; }
    QToolBar *toolbarTrend;
    QSpinBox *spinTrendFrom, *spinTrendTo;
    QComboBox *cboTrendSubkind, *cboTrendApplyto, *cboTrendMeasure;
    QChartView *chartTrend;
    FrozenColumnsGridView *grdTrend;

private:
    void buildToolbar();
    void fillFilterLists();
    void compute();
    void drawChart();
    void setupColumns();

    TMoney &m_ledger;
    QChart *m_chart;
    QCategoryAxis *m_axisX;
    QValueAxis *m_axisY;
    std::shared_ptr<const ResultSet> m_rows;
    int m_first = 0, m_last = 0;
    Amount m_income, m_expense;
};
