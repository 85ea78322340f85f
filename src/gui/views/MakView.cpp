/*
 * Builds the annual analysis page and recomputes it on demand. The constructor builds the toolbar
 * (two analysis actions, print buttons and a year spin box) and a grid that keeps two columns
 * frozen; open, requery and both toolbar actions all end in RunAnnual. RunAnnual reads the
 * sub-category list for the kind, has the store build the year's table for the year in the spin
 * box, and reloads the grid. The kind last computed is kept in m_kind, which requery and
 * captionSuffix read.
 */
#include "MakView.h"

#include "app/Clock.h"
#include "settings/NumberedList.h"
#include "store/StoreGrid.h"
#include "store/TMoney.h"
#include "users/TUser.h"
#include "widgets/FrozenColumnsGridView.h"
#include "widgets/GridModel.h"
#include "widgets/Hint.h"

#include <QAction>
#include <QLabel>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QColor kLightGreen(0xC0, 0xDC, 0xC0);
const QString kExpense = QStringLiteral("支出");
const QString kIncome = QStringLiteral("收入");
const QString kSubtotal = QStringLiteral("小计");
const QColor kSubtotalBlue(0xC8, 0xDC, 0xF4);

} // namespace

MakView::MakView(ViewHost &host, TMAK &store, QWidget *parent) : View(host, parent), m_store(store)
{
    setObjectName(QStringLiteral("tabMAK"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    buildToolbar();
    layout->addWidget(RzToolbar3);
    // The sub-category stays in sight while the months scroll by.
    grdMak = new FrozenColumnsGridView(2, this);
    grdMak->setObjectName(QStringLiteral("grdMak"));
    layout->addWidget(grdMak, 1);
    // Odd rows light green, the others as the grid is; the "小计" row of the
    // whole kind stands apart in pale blue, whatever its place.
    grdMak->gridModel()->setRowColour([this](int row, int) {
        const StoreGrid *g = grdMak->grid();
        const int sub = g->columnIndex(QStringLiteral("subkind"));
        if (sub >= 0 && row == g->rowCount() - 1 && g->cellText(row, sub) == kSubtotal) return kSubtotalBlue;
        return row % 2 == 0 ? kLightGreen : QColor();
    });
}

void MakView::buildToolbar()
{
    RzToolbar3 = new QToolBar(this);
    RzToolbar3->setObjectName(QStringLiteral("RzToolbar3"));
    RzToolbar3->setIconSize(QSize(16, 16));
    QStyle *st = style();
    auto button = [&](const char *name, QAction *action, const QString &hint) {
        auto *b = new QToolButton(RzToolbar3);
        b->setObjectName(QString::fromLatin1(name));
        b->setDefaultAction(action);
        // An empty hint sets no tooltip, so the button keeps whatever tooltip it takes from its
        // action.
        if (!hint.isEmpty()) b->setToolTip(hint);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        RzToolbar3->addWidget(b);
        return b;
    };
    auto *zhichu = new QAction(st->standardIcon(QStyle::SP_ArrowDown), QStringLiteral("支出年度分析"), this);
    zhichu->setObjectName(QStringLiteral("actMakZhichu"));
    auto *shouru = new QAction(st->standardIcon(QStyle::SP_ArrowUp), QStringLiteral("收入年度分析"), this);
    shouru->setObjectName(QStringLiteral("actMakShouru"));
    connect(zhichu, &QAction::triggered, this, [this] { m_host.guard([this] { RunAnnual(kExpense); }); });
    connect(shouru, &QAction::triggered, this, [this] { m_host.guard([this] { RunAnnual(kIncome); }); });
    button("btnMakZhichu", zhichu, QString());
    button("btnMakShouru", shouru, QString());
    button("RzToolButton7", m_host.sharedAction(QStringLiteral("actFuncPrintPreview")),
           QStringLiteral("预览当前电子表格的打印效果"));
    button("RzToolButton8", m_host.sharedAction(QStringLiteral("actFuncPrint")), QStringLiteral("打印当前电子表格"));
    button("btnMakExportPDF", m_host.sharedAction(QStringLiteral("actFuncExportPDF")),
           QStringLiteral("把当前电子表格的打印页面保存为PDF文件"));
    auto *spacer = new QWidget(RzToolbar3);
    spacer->setObjectName(QStringLiteral("spacerMak"));
    spacer->setFixedWidth(16);
    RzToolbar3->addWidget(spacer);

    const QString hint = QStringLiteral("选择需要进行收支年度分析的年份|选择需要进行收支年度分析的年份，\r\n选择后请点击\""
                                        "[MAROON]支出年度分析[BLACK]\"或者\r\n\"[MAROON]收入年度分析[BLACK]\"按钮重新进行计算。");
    lblMAKYear = new QLabel(QStringLiteral("年份："), RzToolbar3);
    lblMAKYear->setObjectName(QStringLiteral("lblMAKYear"));
    RzToolbar3->addWidget(lblMAKYear);
    spinMAKYear = new QSpinBox(RzToolbar3);
    spinMAKYear->setObjectName(QStringLiteral("spinMAKYear"));
    // The current year must fall inside this range, or the spin box clamps the value set just
    // below.
    spinMAKYear->setRange(1900, 3000);
    spinMAKYear->setValue(Clock::today().year());
    SetHint(spinMAKYear, hint);
    // Copies the status tip as it stands after SetHint has been applied.
    spinMAKYear->setAccessibleDescription(spinMAKYear->statusTip());
    lblMAKYear->setBuddy(spinMAKYear);
    spinMAKYear->setAccessibleName(QStringLiteral("年份"));
    RzToolbar3->addWidget(spinMAKYear);
}

TMoney *MakView::store() const { return &m_store; }

StoreGridView *MakView::gridView() const { return grdMak; }

QString MakView::captionSuffix(int) const
{
    // Any kind other than "收入" gets the expense caption.
    return m_kind == kIncome ? QStringLiteral("-收入年度分析") : QStringLiteral("-支出年度分析");
}

void MakView::open(int code)
{
    m_store.Open(m_host.user().UserFolder, QStringLiteral("mak"));
    m_store.OrderByMoney = false;
    // The grid is bound before activateAs, so the store has it as soon as the view is active.
    m_store.Grid = grdMak->grid();
    activateAs(code);
    // Every opening starts at the current year.
    spinMAKYear->setValue(Clock::today().year());
    // Each opening shows expense first, whichever kind was shown before.
    RunAnnual(kExpense);
}

// Recomputes the kind last shown, for whatever year the spin box now holds.
void MakView::requery() { RunAnnual(m_kind); }

void MakView::RunAnnual(const QString &kind)
{
    // Any kind other than "收入" reads the "zhichu" list from the "shouzhi" section of the user's
    // list file.
    const QString list = kind == kIncome ? QStringLiteral("shouru") : QStringLiteral("zhichu");
    const QStringList subkinds = ReadList(m_host.user().ListIni, QStringLiteral("shouzhi"), list);
    // Bound again on every run, since the toolbar actions and requery reach here without passing
    // through open.
    m_store.Grid = grdMak->grid();
    m_store.BuildAnnualTable(kind, subkinds, spinMAKYear->value());
    // m_kind changes only once the table is built, so captionSuffix and requery follow the last
    // computed kind.
    m_kind = kind;
    m_store.BuildSelect();
    m_store.OpenQuery();
    SetupGridColumns(*grdMak->grid());
    grdMak->widenColumnsToFit();
    activateAs(ViewMak);
    m_host.refreshPanes();
}

ViewPanes MakView::panes()
{
    // The year's income and expense over all ledger records, whatever the kind shown.
    ViewPanes p;
    // ComputeStat reads the StatKind set just before it. Each setting and its call must stay
    // paired and in this order: the first result fills the income pane, the second the expense
    // pane.
    m_store.StatKind = 6013;
    m_store.ComputeStat();
    p.income = ViewPanes::Total::show(m_store.StatAmount);
    m_store.StatKind = 6012;
    m_store.ComputeStat();
    p.expense = ViewPanes::Total::show(m_store.StatAmount);
    // The label uses the store's AnalysisYear, not the spin box value.
    p.dateLabel = QString::number(m_store.AnalysisYear) + QStringLiteral("年");
    return p;
}
