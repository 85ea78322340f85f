/*
 * Builds the trend page and turns its controls into a computed table and a line chart. The
 * toolbar's year spins and filter lists feed `compute`, which asks `TrendTable` for the rows
 * (twelve months plus a totals row), adds up the span's income and expense for the panes, puts the
 * rows in the grid, titles the columns and redraws the chart. `requery` runs `compute` and then
 * tells the frame which view is active and to refresh the panes. Year changes and filter picks by
 * the user recompute everything inside the host's guard. A change of measure only redraws the
 * chart from the rows already held.
 */
#include "TrendView.h"

#include "chart/ChartFigures.h"

#include "app/Clock.h"
#include "chart/TfrmChart.h"
#include "print/GridReport.h"
#include "settings/NumberedList.h"
#include "store/ResultSet.h"
#include "store/StoreGrid.h"
#include "store/TMoney.h"
#include "store/TrendTable.h"
#include "users/TUser.h"
#include "widgets/FrozenColumnsGridView.h"
#include "widgets/GridModel.h"
#include "widgets/LabelBuddy.h"

#include <QAction>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace {
const QColor kLightGreen(0xC0, 0xDC, 0xC0);
const QColor kTotalsBlue(0xC8, 0xDC, 0xF4);
const QString kAll = QStringLiteral("全部");
const QString kAmountFormat = QStringLiteral(",#0.00");
const char *const kMeasures[] = {"收入", "支出", "余额"};
} // namespace

// The ledger is only kept by reference here; it is opened on first use in `compute`, not at
// construction.
TrendView::TrendView(ViewHost &host, TMoney &ledger, QWidget *parent) : View(host, parent), m_ledger(ledger)
{
    setObjectName(QStringLiteral("tabTrend"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    buildToolbar();
    layout->addWidget(toolbarTrend);

    // The chart above, the grid below; the family drags the border between them.
    auto *split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("splitTrend"));
    m_chart = new QChart;
    m_chart->setAnimationOptions(QChart::NoAnimation);
    UseAmountFigures(m_chart); // axis figures as ",#0.00"
    m_chart->legend()->setAlignment(Qt::AlignRight);
    // Each month sits on an integer x value, 0 for the first month through 11 for the last; the
    // range reaches half a step past each end so the first and last points are not drawn on the
    // chart's border.
    m_axisX = new QCategoryAxis;
    m_axisX->setObjectName(QStringLiteral("axisTrendMonths"));
    m_axisX->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_axisX->setRange(-0.5, 11.5);
    m_axisX->setStartValue(-0.5);
    for (int m = 0; m < 12; ++m) m_axisX->append(QStringLiteral("%1月").arg(m + 1), m);
    m_axisY = new QValueAxis;
    m_axisY->setObjectName(QStringLiteral("axisTrendAmounts"));
    m_axisY->setLabelFormat(QStringLiteral("%.2f"));
    m_chart->addAxis(m_axisX, Qt::AlignBottom);
    m_chart->addAxis(m_axisY, Qt::AlignLeft);
    chartTrend = new QChartView(m_chart, split);
    chartTrend->setObjectName(QStringLiteral("chartTrend"));
    chartTrend->setAccessibleName(QStringLiteral("收支趋势图"));
    chartTrend->setRenderHint(QPainter::Antialiasing);
    chartTrend->setMinimumHeight(160);
    // The month names its row while the years scroll by.
    grdTrend = new FrozenColumnsGridView(1, split);
    grdTrend->setObjectName(QStringLiteral("grdTrend"));
    grdTrend->setAccessibleName(QStringLiteral("收支趋势表"));
    // Row 12 is the totals row `compute` expects after the twelve month rows; of the month rows,
    // the even ones (the first, third … month) are tinted and the odd ones get the default colour.
    grdTrend->gridModel()->setRowColour([this](int row, int) {
        if (row == 12) return kTotalsBlue; // the year totals
        return row % 2 == 0 ? kLightGreen : QColor();
    });
    split->addWidget(chartTrend);
    split->addWidget(grdTrend);
    // The chart takes three parts of the height and the grid two.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);
}

void TrendView::buildToolbar()
{
    toolbarTrend = new QToolBar(this);
    toolbarTrend->setObjectName(QStringLiteral("toolbarTrend"));
    toolbarTrend->setIconSize(QSize(16, 16));
    auto add = [&](QWidget *w) { toolbarTrend->addWidget(w); };
    auto label = [&](const QString &text, QWidget *buddy) {
        QLabel *l = BuddyLabel(text, buddy, toolbarTrend);
        l->setContentsMargins(6, 0, 2, 0);
        add(l);
        add(buddy);
    };
    // Both spins start on a span of four years ending with the current one; `loggedIn` applies the
    // same span again.
    const int year = Clock::today().year();
    spinTrendFrom = new QSpinBox(toolbarTrend);
    spinTrendFrom->setObjectName(QStringLiteral("spinTrendFrom"));
    spinTrendTo = new QSpinBox(toolbarTrend);
    spinTrendTo->setObjectName(QStringLiteral("spinTrendTo"));
    for (QSpinBox *s : {spinTrendFrom, spinTrendTo}) {
        // Every year in this range has four digits, which `setupColumns` relies on when it cuts
        // the year off a field name.
        s->setRange(1900, 3000);
        // A year typed digit by digit is taken once it is complete.
        s->setKeyboardTracking(false);
    }
    spinTrendFrom->setValue(year - 3);
    spinTrendTo->setValue(year);
    spinTrendFrom->setToolTip(QStringLiteral("比较的第一年"));
    spinTrendTo->setToolTip(QStringLiteral("比较的最后一年（最多%1年）").arg(TrendTable::kMaxYears));
    label(QStringLiteral("从(&F)："), spinTrendFrom);
    label(QStringLiteral("到(&T)："), spinTrendTo);
    cboTrendSubkind = new QComboBox(toolbarTrend);
    cboTrendSubkind->setObjectName(QStringLiteral("cboTrendSubkind"));
    cboTrendSubkind->setMinimumContentsLength(8);
    label(QStringLiteral("子类(&K)："), cboTrendSubkind);
    cboTrendApplyto = new QComboBox(toolbarTrend);
    cboTrendApplyto->setObjectName(QStringLiteral("cboTrendApplyto"));
    cboTrendApplyto->setMinimumContentsLength(6);
    label(QStringLiteral("分配到(&A)："), cboTrendApplyto);
    cboTrendMeasure = new QComboBox(toolbarTrend);
    cboTrendMeasure->setObjectName(QStringLiteral("cboTrendMeasure"));
    for (const char *m : kMeasures) cboTrendMeasure->addItem(QString::fromUtf8(m));
    // Index 1 selects the second measure, so the chart first shows expense.
    cboTrendMeasure->setCurrentIndex(1);
    label(QStringLiteral("图表(&C)："), cboTrendMeasure);
    toolbarTrend->addSeparator();

    auto button = [&](const char *name, QAction *action, const QString &hint) {
        auto *b = new QToolButton(toolbarTrend);
        b->setObjectName(QString::fromLatin1(name));
        b->setDefaultAction(action);
        b->setToolTip(hint);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        add(b);
    };
    button("btnTrendPreview", m_host.sharedAction(QStringLiteral("actFuncPrintPreview")),
           QStringLiteral("预览当前电子表格的打印效果"));
    button("btnTrendPrint", m_host.sharedAction(QStringLiteral("actFuncPrint")), QStringLiteral("打印当前电子表格"));
    button("btnTrendExportPDF", m_host.sharedAction(QStringLiteral("actFuncExportPDF")),
           QStringLiteral("把当前电子表格的打印页面保存为PDF文件"));

    // Combo boxes use `activated`, which only user picks emit, so `SetFilters` can set them
    // without a recompute per box. Spin boxes emit `valueChanged` for program changes as well, so
    // `SetYears` and `loggedIn` block them.
    auto recompute = [this] { m_host.guard([this] { requery(); }); };
    connect(spinTrendFrom, &QSpinBox::valueChanged, this, recompute);
    connect(spinTrendTo, &QSpinBox::valueChanged, this, recompute);
    connect(cboTrendSubkind, &QComboBox::activated, this, recompute);
    connect(cboTrendApplyto, &QComboBox::activated, this, recompute);
    // Only the chart depends on the measure, so no new query is needed.
    connect(cboTrendMeasure, &QComboBox::currentIndexChanged, this, [this] { drawChart(); });
}

StoreGridView *TrendView::gridView() const { return grdTrend; }

QString TrendView::captionSuffix(int) const { return QStringLiteral("-收支趋势"); }

int TrendView::FirstYear() const { return m_first; }
int TrendView::LastYear() const { return m_last; }

void TrendView::fillFilterLists()
{
    // Every sub-category of both lists, each once; every assignee.
    const QString list = m_host.user().ListIni;
    auto fill = [](QComboBox *box, const QStringList &names) {
        // The choice is remembered by its data, not its index, because clearing and refilling
        // moves the indexes.
        const QString current = box->currentData().toString();
        // Blocked so that clearing and refilling emits no index changes while the list is rebuilt.
        const QSignalBlocker quiet(box);
        box->clear();
        // The first entry carries empty data, which `compute` passes on as "no filter".
        box->addItem(kAll, QString());
        for (const QString &n : names)
            if (!n.isEmpty() && box->findData(n) < 0) box->addItem(n, n);
        // A previous choice that is no longer listed falls back to the first entry.
        box->setCurrentIndex(std::max(0, box->findData(current)));
    };
    QStringList subkinds = ReadList(list, QStringLiteral("shouzhi"), QStringLiteral("zhichu"));
    subkinds += ReadList(list, QStringLiteral("shouzhi"), QStringLiteral("shouru"));
    fill(cboTrendSubkind, subkinds);
    fill(cboTrendApplyto, ReadList(list, QStringLiteral("shouzhi"), QStringLiteral("applyto")));
}

void TrendView::loggedIn()
{
    // Without the blockers each `setValue` would emit `valueChanged` and recompute. The span is
    // reset quietly and computed on the next `open`.
    const QSignalBlocker a(spinTrendFrom), b(spinTrendTo);
    const int year = Clock::today().year();
    spinTrendFrom->setValue(year - 3);
    spinTrendTo->setValue(year);
}

void TrendView::open(int code)
{
    // `requery` activates again as `ViewTrend`; this first activation shows the page before the
    // lists are filled and the query runs.
    activateAs(code);
    fillFilterLists();
    requery();
}

void TrendView::SetYears(int first, int last)
{
    {
        const QSignalBlocker a(spinTrendFrom), b(spinTrendTo);
        spinTrendFrom->setValue(first);
        spinTrendTo->setValue(last);
    }
    requery();
}

// An out-of-range index is clamped, for example 5 becomes 2. The combo's `currentIndexChanged`
// redraws the chart only when the index actually changes.
void TrendView::SetMeasure(int measure) { cboTrendMeasure->setCurrentIndex(std::clamp(measure, 0, 2)); }

void TrendView::SetFilters(const QString &subkind, const QString &applyto)
{
    auto choose = [](QComboBox *box, const QString &name) {
        int at = box->findData(name);
        // A name missing from the list is added as a new entry, so the filter can be set before or
        // without `fillFilterLists`.
        if (at < 0 && !name.isEmpty()) {
            box->addItem(name, name);
            at = box->count() - 1;
        }
        // An empty name that is not found ends on index 0, the "all" entry.
        box->setCurrentIndex(std::max(0, at));
    };
    choose(cboTrendSubkind, subkind);
    choose(cboTrendApplyto, applyto);
    requery();
}

void TrendView::requery()
{
    compute();
    activateAs(ViewTrend);
    m_host.refreshPanes();
}

void TrendView::compute()
{
    // The spin boxes keep the years the user entered; the span actually used is stored in
    // `m_first` and `m_last`, which the chart, the panes and `FirstYear`/`LastYear` report.
    int first = spinTrendFrom->value(), last = spinTrendTo->value();
    // A reversed span is swapped: from 2024 to 2021 becomes 2021 to 2024.
    if (last < first) std::swap(first, last);
    // The widest span a table shows; the first year stays as chosen.
    last = std::min(last, first + TrendTable::kMaxYears - 1);
    m_first = first;
    m_last = last;
    if (!m_ledger.IsConnected()) m_ledger.Open(m_host.user().UserFolder, QStringLiteral("shouzhi"));
    const TrendTable::Filter filter{first, last, cboTrendSubkind->currentData().toString(),
                                    cboTrendApplyto->currentData().toString()};
    m_rows = TrendTable::Compute(m_ledger.Connection(), filter);
    // The span's income and expense for the panes: the year totals added up.
    m_income = Amount();
    m_expense = Amount();
    // The sums are taken only when the table has its twelve month rows plus the totals row;
    // otherwise both stay zero.
    for (int y = first; y <= last && m_rows->rowCount() == 13; ++y) {
        m_income += Amount::fromDouble(m_rows->number(12, m_rows->columnIndex(TrendTable::IncomeColumn(y))));
        m_expense += Amount::fromDouble(m_rows->number(12, m_rows->columnIndex(TrendTable::ExpenseColumn(y))));
    }
    // The rows must be in the grid before `setupColumns` walks its columns, and `m_first`/`m_last`
    // must be set before `drawChart` reads them.
    grdTrend->grid()->setRows(m_rows);
    setupColumns();
    drawChart();
}

void TrendView::setupColumns()
{
    StoreGrid *g = grdTrend->grid();
    for (int c = 0; c < g->columnCount(); ++c) {
        GridColumn &col = g->column(c);
        const QString field = col.field;
        if (field == QStringLiteral("month")) {
            col.heading = QStringLiteral("月份");
            col.width = 60;
            continue;
        }
        // shouru2024 → 2024年收入 …
        const int digits = int(field.size()) - 4;
        const QString year = field.mid(digits);
        // Any field that starts with neither prefix is taken as the balance column.
        const QString kind = field.startsWith(QStringLiteral("shouru"))   ? QStringLiteral("收入")
                             : field.startsWith(QStringLiteral("zhichu")) ? QStringLiteral("支出")
                                                                          : QStringLiteral("余额");
        col.heading = year + QStringLiteral("年") + kind;
        col.format = kAmountFormat;
        col.width = 96;
    }
    g->notifyColumnsChanged();
    // Widening runs after the column change is announced, so it measures the new headings and
    // formats.
    grdTrend->widenColumnsToFit();
}

QString TrendView::FilterText() const
{
    QStringList filters;
    // Only filters with non-empty data are named; the "all" entries add nothing, and with no
    // filter the result is empty.
    if (!cboTrendSubkind->currentData().toString().isEmpty()) filters << cboTrendSubkind->currentData().toString();
    if (!cboTrendApplyto->currentData().toString().isEmpty())
        filters << QStringLiteral("分配到") + cboTrendApplyto->currentData().toString();
    return filters.isEmpty() ? QString() : QStringLiteral("（") + filters.join(QStringLiteral("，")) + QStringLiteral("）");
}

ReportFrame TrendView::printFrame(const ReportFrame &shown) const
{
    // The figures of a sub-category or an assignee say so beside the period.
    ReportFrame frame = shown;
    // Only the period is changed; the totals and the rest of the frame are kept as shown.
    frame.period += FilterText();
    return frame;
}

void TrendView::drawChart()
{
    // One line per year through its twelve months, of the figure chosen.
    const int measure = cboTrendMeasure->currentIndex();
    // The old lines are removed before anything else, so a table that is too short leaves an empty
    // chart that still carries the new title.
    m_chart->removeAllSeries();
    const QString title =
        QStringLiteral("%1年至%2年每月%3").arg(m_first).arg(m_last).arg(cboTrendMeasure->currentText()) + FilterText();
    // Names are text, never markup.
    m_chart->setTitle(title.toHtmlEscaped());
    // The month rows 0 to 11 are read below, so a table with fewer rows is not drawn.
    if (!m_rows || m_rows->rowCount() < 12) return;
    // Both bounds start at zero, so the value axis always includes zero even when every figure is
    // positive.
    double lo = 0, hi = 0;
    for (int y = m_first, k = 0; y <= m_last; ++y, ++k) {
        const QString column = measure == 0   ? TrendTable::IncomeColumn(y)
                               : measure == 1 ? TrendTable::ExpenseColumn(y)
                                              : TrendTable::BalanceColumn(y);
        const int c = m_rows->columnIndex(column);
        auto *line = new QLineSeries;
        line->setName(QStringLiteral("%1年").arg(y));
        QList<QPointF> points;
        for (int m = 0; m < 12; ++m) {
            const double v = m_rows->number(m, c);
            points << QPointF(m, v);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        line->replace(points);
        line->setPointsVisible(true);
        // The year shown last, this one, stands out.
        line->setPen(QPen(TfrmChart::PointColour(k), y == m_last ? 3 : 2));
        m_chart->addSeries(line);
        line->attachAxis(m_axisX);
        line->attachAxis(m_axisY);
    }
    // All-equal values, for example all zero, would give an empty range; 0 to 1 is used instead.
    if (lo == hi) hi = lo + 1;
    // Each side with values gets 5% room: lo −200 and hi 1000 give −210 to 1050 before
    // `applyNiceNumbers` rounds the ends.
    m_axisY->setRange(lo < 0 ? lo * 1.05 : 0, hi > 0 ? hi * 1.05 : 0);
    m_axisY->applyNiceNumbers();
    // Set again after `applyNiceNumbers` so the labels keep two decimals after the nice numbers
    // are applied.
    m_axisY->setLabelFormat(QStringLiteral("%.2f"));
}

ViewPanes TrendView::panes()
{
    ViewPanes p;
    p.income = ViewPanes::Total::show(m_income);
    p.expense = ViewPanes::Total::show(m_expense);
    // A single year reads "2024年"; a span reads "2021年至2024年".
    p.dateLabel = m_first == m_last ? QStringLiteral("%1年").arg(m_first)
                                    : QStringLiteral("%1年至%2年").arg(m_first).arg(m_last);
    return p;
}
