#pragma once
#include <QList>
#include <QString>

// What the trade state of an Alipay or WeChat Pay line says about its money,
// kept in one table so that every state the services write is decided in one
// place and the reason can be shown beside the line.

/// What a state makes of a line.
enum class StateEffect {
    Expense, ///< the money moved: an expense (an income when 收/支 says 收入)
    Income,  ///< money received
    Refund,  ///< money back for a purchase (a purchase line in this state stays an expense)
    Skip,    ///< no money moved: never imported
    Neutral, ///< a move between the user's own accounts
    Closed,  ///< a closed order: paid and refunded, or never paid; the line decides
};

QString StateEffectName(StateEffect e); ///< "支出", "收入", "退款", "跳过", "中性", "关闭"

struct BillState {
    QString state;   ///< the state as the bill writes it
    bool whole;      ///< the whole field must be this text; else it contains it
    StateEffect effect;
    bool quiet;      ///< a plain state: no reason shown beside the line
    QString why;     ///< one line on why, shown beside the line
};

/// The table, in the order it is searched: whole states first, then the
/// words states contain.
const QList<BillState> &BillStates();

/// The entry for `state`; nullptr for a state the table does not know (the
/// line's 收/支 then decides, as for an empty state).
const BillState *FindBillState(const QString &state);
