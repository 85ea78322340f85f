#pragma once
#include "print/GridReport.h"
#include "app/TChart.h"
#include "app/TMain.h"
#include "store/TMoney.h"
#include "users/TUser.h"
#include "views/ViewHost.h"

#include <QFont>
#include <QMainWindow>
#include <QMap>

#include <functional>
#include <memory>
#include <optional>

class ICalculatorLauncher;
class IConnectivity;
class ISystemFactsSource;
class QAction;
class QLabel;
class QStackedWidget;
class QTimer;
class RepeatCommands;
class QToolBox;
class QToolButton;
class HistoryCommands;
class SyncSession;
class StoreGridView;
class TfrmNewUser;
class TfrmSetup;
class UpdateCheck;
class View;

/// The main window: the shared objects of a run (application record, current
/// user, one store per kind of record), the side group bar, the view pages,
/// the total panes and the status panes; login at the first showing. The
/// views plug in through the view interface and reach the window only as
/// their ViewHost.
class TfrmMain : public QMainWindow, public ViewHost {
    Q_OBJECT
public:
    /// `appFolder` is the program folder every path lives below.
    explicit TfrmMain(const QString &appFolder, QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Shared objects, created with the window in this order.
    TMain Main;
    TUser User;
    TMoney ShouZhiStore;   ///< ledger store: shouzhi
    TMoney AnalysisStore;  ///< analysis tables
    TMoney TransStore;     ///< trans
    TMoney TransBalStore;  ///< transbal
    TChart Chart;
    TMAK MakStore;         ///< mak
    TMoney BudgetStore;    ///< budget
    TMoney PriceStore;     ///< price
    TMoney FundStore;      ///< fund

    TfrmNewUser *frmNewUser = nullptr;
    TfrmSetup *frmSetup = nullptr;

    /// Adds a view to the registry and its page to pageMain; the group-bar
    /// command it names opens it.
    void registerView(View *view);
    /// The view registered under `code`, or null.
    View *ViewFor(int code) const { return m_viewByCode.value(code); }
    /// The view shown now, or null before the first one opened.
    View *CurrentViewPage() const { return m_current; }
    /// Every registered view, in registration order.
    const QList<View *> &Views() const { return m_views; }

    /// First-user dialog or login, then the logged-in preparation; runs
    /// once per start (the first showing of the window).
    void RunShowStep();
    /// Hides the floating range panels (notification 35000).
    void CloseRangePanels();
    /// Shows or hides the start count (notification 35001).
    void RefreshStartCount();
    /// Total panes, date label and balance of the current view.
    void RefreshPanes();
    /// Add, change and delete as the current view allows them.
    void UpdateAvailability();
    void InsertRecord();
    void EditRecord();
    void DeleteRecord();
    /// The grid of the current view, or null.
    StoreGridView *CurrentGrid() const;
    /// Replaces the connected-state query (tests use a fixed answer).
    void SetConnectivity(std::unique_ptr<IConnectivity> connectivity);
    void CheckInternet();
    int StartCount() const { return m_startCount; }
    /// The shared command of that object name.
    QAction *Action(const QString &name) const;
    QAction *actInsertRecord = nullptr, *actEditRecord = nullptr, *actDeleteRecord = nullptr;

    // Shared commands of the views and the tools of the group bar.
    /// "设置": the settings dialog, then the ledger reopened when its
    /// settings were saved, and the start-count pane as set.
    void SetupCommand();
    /// Print preview and print of the current view's grid.
    void PrintPreview();
    void PrintGrid();
    /// The font of the windows: 宋体 when `families` has it, else the
    /// desktop's family; the desktop's size, 9 pt at least.
    static QFont WindowFont(const QStringList &families, const QFont &desktop);
    /// 导出PDF: the current view's printout written to a PDF file.
    void ExportPDF();
    /// The heading's period and the foot's totals of a printout of the current view.
    ReportFrame PrintFrame() const;
    /// The ledger grid, as it shows its rows, to a CSV file.
    void ExportCSV();
    /// Arranges the current view's toolbar and saves its layout.
    void CustomizeToolbar();
    /// "计算器": starts the desktop's calculator.
    void CalculatorCommand();
    /// "关于本软件".
    void AboutCommand();
    UpdateCheck &Updates() { return *m_update; }
    /// Replaces the calculator launcher (tests start a script of their own).
    void SetCalculator(ICalculatorLauncher *launcher);
    /// Replaces the source of the about box's system facts.
    void SetSystemFacts(std::unique_ptr<ISystemFactsSource> facts);

    /// Runs `f`; a refused statement or INI write is shown in the error box.
    bool Guard(const std::function<void()> &f);

    // ViewHost
    TMain &app() override { return Main; }
    TUser &user() override { return User; }
    QWidget *frame() override { return this; }
    QAction *sharedAction(const QString &name) override { return Action(name); }
    void activate(View *view, int code, const QString &captionSuffix) override;
    void refreshPanes() override { RefreshPanes(); }
    void closeRangePanels() override { CloseRangePanels(); }
    void editRecord() override { EditRecord(); }
    bool guard(const std::function<void()> &f) override { return Guard(f); }
    void showStatus(const QString &text) override;
    TMoney *sharedStore(const QString &table) override;
    bool showRecord(const QString &table, qlonglong id) override;

    /// Undo, redo and the history window ("撤销", "重做", "操作历史").
    HistoryCommands *historyCommands() const { return m_history; }
    /// The standing orders' window and its daily check ("重复记录").
    RepeatCommands *repeatCommands() const { return m_repeats; }
    /// The registered view that shows record table `table`, or null.
    View *ViewForTable(const QString &table) const;

    QStackedWidget *pageMain = nullptr;
    QLabel *panShouru = nullptr, *panZhichu = nullptr, *panYuE = nullptr, *lblDateRange = nullptr;

protected:
    bool event(QEvent *e) override;
    /// The long hints of the controls of the window's dialogs, too.
    bool eventFilter(QObject *watched, QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void createActions();
    void createGroupBar();
    void createPages();
    void createStatusPanes();

    void prepareLoggedIn();
    void newUserCommand();
    /// "导入账单": a bill from Alipay, WeChat Pay or a bank into the ledger.
    void importBillCommand();
    void backupCommand();
    /// "多台电脑同步": the sync folder, 立即同步 and the conflict list.
    void syncCommand();
    /// At login, before the views open the ledger: a user whose ledger is
    /// empty and whose sync folder holds a family ledger is asked to join it.
    /// False when the ledger is not the family's (not joined, or records of
    /// its own that join only by merging): it must not sync with the folder.
    bool offerJoinAtLogin();
    /// The views read the ledger again (other computers' changes arrived).
    void refreshAfterSync();
    /// Add (1000) or change (1001) through the current view's entry dialog.
    void openEntryDialog(int mode);
    QAction *makeAction(const QString &name, const QString &caption, bool enabled = true);

    QToolBox *barMain = nullptr;
    QLabel *panUsername = nullptr, *panUseCount = nullptr, *panInternet = nullptr, *panMessage = nullptr;
    QTimer *tmrCheckInternet = nullptr;
    std::unique_ptr<IConnectivity> m_connectivity;
    std::unique_ptr<ISystemFactsSource> m_facts;
    ICalculatorLauncher *m_calculator = nullptr;
    UpdateCheck *m_update = nullptr;
    /// Enables the shared commands the current view can serve.
    void updateSharedCommands();
    View *exportView() const;
    int m_startCount = 0;
    QList<View *> m_views;
    QMap<int, View *> m_viewByCode;
    View *m_current = nullptr;
    /// The amounts the total panes show (the balance is computed from them).
    std::optional<Amount> m_incomeShown, m_expenseShown;
    HistoryCommands *m_history = nullptr;
    SyncSession *m_sync = nullptr;
    RepeatCommands *m_repeats = nullptr;
    bool m_showStepStarted = false; ///< the show step ran or is queued
    bool m_showStepRan = false;     ///< RunShowStep has begun: never again this run
    bool m_closed = false;
    /// What the message pane shows when no control's hint is up.
    QString m_statusText;
    /// The long hint of the control under the pointer in the message pane;
    /// none: the status text again.
    void showHint(const QString &hint);
};
