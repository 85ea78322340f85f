#pragma once
#include "app/TChart.h"
#include "app/TMain.h"
#include "store/TMoney.h"
#include "users/TUser.h"

#include <QMainWindow>
#include <QMap>

#include <functional>
#include <memory>

class IConnectivity;
class QAction;
class QLabel;
class QStackedWidget;
class QTimer;
class QToolBox;
class QToolButton;
class StoreGridView;
class ShouZhiView;
class TfrmNewUser;
class TfrmShouZhiInput;

/// View codes of CurrentView.
enum ViewCodes {
    ViewShouZhi = 1,
    ViewSZKind = 2,
    ViewTrans = 3,
    ViewBudget = 4,
    ViewPrice = 6,
    ViewFund = 7,
    ViewFundList = 8,
    ViewMak = 200,
    ViewTransBal = 201,
};

/// The main window: the shared objects of a run (application record, current
/// user, one store per kind of record), the side group bar, the view pages,
/// the total panes and the status panes; login at the first showing.
class TfrmMain : public QMainWindow {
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

    struct ViewEntry {
        TMoney *Store = nullptr;
        QString TableName;
    };
    /// The view registry: view code → store and table.
    QMap<int, ViewEntry> ViewRegistry;

    TfrmNewUser *frmNewUser = nullptr;
    TfrmShouZhiInput *frmShouZhiInput = nullptr;
    ShouZhiView *viewShouZhi = nullptr;

    /// First-user dialog or login, then the logged-in preparation.
    void RunShowStep();
    /// Hides the floating range panels (notification 35000).
    void CloseRangePanels();
    /// Shows or hides the start count (notification 35001).
    void RefreshStartCount();
    /// Total panes, date label and balance of the current view.
    void RefreshPanes();
    /// Change and delete are available while the current grid shows a row.
    void UpdateAvailability();
    /// Caption: AppTitle followed by the view's suffix.
    void SetViewCaption(const QString &suffix);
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

    /// Runs `f`; a refused statement or INI write is shown in the error box.
    bool Guard(const std::function<void()> &f);

    QStackedWidget *pageMain = nullptr;
    QLabel *panShouru = nullptr, *panZhichu = nullptr, *panYuE = nullptr, *lblDateRange = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void createActions();
    void createGroupBar();
    void createPages();
    void createStatusPanes();
    void prepareLoggedIn();
    void openPriceStore();
    void newUserCommand();
    /// Add (1000) or change (1001) through the current view's entry dialog.
    void openEntryDialog(int mode);
    QAction *makeAction(const QString &name, const QString &caption, bool enabled = true);

    QToolBox *barMain = nullptr;
    QLabel *panUsername = nullptr, *panUseCount = nullptr, *panInternet = nullptr, *panMessage = nullptr;
    QTimer *tmrCheckInternet = nullptr;
    std::unique_ptr<IConnectivity> m_connectivity;
    int m_startCount = 0;
    bool m_showStepQueued = false;
    bool m_closed = false;
};
