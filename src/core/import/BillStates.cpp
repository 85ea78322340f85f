/*
 * Maps the trade-state text of an Alipay or WeChat Pay line to what it does with the money, using
 * one ordered table built on first use. FindBillState walks that table from the top: whole-state
 * entries must equal the field, word entries need only be contained in it, and the first hit wins.
 * Each answer is remembered per thread, so a state repeated over many lines is matched only once.
 * StateEffectName gives the label shown for an effect.
 */
#include "BillStates.h"

#include <QHash>

QString StateEffectName(StateEffect e)
{
    switch (e) {
    case StateEffect::Expense: return QStringLiteral("支出");
    case StateEffect::Income: return QStringLiteral("收入");
    case StateEffect::Refund: return QStringLiteral("退款");
    case StateEffect::Skip: return QStringLiteral("跳过");
    case StateEffect::Neutral: return QStringLiteral("中性");
    case StateEffect::Closed: return QStringLiteral("关闭");
    }
    // Reached only for a value outside the enum; the caller gets an empty label.
    return {};
}

const QList<BillState> &BillStates()
{
    using E = StateEffect;
    // Rows hold plain C strings so the list can be a constant array; each is turned into QString
    // once, when the table is built.
    struct Row {
        const char *state;
        bool whole;
        E effect;
        bool quiet;
        const char *why;
    };
    // Whole states of both services, then words. The first entry that
    // matches decides, so "等待付款" comes before the "等待" of states after
    // payment, and "失败" catches every failed kind of trade.
    static const Row rows[] = {
        // Alipay 交易状态
        {"交易成功", true, E::Expense, true, "交易已完成"},
        {"支付成功", true, E::Expense, true, "已付款"},
        {"等待付款", true, E::Skip, false, "尚未付款，没有钱款变动"},
        {"等待买家付款", true, E::Skip, false, "尚未付款，没有钱款变动"},
        {"等待对方付款", true, E::Skip, false, "对方尚未付款，没有钱款变动"},
        {"未付款", true, E::Skip, false, "尚未付款，没有钱款变动"},
        {"未支付", true, E::Skip, false, "尚未付款，没有钱款变动"},
        {"等待确认收货", true, E::Expense, false, "已付款，等待确认收货：钱已经付出"},
        {"等待发货", true, E::Expense, false, "已付款，等待卖家发货：钱已经付出"},
        {"买家已付款，等待卖家发货", true, E::Expense, false, "已付款，等待卖家发货：钱已经付出"},
        {"卖家已发货，等待买家确认", true, E::Expense, false, "已付款，等待确认收货：钱已经付出"},
        {"交易关闭", true, E::Closed, false, "交易关闭：未付款，或付款后已全额退款"},
        {"退款成功", true, E::Refund, false, "退款已到账"},
        {"退款中", true, E::Expense, false, "已付款，退款尚未完成：退款到账后在新账单中作为退款导入"},
        {"还款成功", true, E::Neutral, false, "还款：在自己的账户之间转移"},
        {"充值成功", true, E::Neutral, false, "充值：在自己的账户之间转移"},
        {"提现成功", true, E::Neutral, false, "提现：在自己的账户之间转移"},
        {"转账成功", true, E::Expense, true, "转账已完成"},
        {"收款成功", true, E::Income, true, "已收款"},
        {"已收入", true, E::Income, true, "已收款"},
        // WeChat Pay 当前状态
        {"已存入零钱", true, E::Income, true, "已存入零钱"},
        {"已收钱", true, E::Income, true, "已收款"},
        {"朋友已收钱", true, E::Expense, true, "对方已收款"},
        {"对方已收钱", true, E::Expense, true, "对方已收款"},
        {"已转账", true, E::Expense, true, "转账已完成"},
        {"已全额退款", true, E::Expense, false, "已付款，后来全额退款：退回的钱是账单中另一行"},
        {"对方已退还", true, E::Expense, false, "转账被退还：退回的钱是账单中另一行"},
        {"已退还", true, E::Refund, false, "退还的钱已到账"},
        {"充值完成", true, E::Neutral, false, "充值：在自己的账户之间转移"},
        {"提现已到账", true, E::Neutral, false, "提现：在自己的账户之间转移"},
        {"已到账", true, E::Neutral, false, "在自己的账户之间转移"},
        {"等待对方收款", true, E::Expense, false, "已转出，等待对方收款：钱已经离开零钱"},
        {"待对方确认收款", true, E::Expense, false, "已转出，等待对方确认：钱已经离开零钱"},
        // Words (partial refunds are written "已退款(￥10.00)")
        {"已退款", false, E::Refund, false, "退款已到账"},
        {"失败", false, E::Skip, false, "交易失败，没有钱款变动"},
        {"撤销", false, E::Skip, false, "交易已撤销，没有钱款变动"},
        {"取消", false, E::Skip, false, "交易已取消，没有钱款变动"},
        {"超时", false, E::Skip, false, "超时未付款，没有钱款变动"},
        {"关闭", false, E::Closed, false, "交易关闭：未付款，或付款后已全额退款"},
        {"等待", false, E::Expense, false, "已付款，交易尚未完成：钱已经付出"},
    };
    // Built on the first call only (a function-local static); the list is never changed after
    // that, so the pointers FindBillState hands out into it stay valid for the program's life.
    static const QList<BillState> table = [] {
        QList<BillState> t;
        for (const Row &r : rows)
            t << BillState{QString::fromUtf8(r.state), r.whole, r.effect, r.quiet, QString::fromUtf8(r.why)};
        return t;
    }();
    return table;
}

const BillState *FindBillState(const QString &state)
{
    // An empty state matches nothing and is not cached; the caller treats it like a state the
    // table does not know.
    if (state.isEmpty()) return nullptr;
    // Bills hold few distinct states: each is looked up once.
    static thread_local QHash<QString, int> seen;
    const auto it = seen.constFind(state);
    const QList<BillState> &t = BillStates();
    if (it != seen.cend()) return *it < 0 ? nullptr : &t[*it];
    int found = -1;
    // Stops at the first entry that matches, so table order decides: "已退款(￥10.00)" equals no whole
    // state, then contains "已退款" and reads as Refund.
    for (int i = 0; i < t.size() && found < 0; ++i)
        if (t[i].whole ? state == t[i].state : state.contains(t[i].state)) found = i;
    // The cap bounds the cache on files with many distinct states; past it lookups still work,
    // only uncached.
    if (seen.size() < 4096) seen.insert(state, found);
    return found < 0 ? nullptr : &t[found];
}
