#include "TfrmMain.h"

#include <QSysInfo>

#include "HistoryCommands.h"
#include "RepeatCommands.h"
#include "app/Clock.h"
#include "backup/TfrmBackup.h"
#include "settings/PrivateFiles.h"
#include "about/TfrmAbout.h"
#include "about/UpdateCheck.h"
#include "dialogs/TfrmCustomToolbar.h"
#include "dialogs/TfrmNewUser.h"
#include "dialogs/TfrmUserLogin.h"
#include "import/TfrmImport.h"
#include "money/Amount.h"
#include "money/NumberFormat.h"
#include "platform/Calculator.h"
#include "platform/Connectivity.h"
#include "platform/SystemFacts.h"
#include "print/PrintService.h"
#include "setup/TfrmSetup.h"
#include "platform/StartCounter.h"
#include "settings/IniFile.h"
#include "settings/NumberedList.h"
#include "settings/TextHelpers.h"
#include "settings/VeloraError.h"
#include "store/CsvExport.h"
#include "store/StoreGrid.h"
#include "sync/SyncSession.h"
#include "sync/TfrmSync.h"
#include "users/ChartIniUpgrade.h"
#include "users/UserAccounts.h"
#include "views/BudgetView.h"
#include "views/FundListView.h"
#include "views/FundView.h"
#include "views/PriceView.h"
#include "views/MakView.h"
#include "views/TrendView.h"
#include "views/SZKindView.h"
#include "views/ShouZhiView.h"
#include "views/TransView.h"
#include "widgets/KeyboardToolbar.h"

#include <QToolBar>
#include "views/View.h"
#include "widgets/FormHelpers.h"
#include "widgets/GroupBar.h"
#include "widgets/KeyboardFocusMark.h"
#include "widgets/MessageService.h"
#include "widgets/StoreGridView.h"
#include "widgets/ToolbarLayout.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHeaderView>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QStackedWidget>
#include <QApplication>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>

TfrmMain::TfrmMain(const QString &appFolder, QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Velora-理财账本-客户端"));
    setFont(WindowFont(QFontDatabase::families(), QApplication::font()));

    // Start count: read, add this start, write back.
    m_startCount = StartCounter::CountThisStart(Clock::now());

    // 1. Shared objects exist as members. 3. Folders and files. 4. Title.
    Main.SetAppFolder(appFolder);
    Main.AppTitle = QStringLiteral("Velora-理财账本");
    Messages::setCaption(Main.AppTitle);

    // Focus frames show as soon as the user types, not only after a Tab.
    KeyboardFocusMark::install();
    createActions();
    createGroupBar();
    createPages();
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
    frmSetup = new TfrmSetup(Main, User, TransStore, this);

    // The system services: update check, calculator, facts for the about box.
    m_update = new UpdateCheck(*this, this);
    SetCalculator(new LinuxCalculatorLauncher());
    m_facts = std::make_unique<LinuxSystemFacts>();
    qApp->installEventFilter(this);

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

    // Printing, export and toolbar customisation act on the current view;
    // every view's toolbar carries buttons for them. Enabled as the current
    // view can serve them.
    QAction *preview = makeAction(QStringLiteral("actFuncPrintPreview"), QStringLiteral("打印预览"), false);
    preview->setIcon(st->standardIcon(QStyle::SP_FileDialogContentsView));
    QAction *print = makeAction(QStringLiteral("actFuncPrint"), QStringLiteral("打印"), false);
    print->setIcon(st->standardIcon(QStyle::SP_DialogOkButton));
    // The printout as a PDF file, for a statement sent without a printer.
    QAction *pdf = makeAction(QStringLiteral("actFuncExportPDF"), QStringLiteral("导出PDF"), false);
    pdf->setIcon(st->standardIcon(QStyle::SP_DialogSaveButton));
    pdf->setToolTip(QStringLiteral("把当前电子表格的打印页面保存为PDF文件"));
    pdf->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+E")));
    QAction *csv = makeAction(QStringLiteral("actFuncExportCSV"), QString(), false);
    csv->setIcon(st->standardIcon(QStyle::SP_DialogSaveButton));
    QAction *custom = makeAction(QStringLiteral("actFuncCustomToolbar"), QString(), false);
    custom->setIcon(st->standardIcon(QStyle::SP_FileDialogListView));
    custom->setToolTip(QStringLiteral("定义工具栏按钮"));
    csv->setToolTip(QStringLiteral("导出数据为excel\r可以打开的csv格式"));
    // Reached from the keyboard too, wherever the focus is in the window.
    print->setShortcut(QKeySequence::Print);
    preview->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+P")));
    connect(preview, &QAction::triggered, this, &TfrmMain::PrintPreview);
    connect(print, &QAction::triggered, this, &TfrmMain::PrintGrid);
    connect(pdf, &QAction::triggered, this, &TfrmMain::ExportPDF);
    connect(csv, &QAction::triggered, this, &TfrmMain::ExportCSV);
    connect(custom, &QAction::triggered, this, &TfrmMain::CustomizeToolbar);

    // Views and tools that later work brings stay disabled until then.
    makeAction(QStringLiteral("actFuncShouZhi"), QStringLiteral("收支"));
    makeAction(QStringLiteral("actFuncSZKind"), QStringLiteral("收支归类分析"), false);
    makeAction(QStringLiteral("actFuncMAK"), QStringLiteral("收支年度分析"), false);
    makeAction(QStringLiteral("actFuncTrend"), QStringLiteral("收支趋势"), false);
    makeAction(QStringLiteral("actFuncTrans"), QStringLiteral("转账记录"), false);
    makeAction(QStringLiteral("actFuncBudget"), QStringLiteral("预算"), false);
    makeAction(QStringLiteral("actFuncPrice"), QStringLiteral("物品单价"), false);
    makeAction(QStringLiteral("actFuncFund"), QStringLiteral("基金交易管理"), false);
    makeAction(QStringLiteral("actFundList"), QStringLiteral("基金列表"), false);
    QAction *setup = makeAction(QStringLiteral("actFuncSetup"), QStringLiteral("设置"));
    QAction *newUser = makeAction(QStringLiteral("actFuncNewUser"), QStringLiteral("新建用户"));
    QAction *calc = makeAction(QStringLiteral("actFuncCalc"), QStringLiteral("计算器"));
    QAction *importBill = makeAction(QStringLiteral("actFuncImportBill"), QStringLiteral("导入账单"));
    connect(importBill, &QAction::triggered, this, &TfrmMain::importBillCommand);
    QAction *backup = makeAction(QStringLiteral("actFuncBackup"), QStringLiteral("备份与恢复"));
    backup->setShortcut(QKeySequence(QStringLiteral("Ctrl+B"))); // reached from the keyboard too
    connect(backup, &QAction::triggered, this, &TfrmMain::backupCommand);
    QAction *sync = makeAction(QStringLiteral("actFuncSync"), QStringLiteral("多台电脑同步"));
    connect(sync, &QAction::triggered, this, &TfrmMain::syncCommand);
    QAction *update = makeAction(QStringLiteral("actFuncCheckUpdate"), QStringLiteral("检查新版本"));
    QAction *exit = makeAction(QStringLiteral("actFuncExit"), QStringLiteral("退出"));
    QAction *about = makeAction(QStringLiteral("actFuncAbout"), QStringLiteral("关于本软件"));
    connect(setup, &QAction::triggered, this, &TfrmMain::SetupCommand);
    connect(newUser, &QAction::triggered, this, &TfrmMain::newUserCommand);
    connect(calc, &QAction::triggered, this, &TfrmMain::CalculatorCommand);
    connect(update, &QAction::triggered, this, [this] { m_update->Manual(); });
    connect(exit, &QAction::triggered, this, &QWidget::close);
    // Undo, redo and the history window of the user's records.
    m_history = new HistoryCommands(*this);
    // Standing orders: the copies due, and the window of the rules.
    m_repeats = new RepeatCommands(*this);
    connect(about, &QAction::triggered, this, &TfrmMain::AboutCommand);
}

void TfrmMain::createGroupBar()
{
    auto *bar = new GroupBar(this);
    barMain = bar;
    barMain->setObjectName(QStringLiteral("barMain"));
    barMain->setMinimumWidth(150);
    barMain->setMaximumWidth(180);
    struct Group {
        const char *caption;
        QStringList actions;
    };
    const Group groups[] = {
        {"收支", {"actFuncShouZhi", "actFuncSZKind", "actFuncMAK", "actFuncTrend", "actFuncTrans", "actFuncBudget", "actFuncPrice"}},
        {"基金管理", {"actFuncFund", "actFundList"}},
        {"设置", {"actFuncSetup", "actFuncNewUser"}},
        {"系统/工具", {"actFuncImportBill", "actFuncBackup", "actFuncSync", "actFuncCalc", "actFuncCheckUpdate", "actUndoRecord", "actRedoRecord",
                       "actFuncHistory", "actFuncRepeat", "actFuncExit"}},
        {"帮助", {"actFuncAbout"}},
    };
    int index = 0;
    for (const Group &g : groups) {
        QList<QAction *> actions;
        for (const QString &name : g.actions) actions << Action(name);
        bar->addGroup(QString::fromUtf8(g.caption), actions, QStringLiteral("groupBar%1").arg(index++),
                      QStringLiteral("btnBar_"));
        if (QString::fromUtf8(g.caption) == QStringLiteral("基金管理"))
            barMain->setItemIcon(barMain->count() - 1, style()->standardIcon(QStyle::SP_DriveNetIcon)); // the special group
    }
    // The group headers are Tab stops too (Space opens a group), so every
    // command of the bar is reached from the keyboard: each header is
    // followed by the commands of its group.
    // The style draws no focus mark on flat buttons: the bar shows its own.
    barMain->setStyleSheet(QStringLiteral("QToolButton:focus { border: 1px dotted palette(text); }"
                                          "QToolBox::tab:focus { border: 1px dotted palette(text); }"));
    QList<QAbstractButton *> headers;
    for (QAbstractButton *b : barMain->findChildren<QAbstractButton *>())
        if (b->inherits("QToolBoxButton")) headers << b; // in the order of the groups
    QWidget *previous = nullptr;
    for (int i = 0; i < headers.size() && i < barMain->count(); ++i) {
        headers[i]->setFocusPolicy(Qt::TabFocus);
        if (previous) QWidget::setTabOrder(previous, headers[i]);
        previous = headers[i];
        for (QToolButton *command : barMain->widget(i)->findChildren<QToolButton *>()) {
            QWidget::setTabOrder(previous, command);
            previous = command;
        }
    }
    // The frames the bar puts around each group are no stop of their own.
    for (QAbstractScrollArea *frame : barMain->findChildren<QAbstractScrollArea *>()) frame->setFocusPolicy(Qt::NoFocus);
}

void TfrmMain::createPages()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("panMainClient"));
    auto *outer = new QHBoxLayout(central);
    outer->setContentsMargins(2, 2, 2, 2);
    pageMain = new QStackedWidget(central);
    pageMain->setObjectName(QStringLiteral("pageMain"));

    // The views, one registration each; a view's page, store and group-bar
    // command come with it.
    // The goods prices open at login before the ledger, which opens last and stays shown.
    registerView(new PriceView(*this, PriceStore, pageMain));
    registerView(new ShouZhiView(*this, ShouZhiStore, pageMain));
    registerView(new TransView(*this, TransStore, TransBalStore, ShouZhiStore, pageMain));
    registerView(new BudgetView(*this, BudgetStore, pageMain));
    registerView(new SZKindView(*this, AnalysisStore, ShouZhiStore, Chart, pageMain));
    registerView(new MakView(*this, MakStore, pageMain));
    registerView(new TrendView(*this, ShouZhiStore, pageMain));
    registerView(new FundView(*this, FundStore, pageMain));
    registerView(new FundListView(*this, pageMain));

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

QFont TfrmMain::WindowFont(const QStringList &families, const QFont &desktop)
{
    // 宋体 where the system has it, the system's CJK font otherwise; in the
    // size of the desktop's font when the user chose a larger one, 9 pt at least.
    QFont font = desktop;
    for (const QString &f : {QStringLiteral("宋体"), QStringLiteral("SimSun")}) {
        if (families.contains(f)) {
            font.setFamily(f);
            break;
        }
    }
    if (desktop.pointSizeF() < 9) font.setPointSizeF(9);
    return font;
}

void TfrmMain::registerView(View *view)
{
    m_views << view;
    pageMain->addWidget(view);
    // The view's commands are reached from the keyboard as a family sees them.
    for (QToolBar *bar : view->findChildren<QToolBar *>()) MakeToolbarKeyboardReachable(bar);
    for (int code : view->codes()) m_viewByCode.insert(code, view);
    const QString command = view->openCommand();
    if (command.isEmpty()) return;
    QAction *open = Action(command);
    Q_ASSERT(open);
    if (!open) return;
    open->setEnabled(true);
    const int code = view->codes().value(0);
    connect(open, &QAction::triggered, this, [this, view, code] {
        CloseRangePanels();
        Guard([view, code] { view->open(code); });
    });
}

void TfrmMain::activate(View *view, int code, const QString &captionSuffix)
{
    Main.CurrentView = code;
    m_current = view;
    pageMain->setCurrentWidget(view);
    setWindowTitle(Main.AppTitle + captionSuffix);
    UpdateAvailability();
}

void TfrmMain::showStatus(const QString &text)
{
    m_statusText = text;
    panMessage->setText(text);
}

void TfrmMain::showHint(const QString &hint) { panMessage->setText(hint.isEmpty() ? m_statusText : hint); }

bool TfrmMain::event(QEvent *e)
{
    // A control's long hint goes to the message pane, not over the other panes.
    if (e->type() == QEvent::StatusTip) {
        showHint(static_cast<QStatusTipEvent *>(e)->tip());
        return true;
    }
    return QMainWindow::event(e);
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *e)
{
    // The hint event of a control in a dialog stops at the dialog's window:
    // the dialogs of this window show theirs in its status bar as well.
    if (e->type() == QEvent::StatusTip && watched != this) {
        if (auto *w = qobject_cast<QWidget *>(watched); w && w->isWindow())
            for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
                if (p == this) {
                    showHint(static_cast<QStatusTipEvent *>(e)->tip());
                    return true;
                }
    }
    return QMainWindow::eventFilter(watched, e);
}

TMoney *TfrmMain::sharedStore(const QString &table)
{
    const std::pair<const char *, TMoney *> stores[] = {{"shouzhi", &ShouZhiStore}, {"trans", &TransStore},
                                                       {"transbal", &TransBalStore}, {"budget", &BudgetStore},
                                                       {"price", &PriceStore}, {"fund", &FundStore}};
    for (const auto &[name, store] : stores)
        if (table == QLatin1String(name)) return store;
    return nullptr;
}

View *TfrmMain::ViewForTable(const QString &table) const
{
    for (View *v : m_views)
        if (v->showsTable(table)) return v;
    return nullptr;
}

bool TfrmMain::showRecord(const QString &table, qlonglong id)
{
    CloseRangePanels();
    View *v = ViewForTable(table);
    bool shown = false;
    if (v) {
        Guard([&] { shown = v->showRecord(id); });
    } else if (m_current) {
        // No view of that table: the view shown follows the data all the same.
        Guard([this] { m_current->requery(); });
    }
    UpdateAvailability();
    return shown;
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
    // The login runs once the window is on screen, from the event loop, and
    // once per start: showing the window again while the login or first-user
    // dialog waits (restored from minimised, raised by a second copy) must
    // not start a second one.
    if (!m_showStepStarted) {
        m_showStepStarted = true;
        QTimer::singleShot(0, this, &TfrmMain::RunShowStep);
    }
}

void TfrmMain::RunShowStep()
{
    if (User.LoginState == LoginOk || m_showStepRan) return;
    m_showStepStarted = m_showStepRan = true;
    try {
        if (Main.GetUserCount() == 0) {
            frmNewUser->setTarget(&User, true);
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
        // The copies of standing orders that fell due since the last run.
        if (User.LoginState == LoginOk) m_repeats->loggedIn();
        if (User.LoginState == LoginOk) m_update->Automatic();
    } catch (const VeloraError &e) {
        Messages::error(this, e.message());
    }
}

void TfrmMain::prepareLoggedIn()
{
    panUsername->setText(QStringLiteral("当前用户: ") + User.NickName);
    RefreshStartCount();
    // The ledger's check and the day's first backup, before anything writes:
    // a damaged ledger that is not restored is never opened.
    if (!TfrmBackup::AtLogin(User, this, [this](const QString &line) { showStatus(line); })) {
        User.LoginState = LoginRefused;
        return;
    }
    // Labels of charts a copy of chart.ini names wrongly, before the templates raise its version.
    UpgradeChartLabels(User);
    UpdateUserTemplates(Main, User);
    // A payment-mode list of exactly the three built-in modes gains the prepaid card (s4, then count).
    if (ReadList(User.ListIni, QStringLiteral("shouzhi"), QStringLiteral("paymode")).size() == 3)
        AppendToList(QStringLiteral("消费卡"), QStringLiteral("shouzhi"), User.ListIni, QStringLiteral("paymode"));
    const bool mayShare = offerJoinAtLogin();
    // Each view prepares what it needs from the start, in registration order
    // (the ledger opens last of all and stays the view shown).
    for (View *v : m_views)
        Guard([v] { v->loggedIn(); });
    // The family ledger's sync: changes captured from now on, the folder looked at.
    if (ShouZhiStore.IsConnected()) {
        delete m_sync;
        m_sync = new SyncSession(User.UserFolder, ShouZhiStore.SharedConnection(), this);
        connect(m_sync, &SyncSession::applied, this, &TfrmMain::refreshAfterSync);
        connect(m_sync, &SyncSession::problem, this, &TfrmMain::showStatus);
        // Not started for a ledger that is not the family's: 多台电脑同步 joins it.
        if (mayShare) Guard([this] {
            if (m_sync->start()) {
                const SyncFolder::Result r = m_sync->syncNow();
                if (!r.problems.isEmpty()) showStatus(r.problems.first());
            }
        });
    }
    m_history->loggedIn();
    if (User.UserID != 1) {
        Action(QStringLiteral("actFuncNewUser"))->setVisible(false);
        if (auto *b = findChild<QToolButton *>(QStringLiteral("btnBar_actFuncNewUser"))) b->hide();
    }
    WriteIniString(Main.UsersIni, QStringLiteral("login"), QStringLiteral("lastlogin"), User.NickName);
    // Files of an installation from before they were kept private are tightened now.
    QStringList refused = PrivateFiles::tighten(User.UserFolder);
    if (QFileInfo::exists(Main.UsersIni) && !PrivateFiles::makePrivate(Main.UsersIni)) refused << Main.UsersIni;
    if (!refused.isEmpty())
        showStatus(QStringLiteral("有 %1 个文件没能设为只有你的系统账户能读，例如 %2").arg(refused.size()).arg(QDir::toNativeSeparators(refused.first())));
}

void TfrmMain::backupCommand()
{
    CloseRangePanels();
    if (User.LoginState != LoginOk) return;
    // The sync rests while the window is open: a restore replaces the ledger
    // under it, and puts the sync's own bookkeeping back afterwards.
    const bool syncing = m_sync && m_sync->active();
    if (syncing) m_sync->stop();
    const bool restored = TfrmBackup::Run(User, this, [this](const QString &line) { showStatus(line); });
    // A restore replaced the ledger and the settings: the view shown reads them again.
    if (restored && m_current) Guard([this] { m_current->open(m_current->currentCode()); });
    // Started again unless the computer left the family ledger; a restored
    // ledger shared with the family goes out at once.
    if (syncing) Guard([this] {
        if (m_sync->start()) {
            const SyncFolder::Result r = m_sync->syncNow();
            if (!r.problems.isEmpty()) showStatus(r.problems.first());
        }
    });
}

bool TfrmMain::offerJoinAtLogin()
{
    const QString folder = SyncSession::FolderSetting(User.UserFolder);
    if (folder.isEmpty()) return true;
    bool joined = false;
    const bool looked = Guard([&] {
        const QString ledger = User.UserFolder + QStringLiteral("lumb.sqlite");
        const SyncSession::JoinCheck c = SyncSession::Check(ledger, folder);
        if (!c.familyThere || c.member) {
            joined = true; // the first computer of a family, or one of it already
            return;
        }
        if (c.localRecords == 0 && Messages::question(this, SyncSession::JoinQuestion(c.familyRecords), true)) {
            SyncSession::Join(ledger, folder, QSysInfo::machineHostName(), false);
            joined = true;
        }
    });
    // A ledger that did not take the family's: syncing it would number its
    // records like the first computer and send its own lists as changes.
    if (!joined)
        showStatus(looked ? QStringLiteral("本机的账本没有加入同步文件夹中的家庭账本，不同步。要加入或合并，请在“系统/工具 → 多台电脑同步”中选择这个文件夹。")
                          : QStringLiteral("没能加入同步文件夹中的家庭账本，不同步。可以在“系统/工具 → 多台电脑同步”中再试。"));
    return joined;
}

void TfrmMain::refreshAfterSync()
{
    if (m_current) Guard([this] { m_current->requery(); });
    RefreshPanes();
}

void TfrmMain::syncCommand()
{
    CloseRangePanels();
    if (User.LoginState != LoginOk || !m_sync) return;
    TfrmSync dialog(*m_sync, User.UserFolder, User.UserFolder + QStringLiteral("lumb.sqlite"), this);
    connect(&dialog, &TfrmSync::recordsChanged, this, [this] {
        // A join replaced the ledger under the stores: the view opens it again.
        if (m_current) Guard([this] { m_current->open(m_current->currentCode()); });
        RefreshPanes();
    });
    dialog.exec();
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

void TfrmMain::importBillCommand()
{
    CloseRangePanels();
    if (User.LoginState != LoginOk) return;
    // The view shown reads the ledger again after an import or an undone one.
    if (TfrmImport::Run(*this, ShouZhiStore, TransStore, this) && m_current) {
        Guard([this] { m_current->requery(); });
        RefreshPanes();
    }
}

void TfrmMain::RefreshStartCount()
{
    const bool show = ReadIniBool(User.MyIni, QStringLiteral("shouzhi"), QStringLiteral("showusecount"), false);
    panUseCount->setVisible(show);
    if (show) panUseCount->setText(QStringLiteral("第%1次使用").arg(m_startCount));
}

void TfrmMain::CloseRangePanels()
{
    for (View *v : m_views) v->hideFloatingPanels();
}

StoreGridView *TfrmMain::CurrentGrid() const { return m_current ? m_current->gridView() : nullptr; }

void TfrmMain::RefreshPanes()
{
    if (!m_current) return;
    const ViewPanes p = m_current->panes();
    auto apply = [](QLabel *pane, const QString &prefix, const ViewPanes::Total &t, std::optional<Amount> &shown) {
        switch (t.mode) {
        case ViewPanes::Total::Keep: break;
        case ViewPanes::Total::Clear:
            pane->clear();
            shown.reset();
            break;
        case ViewPanes::Total::Show:
            pane->setText(prefix + FormatAmount(t.amount, QStringLiteral(",#0.00")));
            shown = t.amount;
            break;
        }
    };
    apply(panShouru, QStringLiteral("收入: "), p.income, m_incomeShown);
    apply(panZhichu, QStringLiteral("支出: "), p.expense, m_expenseShown);
    if (p.dateLabel) lblDateRange->setText(*p.dateLabel);
    // The balance from the two signed totals: a negative total (refunds
    // entered as negative amounts) counts with its sign.
    if (m_incomeShown && m_expenseShown)
        panYuE->setText(QStringLiteral("余额: ") +
                        FormatAmount(*m_incomeShown - *m_expenseShown, QStringLiteral(",#0.00;-,#0.00;0.00")));
    else
        panYuE->clear();
    UpdateAvailability();
}

void TfrmMain::UpdateAvailability()
{
    updateSharedCommands();
    actInsertRecord->setEnabled(m_current && m_current->addAvailable());
    const bool change = m_current && m_current->changeAvailable();
    actEditRecord->setEnabled(change);
    actDeleteRecord->setEnabled(change);
}

void TfrmMain::InsertRecord() { openEntryDialog(EditAdd); }

void TfrmMain::EditRecord() { openEntryDialog(EditChange); }

void TfrmMain::openEntryDialog(int mode)
{
    CloseRangePanels();
    // Views without an entry dialog do nothing.
    if (!m_current || !m_current->hasEntryDialog()) return;
    if (mode == EditChange && (!CurrentGrid() || CurrentGrid()->grid()->currentRow() < 0)) return;
    View *v = m_current;
    v->runEntryDialog(mode);
    Guard([v] { v->afterEntryDialog(); });
    RefreshPanes();
}

void TfrmMain::DeleteRecord()
{
    CloseRangePanels();
    if (m_current) m_current->deleteSelected();
    UpdateAvailability();
}

void TfrmMain::closeEvent(QCloseEvent *e)
{
    if (!m_closed) {
        m_closed = true;
        try {
            if (User.LoginState == LoginOk)
                WriteIniString(User.MyIni, QStringLiteral("fund"), QStringLiteral("csv2array"), QStringLiteral("0"));
            for (View *v : m_views) v->closing();
        } catch (const VeloraError &err) {
            Messages::error(this, err.message());
        }
    }
    QMainWindow::closeEvent(e);
}

// --- Shared commands and tools ---------------------------------------------

View *TfrmMain::exportView() const
{
    for (View *v : m_views)
        if (v->exportGrid()) return v;
    return nullptr;
}

void TfrmMain::updateSharedCommands()
{
    const bool grid = m_current && m_current->gridView();
    Action(QStringLiteral("actFuncPrintPreview"))->setEnabled(grid);
    Action(QStringLiteral("actFuncPrint"))->setEnabled(grid);
    Action(QStringLiteral("actFuncExportPDF"))->setEnabled(grid);
    Action(QStringLiteral("actFuncExportCSV"))->setEnabled(User.LoginState == LoginOk && exportView());
    Action(QStringLiteral("actFuncCustomToolbar"))->setEnabled(m_current && m_current->customToolbar().bar);
}

void TfrmMain::SetupCommand()
{
    CloseRangePanels();
    frmSetup->Run();
    // The ledger shows the large-expense colour as just saved; a renamed
    // account shows under its new name in the view on screen.
    // The balances are computed again from the saved account list.
    if ((frmSetup->RecordsRenamed() || frmSetup->AccountsChanged()) && m_current)
        Guard([this] { m_current->requery(); });
    if (Main.SettingsChanged)
        for (View *v : m_views) Guard([v] { v->settingsSaved(); });
    Guard([this] { RefreshStartCount(); });
}

ReportFrame TfrmMain::PrintFrame() const
{
    // The period the view shows, and the totals of its panes as they read now.
    ReportFrame frame;
    const QString range = lblDateRange->text().trimmed();
    if (!range.isEmpty()) frame.period = range.contains(u'：') ? range : QStringLiteral("期间：") + range;
    QStringList totals;
    for (const QLabel *pane : {panShouru, panZhichu, panYuE})
        if (!pane->text().trimmed().isEmpty()) totals << pane->text().trimmed();
    frame.totals = totals.join(QStringLiteral("    "));
    return m_current ? m_current->printFrame(frame) : frame;
}

void TfrmMain::PrintPreview()
{
    CloseRangePanels();
    if (StoreGridView *grid = CurrentGrid()) PrintService::Preview(grid, windowTitle(), this, PrintFrame(), User.MyIni);
}

void TfrmMain::PrintGrid()
{
    CloseRangePanels();
    if (StoreGridView *grid = CurrentGrid()) PrintService::Print(grid, windowTitle(), this, PrintFrame());
}

void TfrmMain::ExportPDF()
{
    CloseRangePanels();
    if (StoreGridView *grid = CurrentGrid()) PrintService::ExportPdf(grid, windowTitle(), this, PrintFrame(), User.MyIni);
}

void TfrmMain::ExportCSV()
{
    View *source = exportView();
    if (!source || User.LoginState != LoginOk) return;
    StoreGridView *grid = source->exportGrid();
    const QString my = User.MyIni;
    QString folder;
    Guard([&] { folder = ReadIniString(my, QStringLiteral("Export"), QStringLiteral("ExportPath"), QString()); });
    if (folder.isEmpty()) folder = Main.AppFolder;
    const QString name = QStringLiteral("shouzhi_") + Clock::today().toString(QStringLiteral("yyMMdd")) + QStringLiteral(".csv");
    QString file = FileDialogs::saveFileName(this, QStringLiteral("导出CSV文件"), QDir(folder).filePath(name),
                                             QStringLiteral("csv文件(*.csv)"), QStringLiteral("csv"));
    if (file.isEmpty()) return;
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".csv");
    // The columns as the grid shows them: display order, hidden ones left out.
    std::vector<int> columns;
    const QHeaderView *header = grid->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical >= 0 && logical < grid->grid()->columnCount() && !header->isSectionHidden(logical))
            columns.push_back(logical);
    }
    try {
        WriteGridCsv(*grid->grid(), columns, file);
        Messages::information(this, QStringLiteral("收支数据导出成功。"), true);
        // The folder of the file, without a trailing separator.
        WriteIniString(my, QStringLiteral("Export"), QStringLiteral("ExportPath"),
                       QDir::toNativeSeparators(QFileInfo(file).absolutePath()));
    } catch (const VeloraError &) {
        Messages::warning(this, QStringLiteral("数据导出过程中发生错误。\r\n\r\n请检查导出路径是否可以写入，或者和作者联系。"),
                          true);
    }
}

void TfrmMain::CustomizeToolbar()
{
    if (!m_current) return;
    const View::CustomToolbar custom = m_current->customToolbar();
    if (!custom.bar) return;
    TfrmCustomToolbar dialog(custom.bar, this);
    if (dialog.exec() != QDialog::Accepted) return;
    if (!Guard([&] { ToolbarLayout::Save(custom.bar, User.MyIni); })) return;
    Messages::information(this, custom.savedMessage, true);
}

void TfrmMain::SetCalculator(ICalculatorLauncher *launcher)
{
    delete m_calculator;
    m_calculator = launcher;
    m_calculator->setParent(this);
    // The command comes back when the calculator has ended.
    connect(m_calculator, &ICalculatorLauncher::ended, this,
            [this] { Action(QStringLiteral("actFuncCalc"))->setEnabled(true); });
}

void TfrmMain::CalculatorCommand()
{
    QAction *calc = Action(QStringLiteral("actFuncCalc"));
    // One calculator at a time: the command waits for it to end.
    calc->setEnabled(false);
    if (!m_calculator->start())
        // Without a calculator the command stays off for the rest of the run.
        Messages::information(this, QStringLiteral("在调用系统自带计算器程序时发生错误。"), true);
}

void TfrmMain::SetSystemFacts(std::unique_ptr<ISystemFactsSource> facts) { m_facts = std::move(facts); }

void TfrmMain::AboutCommand()
{
    TfrmAbout about(Main.ConfigFolder, *m_facts, this);
    about.exec();
}
