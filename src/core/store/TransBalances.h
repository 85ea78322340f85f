#pragma once
#include "money/Amount.h"

#include <QList>
#include <QString>
#include <QStringList>

class TMoney;

/// One account's line of the balance table.
struct TransBalance {
    QString account;
    Amount opening;   ///< from my.ini [trans_firstmoney], 0 when missing
    Amount out;       ///< sum of the transfers whose fromkind is the account
    Amount in;        ///< sum of the transfers whose tokind is the account
    Amount balance;   ///< opening − out + in
};

/// The balance of every account of `accounts`, in list order: the opening
/// balance read from section "trans_firstmoney" of `myIni` (rounded to four
/// decimals), the sums of `trans` out of and into the account over all dates,
/// and the balance. A transfer names two accounts and counts for each of them
/// that is listed; one between the same account counts out and in. Two
/// grouped passes over `trans`, whatever the number of accounts.
QList<TransBalance> ComputeTransBalances(TMoney &trans, const QStringList &accounts, const QString &myIni);

/// Rebuilds the scratch table of `transbal` (the store opened on it) from the
/// balances: dropped, created from its layout and filled in list order with
/// the amounts in their shortest decimal form, in one transaction.
void WriteTransBalances(TMoney &transbal, const QList<TransBalance> &balances);

/// The opening balances' section of my.ini.
inline QString TransFirstMoneySection() { return QStringLiteral("trans_firstmoney"); }
