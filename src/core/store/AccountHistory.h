#pragma once
#include "money/Amount.h"

#include <QDate>
#include <QList>
#include <QString>

class AccountRule;
class TMoney;

/// One point of a balance history: the balance at the end of a month.
struct MonthBalance {
    QDate monthEnd;
    Amount balance;
};

/// The 账户余额 of `account` at the end of every month, from the month of
/// its first record or transfer to the month of `today` (the current month
/// ends today). With `account` empty: the family's net worth, the sum over
/// every row of the balance table (ComputeAccountBalances). Opening balances
/// count from the start. Three grouped passes (the ledger by month, payment
/// mode, card and kind; the transfers by month and each direction), whatever
/// the number of records.
QList<MonthBalance> MonthEndBalances(TMoney &trans, TMoney &ledger, const AccountRule &rule, const QString &myIni,
                                     const QString &account, const QDate &today);
