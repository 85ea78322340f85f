#pragma once
#include "View.h"

class QAction;
class QToolBar;
class StoreGridView;
class TfrmTransInput;
class TMoney;

/// The transfers view (page tabTrans): the transfers between the user's own
/// accounts (view 3) and, through the toggle 转账账户余额, the balance of
/// every account in the same grid (view 201), computed afresh on every switch
/// into the scratch table transbal.
class TransView : public View {
    Q_OBJECT
public:
    /// `ledger` gives the date range the label shows.
    TransView(ViewHost &host, TMoney &trans, TMoney &transBal, TMoney &ledger, QWidget *parent);

    StoreGridView *grid() const { return grdTrans; }
    TfrmTransInput *entryDialog() const { return frmTransInput; }

    // The view contract.
    QList<int> codes() const override { return {ViewTrans, ViewTransBal}; }
    QString openCommand() const override { return QStringLiteral("actFuncTrans"); }
    bool showsTable(const QString &table) const override { return table == QLatin1String("trans"); }
    TMoney *store() const override;
    StoreGridView *gridView() const override { return grdTrans; }
    QString captionSuffix(int code) const override;
    void open(int code) override;
    void requery() override;
    ViewPanes panes() override;
    ReportFrame printFrame(const ReportFrame &shown) const override;
    bool hasEntryDialog() const override { return currentCode() != ViewTransBal; }
    bool addAvailable() const override { return currentCode() != ViewTransBal; }
    void runEntryDialog(int mode) override;

    /// Opens the transfers: the store on trans, all records, the toggle's caption reset.
    void OpenTransfers();
    /// The balance of every account, computed now (view 201).
    void ShowBalances();
    /// "转账账户余额" / "返回转账记录".
    void ToggleBalances();
    /// "输入期初金额": the opening-balance dialog.
    void InputFirstMoney();
    /// "余额走势": the month-end balances of the chosen account (or all).
    void ShowHistory();
    /// "对账": the chosen account against the bank's balance.
    void Reconcile();
    /// "收支账户对应": the table of payment mode + card → account.
    void EditAccountMap();
    /// The account of the balances table's current row (empty outside view 201).
    QString SelectedAccount() const;
    /// The accounts of the balances table, in its order.
    QStringList BalanceAccounts() const;
    /// Odd rows (the first, third …) light green.
    QColor RowColour(int row) const;

private:
    void buildToolbar();
    /// The balances table from the account list, the opening balances and the transfers.
    void computeBalances();
    /// The ledger store, or `own` opened on the ledger when the frame's is not open.
    TMoney &ledgerStore(TMoney &own);

    /// The sums of the balances shown: the foot of their printout.
    Amount m_openingSum, m_netSum, m_worth;
    TMoney &m_trans;
    TMoney &m_bal;
    TMoney &m_ledger;
    TfrmTransInput *frmTransInput;
    QToolBar *RzToolbar4;
    StoreGridView *grdTrans;
    QAction *actTransBal, *actTransFirstMoney, *actTransHistory, *actTransReconcile, *actTransAccountMap;
};
