/*
 * Shows the transfer records and, on demand, a table of account balances, both in one grid and
 * switched by the current view code. OpenTransfers queries every transfer. ShowBalances computes
 * each account's opening amount, net and total from the transfers together with the ledger's
 * shouzhi records under the user's account rule, writes them into the balances store and queries
 * it. store(), panes(), requery() and printFrame() each branch on the current code, so shared
 * commands act on whichever table is shown. The history and reconcile commands are enabled only
 * while the balances are shown.
 */
#include "TransView.h"

#include "app/Clock.h"
#include "dialogs/TfrmAccountMap.h"
#include "dialogs/TfrmBalanceHistory.h"
#include "dialogs/TfrmReconcile.h"
#include "dialogs/TfrmTransInput.h"
#include "dialogs/TfrmTransInputFirstMoney.h"
#include "money/NumberFormat.h"
#include "print/GridReport.h"
#include "settings/NumberedList.h"
#include "store/AccountRule.h"
#include "store/StoreGrid.h"
#include "store/TMoney.h"
#include "store/TransBalances.h"
#include "users/TUser.h"
#include "widgets/GridModel.h"
#include "widgets/HintToolButton.h"
#include "widgets/StoreGridView.h"
#include "widgets/WidgetInputForm.h"

#include <QAction>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// Background for even rows; RowColour gives odd rows an invalid QColor, so they keep the grid's
// default.
const QColor kLightGreen(0xC0, 0xDC, 0xC0);
const QString kShowBalances = QStringLiteral("转账账户余额");
const QString kBackToTransfers = QStringLiteral("返回转账记录");
} // namespace

TransView::TransView(ViewHost &host, TMoney &trans, TMoney &transBal, TMoney &ledger, QWidget *parent)
    : View(host, parent), m_trans(trans), m_bal(transBal), m_ledger(ledger)
{
    setObjectName(QStringLiteral("tabTrans"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    buildToolbar();
    layout->addWidget(RzToolbar4);
    grdTrans = new StoreGridView(this);
    grdTrans->setObjectName(QStringLiteral("grdTrans"));
    grdTrans->setAccessibleName(QStringLiteral("转账记录"));
    layout->addWidget(grdTrans, 1);
    // The column argument is ignored, so a whole row takes one colour.
    grdTrans->gridModel()->setRowColour([this](int row, int) { return RowColour(row); });
    connectGrid(grdTrans);

    // Bound here as well as in OpenTransfers so the store has a grid before the view is first
    // opened.
    m_trans.Grid = grdTrans->grid();
    frmTransInput = new TfrmTransInput(m_host, m_trans, m_host.frame());
    // After a save, requery refreshes whichever of the two tables is current.
    frmTransInput->AfterSave = [this] { requery(); };
}

void TransView::buildToolbar()
{
    RzToolbar4 = new QToolBar(this);
    RzToolbar4->setObjectName(QStringLiteral("RzToolbar4"));
    RzToolbar4->setIconSize(QSize(16, 16));
    // Each call wraps an action in a HintToolButton named from the Latin-1 name; the order of the
    // calls below is the order on the toolbar.
    auto button = [&](const char *name, QAction *action, const QString &hint) {
        RzToolbar4->addWidget(new HintToolButton(QString::fromLatin1(name), action, hint, RzToolbar4));
    };
    actTransBal = new QAction(style()->standardIcon(QStyle::SP_FileDialogInfoView), kShowBalances, this);
    actTransBal->setObjectName(QStringLiteral("actTransBal"));
    actTransFirstMoney = new QAction(style()->standardIcon(QStyle::SP_FileDialogStart), QStringLiteral("输入期初金额"), this);
    actTransFirstMoney->setObjectName(QStringLiteral("actTransFirstMoney"));
    // Range panels close first; the toggle then runs inside the host's guard.
    connect(actTransBal, &QAction::triggered, this, [this] {
        m_host.closeRangePanels();
        m_host.guard([this] { ToggleBalances(); });
    });
    connect(actTransFirstMoney, &QAction::triggered, this, &TransView::InputFirstMoney);
    // From the balances table: the chosen account's history and 对账; the table of accounts of the records.
    actTransHistory = new QAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QStringLiteral("余额走势"), this);
    actTransHistory->setObjectName(QStringLiteral("actTransHistory"));
    // History and reconcile stay disabled until ShowBalances enables them, and OpenTransfers
    // disables them again.
    actTransHistory->setEnabled(false);
    actTransReconcile = new QAction(style()->standardIcon(QStyle::SP_DialogApplyButton), QStringLiteral("对账"), this);
    actTransReconcile->setObjectName(QStringLiteral("actTransReconcile"));
    actTransReconcile->setEnabled(false);
    actTransAccountMap = new QAction(style()->standardIcon(QStyle::SP_FileDialogListView), QStringLiteral("收支账户对应"), this);
    actTransAccountMap->setObjectName(QStringLiteral("actTransAccountMap"));
    connect(actTransHistory, &QAction::triggered, this, &TransView::ShowHistory);
    connect(actTransReconcile, &QAction::triggered, this, &TransView::Reconcile);
    connect(actTransAccountMap, &QAction::triggered, this, &TransView::EditAccountMap);

    button("btnTransAdd", m_host.sharedAction(QStringLiteral("actInsertRecord")), QStringLiteral("增加一条转账记录"));
    button("btnTransEdit", m_host.sharedAction(QStringLiteral("actEditRecord")), QStringLiteral("修改选中的转账记录"));
    button("btnTransDelete", m_host.sharedAction(QStringLiteral("actDeleteRecord")), QStringLiteral("删除选中的转账记录"));
    button("btnTransBal", actTransBal, QStringLiteral("显示各个转账账户的余额情况"));
    button("btnTransFirstMoney", actTransFirstMoney, QStringLiteral("输入转账账户的期初金额"));
    button("btnTransHistory", actTransHistory, QStringLiteral("选中账户（或全部账户）每个月末的余额走势"));
    button("btnTransReconcile", actTransReconcile, QStringLiteral("输入银行显示的余额，和账本中的账户余额核对"));
    button("btnTransAccountMap", actTransAccountMap, QStringLiteral("设置收支记录的支付方式和卡种对应哪个账户"));
    button("RzToolButton3", m_host.sharedAction(QStringLiteral("actFuncPrintPreview")), QStringLiteral("预览当前电子表格的打印效果"));
    button("RzToolButton4", m_host.sharedAction(QStringLiteral("actFuncPrint")), QStringLiteral("打印当前电子表格"));
}

// Commands that ask for the store reach the balances store while balances are shown and the
// transfers store otherwise.
TMoney *TransView::store() const { return currentCode() == ViewTransBal ? &m_bal : &m_trans; }

QString TransView::captionSuffix(int code) const
{
    return code == ViewTransBal ? QStringLiteral("-转账账户余额") : QStringLiteral("-转账");
}

void TransView::open(int code)
{
    if (code == ViewTransBal) ShowBalances();
    else OpenTransfers();
}

void TransView::OpenTransfers()
{
    m_trans.Open(m_host.user().UserFolder, QStringLiteral("trans"));
    // Rebound on every open because ShowBalances points the balances store at the same grid.
    m_trans.InputForm = frmTransInput->InputForm();
    m_trans.Grid = grdTrans->grid();
    // All transfers: no date condition, no search.
    m_trans.QueryKind = QueryAll;
    m_trans.FilterOn = false;
    m_trans.SearchOn = false;
    m_trans.OrderByMoney = false;
    m_trans.HideColumns(QStringLiteral("applyto,source,sz_id,saving_id,mark1,mark2,mark3"));
    m_trans.OpenQuery();
    activateAs(ViewTrans);
    // One action toggles both ways, so its text names the table it will switch to.
    actTransBal->setText(kShowBalances);
    actTransHistory->setEnabled(false);
    actTransReconcile->setEnabled(false);
    SetupGridColumns(*grdTrans->grid());
    grdTrans->widenColumnsToFit(); // the largest amounts show whole
    // Sorting comes after the query and column setup; the balances get no sort and keep list
    // order.
    m_trans.DefaultSort();
    m_host.refreshPanes();
}

void TransView::ShowBalances()
{
    m_bal.Open(m_host.user().UserFolder, QStringLiteral("transbal"));
    m_bal.OrderByMoney = false;
    m_bal.FilterOn = false;
    m_bal.SearchOn = false;
    m_bal.QueryKind = QueryAll;
    // The balances have no entry form.
    m_bal.InputForm = nullptr;
    // The balances need the transfers' table, which opening the transfers made.
    if (!m_trans.IsConnected() || m_trans.TableName != QLatin1String("trans"))
        m_trans.Open(m_host.user().UserFolder, QStringLiteral("trans"));
    // The balances are written before the query below, so the query reads the fresh rows.
    computeBalances();
    // Both stores share one grid; only the store bound to it changes.
    m_bal.Grid = grdTrans->grid();
    // All shown columns, no condition, no order: the rows come in list order.
    m_bal.BuildSelect();
    m_bal.OpenQuery();
    activateAs(ViewTransBal);
    actTransBal->setText(kBackToTransfers);
    actTransHistory->setEnabled(true);
    actTransReconcile->setEnabled(true);
    SetupGridColumns(*grdTrans->grid());
    grdTrans->widenColumnsToFit(); // the largest amounts show whole
    // The panes and the label keep what the transfers showed.
}

void TransView::computeBalances()
{
    // The records paid through each account count too (收支净额, 账户余额).
    TMoney own;
    // `own` is opened only when the ledger store is not already open on shouzhi, and it lives
    // until this method returns, which covers the computation. The three sums are reset and then
    // added up over every account: accounts with openings 100 and 50 give an opening sum of 150.
    const AccountRule rule = AccountRule::ForUser(m_host.user().MyIni, m_host.user().ListIni);
    const QList<TransBalance> balances = ComputeAccountBalances(m_trans, ledgerStore(own), rule, m_host.user().MyIni);
    WriteTransBalances(m_bal, balances);
    m_openingSum = m_netSum = m_worth = Amount();
    for (const TransBalance &b : balances) {
        m_openingSum += b.opening;
        m_netSum += b.net;
        m_worth += b.total;
    }
}

void TransView::ToggleBalances()
{
    if (currentCode() == ViewTransBal) OpenTransfers();
    else ShowBalances();
}

void TransView::requery()
{
    // Balances are recomputed rather than requeried, so renamed or added accounts and edited
    // transfers show at once.
    if (currentCode() == ViewTransBal) {
        // Accounts renamed or added since: the balances follow the list and the transfers.
        computeBalances();
        m_bal.BuildSelect();
        m_bal.OpenQuery();
        SetupGridColumns(*grdTrans->grid());
        grdTrans->widenColumnsToFit(); // the largest amounts show whole
        return;
    }
    m_trans.BuildSelect();
    m_trans.OpenQuery();
    SetupGridColumns(*grdTrans->grid());
    grdTrans->widenColumnsToFit(); // the largest amounts show whole
    m_trans.DefaultSort();
    m_host.refreshPanes();
}

ViewPanes TransView::panes()
{
    ViewPanes p;
    // An empty ViewPanes leaves the income, expense and date panes as they were.
    if (currentCode() == ViewTransBal) return p; // everything kept
    // Transfers clear the income and expense totals, and the date label follows the ledger's
    // range.
    p.income = ViewPanes::Total::clear();
    p.expense = ViewPanes::Total::clear();
    p.dateLabel = LedgerRangeLabel(m_ledger);
    return p;
}

ReportFrame TransView::printFrame(const ReportFrame &) const
{
    // Both grids hold every record, whatever range the ledger shows. The
    // balances end with what the family owns: the sum of the account
    // balances, beside the sums it is made of.
    if (currentCode() != ViewTransBal) return allRecordsFrame();
    // Three sections give the pattern for positive, negative and zero amounts.
    const QString signedAmount = QStringLiteral(",#0.00;-,#0.00;0.00");
    return allRecordsFrame(QStringLiteral("期初金额: %1    收支净额: %2    净资产: %3")
                               .arg(FormatAmount(m_openingSum, signedAmount), FormatAmount(m_netSum, signedAmount),
                                    FormatAmount(m_worth, signedAmount)));
}

void TransView::runEntryDialog(int mode)
{
    // The mode is set before the dialog runs, so the dialog opens as that mode, and the input form
    // is rebound in case the balances had cleared it.
    m_trans.EditMode = mode;
    m_trans.InputForm = frmTransInput->InputForm();
    frmTransInput->exec();
}

void TransView::InputFirstMoney()
{
    m_host.closeRangePanels();
    // Created when the command runs and freed when it closes.
    TfrmTransInputFirstMoney dialog(m_host, m_host.frame());
    dialog.exec();
}

// Row 0 is green, row 1 default, row 2 green, and so on.
QColor TransView::RowColour(int row) const { return row % 2 == 0 ? kLightGreen : QColor(); }

// Returns either the shared ledger or `own` after opening it, so the caller must keep `own` alive
// for as long as it uses the result.
TMoney &TransView::ledgerStore(TMoney &own)
{
    if (m_ledger.IsConnected() && m_ledger.TableName == QLatin1String("shouzhi")) return m_ledger;
    own.Open(m_host.user().UserFolder, QStringLiteral("shouzhi"));
    return own;
}

QString TransView::SelectedAccount() const
{
    // Empty in the transfers table, with no current row, or when the grid has no transkind column.
    if (currentCode() != ViewTransBal) return {};
    const StoreGrid *g = grdTrans->grid();
    const int col = g->columnIndex(QStringLiteral("transkind"));
    return g->currentRow() >= 0 && col >= 0 ? g->cellText(g->currentRow(), col) : QString();
}

QStringList TransView::BalanceAccounts() const
{
    QStringList out;
    const StoreGrid *g = grdTrans->grid();
    const int col = g->columnIndex(QStringLiteral("transkind"));
    // Every account in the balances grid, in grid order; empty in the transfers table.
    if (currentCode() == ViewTransBal && col >= 0)
        for (int r = 0; r < g->rowCount(); ++r) out << g->cellText(r, col);
    return out;
}

void TransView::ShowHistory()
{
    m_host.closeRangePanels();
    m_host.guard([this] {
        TMoney own;
        // `own` and the window share the lambda's scope, so the ledger opened here stays open
        // while the window runs. The accounts, the selected account and today's date go in as they
        // are at this moment.
        TfrmBalanceHistory window(m_trans, ledgerStore(own), AccountRule::ForUser(m_host.user().MyIni, m_host.user().ListIni),
                                  m_host.user().MyIni, BalanceAccounts(), SelectedAccount(), Clock::today(), m_host.frame());
        window.exec();
    });
}

void TransView::Reconcile()
{
    m_host.closeRangePanels();
    m_host.guard([this] {
        TMoney own;
        TfrmReconcile window(m_trans, ledgerStore(own), AccountRule::ForUser(m_host.user().MyIni, m_host.user().ListIni),
                             m_host.user().MyIni, BalanceAccounts(), SelectedAccount(), Clock::today(), m_host.frame());
        window.exec();
    });
}

void TransView::EditAccountMap()
{
    m_host.closeRangePanels();
    QStringList paymodes, accounts;
    // Only the list reads run inside the guard; the dialog below opens afterwards with whatever
    // lists were read.
    m_host.guard([&] {
        paymodes = ReadList(m_host.user().ListIni, QStringLiteral("shouzhi"), QStringLiteral("paymode"));
        accounts = ReadList(m_host.user().ListIni, QStringLiteral("trans"), QStringLiteral("fromkind"));
    });
    TfrmAccountMap window(m_host.user().MyIni, paymodes, accounts, m_host.frame());
    window.exec();
    // The balances shown follow the new table at once.
    if (currentCode() == ViewTransBal) m_host.guard([this] { ShowBalances(); });
}
