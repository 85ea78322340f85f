#include "FundListView.h"

#include "app/TMain.h"
#include "funds/FundData.h"
#include "funds/FundDownload.h"
#include "funds/FundTableModel.h"
#include "funds/FundTypes.h"
#include "funds/TfrmLoading.h"
#include "money/NumberFormat.h"
#include "users/TUser.h"
#include "widgets/MessageService.h"

#include "widgets/HintToolButton.h"

#include <QAction>
#include <QHBoxLayout>
#include <QToolBar>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {
QTableView *makeGrid(QWidget *parent, const char *name, QAbstractItemModel *model)
{
    auto *g = new QTableView(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setModel(model);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setWordWrap(false);
    // Tab leaves the grid for the next control instead of walking its cells,
    // so a keyboard user is not caught in a list of thousands of funds.
    g->setTabKeyNavigation(false);
    g->verticalHeader()->hide();
    g->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 6);
    return g;
}
} // namespace

FundListView::FundListView(ViewHost &host, QWidget *parent) : View(host, parent)
{
    setObjectName(QStringLiteral("tabFundList"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *left = new QVBoxLayout;
    outer->addLayout(left, 1);

    // "下载数据" of the fund records page, here too: after a download that
    // failed (or before any), the lists are fetched from this page as well.
    toolbarFundList = new QToolBar(this);
    toolbarFundList->setObjectName(QStringLiteral("toolbarFundList"));
    toolbarFundList->setIconSize(QSize(16, 16));
    if (QAction *download = m_host.sharedAction(QStringLiteral("actFundDownloadData"))) {
        toolbarFundList->addWidget(new HintToolButton(QStringLiteral("btnFundListDownloadData"), download,
                                                      QStringLiteral("从基金数据服务器下载最新的基金列表"), toolbarFundList));
        // Shown again once the download has run (the fund records page runs it).
        connect(download, &QAction::triggered, this, [this] {
            if (m_host.app().CurrentView == ViewFundList) m_host.guard([this] { ShowPage(pageFundlist->currentIndex()); });
        });
    }
    left->addWidget(toolbarFundList);

    // The nine pages differ only in the list they load: they share one grid
    // below the tabs.
    auto *coloured = new ColouredTabWidget(this);
    pageFundlist = coloured;
    pageFundlist->setObjectName(QStringLiteral("pageFundlist"));
    ColouredTabBar *tabs = coloured->colouredTabBar();
    tabs->setObjectName(QStringLiteral("tabsFundlist"));
    pageFundlist->setDocumentMode(true);
    const QStringList captions = funds::ListCaptions();
    for (int n = 0; n < funds::kListCount; ++n) {
        auto *page = new QWidget(pageFundlist);
        page->setObjectName(QStringLiteral("tabFundList%1").arg(n));
        page->setFixedHeight(0);
        pageFundlist->addTab(page, captions[n]);
    }
    for (int n = 6; n <= 8; ++n) tabs->setTabColour(n, QColor(0xFF, 0x80, 0x80));
    pageFundlist->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    left->addWidget(pageFundlist);

    fundListModel = new FundTableModel(
        {QStringLiteral("序号"), QStringLiteral("基金代码"), QStringLiteral("基金名称"), QStringLiteral("净值"),
         QStringLiteral("收益率")},
        4, {0, 3, 4}, this);
    grdFundList = makeGrid(this, "grdFundList", fundListModel);
    grdFundList->setAccessibleName(QStringLiteral("基金列表"));
    const int widths[] = {50, 80, 240, 90, 90};
    for (int c = 0; c < 5; ++c) grdFundList->horizontalHeader()->resizeSection(c, widths[c]);
    grdFundList->installEventFilter(this);
    left->addWidget(grdFundList, 1);

    lblFundListDate = new QLabel(this);
    lblFundListDate->setObjectName(QStringLiteral("lblFundListDate"));
    lblFundNote = new QLabel(QStringLiteral("(基金净值数据供用户参考)"), this);
    lblFundNote->setObjectName(QStringLiteral("lblFundNote"));
    left->addWidget(lblFundListDate);
    left->addWidget(lblFundNote);

    auto *right = new QVBoxLayout;
    lblFundName = new QLabel(this);
    lblFundName->setObjectName(QStringLiteral("lblFundName"));
    lblFundName->setWordWrap(true);
    fundDetailModel = new FundTableModel({QStringLiteral("日期"), QStringLiteral("净值"), QStringLiteral("收益率")}, 2,
                                         {1, 2}, this);
    grdFundDetail = makeGrid(this, "grdFundDetail", fundDetailModel);
    grdFundDetail->setAccessibleName(QStringLiteral("基金近期净值"));
    grdFundDetail->horizontalHeader()->resizeSection(0, 90);
    grdFundDetail->horizontalHeader()->resizeSection(1, 70);
    grdFundDetail->horizontalHeader()->resizeSection(2, 70);
    // Room for the four rows it shows.
    grdFundDetail->setFixedSize(90 + 70 + 70 + 4,
                                grdFundDetail->horizontalHeader()->sizeHint().height() +
                                    4 * grdFundDetail->verticalHeader()->defaultSectionSize() + 4);
    right->addWidget(lblFundName);
    right->addWidget(grdFundDetail);
    right->addStretch();
    outer->addLayout(right);
    lblFundName->setFixedWidth(grdFundDetail->width());
    grdFundDetail->hide();
    lblFundName->hide();

    connect(pageFundlist, &QTabWidget::currentChanged, this, [this](int n) {
        if (!m_showing) m_host.guard([this, n] { ShowPage(n); });
    });
    connect(grdFundList, &QTableView::doubleClicked, this,
            [this](const QModelIndex &i) { m_host.guard([this, i] { ShowDetails(i.row()); }); });
}

void FundListView::open(int code)
{
    activateAs(code);
    TMain &main = m_host.app();
    const QString my = m_host.user().MyIni;
    m_openStatus.clear();
    FundDownload::Automatic(main, my, m_host.frame(), [this](const QString &t) {
        m_openStatus = t;
        m_host.showStatus(t);
    });
    m_showing = true;
    pageFundlist->setCurrentIndex(0);
    m_showing = false;
    ShowPage(0);
    m_openStatus.clear();
    grdFundList->setFocus();
    m_host.refreshPanes();
}

void FundListView::requery() { ShowPage(pageFundlist->currentIndex()); }

void FundListView::ShowPage(int n)
{
    grdFundDetail->hide();
    lblFundName->hide();
    fundListModel->clear();
    TMain &main = m_host.app();
    const QString my = m_host.user().MyIni;
    const FundListLoad load = LoadFundList(main, n, my);
    // No list downloaded yet (no server, no connection): the page is empty
    // and the status bar says why; only a broken file is worth a box.
    // (When the opening has just said why, that line stays.)
    if (load.missing) {
        if (m_openStatus.isEmpty()) m_host.showStatus(QStringLiteral("还没有下载基金列表。“下载数据”可以下载。"));
    }
    else if (!load.ok)
        Messages::error(this, load.error);
    lblFundListDate->setText(QStringLiteral("基金数据日期：") + ReadFundListDate(my));
    // The funds read whole; a list that stopped on a broken line shows the
    // funds before it (the message says which line).
    QList<QStringList> rows;
    rows.reserve(load.readWhole);
    for (int i = 0; i < load.readWhole; ++i) {
        const TRFundlist &f = main.FundList[i];
        rows << QStringList{QString::number(i + 1), f.FundCode, f.FundName,
                            FormatNumber(f.FundNet, QStringLiteral("#,#0.0000")), f.FundReturn};
    }
    fundListModel->setRows(rows);
    if (!rows.isEmpty()) grdFundList->selectRow(0);
    // The list held is no longer the list of all funds the entry dialog searches.
    WriteCsv2Array(my, false);
}

void FundListView::ShowDetails(int row)
{
    if (row < 0 || row >= fundListModel->rowCount()) return;
    TMain &main = m_host.app();
    main.FundDetailCount = 0;
    main.QueryFundCode = fundListModel->text(row, 1);
    main.QueryMode = FundDetailQuery;
    {
        TfrmLoading loading(main, m_host.frame());
        loading.exec();
    }
    if (main.FundDetailCount <= 0) {
        // Nothing to show for this fund: no earlier fund's NAVs stay in view either.
        grdFundDetail->hide();
        lblFundName->hide();
        return;
    }
    lblFundName->setText(fundListModel->text(row, 2));
    QList<QStringList> rows;
    for (int i = 0; i < qMin(main.FundDetailCount, 4); ++i) {
        const TRFundDetail &d = main.FundDetails[i];
        rows << QStringList{d.NetDate, FormatNumber(d.FundNet, QStringLiteral("#,#0.0000")), d.DayReturns};
    }
    fundDetailModel->setRows(rows);
    lblFundName->show();
    grdFundDetail->show();
}

bool FundListView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grdFundList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            const int row = grdFundList->currentIndex().row();
            m_host.guard([this, row] { ShowDetails(row); });
            return true;
        }
    }
    return View::eventFilter(watched, event);
}
