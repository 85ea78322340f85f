/*
 * Shows month-end balances of the account chosen in cboAccount as a line chart beside a two-column
 * grid. Reload runs once at construction and again whenever the choice changes. It takes the
 * points from MonthEndBalances over the two stores and the account rule, fills the grid row by
 * row, and builds a new QChart with a line series, a date axis and a value axis, then swaps it
 * into the view. The points stay in m_points for Points().
 */
#include "TfrmBalanceHistory.h"

#include "AccountChoiceBox.h"
#include "chart/ChartFigures.h"

#include "money/NumberFormat.h"
#include "money/SerialDate.h"
#include "settings/VeloraError.h"
#include "widgets/FormHelpers.h"
#include "widgets/LabelBuddy.h"
#include "widgets/MessageService.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>

TfrmBalanceHistory::TfrmBalanceHistory(TMoney &trans, TMoney &ledger, const AccountRule &rule, const QString &myIni,
                                       const QStringList &accounts, const QString &account, const QDate &today,
                                       QWidget *parent)
    : QDialog(parent), m_trans(trans), m_ledger(ledger), m_rule(rule), m_myIni(myIni), m_today(today)
{
    setObjectName(QStringLiteral("frmBalanceHistory"));
    setWindowTitle(Messages::caption() + QStringLiteral("-余额走势"));
    setModal(true);
    resize(860, 520);
    auto *outer = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    cboAccount = AccountChoiceBox(accounts, account, AllAccounts(), this);
    top->addWidget(BuddyLabel(QStringLiteral("账户："), cboAccount, this));
    top->addWidget(cboAccount);
    top->addStretch();
    outer->addLayout(top);

    auto *middle = new QHBoxLayout;
    chtBalance = new QChartView(this);
    chtBalance->setObjectName(QStringLiteral("chtBalance"));
    chtBalance->setAccessibleName(QStringLiteral("月末余额走势图"));
    chtBalance->setRenderHint(QPainter::Antialiasing);
    chtBalance->setMinimumWidth(480);
    grdBalance = new QTableWidget(0, 2, this);
    grdBalance->setObjectName(QStringLiteral("grdBalance"));
    grdBalance->setAccessibleName(QStringLiteral("月末余额"));
    grdBalance->setHorizontalHeaderLabels({QStringLiteral("月末"), QStringLiteral("余额")});
    grdBalance->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdBalance->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdBalance->verticalHeader()->hide();
    grdBalance->horizontalHeader()->setStretchLastSection(true);
    middle->addWidget(chtBalance, 3);
    middle->addWidget(grdBalance, 1);
    outer->addLayout(middle, 1);

    btnClose = NamedButton(QStringLiteral("关闭"), "btnClose", this);
    outer->addLayout(RightButtonRow({btnClose}));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    // Connected after the box is filled, so filling it calls nothing. The explicit Reload below
    // draws the first view.
    connect(cboAccount, &QComboBox::currentIndexChanged, this, &TfrmBalanceHistory::Reload);
    Reload();
}

void TfrmBalanceHistory::Reload()
{
    // Index 0, or no selection at all (-1), passes an empty account name to MonthEndBalances. Any
    // later index passes the shown text.
    const QString account = cboAccount->currentIndex() <= 0 ? QString() : cboAccount->currentText();
    try {
        m_points = MonthEndBalances(m_trans, m_ledger, m_rule, m_myIni, account, m_today);
    } catch (const VeloraError &e) {
        Messages::error(this, e.message());
        // After a failure the grid is emptied and the chart shows the "还没有记录" title instead of
        // stale points.
        m_points.clear();
    }
    grdBalance->setRowCount(int(m_points.size()));
    auto *series = new QLineSeries;
    series->setName(cboAccount->currentText());
    // Point markers are shown only for fewer than 60 months, so a long history is drawn as a bare
    // line.
    series->setPointsVisible(m_points.size() < 60);
    double low = 0, high = 0;
    for (int i = 0; i < m_points.size(); ++i) {
        const MonthBalance &p = m_points[i];
        grdBalance->setItem(i, 0, new QTableWidgetItem(DateText(p.monthEnd)));
        auto *value = new QTableWidgetItem(FormatAmount(p.balance, QStringLiteral(",#0.00")));
        value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grdBalance->setItem(i, 1, value);
        const double v = p.balance.toDouble();
        // QDateTimeAxis takes x as milliseconds since the epoch. Each point is placed at noon of
        // its month-end day.
        series->append(double(QDateTime(p.monthEnd, QTime(12, 0)).toMSecsSinceEpoch()), v);
        // The first point sets both bounds, so low and high are the real minimum and maximum of
        // the balances.
        low = i == 0 ? v : std::min(low, v);
        high = i == 0 ? v : std::max(high, v);
    }
    auto *chart = new QChart;
    chart->addSeries(series);
    chart->setTitle(cboAccount->currentText() + (m_points.isEmpty() ? QStringLiteral("：还没有记录") : QStringLiteral(" 月末余额")));
    chart->legend()->hide();
    UseAmountFigures(chart);
    auto *x = new QDateTimeAxis;
    x->setFormat(QStringLiteral("yyyy-MM"));
    // As many month labels as stand side by side in the plot: a long history
    // is labelled every few months rather than cut to "202…".
    const int labelWidth = QFontMetrics(x->labelsFont()).horizontalAdvance(QStringLiteral("2000-00")) + 16;
    // The chart takes three quarters of the window, less its margins.
    const int fit = std::max(2, (width() * 3 / 4 - 120) / labelWidth);
    // One tick per point, at least 2 and at most fit. For example, an 860-pixel window gives 645 -
    // 120 = 525 pixels; with 75-pixel labels, fit is 7, so 30 months get 7 ticks and 3 months get
    // 3.
    x->setTickCount(std::clamp(int(m_points.size()), 2, fit));
    // With no points, low and high are both still 0. Setting high to 1 gives the value axis a
    // span.
    if (m_points.isEmpty()) high = 1;
    auto *y = new QValueAxis;
    y->setLabelFormat(QStringLiteral("%.2f"));
    // The padding is 5% of the span but never under 1, so a flat line still gets room. For
    // example, low 1000 and high 3000 give pad 100 and a range of 0 to 3100 before
    // applyNiceNumbers rounds it.
    const double pad = std::max(1.0, (high - low) * 0.05);
    // The lower bound is never above 0, so the zero line always lies on the axis, even for
    // balances that are all positive.
    y->setRange(std::min(0.0, low - pad), high + pad);
    y->applyNiceNumbers();
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    if (m_points.isEmpty()) {
        // Nothing to draw: the last month up to today, not the start of 1970.
        x->setRange(QDateTime(m_today.addMonths(-1), QTime(0, 0)), QDateTime(m_today, QTime(0, 0)));
    } else if (m_points.size() == 1) {
        const QDateTime at(m_points.first().monthEnd, QTime(12, 0));
        // A single point would leave the date axis with no span, so it is centred in a window of
        // 30 days.
        x->setRange(at.addDays(-15), at.addDays(15));
    }
    grdBalance->resizeColumnsToContents();
    // Adds 12 pixels to each of the two columns beyond their contents.
    for (int c = 0; c < 2; ++c) grdBalance->setColumnWidth(c, grdBalance->columnWidth(c) + 12);
    // The view drops its hold on the old chart when the new one is set, so the old chart is
    // deleted here, after the switch.
    QChart *old = chtBalance->chart();
    chtBalance->setChart(chart);
    delete old;
    // Selects the last row, the latest month.
    if (!m_points.isEmpty()) grdBalance->selectRow(int(m_points.size()) - 1);
}
