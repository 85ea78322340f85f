/*
 * Shows the goods price records in a grid with alternating row colours, with a toolbar for record
 * commands and printing, and a search strip that filters by goods name. Search sets the store's
 * search and filter flags and calls requery. Only CloseSearch clears them, after which it reopens
 * the view. The entry dialog calls requery after each save. showRecord drops the search when a
 * record it hides is asked for.
 */
#include "PriceView.h"

#include "dialogs/TfrmPriceInput.h"
#include "print/GridReport.h"
#include "store/StoreGrid.h"
#include "store/TMoney.h"
#include "users/TUser.h"
#include "widgets/Hint.h"
#include "widgets/GridModel.h"
#include "widgets/HintToolButton.h"
#include "widgets/LabelBuddy.h"
#include "widgets/StoreGridView.h"
#include "widgets/WidgetInputForm.h"

#include <QAction>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
const QColor kLightGreen(0xC0, 0xDC, 0xC0);
} // namespace

PriceView::PriceView(ViewHost &host, TMoney &store, QWidget *parent) : View(host, parent), m_store(store)
{
    setObjectName(QStringLiteral("tabPrice"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    buildToolbar();
    layout->addWidget(toolbarPrice);
    buildSearchStrip();
    layout->addWidget(panPriceSearch);
    grdPrice = new StoreGridView(this);
    grdPrice->setObjectName(QStringLiteral("grdPrice"));
    grdPrice->setAccessibleName(QStringLiteral("物品单价"));
    layout->addWidget(grdPrice, 1);
    grdPrice->gridModel()->setRowColour([this](int row, int) { return RowColour(row); });
    connectGrid(grdPrice);

    // The grid is bound here as well as in open, so the store has it before the first opening.
    m_store.Grid = grdPrice->grid();
    frmPriceInput = new TfrmPriceInput(m_host, m_store, m_host.frame());
    // After each save the grid is queried again, so the saved record shows in it.
    frmPriceInput->AfterSave = [this] { requery(); };
}

void PriceView::buildToolbar()
{
    toolbarPrice = new QToolBar(this);
    toolbarPrice->setObjectName(QStringLiteral("toolbarPrice"));
    toolbarPrice->setIconSize(QSize(16, 16));
    auto button = [&](const char *name, QAction *action, const QString &hint) {
        toolbarPrice->addWidget(new HintToolButton(QString::fromLatin1(name), action, hint, toolbarPrice));
    };
    auto *actSearch = new QAction(style()->standardIcon(QStyle::SP_DialogHelpButton), QStringLiteral("搜索"), this);
    actSearch->setObjectName(QStringLiteral("actPriceSearchGoodsName"));
    connect(actSearch, &QAction::triggered, this, [this] { m_host.guard([this] { ToggleSearch(); }); });

    button("RzToolButton20", m_host.sharedAction(QStringLiteral("actInsertRecord")), QStringLiteral("增加一条物品单价记录"));
    button("RzToolButton21", m_host.sharedAction(QStringLiteral("actEditRecord")), QStringLiteral("修改选中的物品单价记录"));
    button("RzToolButton22", m_host.sharedAction(QStringLiteral("actDeleteRecord")), QStringLiteral("删除选中的物品单价记录"));
    button("RzToolButton18", m_host.sharedAction(QStringLiteral("actFuncPrintPreview")), QStringLiteral("预览当前电子表格的打印效果"));
    button("RzToolButton19", m_host.sharedAction(QStringLiteral("actFuncPrint")), QStringLiteral("打印当前电子表格"));
    button("btnPriceSearch", actSearch, QStringLiteral("按照物品名称搜索物品单价记录"));
}

void PriceView::buildSearchStrip()
{
    panPriceSearch = new QFrame(this);
    panPriceSearch->setObjectName(QStringLiteral("panPriceSearch"));
    auto *h = new QHBoxLayout(panPriceSearch);
    h->setContentsMargins(4, 2, 4, 2);
    auto *group = new QGroupBox(QStringLiteral("物品名称搜索"), panPriceSearch);
    group->setObjectName(QStringLiteral("groupPriceSearch"));
    auto *g = new QHBoxLayout(group);
    txtPriceGoodsName = new QLineEdit(group);
    txtPriceGoodsName->setObjectName(QStringLiteral("txtPriceGoodsName"));
    // Goods-name keywords longer than 30 characters cannot be typed.
    txtPriceGoodsName->setMaxLength(30);
    SetHint(txtPriceGoodsName, QStringLiteral("需要搜索的说明内容关键字"));
    auto *search = new QPushButton(QStringLiteral("搜索"), group);
    search->setObjectName(QStringLiteral("btnPriceGoodsSearch"));
    SetHint(search, QStringLiteral("开始搜索符合说明内容条件的收支记录"));
    g->addWidget(BuddyLabel(QStringLiteral("关键字："), txtPriceGoodsName, group));
    g->addWidget(txtPriceGoodsName);
    g->addWidget(search);
    auto *close = new QPushButton(QStringLiteral("关闭"), panPriceSearch);
    close->setObjectName(QStringLiteral("btnPriceSearchClose"));
    SetHint(close, QStringLiteral("关闭搜索工具栏"));
    h->addWidget(group);
    h->addStretch();
    h->addWidget(close);
    // The strip starts hidden. The toolbar search action or ToggleSearch shows it.
    panPriceSearch->hide();
    connect(search, &QPushButton::clicked, this, [this] { m_host.guard([this] { Search(); }); });
    // Enter in the keyword box searches just as the button does.
    connect(txtPriceGoodsName, &QLineEdit::returnPressed, this, [this] { m_host.guard([this] { Search(); }); });
    connect(close, &QPushButton::clicked, this, [this] { m_host.guard([this] { CloseSearch(); }); });
}

void PriceView::open(int)
{
    m_store.Open(m_host.user().UserFolder, QStringLiteral("price"));
    m_store.InputForm = frmPriceInput->InputForm();
    m_store.Grid = grdPrice->grid();
    m_store.OrderByMoney = false;
    // The code passed in is ignored: the view always activates as ViewPrice.
    activateAs(ViewPrice);
    // The goods-name search stays in force until "关闭" of the strip.
    requery();
}

void PriceView::loggedIn()
{
    // Opened once at login, before the ledger: the price table exists and
    // its definitions are loaded for the ledger's price panel from then on.
    open(ViewPrice);
}

void PriceView::requery()
{
    // The select is rebuilt on every requery, so changes Search or CloseSearch make to the store's
    // flags take effect here.
    m_store.BuildSelect();
    m_store.OpenQuery();
    SetupGridColumns(*grdPrice->grid());
    // Sorting comes after the columns are set up and widened.
    grdPrice->widenColumnsToFit(); // the largest prices show whole
    m_store.DefaultSort();
    m_host.refreshPanes();
}

void PriceView::runEntryDialog(int mode)
{
    m_store.EditMode = mode;
    // The store's input form is set again before every exec, as open does, so the store works with
    // this dialog's form.
    m_store.InputForm = frmPriceInput->InputForm();
    frmPriceInput->exec();
}

void PriceView::ToggleSearch()
{
    if (panPriceSearch->isVisible()) {
        // Hiding the strip this way leaves any search in force. Only "关闭" clears it.
        panPriceSearch->hide();
        return;
    }
    panPriceSearch->show();
    txtPriceGoodsName->setFocus();
}

void PriceView::Search()
{
    const QString keyword = txtPriceGoodsName->text();
    // An empty keyword changes nothing, so an earlier search stays as it was.
    if (keyword.isEmpty()) return;
    m_store.SearchOn = true;
    // Example: the keyword "米" keeps only goods whose goodsname contains "米". QueryKind is set to
    // QueryAll, so the search covers records of every date.
    m_store.SearchClause = SqlClause::Contains(QStringLiteral("goodsname"), keyword);
    m_searchWord = keyword;
    m_store.FilterOn = true;
    m_store.QueryKind = QueryAll;
    requery();
}

void PriceView::CloseSearch()
{
    panPriceSearch->hide();
    m_store.FilterOn = false;
    m_store.SearchOn = false;
    // SearchClause is left as it was. With SearchOn false, it no longer applies.
    m_searchWord.clear();
    // Reopening queries again with the flags cleared, so all goods show.
    open(ViewPrice);
}

ReportFrame PriceView::printFrame(const ReportFrame &) const
{
    // All goods of every date, or those the search found; the panes it keeps
    // are another view's.
    ReportFrame frame = allRecordsFrame();
    if (m_store.SearchOn && !m_searchWord.isEmpty())
        frame.period += QStringLiteral("    物品名称含：") + m_searchWord;
    return frame;
}

// Rows 0, 2, 4 get light green. The other rows get an invalid colour, so they keep the grid's own
// background.
QColor PriceView::RowColour(int row) const { return row % 2 == 0 ? kLightGreen : QColor(); }

bool PriceView::showRecord(qlonglong id)
{
    // If the base view finds a nonzero id, the result is true. An id of 0 always gives false, and
    // the search is left in place.
    if (View::showRecord(id) || id == 0) return id != 0;
    // Not found by the goods-name search in force: all goods again.
    if (!m_store.SearchOn) return false;
    CloseSearch();
    // This second attempt runs only when a search was in force. CloseSearch has just reopened the
    // view with all goods.
    return selectRecord(id);
}
