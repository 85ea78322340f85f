/*
 * Shows one month of budget rows from a TMoney store in a grid, each row coloured by its percent
 * column, with a floating panel of year and month boxes that picks the month. open points the
 * store at the budget table, this view's grid and its input form, then shows the current month.
 * ShowMonth copies the spin values into m_year and m_month and queries with that month's clause,
 * while requery rebuilds the query from the store's current settings. Both follow the query with
 * ComputeBudgetFigures, column setup, column widening and a refresh of the host panes, which read
 * the shown month for their date label.
 */
#include "BudgetView.h"

#include "app/Clock.h"
#include "app/TMain.h"
#include "dialogs/TfrmBudgetInput.h"
#include "store/BudgetFigures.h"
#include "store/StoreGrid.h"
#include "store/TMoney.h"
#include "users/TUser.h"
#include "widgets/GridModel.h"
#include "widgets/HintToolButton.h"
#include "widgets/LabelBuddy.h"
#include "widgets/StoreGridView.h"
#include "widgets/WidgetInputForm.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// Row backgrounds by BudgetBand, chosen in RowColour.
const QColor kLightGreen(0xC0, 0xDC, 0xC0);
const QColor kPeach(0xFF, 0xE4, 0xD0);
const QColor kPink(0xFF, 0x98, 0xD0);

// Enter and Esc in the month panel's boxes.
class PanelKeys : public QObject {
public:
    PanelKeys(QObject *parent, std::function<void(QObject *, int)> onKey) : QObject(parent), m_onKey(std::move(onKey)) {}
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // Only key presses are looked at; every other event passes through.
        if (e->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent *>(e)->key();
        // Other keys return false, so the spin boxes still take digits and arrows.
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape) return false;
        m_onKey(watched, key);
        // Returning true consumes Enter and Esc, so the box itself does not act on them.
        return true;
    }

private:
    std::function<void(QObject *, int)> m_onKey;
};
} // namespace

BudgetView::BudgetView(ViewHost &host, TMoney &store, QWidget *parent) : View(host, parent), m_store(store)
{
    setObjectName(QStringLiteral("tabBudget"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    buildToolbar();
    layout->addWidget(RzToolbar5);
    grdBudget = new StoreGridView(this);
    grdBudget->setObjectName(QStringLiteral("grdBudget"));
    grdBudget->setAccessibleName(QStringLiteral("预算"));
    layout->addWidget(grdBudget, 1);
    // The colour callback reads the percent column each time a row is painted.
    grdBudget->gridModel()->setRowColour([this](int row, int) { return RowColour(row); });
    connectGrid(grdBudget);
    // The month panel is a child of the host frame, not of this layout, so it floats over the
    // page.
    buildMonthPanel(m_host.frame());

    // The store's grid is set here and again in open.
    m_store.Grid = grdBudget->grid();
    frmBudgetInput = new TfrmBudgetInput(m_host, m_store, m_host.frame());
    // Each save from the entry dialog requeries, recomputing the figures.
    frmBudgetInput->AfterSave = [this] { requery(); };
}

void BudgetView::buildToolbar()
{
    RzToolbar5 = new QToolBar(this);
    RzToolbar5->setObjectName(QStringLiteral("RzToolbar5"));
    RzToolbar5->setIconSize(QSize(16, 16));
    auto button = [&](const char *name, QAction *action, const QString &hint) {
        auto *b = new HintToolButton(QString::fromLatin1(name), action, hint, RzToolbar5);
        RzToolbar5->addWidget(b);
        return b;
    };
    auto *actBudgetDateRange =
        new QAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QStringLiteral("设定显示月份"), this);
    actBudgetDateRange->setObjectName(QStringLiteral("actBudgetDateRange"));
    // The panel button toggles the panel rather than only showing it.
    connect(actBudgetDateRange, &QAction::triggered, this, &BudgetView::ToggleMonthPanel);

    button("RzToolButton12", m_host.sharedAction(QStringLiteral("actInsertRecord")), QStringLiteral("增加一条预算记录"));
    button("RzToolButton13", m_host.sharedAction(QStringLiteral("actEditRecord")), QStringLiteral("修改选中的预算记录"));
    button("RzToolButton14", m_host.sharedAction(QStringLiteral("actDeleteRecord")), QStringLiteral("删除选中的预算记录"));
    btnBudgetDateRange = button("btnBudgetDateRange", actBudgetDateRange, QStringLiteral("设定显示哪一个月的预算"));
    button("RzToolButton10", m_host.sharedAction(QStringLiteral("actFuncPrintPreview")), QStringLiteral("预览当前电子表格的打印效果"));
    button("RzToolButton11", m_host.sharedAction(QStringLiteral("actFuncPrint")), QStringLiteral("打印当前电子表格"));
}

void BudgetView::buildMonthPanel(QWidget *floatingParent)
{
    // Hidden until ToggleMonthPanel places and shows it.
    panBudgetDateRange = new QFrame(floatingParent);
    panBudgetDateRange->setObjectName(QStringLiteral("panBudgetDateRange"));
    panBudgetDateRange->setFrameShape(QFrame::StyledPanel);
    panBudgetDateRange->setAutoFillBackground(true);
    auto *g = new QGridLayout(panBudgetDateRange);
    spinBudgetYear = new QSpinBox(panBudgetDateRange);
    spinBudgetYear->setObjectName(QStringLiteral("spinBudgetYear"));
    spinBudgetYear->setRange(1900, 3000);
    spinBudgetMonth = new QSpinBox(panBudgetDateRange);
    spinBudgetMonth->setObjectName(QStringLiteral("spinBudgetMonth"));
    spinBudgetMonth->setRange(1, 12);
    g->addWidget(BuddyLabel(QStringLiteral("指定年份："), spinBudgetYear, panBudgetDateRange), 0, 0);
    g->addWidget(spinBudgetYear, 0, 1);
    g->addWidget(BuddyLabel(QStringLiteral("指定月份："), spinBudgetMonth, panBudgetDateRange), 0, 2);
    g->addWidget(spinBudgetMonth, 0, 3);
    auto *ok = new QPushButton(QStringLiteral("确认"), panBudgetDateRange);
    ok->setObjectName(QStringLiteral("btnBudgetDateRangeOK"));
    auto *close = new QPushButton(QStringLiteral("关闭"), panBudgetDateRange);
    close->setObjectName(QStringLiteral("btnBudgetDateRangeClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);
    g->addLayout(buttons, 1, 0, 1, 4);
    // Sized once here and again each time it is shown.
    panBudgetDateRange->adjustSize();
    panBudgetDateRange->hide();
    // The keyboard goes back to the budgets when the panel goes.
    connect(ok, &QPushButton::clicked, this, [this] {
        // The panel hides and the focus returns to the grid after the month is shown.
        m_host.guard([this] { ShowMonth(); });
        panBudgetDateRange->hide();
        grdBudget->setFocus();
    });
    connect(close, &QPushButton::clicked, this, [this] {
        panBudgetDateRange->hide();
        grdBudget->setFocus();
    });
    // By keyboard: Enter in the year goes on to the month, Enter in the month
    // confirms, Esc closes the panel.
    auto *keys = new PanelKeys(panBudgetDateRange, [this, ok, close](QObject *from, int key) {
        if (key == Qt::Key_Escape) close->click();
        else if (from == spinBudgetYear) spinBudgetMonth->setFocus();
        else ok->click();
    });
    spinBudgetYear->installEventFilter(keys);
    spinBudgetMonth->installEventFilter(keys);
}

void BudgetView::open(int)
{
    // The budget table in the user's folder is opened before the input form, grid and flags are
    // set on the store.
    m_store.Open(m_host.user().UserFolder, QStringLiteral("budget"));
    m_store.InputForm = frmBudgetInput->InputForm();
    m_store.Grid = grdBudget->grid();
    m_store.OrderByMoney = false;
    m_store.SearchOn = false;
    // The current month, each time the view is opened.
    const QDate today = Clock::today();
    // The spins are set first, since ShowMonth reads the month from them.
    spinBudgetYear->setValue(today.year());
    spinBudgetMonth->setValue(today.month());
    activateAs(ViewBudget);
    ShowMonth();
}

void BudgetView::ShowMonth()
{
    // m_year and m_month change only here, so panes and showRecord see the month last queried, not
    // values still being edited in the panel.
    m_year = spinBudgetYear->value();
    m_month = spinBudgetMonth->value();
    m_store.QueryKind = QueryRange;
    m_store.SetYearMonthClause(m_year, m_month);
    // These columns stay hidden for every month shown.
    m_store.HideColumns(QStringLiteral("kind,applyto,source,mark1,mark2,mark3"));
    m_store.OpenQuery();
    ComputeBudgetFigures(m_store);
    SetupGridColumns(*grdBudget->grid());
    grdBudget->widenColumnsToFit(); // the largest amounts show whole
    m_host.refreshPanes();
}

void BudgetView::requery()
{
    // Every query of the budgets is followed by the figures of the rows shown.
    m_store.BuildSelect();
    m_store.OpenQuery();
    ComputeBudgetFigures(m_store);
    SetupGridColumns(*grdBudget->grid());
    grdBudget->widenColumnsToFit(); // the largest amounts show whole
    m_host.refreshPanes();
}

ViewPanes BudgetView::panes()
{
    ViewPanes p;
    // The income pane is cleared and the expense pane shows the StatAmount that ComputeStat
    // returns for this stat kind.
    p.income = ViewPanes::Total::clear();
    m_store.StatKind = 6014;
    m_store.ComputeStat();
    p.expense = ViewPanes::Total::show(m_store.StatAmount);
    // The month is not zero-padded, e.g. month 3 shows as "3月".
    p.dateLabel = QStringLiteral("%1年%2月").arg(m_year).arg(m_month);
    return p;
}

void BudgetView::runEntryDialog(int mode)
{
    // The edit mode and input form are set on the store right before the modal dialog runs.
    m_store.EditMode = mode;
    m_store.InputForm = frmBudgetInput->InputForm();
    frmBudgetInput->exec();
}

void BudgetView::hideFloatingPanels() { panBudgetDateRange->hide(); }

void BudgetView::ToggleMonthPanel()
{
    if (panBudgetDateRange->isVisible()) {
        panBudgetDateRange->hide();
        return;
    }
    // Left edge at the button's left edge, top one pixel below its bottom.
    QWidget *host = panBudgetDateRange->parentWidget();
    // The button's bottom-left, one pixel down, in the panel parent's coordinates, e.g. a
    // 24-pixel-high button at (120,4) puts the panel at (120,29).
    const QPoint at = btnBudgetDateRange->mapTo(host, QPoint(0, btnBudgetDateRange->height() + 1));
    panBudgetDateRange->adjustSize();
    panBudgetDateRange->move(at);
    // Raised so it is drawn above sibling widgets of the frame.
    panBudgetDateRange->raise();
    panBudgetDateRange->show();
    spinBudgetYear->setFocus();
}

QColor BudgetView::RowColour(int row) const
{
    const StoreGrid *g = grdBudget->grid();
    const int col = g->columnIndex(QStringLiteral("percent"));
    // Without a percent column the row keeps the default colour.
    if (col < 0) return {};
    switch (BudgetBandOf(g->cellValue(row, col).toDouble())) {
    case BudgetBand::Under80: return kLightGreen;
    case BudgetBand::UpTo100: return kPeach;
    case BudgetBand::Other: return kPink;
    }
    return {};
}

bool BudgetView::showRecord(qlonglong id)
{
    const bool opening = m_host.app().CurrentView != ViewBudget;
    // Opening the view queries the current month before the record's month is looked up.
    if (opening) open(ViewBudget);
    // The month of the record, when it is another than the one shown.
    int year = 0, month = 0;
    // An id of 0 leaves year and month at 0, which is out of range, so the month shown is kept.
    if (id != 0) {
        QStringList found;
        SqlClause q;
        q.raw(QStringLiteral("SELECT year, month FROM ")).ident(QStringLiteral("budget")).raw(QStringLiteral(" where "));
        q.append(SqlClause::Equals(QStringLiteral("id"), id));
        m_store.QueryRows(q, QStringLiteral("year,month"), found);
        // A missing record yields an empty row, so year and month parse as 0.
        const QStringList parts = found.value(0).split(u',');
        year = parts.value(0).toInt();
        month = parts.value(1).toInt();
    }
    // The month is switched only when the record's month is valid and differs from the one shown.
    if (year >= spinBudgetYear->minimum() && year <= spinBudgetYear->maximum() && month >= 1 && month <= 12 &&
        (year != m_year || month != m_month)) {
        spinBudgetYear->setValue(year);
        spinBudgetMonth->setValue(month);
        ShowMonth();
    } else if (!opening) {
        // A view that was already open is requeried so the grid shows the latest rows; a view just
        // opened has already queried.
        requery();
    }
    // Selection is tried only for a real id.
    return id != 0 && selectRecord(id);
}
