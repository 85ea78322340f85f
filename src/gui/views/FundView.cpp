#include "FundView.h"

#include "print/GridReport.h"

#include "app/TMain.h"
#include "dialogs/TfrmFundInput.h"
#include "funds/FundData.h"
#include "funds/FundDownload.h"
#include "store/StoreGrid.h"
#include "store/TMoney.h"
#include "users/TUser.h"
#include "widgets/GridModel.h"
#include "widgets/HintToolButton.h"
#include "widgets/StoreGridView.h"
#include "widgets/WidgetInputForm.h"

#include <QAction>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

FundView::FundView(ViewHost &host, TMoney &store, QWidget *parent) : View(host, parent), m_store(store)
{
    setObjectName(QStringLiteral("tabFund"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    toolbarFund = new QToolBar(this);
    toolbarFund->setObjectName(QStringLiteral("toolbarFund"));
    toolbarFund->setIconSize(QSize(16, 16));
    auto button = [&](const char *name, QAction *action, const QString &hint) {
        toolbarFund->addWidget(new HintToolButton(QString::fromLatin1(name), action, hint, toolbarFund));
    };
    auto act = [&](const char *name, const QString &caption, QStyle::StandardPixmap icon) {
        auto *a = new QAction(style()->standardIcon(icon), caption, m_host.frame());
        a->setObjectName(QString::fromLatin1(name));
        m_host.frame()->addAction(a);
        return a;
    };
    button("btnFundInsertRecord", m_host.sharedAction(QStringLiteral("actInsertRecord")), QStringLiteral("增加一条基金交易记录"));
    button("btnFundEditRecord", m_host.sharedAction(QStringLiteral("actEditRecord")), QStringLiteral("修改当前选中的基金交易记录"));
    button("btnFundDeleteRecord", m_host.sharedAction(QStringLiteral("actDeleteRecord")), QStringLiteral("删除选中的基金交易记录"));
    button("btnFundPrintPreview", m_host.sharedAction(QStringLiteral("actFuncPrintPreview")),
           QStringLiteral("预览当前电子表格的打印效果"));
    button("btnFundPrint", m_host.sharedAction(QStringLiteral("actFuncPrint")), QStringLiteral("打印当前电子表格"));
    // The ledger's own default-sort command serves the ledger; this one the fund records.
    QAction *sort = act("actFundSort", QStringLiteral("默认排序"), QStyle::SP_ArrowUp);
    button("btnFundSort", sort, QStringLiteral("按照日期和序号排序"));
    QAction *download = act("actFundDownloadData", QStringLiteral("下载数据"), QStyle::SP_ArrowDown);
    button("btnFundDownloadData", download, QStringLiteral("从基金数据服务器下载最新的基金列表"));
    connect(sort, &QAction::triggered, this, [this] {
        m_host.closeRangePanels();
        if (m_host.app().CurrentView == ViewFund) m_store.DefaultSort();
    });
    connect(download, &QAction::triggered, this, [this] { m_host.guard([this] { DownloadData(); }); });
    layout->addWidget(toolbarFund);

    grdFund = new StoreGridView(this);
    grdFund->setObjectName(QStringLiteral("grdFund"));
    grdFund->setAccessibleName(QStringLiteral("基金交易记录"));
    grdFund->gridModel()->setRowColour([this](int row, int) { return RowColour(row); });
    layout->addWidget(grdFund, 1);
    connectGrid(grdFund);

    frmFundInput = new TfrmFundInput(m_host, m_store, m_host.frame());
    frmFundInput->AfterSave = [this] { requery(); };
}

void FundView::open(int code)
{
    m_store.Open(m_host.user().UserFolder, QStringLiteral("fund"));
    activateAs(code);
    m_store.Grid = grdFund->grid();
    m_store.InputForm = frmFundInput->InputForm();
    m_store.OrderByMoney = false;
    m_store.HideColumns(HiddenColumns());
    m_store.OpenQuery();
    m_store.DefaultSort();
    m_host.refreshPanes();
    // The first opening of a run, or the first after the fund list view,
    // brings the fund data up to date and loads the list of all funds.
    const QString my = m_host.user().MyIni;
    FundDownload::Automatic(m_host.app(), my, m_host.frame(), [this](const QString &t) { m_host.showStatus(t); });
}

void FundView::loggedIn()
{
    // The flag says what this run's memory holds. A run that ended without
    // closing its window (a crash, a power cut) left it true; believed, it
    // would keep the list unloaded and every name lookup empty.
    // Written only when it changes: a login to a read-only folder, already
    // said at login, shows no second box for it.
    if (ReadCsv2Array(m_host.user().MyIni)) WriteCsv2Array(m_host.user().MyIni, false);
}

void FundView::requery()
{
    m_store.BuildSelect();
    m_store.OpenQuery();
    m_store.DefaultSort();
    m_host.refreshPanes();
}

void FundView::runEntryDialog(int mode)
{
    m_store.EditMode = mode;
    frmFundInput->exec();
}

void FundView::DownloadData()
{
    m_host.closeRangePanels();
    // From the fund list page its own list is shown next (and says what it lacks).
    FundDownload::Run(m_host.app(), m_host.user().MyIni, m_host.frame(), m_host.app().CurrentView != ViewFundList);
}

QColor FundView::RowColour(int row) const
{
    const StoreGrid *g = grdFund->grid();
    const int op = g->columnIndex(QStringLiteral("fundop"));
    if (op < 0) return {};
    const QString text = g->cellText(row, op);
    if (text == QStringLiteral("赎回")) return QColor(0xC0, 0xDC, 0xC0);
    if (text == QStringLiteral("认/申购")) return QColor(0xFF, 0xE4, 0xD0);
    if (text == QStringLiteral("分红")) return QColor(0xFF, 0x98, 0xD0);
    if (text == QStringLiteral("拆分")) return QColor(0x90, 0xC8, 0xFF);
    return {};
}

ReportFrame FundView::printFrame(const ReportFrame &) const { return allRecordsFrame(); }
