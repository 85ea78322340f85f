#pragma once
#include "store/AccountHistory.h"
#include "store/AccountRule.h"

#include <QDialog>

class QChartView;
class QComboBox;
class QLineSeries;
class QPushButton;
class QTableWidget;
class TMoney;

/// "余额走势": the balance of one account, or of all of them (净资产), at each
/// month's end, as a line chart and as a grid. Opened from the balances table
/// on the account of the chosen row.
class TfrmBalanceHistory : public QDialog {
    Q_OBJECT
public:
    TfrmBalanceHistory(TMoney &trans, TMoney &ledger, const AccountRule &rule, const QString &myIni,
                       const QStringList &accounts, const QString &account, const QDate &today, QWidget *parent);

    /// The caption of the choice that sums every account.
    static QString AllAccounts() { return QStringLiteral("全部账户（净资产）"); }
    /// Computes and shows the history of the account chosen in cboAccount.
    void Reload();
    const QList<MonthBalance> &Points() const { return m_points; }

    QComboBox *cboAccount;
    QChartView *chtBalance;
    QTableWidget *grdBalance;
    QPushButton *btnClose;

private:
    TMoney &m_trans;
    TMoney &m_ledger;
    AccountRule m_rule;
    QString m_myIni;
    QDate m_today;
    QList<MonthBalance> m_points;
};
