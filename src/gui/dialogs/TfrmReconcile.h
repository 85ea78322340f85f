#pragma once
#include "store/AccountRule.h"
#include "store/Reconciliation.h"

#include <QDialog>

class DateBox;
class NumberBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class TMoney;

/// "对账": the family types the balance the bank states for an account on a
/// date; "对账" shows the program's 账户余额 on that date, the difference, and
/// the account's records since the last check, and keeps the check.
class TfrmReconcile : public QDialog {
    Q_OBJECT
public:
    TfrmReconcile(TMoney &trans, TMoney &ledger, const AccountRule &rule, const QString &myIni,
                  const QStringList &accounts, const QString &account, const QDate &today, QWidget *parent);

    /// Compares, shows and keeps the check; false when nothing was compared.
    bool Compare();
    const Reconciliation::Outcome &Result() const { return m_outcome; }

    QComboBox *cboAccount;
    DateBox *datCheck;
    NumberBox *txtStated;
    QPushButton *btnCompare, *btnClose;
    QLabel *lblLastCheck, *lblOwn, *lblDifference;
    QTreeWidget *lstMovements;

private:
    void showLastCheck();
    TMoney &m_trans;
    TMoney &m_ledger;
    AccountRule m_rule;
    QString m_myIni;
    Reconciliation::Outcome m_outcome;
};
