/*
 * Runs and shows the category analyses. Each toolbar or menu action carries an analysis row number
 * and calls RunAnalysis. RunAnalysis looks the row up with FindSZKind and passes the analysis
 * store, the ledger store, the user's folder and the assignee to RunSZKindAnalysis. It then sets
 * up the grid, caption and panes. The row and assignee last run are kept in m_row and m_applyTo,
 * so requery, captionSuffix and ShowChart follow the analysis on screen. Rows are painted through
 * RowColour, whose large-expense settings are read again from the user's ini just before each
 * paint. The status bar shows the selected row's share of the money column's total.
 */
#include "SZKindView.h"

#include "app/TChart.h"
#include "app/TMain.h"
#include "app/rSZKind.h"
#include "chart/TfrmChart.h"
#include "money/NumberFormat.h"
#include "settings/IniFile.h"
#include "settings/NumberedList.h"
#include "store/StoreGrid.h"
#include "store/TMoney.h"
#include "users/TUser.h"
#include "widgets/HintToolButton.h"
#include "widgets/FormHelpers.h"
#include "widgets/GridModel.h"
#include "widgets/StoreGridView.h"
#include "widgets/ToolbarLayout.h"

#include <QAction>
#include <QMenu>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Background colours used by RowColour: one for income rows, one for ordinary expense rows, and
// one for expense rows at or above the large-expense amount.
const QColor kLightGreen(0xC0, 0xDC, 0xC0);
const QColor kPeach(0xFF, 0xE4, 0xD0);
const QColor kPink(0xFF, 0x98, 0xD0);

// A menu caption shown exactly as the name reads: "&" would otherwise mark
// the next letter as the item's accelerator.
QString PlainMenuText(const QString &name)
{
    // Example: a name "A&B" becomes "A&&B", which the menu shows as A&B with no underlined letter.
    QString t = name;
    return t.replace(u'&', QStringLiteral("&&"));
}
} // namespace

// The toolbar is built and added before the grid, so it sits above it in the layout. The grid gets
// stretch factor 1, so it takes all the height the toolbar leaves.
SZKindView::SZKindView(ViewHost &host, TMoney &store, const TMoney &ledger, TChart &chart, QWidget *parent)
    : View(host, parent), m_store(store), m_ledger(ledger), m_chart(chart)
{
    setObjectName(QStringLiteral("tabSZKind"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    buildToolbar();
    layout->addWidget(toolbarSZK);
    grdSZKind = new StoreGridView(this);
    grdSZKind->setObjectName(QStringLiteral("grdSZKind"));
    layout->addWidget(grdSZKind, 1);
    // Only the row decides the colour and the column argument is dropped, so every cell of a row
    // gets the same background.
    grdSZKind->gridModel()->setRowColour([this](int row, int) { return RowColour(row); });
    // The large-expense flag and amount are read again before each paint, so RowColour uses the
    // current settings without reopening the view.
    connect(grdSZKind, &StoreGridView::aboutToPaint, this, &SZKindView::readColourSettings);
    // The share of the selected row in the status bar.
    connect(grdSZKind->grid(), &StoreGrid::currentRowChanged, this, [this](int row) {
        const QString text = ShareText(row);
        // ShareText gives an empty string when there is no money column or the row lies outside
        // the grid, and the status bar is then left as it was.
        if (!text.isEmpty()) m_host.showStatus(text);
    });
}

// The total and the row's value both go through Amount, and the share is their ratio. Example: a
// row of 1,234.00 against a total of 5,251.00 gives 0.2350…, shown as 23.5%.
QString SZKindView::ShareText(int row) const
{
    const StoreGrid *g = grdSZKind->grid();
    const int moneyCol = g->columnIndex(QStringLiteral("money"));
    // Any row outside 0 to rowCount()-1, negative ones included, and a grid without a money column
    // give an empty string instead of a read past the rows.
    if (moneyCol < 0 || row < 0 || row >= g->rowCount()) return {};
    const Amount total = g->columnSum(moneyCol);
    const Amount amount = Amount::fromDouble(g->cellValue(row, moneyCol).toDouble());
    // A total of exactly zero units gives a share of 0, so no division by zero happens when the
    // amounts cancel out or all are 0.00.
    const double share = total.units() == 0 ? 0 : amount.toDouble() / total.toDouble();
    return QStringLiteral("占比：%1%（%2 / 合计 %3）")
        .arg(QString::number(share * 100, 'f', 1), FormatAmount(amount, QStringLiteral(",#0.00")),
             FormatAmount(total, QStringLiteral(",#0.00")));
}

// Builds one analysis command. The row number is captured by the click handler and also passed to
// SetTag. The run goes through m_host.guard, like the other commands of this toolbar.
QAction *SZKindView::analysisAction(const char *name, int row, const QString &caption)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    SetTag(a, row);
    connect(a, &QAction::triggered, this, [this, row] { m_host.guard([this, row] { RunAnalysis(row); }); });
    return a;
}

// Three helpers are used: button adds a plain captioned tool button, menuButton adds a button that
// only opens its menu (InstantPopup, so pressing it runs nothing itself), and shared wraps a
// host-wide action in a HintToolButton.
void SZKindView::buildToolbar()
{
    toolbarSZK = new QToolBar(this);
    toolbarSZK->setObjectName(QStringLiteral("toolbarSZK"));
    toolbarSZK->setIconSize(QSize(16, 16));
    QStyle *st = style();
    auto button = [&](const char *name, const QString &caption, QStyle::StandardPixmap icon, const QString &hint) {
        auto *b = new QToolButton(toolbarSZK);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(caption);
        b->setIcon(st->standardIcon(icon));
        b->setToolTip(hint);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toolbarSZK->addWidget(b);
        return b;
    };
    auto menuButton = [&](const char *name, const QString &caption, QStyle::StandardPixmap icon, const QString &hint,
                          const char *menuName, const QList<QAction *> &items) {
        QToolButton *b = button(name, caption, icon, hint);
        auto *menu = new QMenu(b);
        menu->setObjectName(QString::fromLatin1(menuName));
        menu->addActions(items);
        b->setMenu(menu);
        b->setPopupMode(QToolButton::InstantPopup);
        return menu;
    };
    // A shared command's button keeps its hint when the command changes.
    auto shared = [&](const char *name, const char *action, const QString &hint) {
        auto *b = new HintToolButton(QString::fromLatin1(name), m_host.sharedAction(QString::fromLatin1(action)), hint,
                                     toolbarSZK);
        toolbarSZK->addWidget(b);
        return b;
    };

    // Each number is looked up with FindSZKind when the action runs. A number with no matching row
    // makes RunAnalysis return at once, with nothing run and m_row unchanged.
    QAction *dayZhichu = analysisAction("actSZKDayZhichu", 1, QStringLiteral("按照日期-支出归类"));
    QAction *dayShouru = analysisAction("actSZKDayShouru", 8, QStringLiteral("按照日期-收入归类"));
    QAction *kindShouru = analysisAction("actSZKShouRu", 2, QStringLiteral("按照收支类别-收入归类"));
    QAction *kindZhichu = analysisAction("actSZKZhiChu", 3, QStringLiteral("按照收支类别-支出归类"));
    QAction *payZhichu = analysisAction("actSZKPaymodeZhichu", 4, QStringLiteral("按照支付方式-支出归类"));
    QAction *payShouru = analysisAction("actSZKPaymodeShouru", 5, QStringLiteral("按照支付方式-收入归类"));
    QAction *applyZhichu = analysisAction("actSZKApplytoZhichu", 6, QStringLiteral("按照分配到-支出的子类归类"));
    QAction *applyShouru = analysisAction("actSZKApplytoShouru", 7, QStringLiteral("按照分配到-收入的子类归类"));
    QAction *currency = analysisAction("actSZKCurrency", 9, QStringLiteral("按照外币"));
    QAction *applyZhichu0 = analysisAction("actSZKApplytoZhihu0", 11, QStringLiteral("按照分配到-支出归类"));
    QAction *applyShouru0 = analysisAction("actSZKApplytoShouru0", 12, QStringLiteral("按照分配到-收入归类"));
    auto *actChart = new QAction(st->standardIcon(QStyle::SP_FileDialogInfoView), QStringLiteral("图表"), this);
    actChart->setObjectName(QStringLiteral("actSZKChart"));
    connect(actChart, &QAction::triggered, this, [this] { m_host.guard([this] { ShowChart(); }); });

    menuButton("btnSZKDay", QStringLiteral("按照日期"), QStyle::SP_FileDialogDetailedView,
               QStringLiteral("按照日期对支出或收入归类分析"), "mnuSZKDay", {dayZhichu, dayShouru});
    menuButton("btnSZKSubKind", QStringLiteral("按照收支类别"), QStyle::SP_FileDialogListView,
               QStringLiteral("按照支出和收入的子类进行归类分析"), "mnuSZKKind", {kindZhichu, kindShouru});
    menuButton("btnSZKPaymode", QStringLiteral("按照支付方式"), QStyle::SP_DriveHDIcon,
               QStringLiteral("按照支付方式进行归类分析"), "mnuSZKPaymode", {payZhichu, payShouru});
    // The assignee menu holds the four fixed assignee analyses, a separator, then two submenus
    // that RebuildApplytoMenus fills with one item per assignee.
    QMenu *applyto = menuButton("btnSZKApplyto", QStringLiteral("按照分配到"), QStyle::SP_DirHomeIcon,
                                QStringLiteral("按照分配到进行收支的归类分析"), "mnuSZKApplyto",
                                {applyZhichu0, applyShouru0, applyZhichu, applyShouru});
    applyto->addSeparator();
    mnuApplytoZhichuSubkind = applyto->addMenu(QStringLiteral("按照分配到-支出的子类到"));
    mnuApplytoZhichuSubkind->setObjectName(QStringLiteral("mnuApplytoZhichuSubkind"));
    mnuApplytoShouruSubkind = applyto->addMenu(QStringLiteral("按照分配到-收入的子类到"));
    mnuApplytoShouruSubkind->setObjectName(QStringLiteral("mnuApplytoShouruSubkind"));

    // These two commands sit straight on the toolbar. setDefaultAction gives the button the
    // action's text, icon and tooltip, which is why the icon and tooltip are put on the action and
    // the button is created with empty ones.
    currency->setIcon(st->standardIcon(QStyle::SP_DriveNetIcon));
    currency->setToolTip(QStringLiteral("按照收入和支出时的币种进行归类分析"));
    QToolButton *btnCurrency = button("btnSZKCurrency", QString(), QStyle::SP_DriveNetIcon, QString());
    btnCurrency->setDefaultAction(currency);
    actChart->setToolTip(QStringLiteral("显示当前收支归类分析数据的图表"));
    QToolButton *btnChart = button("btnSZKChart", QString(), QStyle::SP_FileDialogInfoView, QString());
    btnChart->setDefaultAction(actChart);

    shared("RzToolButton1", "actFuncPrintPreview", QStringLiteral("预览当前电子表格的打印效果"));
    shared("RzToolButton2", "actFuncPrint", QStringLiteral("打印当前电子表格"));
    auto *spacer = new QWidget(toolbarSZK);
    spacer->setObjectName(QStringLiteral("spacerSZK"));
    spacer->setFixedWidth(16);
    toolbarSZK->addWidget(spacer);
    QToolButton *custom = shared("RzToolButton17", "actFuncCustomToolbar", QStringLiteral("定义工具栏按钮"));
    // A button without a caption is named by its hint.
    custom->setAccessibleName(QStringLiteral("定义工具栏按钮"));
    // Captions beside the buttons that have one, as the toolbar starts.
    ToolbarLayout::ApplyTextOptions(toolbarSZK, 2);
}

// Empty when m_row matches no analysis row, otherwise "-" followed by that row's caption.
QString SZKindView::captionSuffix(int) const
{
    const rSZKind *row = FindSZKind(m_row);
    return row ? QStringLiteral("-") + row->Caption : QString();
}

// Every open turns on ordering by money and points the store at this view's grid. It refills the
// assignee submenus from the current list and starts at analysis row 1, not at the one shown last.
void SZKindView::open(int code)
{
    activateAs(code);
    m_store.OrderByMoney = true;
    m_store.Grid = grdSZKind->grid();
    RebuildApplytoMenus();
    RunAnalysis(1);
}

// Repeats the analysis last run, with its assignee, from m_row and m_applyTo.
void SZKindView::requery() { RunAnalysis(m_row, m_applyTo); }

// The store's grid is set to this view's grid before the analysis runs, and the columns and widths
// are set up after it.
void SZKindView::RunAnalysis(int row, const QString &applyTo)
{
    const rSZKind *kind = FindSZKind(row);
    if (!kind) return;
    m_store.Grid = grdSZKind->grid();
    RunSZKindAnalysis(m_store, m_ledger, m_host.user().UserFolder, *kind, applyTo);
    // m_row and m_applyTo change only after a row was found, so requery and the caption keep
    // describing the analysis actually run.
    m_row = row;
    m_applyTo = applyTo;
    SetupGridColumns(*grdSZKind->grid());
    // Ordered by amount: the widest amounts are among the first and last rows,
    // and measuring the thousands of rows of a daily analysis took longer
    // than the analysis.
    grdSZKind->widenColumnsToFit(1000);
    // The caption names the analysis shown.
    activateAs(ViewSZKind);
    m_host.refreshPanes();
}

// Returns a default ViewPanes when the current query kind has no StatKind. Otherwise the statistic
// goes into one pane only, chosen by IncomePane.
ViewPanes SZKindView::panes()
{
    ViewPanes p;
    const SZKindFigures f = SZKindFiguresFor(m_store.QueryKind);
    if (f.StatKind == 0) return p;
    // StatKind is set before ComputeStat, which takes no argument and works from the store's
    // fields, so these two lines must stay in this order.
    m_store.StatKind = f.StatKind;
    m_store.ComputeStat();
    // One pane holds the analysis's total; the other is cleared, and with it the balance.
    const ViewPanes::Total total = ViewPanes::Total::show(m_store.StatAmount);
    p.income = f.IncomePane ? total : ViewPanes::Total::clear();
    p.expense = f.IncomePane ? ViewPanes::Total::clear() : total;
    p.dateLabel = LedgerRangeLabel(m_ledger);
    return p;
}

// For the i-th name in the user's assignee list, one item goes into each submenu: tag 301 + i in
// the expense submenu and 401 + i in the income one. A click runs
// RunAnalysis(SZKindRowForTag(tag), name). Example: the third name (i = 2) gets tags 303 and 403.
void SZKindView::RebuildApplytoMenus()
{
    // The menus own their items: clearing deletes them.
    for (QMenu *m : {mnuApplytoZhichuSubkind, mnuApplytoShouruSubkind}) m->clear();
    const QStringList names = ReadList(m_host.user().ListIni, QStringLiteral("shouzhi"), QStringLiteral("applyto"));
    for (int i = 0; i < names.size(); ++i) {
        const QString name = names[i];
        const struct {
            QMenu *menu;
            int tag;
        } items[] = {{mnuApplytoZhichuSubkind, 301 + i}, {mnuApplytoShouruSubkind, 401 + i}};
        for (const auto &item : items) {
            QAction *a = item.menu->addAction(PlainMenuText(name));
            // The action's data keeps the name as written, while its caption has each & doubled
            // for display.
            a->setData(name);
            SetTag(a, item.tag);
            const int tag = item.tag;
            connect(a, &QAction::triggered, this, [this, tag, name] {
                m_host.guard([this, tag, name] { RunAnalysis(SZKindRowForTag(tag), name); });
            });
        }
    }
}

// The chart id for the current query kind is written into the shared chart record before the
// dialog is built. The dialog is a local, so it is destroyed when the modal exec returns.
void SZKindView::ShowChart()
{
    m_chart.ChartId = SZKindFiguresFor(m_store.QueryKind).ChartId;
    TfrmChart chart(m_chart, m_store, m_host.user().ChartIni, m_host.frame(), m_host.user().MyIni);
    chart.exec();
}

// Puts back the toolbar's saved button layout from the user's own ini once a user is known.
void SZKindView::loggedIn()
{
    ToolbarLayout::Restore(toolbarSZK, m_host.user().MyIni);
}

void SZKindView::closing()
{
    // The per-assignee items go with the window.
    // The menus own their items: clearing deletes them.
    for (QMenu *m : {mnuApplytoZhichuSubkind, mnuApplytoShouruSubkind}) m->clear();
}

// With no user ini path, the previous values stay: at first true and 1000, from the member
// initialisers.
void SZKindView::readColourSettings()
{
    const QString my = m_host.user().MyIni;
    if (my.isEmpty()) return;
    m_showBigColor = ReadIniBool(my, QStringLiteral("shouzhi"), QStringLiteral("showbigcolor"), true);
    m_showBig = ReadIniFloat(my, QStringLiteral("shouzhi"), QStringLiteral("showbig"), 1000);
}

// Grids without a kind column, and rows whose kind is neither income nor expense, get a
// default-constructed QColor. Amounts are compared as Amount values with >=. Example: with the
// limit at 1000, an expense of 1000.00 is pink and one of 999.99 is peach.
QColor SZKindView::RowColour(int row) const
{
    // The ledger's rule: income light green, expense peach, or pink from the
    // large-expense amount on.
    const StoreGrid *g = grdSZKind->grid();
    const int kindCol = g->columnIndex(QStringLiteral("kind"));
    if (kindCol < 0) return {};
    const QString kind = g->cellText(row, kindCol);
    if (kind == QStringLiteral("收入")) return kLightGreen;
    if (kind != QStringLiteral("支出")) return {};
    const int moneyCol = g->columnIndex(QStringLiteral("money"));
    const double money = moneyCol >= 0 ? g->cellValue(row, moneyCol).toDouble() : 0;
    return m_showBigColor && Amount::fromDouble(money) >= Amount::fromDouble(m_showBig) ? kPink : kPeach;
}
