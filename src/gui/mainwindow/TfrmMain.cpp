#include "TfrmMain.h"

#include "app/Clock.h"
#include "dialogs/TfrmNewUser.h"
#include "dialogs/TfrmShouZhiInput.h"
#include "dialogs/TfrmUserLogin.h"
#include "money/Amount.h"
#include "money/NumberFormat.h"
#include "platform/Connectivity.h"
#include "platform/StartCounter.h"
#include "settings/IniFile.h"
#include "settings/NumberedList.h"
#include "settings/TextHelpers.h"
#include "settings/VeloraError.h"
#include "store/StoreGrid.h"
#include "users/UserAccounts.h"
#include "views/ShouZhiView.h"
#include "widgets/FormHelpers.h"
#include "widgets/MessageService.h"
#include "widgets/StoreGridView.h"
#include "widgets/ToolbarLayout.h"

#include <QAction>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>

TfrmMain::TfrmMain(const QString &appFolder, QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Velora-理财账本-客户端"));
    // 宋体 9 pt where the system has it; the CJK font of the system otherwise.
    const QStringList families = QFontDatabase::families();
    for (const QString &f : {QStringLiteral("宋体"), QStringLiteral("SimSun")}) {
        if (families.contains(f)) {
            setFont(QFont(f, 9));
            break;
        }
    }

    // Start count: read, add this start, write back.
    m_startCount = StartCounter::CountThisStart(Clock::now());

    // 1. Shared objects exist as members. 2. The view registry.
    ViewRegistry[ViewShouZhi] = {&ShouZhiStore, QStringLiteral("shouzhi")};
    ViewRegistry[ViewSZKind] = {&AnalysisStore, QString()};
    ViewRegistry[ViewTrans] = {&TransStore, QStringLiteral("trans")};
    ViewRegistry[ViewBudget] = {&BudgetStore, QStringLiteral("budget")};
    ViewRegistry[ViewPrice] = {&PriceStore, QStringLiteral("price")};
    ViewRegistry[ViewFund] = {&FundStore, QStringLiteral("fund")};
    // 3. Folders and files. 4. Title.
    Main.SetAppFolder(appFolder);
    Main.AppTitle = QStringLiteral("Velora-理财账本");
    Messages::setCaption(Main.AppTitle);

    createActions();
    createPages();
    createGroupBar();
    createStatusPanes();

    // 6. Connectivity, then every 3000 ms.
    m_connectivity = std::make_unique<LinuxConnectivity>();
    tmrCheckInternet = new QTimer(this);
    tmrCheckInternet->setObjectName(QStringLiteral("tmrCheckInternet"));
    tmrCheckInternet->setInterval(3000);
    connect(tmrCheckInternet, &QTimer::timeout, this, &TfrmMain::CheckInternet);
    tmrCheckInternet->start();
    CheckInternet();

    // The windows created at start, after the main window.
    frmNewUser = new TfrmNewUser(Main, this);
    frmShouZhiInput = new TfrmShouZhiInput(*this);

    // Design size, centred; shown maximized.
    resize(1049, 692);
    if (QScreen *s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
    setWindowState(Qt::WindowMaximized);
}

TfrmMain::~TfrmMain() = default;

QAction *TfrmMain::makeAction(const QString &name, const QString &caption, bool enabled)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    a->setEnabled(enabled);
    addAction(a);
    return a;
}

QAction *TfrmMain::Action(const QString &name) const { return findChild<QAction *>(name); }

void TfrmMain::createActions()
{
    QStyle *st = style();
    actInsertRecord = makeAction(QStringLiteral("actInsertRecord"), QStringLiteral("增加"));
    actInsertRecord->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    actInsertRecord->setIcon(st->standardIcon(QStyle::SP_FileDialogNewFolder));
    actEditRecord = makeAction(QStringLiteral("actEditRecord"), QStringLiteral("修改"));
    actEditRecord->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    actEditRecord->setIcon(st->standardIcon(QStyle::SP_FileDialogDetailedView));
    actDeleteRecord = makeAction(QStringLiteral("actDeleteRecord"), QStringLiteral("删除"));
    actDeleteRecord->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    actDeleteRecord->setIcon(st->standardIcon(QStyle::SP_TrashIcon));
    for (QAction *a : {actInsertRecord, actEditRecord, actDeleteRecord}) a->setShortcutContext(Qt::ApplicationShortcut);
    connect(actInsertRecord, &QAction::triggered, this, &TfrmMain::InsertRecord);
    connect(actEditRecord, &QAction::triggered, this, &TfrmMain::EditRecord);
    connect(actDeleteRecord, &QAction::triggered, this, &TfrmMain::DeleteRecord);
    actInsertRecord->setEnabled(false);
    actEditRecord->setEnabled(false);
    actDeleteRecord->setEnabled(false);

    // Views and tools that later work brings stay disabled until then.
    makeAction(QStringLiteral("actFuncShouZhi"), QStringLiteral("收支"));
    makeAction(QStringLiteral("actFuncSZKind"), QStringLiteral("收支归类分析"), false);
    makeAction(QStringLiteral("actFuncMAK"), QStringLiteral("收支年度分析"), false);
    makeAction(QStringLiteral("actFuncTrans"), QStringLiteral("转账记录"), false);
    makeAction(QStringLiteral("actFuncBudget"), QStringLiteral("预算"), false);
    makeAction(QStringLiteral("actFuncPrice"), QStringLiteral("物品单价"), false);
    makeAction(QStringLiteral("actFuncFund"), QStringLiteral("基金交易管理"), false);
    makeAction(QStringLiteral("actFundList"), QStringLiteral("基金列表"), false);
    makeAction(QStringLiteral("actFuncSetup"), QStringLiteral("设置"), false);
    QAction *newUser = makeAction(QStringLiteral("actFuncNewUser"), QStringLiteral("新建用户"));
    makeAction(QStringLiteral("actFuncCalc"), QStringLiteral("计算器"), false);
    makeAction(QStringLiteral("actFuncCheckUpdate"), QStringLiteral("检查新版本"), false);
    QAction *exit = makeAction(QStringLiteral("actFuncExit"), QStringLiteral("退出"));
    makeAction(QStringLiteral("actFuncAbout"), QStringLiteral("关于本软件"), false);
    connect(newUser, &QAction::triggered, this, &TfrmMain::newUserCommand);
    connect(exit, &QAction::triggered, this, &QWidget::close);
}

void TfrmMain::createGroupBar()
{
    barMain = new QToolBox(this);
    barMain->setObjectName(QStringLiteral("barMain"));
    barMain->setMinimumWidth(150);
    barMain->setMaximumWidth(180);
    struct Group {
        const char *caption;
        QStringList actions;
    };
    const Group groups[] = {
        {"收支", {"actFuncShouZhi", "actFuncSZKind", "actFuncMAK", "actFuncTrans", "actFuncBudget", "actFuncPrice"}},
        {"基金管理", {"actFuncFund", "actFundList"}},
        {"设置", {"actFuncSetup", "actFuncNewUser"}},
        {"系统/工具", {"actFuncCalc", "actFuncCheckUpdate", "actFuncExit"}},
        {"帮助", {"actFuncAbout"}},
    };
    int index = 0;
    for (const Group &g : groups) {
        auto *page = new QWidget(barMain);
        page->setObjectName(QStringLiteral("groupBar%1").arg(index++));
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(4, 4, 4, 4);
        for (const QString &name : g.actions) {
            auto *button = new QToolButton(page);
            button->setObjectName(QStringLiteral("btnBar_") + name);
            button->setDefaultAction(Action(name));
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            button->setAutoRaise(true);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            layout->addWidget(button);
        }
        layout->addStretch();
        const int at = barMain->addItem(page, QString::fromUtf8(g.caption));
        if (QString::fromUtf8(g.caption) == QStringLiteral("基金管理"))
            barMain->setItemIcon(at, style()->standardIcon(QStyle::SP_DriveNetIcon)); // the special group
    }
    if (QAction *a = Action(QStringLiteral("actFuncShouZhi")))
        connect(a, &QAction::triggered, this, [this] { Guard([this] { viewShouZhi->OpenView(); }); });
}

void TfrmMain::createPages()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("panMainClient"));
    auto *outer = new QHBoxLayout(central);
    outer->setContentsMargins(2, 2, 2, 2);
    pageMain = new QStackedWidget(central);
    pageMain->setObjectName(QStringLiteral("pageMain"));

    viewShouZhi = new ShouZhiView(*this, pageMain);
    pageMain->addWidget(viewShouZhi);
    // The pages of the other views; their commands stay disabled until they are built.
    for (const char *name : {"tabSZKind", "tabTrans", "tabMAK", "tabBudget", "tabPrice", "tabFund", "tabFundList"}) {
        auto *page = new QWidget(pageMain);
        page->setObjectName(QString::fromLatin1(name));
        pageMain->addWidget(page);
    }

    auto *right = new QVBoxLayout;
    right->addWidget(pageMain, 1);
    auto *panInfo = new QWidget(central);
    panInfo->setObjectName(QStringLiteral("panInfo"));
    auto *info = new QHBoxLayout(panInfo);
    info->setContentsMargins(4, 2, 4, 2);
    auto pane = [&](const char *name, int width) {
        auto *l = new QLabel(panInfo);
        l->setObjectName(QString::fromLatin1(name));
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setMinimumWidth(width);
        info->addWidget(l);
        return l;
    };
    panShouru = pane("panShouru", 160);
    panZhichu = pane("panZhichu", 160);
    panYuE = pane("panYuE", 160);
    lblDateRange = new QLabel(panInfo);
    lblDateRange->setObjectName(QStringLiteral("lblDateRange"));
    info->addWidget(lblDateRange);
    info->addStretch();
    right->addWidget(panInfo);

    outer->addLayout(right, 1);
    setCentralWidget(central);
}

void TfrmMain::createStatusPanes()
{
    auto *bar = statusBar();
    bar->setObjectName(QStringLiteral("statusMain"));
    auto pane = [&](const char *name, int stretch) {
        auto *l = new QLabel(bar);
        l->setObjectName(QString::fromLatin1(name));
        bar->addWidget(l, stretch);
        return l;
    };
    panUsername = pane("panUsername", 0);
    panUseCount = pane("panUseCount", 0);
    panInternet = pane("panInternet", 0);
    panMessage = pane("panMessage", 1);
    panUseCount->hide();
    // The group bar sits at the left of the whole window.
    auto *dockHost = centralWidget();
    auto *outer = qobject_cast<QHBoxLayout *>(dockHost->layout());
    outer->insertWidget(0, barMain);
}

bool TfrmMain::Guard(const std::function<void()> &f)
{
    try {
        f();
        return true;
    } catch (const VeloraError &e) {
        Messages::error(this, e.message());
        return false;
    }
}

void TfrmMain::SetConnectivity(std::unique_ptr<IConnectivity> connectivity)
{
    m_connectivity = std::move(connectivity);
    CheckInternet();
}

void TfrmMain::CheckInternet()
{
    Main.InternetOn = m_connectivity->isConnected();
    panInternet->setText(Main.InternetOn ? QStringLiteral("互联网连接") : QStringLiteral("互联网没有连接"));
}

void TfrmMain::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    // The login runs once the window is on screen, from the event loop.
    if (User.LoginState != LoginOk && !m_showStepQueued) {
        m_showStepQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_showStepQueued = false;
            RunShowStep();
        });
    }
}

void TfrmMain::RunShowStep()
{
    if (User.LoginState == LoginOk) return;
    try {
        if (Main.GetUserCount() == 0) {
            frmNewUser->setTarget(&User);
            frmNewUser->exec();
            if (User.LoginState == UserAbandoned) {
                close();
                return;
            }
        }
        if (Main.GetUserCount() > 0) TfrmUserLogin::RunLogin(Main, User, this);
        if (User.LoginState == LoginOk) prepareLoggedIn();
        if (User.LoginState == LoginRefused) {
            close();
            return;
        }
        if (User.LoginState == LoginOk &&
            !IniValueExists(User.MyIni, QStringLiteral("shouzhi"), QStringLiteral("showbigcolor"))) {
            WriteIniString(User.MyIni, QStringLiteral("shouzhi"), QStringLiteral("showbigcolor"), QStringLiteral("1"));
            WriteIniFloat(User.MyIni, QStringLiteral("shouzhi"), QStringLiteral("showbig"), 1000);
        }
    } catch (const VeloraError &e) {
        Messages::error(this, e.message());
    }
}

void TfrmMain::prepareLoggedIn()
{
    panUsername->setText(QStringLiteral("当前用户: ") + User.NickName);
    RefreshStartCount();
    UpdateUserTemplates(Main, User);
    // A payment-mode list of exactly the three built-in modes gains the prepaid card.
    if (ReadList(User.ListIni, QStringLiteral("shouzhi"), QStringLiteral("paymode")).size() == 3) {
        WriteIniString(User.ListIni, QStringLiteral("shouzhi_paymode"), QStringLiteral("s4"), QStringLiteral("消费卡"));
        WriteIniInteger(User.ListIni, QStringLiteral("shouzhi_paymode"), QStringLiteral("count"), 4);
    }
    openPriceStore();
    Guard([this] {
        viewShouZhi->OpenView();
        ShouZhiStore.DefaultSort();
    });
    if (User.UserID != 1) {
        Action(QStringLiteral("actFuncNewUser"))->setVisible(false);
        if (auto *b = findChild<QToolButton *>(QStringLiteral("btnBar_actFuncNewUser"))) b->hide();
    }
    WriteIniString(Main.UsersIni, QStringLiteral("login"), QStringLiteral("lastlogin"), User.NickName);
    Guard([this] { viewShouZhi->ApplyStartupRange(); });
    viewShouZhi->RestoreToolbarLayout();
}

void TfrmMain::openPriceStore()
{
    // The goods-price view is opened first at login: its table exists from then on.
    Guard([this] { PriceStore.Open(User.UserFolder, QStringLiteral("price")); });
}

void TfrmMain::newUserCommand()
{
    // The dialog created at start, filling a record of its own: the
    // logged-in user stays as they are.
    TUser other;
    frmNewUser->setTarget(&other);
    frmNewUser->exec();
    frmNewUser->setTarget(nullptr);
}

void TfrmMain::RefreshStartCount()
{
    const bool show = ReadIniBool(User.MyIni, QStringLiteral("shouzhi"), QStringLiteral("showusecount"), false);
    panUseCount->setVisible(show);
    if (show) panUseCount->setText(QStringLiteral("第%1次使用").arg(m_startCount));
}

void TfrmMain::CloseRangePanels()
{
    if (viewShouZhi) viewShouZhi->HideRangePanel();
    if (QWidget *budget = findChild<QWidget *>(QStringLiteral("panBudgetDateRange"))) budget->hide();
}

void TfrmMain::SetViewCaption(const QString &suffix) { setWindowTitle(Main.AppTitle + suffix); }

StoreGridView *TfrmMain::CurrentGrid() const
{
    if (Main.CurrentView == ViewShouZhi) return viewShouZhi->grid();
    return nullptr;
}

void TfrmMain::RefreshPanes()
{
    auto stat = [this](TMoney &store, int kind) {
        store.StatKind = kind;
        store.ComputeStat();
        return FormatAmount(store.StatAmount, QStringLiteral(",#0.00"));
    };
    switch (Main.CurrentView) {
    case ViewShouZhi: {
        panShouru->setText(QStringLiteral("收入: ") + stat(ShouZhiStore, 5000));
        panZhichu->setText(QStringLiteral("支出: ") + stat(ShouZhiStore, 5001));
        break;
    }
    case ViewTrans:
        panShouru->clear();
        panZhichu->clear();
        break;
    case ViewBudget:
        panShouru->clear();
        panZhichu->setText(QStringLiteral("支出: ") + stat(BudgetStore, 6014));
        break;
    case ViewMak:
        panShouru->setText(QStringLiteral("收入: ") + stat(MakStore, 6013));
        panZhichu->setText(QStringLiteral("支出: ") + stat(MakStore, 6012));
        break;
    default: break;
    }
    if (Main.CurrentView == ViewShouZhi || Main.CurrentView == ViewSZKind || Main.CurrentView == ViewTrans) {
        if (ShouZhiStore.QueryKind == QueryAll) {
            lblDateRange->setText(QStringLiteral("日期：全部"));
        } else {
            const QString b = ShouZhiStore.BeginDate.toString(QStringLiteral("yyyy-MM-dd"));
            const QString e = ShouZhiStore.EndDate.toString(QStringLiteral("yyyy-MM-dd"));
            lblDateRange->setText(b == e ? b : QStringLiteral("从") + b + QStringLiteral("到") + e);
        }
    } else if (Main.CurrentView == ViewMak) {
        lblDateRange->setText(QStringLiteral("%1年").arg(MakStore.AnalysisYear));
    }
    // The balance from the digits of the two panes, read as fen.
    if (!panShouru->text().isEmpty() && !panZhichu->text().isEmpty()) {
        const Amount income = Amount::fromFen(KeepDigits(panShouru->text()).toLongLong());
        const Amount expense = Amount::fromFen(KeepDigits(panZhichu->text()).toLongLong());
        panYuE->setText(QStringLiteral("余额: ") + FormatAmount(income - expense, QStringLiteral(",#0.00;-,#0.00;0.00")));
    } else {
        panYuE->clear();
    }
}

void TfrmMain::UpdateAvailability()
{
    StoreGridView *g = CurrentGrid();
    const bool rows = g && g->grid()->rowCount() > 0;
    actEditRecord->setEnabled(rows);
    actDeleteRecord->setEnabled(rows);
}

void TfrmMain::InsertRecord() { openEntryDialog(EditAdd); }

void TfrmMain::EditRecord() { openEntryDialog(EditChange); }

void TfrmMain::openEntryDialog(int mode)
{
    CloseRangePanels();
    // Only the views with an entry dialog take part; the others do nothing.
    if (Main.CurrentView != ViewShouZhi) return;
    if (mode == EditChange && (!CurrentGrid() || CurrentGrid()->grid()->currentRow() < 0)) return;
    ShouZhiStore.EditMode = mode;
    frmShouZhiInput->exec();
    Guard([this] { viewShouZhi->AfterRecordChanged(); });
}

void TfrmMain::DeleteRecord()
{
    CloseRangePanels();
    if (Main.CurrentView != ViewShouZhi) return;
    StoreGridView *view = CurrentGrid();
    StoreGrid *g = view ? view->grid() : nullptr;
    if (!g || g->currentRow() < 0) return;
    const int row = g->currentRow();
    const int sourceCol = g->columnIndex(QStringLiteral("source"));
    if (sourceCol >= 0 && !g->cellText(row, sourceCol).isEmpty()) {
        if (!Messages::question(this,
                                QStringLiteral("您选中的记录是通过\"收支方案\"功能增加后自动\r\n同步到收支中。删除的话有可能造成数据不同步，\r\n"
                                               "建议您在收支方案功能中进行删除。\r\n\r\n如果您确认要收支中删除的话，请选择\"是\"按钮。"),
                                false, true))
            return;
    }
    const int id = int(g->cellValue(row, 0).toLongLong());
    if (!Messages::question(this, QStringLiteral("请确认是否要删除该记录？"))) return;
    const bool ok = Guard([&] {
        ShouZhiStore.DeleteById(id);
        viewShouZhi->Requery();
    });
    if (!ok) return;
    Messages::information(this, QStringLiteral("记录已经删除"));
}

void TfrmMain::closeEvent(QCloseEvent *e)
{
    if (!m_closed) {
        m_closed = true;
        try {
            // The per-assignee menu entries of the analysis view.
            if (!User.ListIni.isEmpty()) {
                const int count = ReadIniInteger(User.ListIni, QStringLiteral("shouzhi_applyto"), QStringLiteral("count"), 0);
                for (int i = 0; i < count; ++i)
                    for (int tag : {301 + i, 401 + i})
                        if (QObject *o = FindComponentByTag(this, tag)) o->deleteLater();
            }
            if (User.LoginState == LoginOk)
                WriteIniString(User.MyIni, QStringLiteral("fund"), QStringLiteral("csv2array"), QStringLiteral("0"));
        } catch (const VeloraError &err) {
            Messages::error(this, err.message());
        }
    }
    QMainWindow::closeEvent(e);
}
