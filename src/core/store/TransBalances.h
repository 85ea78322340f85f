#pragma once
#include "money/Amount.h"

#include <QDate>

#include <QHash>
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
    Amount net;       ///< 收支净额: income − expense of the ledger records paid through the account
    Amount total;     ///< 账户余额: balance + net
};

class AccountRule;

/// The ledger's income − expense per account (AccountRule), over the records
/// dated up to `upTo` (all when it is invalid): one grouped pass over the
/// ledger by payment mode, card and kind; the rule maps the groups, never the
/// rows. Records of another kind than 收入 and 支出 count nothing.
QHash<QString, Amount> LedgerNetByAccount(TMoney &ledger, const AccountRule &rule, const QDate &upTo = {});

/// The balance table as a family reads it: every account of the transfer
/// list, in list order, then the accounts only records name (a mapped name
/// outside the list, 现金, and last "未指定账户"), each with the figures of
/// ComputeTransBalances plus 收支净额 and 账户余额. Up to and including `upTo`
/// (all dates when it is invalid).
QList<TransBalance> ComputeAccountBalances(TMoney &trans, TMoney &ledger, const AccountRule &rule,
                                           const QString &myIni, const QDate &upTo = {});

/// The balance of every account of `accounts`, in list order: the opening
/// balance read from section "trans_firstmoney" of `myIni` (rounded to four
/// decimals), the sums of `trans` out of and into the account over all dates,
/// and the balance. A transfer names two accounts and counts for each of them
/// that is listed; one between the same account counts out and in. Two
/// grouped passes over `trans`, whatever the number of accounts.
QList<TransBalance> ComputeTransBalances(TMoney &trans, const QStringList &accounts, const QString &myIni);

/// Rebuilds the scratch table of `transbal` (the store opened on it) from the
/// balances: dropped, created from its layout and filled in list order with
/// the amounts in their shortest decimal form, in one transaction. The table
/// holds the transfer figures and then 收支净额 (szmoney) and 账户余额 (zhyue).
void WriteTransBalances(TMoney &transbal, const QList<TransBalance> &balances);

/// The opening balances' section of my.ini.
inline QString TransFirstMoneySection() { return QStringLiteral("trans_firstmoney"); }
