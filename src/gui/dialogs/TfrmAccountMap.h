#pragma once
#include "store/AccountRule.h"

#include <QDialog>

class QPushButton;
class QTableWidget;

/// "收支账户对应": the family's table of payment mode + card → account, which
/// says through which account a ledger record's money went where the card
/// does not name an account itself. Kept in my.ini by "保存".
class TfrmAccountMap : public QDialog {
    Q_OBJECT
public:
    TfrmAccountMap(const QString &myIni, const QStringList &paymodes, const QStringList &accounts, QWidget *parent);

    /// The lines as the table shows them (lines without an account left out).
    QList<AccountMapEntry> Entries() const;
    /// Writes the table; false when my.ini refused (the message was shown).
    bool Save();
    void AddLine(const AccountMapEntry &entry = {});
    void DeleteLine();

    QTableWidget *grdAccountMap;
    QPushButton *btnMapAdd, *btnMapDelete, *btnSave, *btnClose;

private:
    QString m_myIni;
    QStringList m_paymodes, m_accounts;
};
