#pragma once
#include "money/Amount.h"

#include <QDate>
#include <QList>
#include <QString>

class AccountRule;
class TMoney;

/// One check of an account against the bank: the balance the bank stated on a date.
struct ReconcileCheck {
    QString account;
    QDate date;
    Amount stated;
};

/// A record that moved an account's money, as 对账 lists it.
struct AccountMovement {
    QString table;   ///< "shouzhi" or "trans"
    qint64 id = 0;
    QDate date;
    QString what;    ///< the sub-category, or "转出到 …" / "转入自 …"
    Amount amount;   ///< signed: what it added to the account
    QString note;
};

/// 对账: the family types the balance the bank states for an account on a
/// date; the program compares it with its own 账户余额 on that date and lists
/// the account's records since the last check, so the missing record is
/// found. The checks are kept in the user's my.ini, section "account_checks"
/// ("count", then "account<n>", "date<n>", "balance<n>").
class Reconciliation {
public:
    /// The checks of `account`, oldest first.
    static QList<ReconcileCheck> Checks(const QString &myIni, const QString &account);
    /// Keeps a check (one of the same account and date is replaced). Throws
    /// VeloraError when my.ini cannot be written.
    static void Keep(const QString &myIni, const ReconcileCheck &check);

    struct Outcome {
        Amount own;         ///< the program's 账户余额 on the date
        Amount difference;  ///< stated − own
        QDate since;        ///< the last check before the date (invalid: none)
        QList<AccountMovement> movements; ///< after `since`, up to the date, by date
    };
    /// Compares `check` with the ledger and the transfers.
    static Outcome Compare(TMoney &trans, TMoney &ledger, const AccountRule &rule, const QString &myIni,
                           const ReconcileCheck &check);
};
