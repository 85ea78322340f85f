#pragma once
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

/// One line of the family's table "payment mode + card → account".
struct AccountMapEntry {
    QString paymode;
    QString card;
    QString account;
};

/// Which account a ledger record's money went through, in this order:
///   1. the family's table in my.ini ([account_map]) when it has the
///      record's payment mode and card;
///   2. else the card, when it names an account of the transfer list;
///   3. else 现金 for the payment mode 现金;
///   4. else "未指定账户": the record is never dropped, and the balances show
///      it so that the family adds the missing line to the table.
class AccountRule {
public:
    AccountRule() = default;
    AccountRule(const QStringList &accounts, const QList<AccountMapEntry> &map);
    /// The rule of a user: the transfer accounts of list.ini and the table of my.ini.
    static AccountRule ForUser(const QString &myIni, const QString &listIni);

    QString AccountOf(const QString &paymode, const QString &card) const;

    static QString Unassigned() { return QStringLiteral("未指定账户"); }
    static QString Cash() { return QStringLiteral("现金"); }

    /// The table as kept in my.ini: section "account_map", "count" and
    /// "paymode<n>", "card<n>", "account<n>" for n = 1 … count.
    static QList<AccountMapEntry> ReadMap(const QString &myIni);
    /// Replaces the table in one write. Throws VeloraError when it cannot be written.
    static void WriteMap(const QString &myIni, const QList<AccountMapEntry> &map);

    const QStringList &Accounts() const { return m_accounts; }

private:
    QStringList m_accounts;
    QHash<QString, QString> m_map; ///< "paymode\ncard" → account
};
