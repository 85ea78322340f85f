#pragma once
#include "RepeatRule.h"
#include "money/Amount.h"

#include <QDate>
#include <QList>
#include <QString>

#include <memory>

class TMoney;

/// One standing order: a ledger record or a transfer that holds a rule.
struct StandingOrder {
    QString table;        ///< "shouzhi" or "trans"
    qint64 holderId = 0;  ///< the record holding the rule
    qint64 ruleId = 0;    ///< the transfer rule's row (transrepeat); 0 for a ledger record
    QDate anchor;         ///< the holding record's date: the schedule counts from it
    RepeatRule rule;
    QString kind;         ///< 收入 / 支出, or 转账
    QString subkind;      ///< the sub-category, or "from → to" for a transfer
    Amount amount;
    QString note;
    /// The next copy falls within 30 days of `today` (即将到期).
    bool soon(const QDate &today) const { return rule.next.isValid() && rule.next <= today.addDays(30); }
};

/// One copy that fell due: the order it comes from and its date.
struct DueCopy {
    StandingOrder order;
    QDate date;
};

/// The standing orders of a user's ledger file and the copies they owe.
///
/// Ledger records keep their rule in their own `repeat` column. Transfers
/// keep theirs in the table `transrepeat` of the same file (from the table
/// definitions, so an older ledger gets it when it is opened): one row per
/// transfer that repeats, `transid` naming it and `repeat` holding the rule
/// in the same text. Both are record tables of the change history, so
/// writing the copies and moving the rules on is one step that one undo takes
/// back whole. A rule whose transfer was deleted is over (it comes back with
/// the transfer when the delete is undone).
class RepeatSchedule {
public:
    /// Opens the ledger, the transfers and the transfer rules in `dataFolder`
    /// (the user's folder with db.ini and lumb.sqlite). Throws StoreError.
    explicit RepeatSchedule(const QString &dataFolder);
    ~RepeatSchedule();

    /// Every standing order, soonest next copy first.
    QList<StandingOrder> Orders();
    /// The copies due by `today`, by date, then order of the rules.
    QList<DueCopy> Due(const QDate &today);

    /// Writes the copies of `offered` whose flag in `take` is set and moves
    /// every offered rule past its offered dates (a copy left out is not
    /// offered again; a rule with no time left ends). One transaction and one
    /// step of the history: everything lands or nothing does. A copy is a
    /// copy of its holding record with the new date and no rule. Copies whose
    /// rule moved past them since they were listed are left out. Returns the
    /// number of copies written.
    int Write(const QList<DueCopy> &offered, const QList<bool> &take);

    /// Ends the rule of `order` (one step of the history).
    void End(const StandingOrder &order);

    /// The rule of transfer `transId` (None when it has none).
    RepeatRule TransferRule(qint64 transId) { return TransferRule(*m_trans, transId); }
    /// Gives transfer `transId` the rule `rule` (None removes it). Joins the
    /// history step open on the connection, or is one of its own.
    void SetTransferRule(qint64 transId, const RepeatRule &rule) { SetTransferRule(*m_trans, transId, rule); }
    /// The same through the transfer store `trans` (an entry dialog's).
    static RepeatRule TransferRule(TMoney &trans, qint64 transId);
    static void SetTransferRule(TMoney &trans, qint64 transId, const RepeatRule &rule);

    TMoney &Ledger() { return *m_ledger; }
    TMoney &Transfers() { return *m_trans; }

private:
    void setRule(const StandingOrder &order, const RepeatRule &rule);
    std::unique_ptr<TMoney> m_ledger, m_trans, m_rules;
};

/// The table of the transfers' rules.
inline QString TransRepeatTable() { return QStringLiteral("transrepeat"); }
