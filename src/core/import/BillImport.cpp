#include "BillImport.h"
#include "BillStates.h"

#include "app/Clock.h"
#include "money/SerialDate.h"
#include "settings/IniFile.h"
#include "settings/NumberedList.h"
#include "settings/VeloraError.h"
#include "store/History.h"
#include "store/SqliteDb.h"
#include "store/StoreError.h"
#include "store/TMoney.h"

#include <sqlite3.h>

#include <QCryptographicHash>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>

#include <cstdlib>

namespace {

const QString kIncome = QStringLiteral("收入");
const QString kExpense = QStringLiteral("支出");
const QString kNeutral = QStringLiteral("不计收支");
const QString kCash = QStringLiteral("现金");
const QString kCredit = QStringLiteral("信用卡");
const QString kDebit = QStringLiteral("借记卡");
const QString kPrepaid = QStringLiteral("消费卡");
const QString kBatchPrefix = QStringLiteral("导入 ");

QString importIni(const QString &userFolder)
{
    QString f = userFolder;
    if (!f.isEmpty() && !f.endsWith(u'/') && !f.endsWith(u'\\')) f += u'/';
    return f + ImportRules::FileName();
}

bool containsAny(const QString &text, const QStringList &words)
{
    for (const QString &w : words)
        if (text.contains(w)) return true;
    return false;
}

// Word lists converted once: these run for every line of a large bill.
#define WORDS(...) []() -> const QStringList & { static const QStringList w = [] { QStringList l; for (const char *x : {__VA_ARGS__}) l << QString::fromUtf8(x); return l; }(); return w; }()

// Interest paid into 余额宝 or 零钱通 ("余额宝-2024.03.05-收益发放"): the
// bill files it as 不计收支, but it is money earned.
bool yieldLine(const BillLine &l)
{
    if (l.direction == kExpense) return false;
    const QString what = l.category + u' ' + l.item + u' ' + l.counterparty;
    return containsAny(what, WORDS("收益发放", "收益到账", "收益入账")) ||
           (what.contains(QStringLiteral("收益")) && containsAny(what, WORDS("余额宝", "零钱通", "理财通")) &&
            !containsAny(what, WORDS("转入", "转出", "买入", "卖出", "申购", "赎回")));
}

// What a line is by itself, before refunds are tied and duplicates looked for.
struct Verdict {
    LineStatus status = LineStatus::New;
    QString reason;
    bool doubtful = false; ///< imported only when the user ticks it
    bool closed = false;   ///< a closed order: skipped when its refund is in the bill
    bool yield = false;    ///< interest earned in a fund: an income
};

Verdict lineVerdict(const BillLine &l)
{
    Verdict v;
    auto is = [&](LineStatus s, const QString &why) {
        v.status = s;
        v.reason = why;
        return v;
    };
    if (!l.problem.isEmpty()) return is(LineStatus::Error, l.problem);
    if (!l.amountOk) return is(LineStatus::Error, QStringLiteral("金额“%1”无法识别，请在“金额”栏改正。").arg(l.amountText));
    const BillState *state = FindBillState(l.state);
    const QString stateWhy = state ? QStringLiteral("交易状态“%1”：%2").arg(l.state, state->why) : QString();
    const StateEffect effect = state ? state->effect : StateEffect::Expense;
    if (effect == StateEffect::Skip) return is(LineStatus::Skipped, stateWhy);
    if (effect == StateEffect::Closed) {
        // Alipay files an order closed before payment as 不计收支; a paid one
        // keeps 支出 and has its refund line in the bill (tied later).
        if (l.direction != kExpense && l.direction != kIncome)
            return is(LineStatus::Skipped, QStringLiteral("交易状态“%1”：订单未付款就关闭了，没有钱款变动").arg(l.state));
        v.closed = true;
        v.doubtful = true;
        return is(LineStatus::New, QStringLiteral("交易状态“%1”：账单中看不出是否付过款（没有找到它的退款），"
                                                  "默认不导入；如确已付款请勾选。").arg(l.state));
    }
    const bool refundWords = l.category.contains(QStringLiteral("退款")) || l.item.startsWith(QStringLiteral("退款")) ||
                             effect == StateEffect::Refund;
    if (refundWords && l.direction != kExpense) return is(LineStatus::Refund, QStringLiteral("退款：记为负的支出"));
    if (yieldLine(l)) {
        v.yield = true;
        return is(LineStatus::New, QStringLiteral("理财收益：记为收入"));
    }
    if (effect == StateEffect::Neutral || (l.direction != kIncome && l.direction != kExpense))
        return is(LineStatus::Neutral, l.direction.isEmpty() || l.direction == kNeutral
                                           ? QStringLiteral("不计收支（账户间转移）")
                                           : l.direction);
    if (l.amount == Amount()) return is(LineStatus::Skipped, QStringLiteral("金额为零"));
    return is(LineStatus::New, state && !state->quiet ? stateWhy : QString());
}

// The bank or card name of a payment text: "招商银行信用卡(7449)" → "招商银行".
QString bankName(const QString &text)
{
    QString t = text;
    static const QRegularExpression parenRe(QStringLiteral("[(（]"));
    const int paren = int(t.indexOf(parenRe));
    if (paren > 0) t = t.left(paren);
    for (const QString &w : WORDS("信用卡", "储蓄卡", "借记卡", "银行卡")) {
        const int at = int(t.indexOf(w));
        if (at > 0) t = t.left(at);
    }
    return t.trimmed();
}

QString withoutDigitsSuffix(const QString &text)
{
    QString t = text;
    static const QRegularExpression parenRe(QStringLiteral("[(（]"));
    const int paren = int(t.indexOf(parenRe));
    if (paren > 0) t = t.left(paren);
    return t.trimmed();
}

// The entry of `list` for the bank of `text`, or the bank's name + `suffix`.
QString cardFrom(const QString &text, const QStringList &list, const QString &suffix)
{
    const QString bank = bankName(text);
    if (bank.isEmpty()) return withoutDigitsSuffix(text);
    for (const QString &e : list)
        if (e.startsWith(bank)) return e;
    // "银行卡" names a card already: no "银行卡借记卡".
    return bank.endsWith(u'卡') ? bank : bank + suffix;
}

bool isWallet(const QString &pay)
{
    return pay.isEmpty() || containsAny(pay, WORDS("零钱", "余额", "账户余额"));
}

// The Alipay balance under the name the family keeps it: "支付宝余额", or the
// plain "支付宝" of an account list that has only that.
QString alipayBalance(const ImportLists &lists)
{
    const QString full = QStringLiteral("支付宝余额"), plain = QStringLiteral("支付宝");
    return !lists.accounts.contains(full) && lists.accounts.contains(plain) ? plain : full;
}

// The wallet of a bill's source: where money without a payment text went.
QString walletOf(const QString &source, const ImportLists &lists)
{
    if (source == QStringLiteral("微信支付")) return QStringLiteral("微信零钱");
    if (source == QStringLiteral("支付宝")) return alipayBalance(lists);
    return source;
}

// The wallet a payment text names (零钱通, 余额宝, the WeChat change, the
// Alipay balance); empty when it names none. An empty text is the source's
// own wallet.
QString walletName(const QString &pay, const QString &source, const ImportLists &lists)
{
    if (pay.isEmpty()) return source == QStringLiteral("微信支付") || source == QStringLiteral("支付宝") ? walletOf(source, lists) : QString();
    if (pay.contains(QStringLiteral("零钱通"))) return QStringLiteral("零钱通");
    if (pay.contains(QStringLiteral("余额宝"))) return QStringLiteral("余额宝");
    if (pay.contains(QStringLiteral("零钱"))) return QStringLiteral("微信零钱");
    if (pay.contains(QStringLiteral("余额"))) return alipayBalance(lists);
    return {};
}

// Payment mode and card from the payment text when no rule says. A wallet is
// stored value: 消费卡 with the wallet's name as card.
void payFromText(const QString &pay, const QString &source, const ImportLists &lists, QString &paymode, QString &cartype)
{
    const QString wallet = walletName(pay, source, lists);
    if (pay.contains(QStringLiteral("信用卡"))) {
        paymode = kCredit;
        cartype = cardFrom(pay, lists.crcard, QStringLiteral("信用卡"));
    } else if (containsAny(pay, WORDS("花呗", "白条", "信用购", "月付"))) {
        paymode = kCredit;
        cartype = withoutDigitsSuffix(pay);
    } else if (!wallet.isEmpty()) {
        paymode = kPrepaid;
        cartype = wallet;
    } else if (containsAny(pay, WORDS("储蓄卡", "借记卡", "银行"))) {
        paymode = kDebit;
        cartype = cardFrom(pay, lists.decard, QStringLiteral("借记卡"));
    } else {
        paymode = kCash;
        cartype.clear();
    }
}

// A payment text or counterparty that names a bank card or a bank account.
bool namesBankCard(const QString &text)
{
    return containsAny(text, WORDS("银行", "信用卡", "储蓄卡", "借记卡", "银行卡"));
}

// The transfer account a payment text or counterparty names.
QString accountFrom(const QString &text, const QString &source, const ImportLists &lists)
{
    if (text.isEmpty()) return walletOf(source, lists);
    const QString wallet = walletName(text, source, lists);
    if (!wallet.isEmpty()) return wallet;
    const QString plain = withoutDigitsSuffix(text);
    for (const QString &a : lists.accounts)
        if (a == plain || a == text) return a;
    const QString bank = bankName(text);
    if (bank.isEmpty() || !namesBankCard(text)) return plain;
    const bool credit = text.contains(QStringLiteral("信用卡"));
    for (const QString &a : lists.accounts)
        if (a.startsWith(bank) && a.contains(QStringLiteral("信用卡")) == credit) return a;
    // The name the card's payments carry ("招商银行(1234)" → 招商银行借记卡):
    // the card of a record and the account of a transfer are one account.
    return credit ? cardFrom(text, lists.crcard, QStringLiteral("信用卡")) : cardFrom(text, lists.decard, QStringLiteral("借记卡"));
}

// The account of the credit card a repayment goes to: "建设银行信用卡还款",
// or 交易对方 "建设银行" with 商品 "信用卡还款", is the card 建设银行信用卡 as the
// family's lists name it.
QString creditCardAccount(const BillLine &l, const ImportLists &lists)
{
    QString text = l.counterparty;
    if (bankName(text).isEmpty() || !text.contains(QStringLiteral("银行"))) text = l.item;
    QString bank = bankName(text);
    if (bank.endsWith(QStringLiteral("还款"))) bank.chop(2);
    if (bank.isEmpty()) return withoutDigitsSuffix(l.counterparty.isEmpty() ? l.item : l.counterparty);
    for (const QStringList *list : {&lists.accounts, &lists.crcard})
        for (const QString &a : *list)
            if (a.startsWith(bank) && a.contains(QStringLiteral("信用卡"))) return a;
    return bank + QStringLiteral("信用卡");
}

// The accounts a neutral line's own words name: "卖出至余额宝", "零钱通转出-到
// 工商银行(1234)", "转入零钱通-来自零钱". Empty texts where they name none.
void namedAccounts(const QString &what, QString &fromText, QString &toText)
{
    static const QRegularExpression toRe(QStringLiteral("(?:至|到)([^-—\\s,，]+)"));
    static const QRegularExpression fromRe(QStringLiteral("来自([^-—\\s,，]+)"));
    const QRegularExpressionMatch t = toRe.match(what), f = fromRe.match(what);
    toText = t.hasMatch() ? t.captured(1) : QString();
    fromText = f.hasMatch() ? f.captured(1) : QString();
    if (toText.isEmpty() && what.contains(QStringLiteral("转入零钱通"))) toText = QStringLiteral("零钱通");
    if (fromText.isEmpty() && what.contains(QStringLiteral("零钱通转出"))) fromText = QStringLiteral("零钱通");
}

// The sub-categories the bills' own categories usually mean, used when no
// rule says and the user's list has the entry.
QString subkindFromCategory(const BillLine &l, const QString &kind, const ImportLists &lists)
{
    struct Pair { const char *word; const char *subkind; };
    static const Pair expense[] = {
        {"餐饮", "餐饮"}, {"美食", "餐饮"}, {"外卖", "餐饮"}, {"超市", "日用品"}, {"日用", "日用品"}, {"百货", "日用品"},
        {"服饰", "服装"}, {"交通", "交通"}, {"出行", "交通"}, {"打车", "交通"}, {"加油", "交通"}, {"爱车", "交通"},
        {"充值缴费", "通讯"}, {"话费", "通讯"}, {"通讯", "通讯"}, {"水电", "水电燃气"}, {"燃气", "水电燃气"},
        {"住房", "房租物业"}, {"物业", "房租物业"}, {"医疗", "医疗"}, {"药", "医疗"}, {"教育", "教育"},
        {"文化", "娱乐"}, {"休闲", "娱乐"}, {"运动", "娱乐"}, {"娱乐", "娱乐"}, {"酒店", "旅游"}, {"旅游", "旅游"},
        {"保险", "保险"}, {"服务费", "手续费"}, {"手续费", "手续费"}, {"红包", "人情往来"}, {"亲友", "人情往来"}, {"母婴", "孩子"}, {"菜", "买菜"},
    };
    static const Pair income[] = {
        {"工资", "工资"}, {"薪", "工资"}, {"奖金", "奖金"}, {"收益", "投资收益"}, {"理财", "投资收益"},
        {"利息", "利息"}, {"红包", "红包礼金"}, {"报销", "报销"},
    };
    using Pairs = QList<std::pair<QString, QString>>;
    auto convert = [](const Pair *b, const Pair *e) {
        Pairs out;
        for (const Pair *p = b; p != e; ++p) out << std::pair{QString::fromUtf8(p->word), QString::fromUtf8(p->subkind)};
        return out;
    };
    static const Pairs expensePairs = convert(std::begin(expense), std::end(expense));
    static const Pairs incomePairs = convert(std::begin(income), std::end(income));
    const QStringList &list = lists.subkindsFor(kind);
    const QString text = l.category + u' ' + l.item + u' ' + l.counterparty;
    // Electricity, water and gas paid under 充值缴费 are utilities, not the
    // phone: the user's utility sub-category (水电燃气, or one named so).
    if (kind == kExpense &&
        containsAny(text, WORDS("电费", "水费", "燃气", "煤气", "天然气", "国家电网", "南方电网", "供电", "自来水", "水务"))) {
        for (const QString &s : list)
            if (containsAny(s, WORDS("水电", "燃气", "电费", "水费"))) return s;
    }
    for (const auto &[word, subkind] : kind == kExpense ? expensePairs : incomePairs)
        if (text.contains(word) && list.contains(subkind)) return subkind;
    const QString other = kind == kExpense ? QStringLiteral("其他支出") : QStringLiteral("其他收入");
    if (list.contains(other)) return other;
    return list.value(0);
}

// The trade numbers of the purchase a refund line may refer to, most telling
// first: the refund's own number less a suffix ("…0004_R1" refunds "…0004"),
// then the long numbers its merchant number, item and remark name.
QStringList purchaseNumbersOf(const BillLine &l)
{
    constexpr int kShortest = 8; // shorter prefixes are no trade number
    QStringList out;
    for (qsizetype n = l.number.size() - 1; n >= kShortest; --n) out << l.number.left(n);
    static const QRegularExpression longNumber(QStringLiteral("[0-9A-Za-z]{%1,}").arg(kShortest));
    for (const QString *text : {&l.merchantNumber, &l.item, &l.remark}) {
        auto it = longNumber.globalMatch(*text);
        while (it.hasNext()) {
            const QString n = it.next().captured();
            if (n != l.number && !out.contains(n)) out << n;
        }
    }
    return out;
}

QString noteOf(const BillLine &l)
{
    QStringList parts;
    auto add = [&](const QString &s) {
        if (s.isEmpty()) return;
        for (const QString &p : parts)
            if (p.contains(s)) return;
        parts << s;
    };
    add(l.counterparty);
    add(l.item);
    add(l.remark);
    return parts.join(u' ');
}

QString amountKey(Amount a) { return QString::number(a.units()); }

void proposeAccounts(ImportRow &r, const QString &source, const RuleProposal &p, const ImportLists &lists);

// A fee a neutral line notes in its remark ("服务费¥0.10" on a WeChat
// withdrawal). The bill's amount includes it (¥100.10 for 100.00 that reached
// the bank): the fee is money spent, an expense line of its own beside the
// transfer, and the transfer is the amount less the fee. A withdrawal's fee
// is paid from the wallet the money left, whatever card the bill names.
bool feeLine(const BillLine &l, const QString &source, BillLine &fee)
{
    if (l.direction == kIncome || l.direction == kExpense || !l.problem.isEmpty() || !l.remark.contains(u'费'))
        return false;
    static const QRegularExpression re(QStringLiteral("(服务费|手续费)\\s*[:：]?\\s*([¥￥]?\\s*\\d+(?:\\.\\d+)?)"));
    const QRegularExpressionMatch m = re.match(l.remark);
    Amount a;
    if (!m.hasMatch() || !billtext::ParseAmount(m.captured(2), a) || a <= Amount()) return false;
    fee = l;
    fee.category = m.captured(1);
    fee.counterparty = source;
    fee.counterAccount.clear();
    fee.item = (l.category.isEmpty() ? l.item : l.category) + m.captured(1);
    fee.direction = kExpense;
    fee.amountText = m.captured(2);
    fee.amount = a;
    fee.amountOk = true;
    // The fee was paid when the move was made (the state of a move, such as
    // 提现已到账, says nothing of it); a move that failed took no fee either.
    const BillState *state = FindBillState(l.state);
    if (!state || state->effect != StateEffect::Skip) fee.state.clear();
    const QString what = l.category + u' ' + l.item;
    if (what.contains(QStringLiteral("提现")) && !isWallet(l.payMethod))
        fee.payMethod = source == QStringLiteral("微信支付") ? QStringLiteral("零钱") : QStringLiteral("余额");
    // Its own number, so that a second import finds it as well.
    if (!l.number.isEmpty()) fee.number = l.number + u'-' + m.captured(1);
    fee.merchantNumber.clear();
    fee.remark.clear();
    return true;
}

} // namespace

QString LineStatusText(LineStatus s)
{
    switch (s) {
    case LineStatus::New: return QStringLiteral("新记录");
    case LineStatus::Duplicate: return QStringLiteral("重复");
    case LineStatus::Skipped: return QStringLiteral("跳过");
    case LineStatus::Neutral: return QStringLiteral("中性");
    case LineStatus::Refund: return QStringLiteral("退款");
    case LineStatus::Error: return QStringLiteral("错误");
    }
    return {};
}

QString LineCountStatus(const Bill &bill)
{
    if (bill.statedCount < 0) return {};
    const auto stated = QString::number(bill.statedCount), held = QString::number(bill.lines.size());
    const QString both = QStringLiteral("账单注明共 %1 笔记录，文件中有 %2 笔").arg(stated, held);
    if (bill.lines.size() < bill.statedCount) return both + QStringLiteral("，只导入文件中的这 %1 笔。").arg(held);
    if (bill.lines.size() > bill.statedCount) return both + QStringLiteral("，全部读入。");
    return both + QStringLiteral("。");
}

QString FewerLinesQuestion(const Bill &bill)
{
    if (bill.statedCount < 0 || bill.lines.size() >= bill.statedCount) return {};
    const QString held = QString::number(bill.lines.size());
    return QStringLiteral("账单注明共 %1 笔记录，文件中有 %2 笔。只导入文件中的这 %2 笔吗？").arg(QString::number(bill.statedCount), held);
}

ImportLists ImportLists::Read(const QString &listIni)
{
    ImportLists l;
    const QString g = QStringLiteral("shouzhi");
    l.kinds = ReadList(listIni, g, QStringLiteral("kind"));
    l.zhichu = ReadList(listIni, g, QStringLiteral("zhichu"));
    l.shouru = ReadList(listIni, g, QStringLiteral("shouru"));
    l.paymodes = ReadList(listIni, g, QStringLiteral("paymode"));
    l.crcard = ReadList(listIni, g, QStringLiteral("crcard"));
    l.decard = ReadList(listIni, g, QStringLiteral("decard"));
    l.prepaycard = ReadList(listIni, g, QStringLiteral("prepaycard"));
    l.applyto = ReadList(listIni, g, QStringLiteral("applyto"));
    l.accounts = ReadList(listIni, QStringLiteral("trans"), QStringLiteral("fromkind"));
    return l;
}

QStringList ImportLists::cardsFor(const QString &paymode) const
{
    if (paymode == kCredit) return crcard;
    if (paymode == kDebit) return decard;
    if (paymode == QStringLiteral("消费卡")) return prepaycard;
    return {};
}

QStringList ImportLists::subkindsFor(const QString &kind) const { return kind == kIncome ? shouru : zhichu; }

void ProposeRow(ImportRow &r, const QString &source, const ImportRules &rules, const ImportLists &lists)
{
    const BillLine &l = r.line;
    const Verdict verdict = lineVerdict(l);
    LineStatus st = verdict.status;
    QString why = verdict.reason;
    const QString billKind = l.direction == kIncome || verdict.yield ? kIncome : kExpense;
    if (!r.isEdited(ColKind)) r.kind = billKind;
    const RuleProposal p = rules.propose(l, r.kind);
    if ((st == LineStatus::New || st == LineStatus::Neutral) && p.action == RuleAction::Skip) {
        st = LineStatus::Skipped;
        why = QStringLiteral("规则：跳过");
    } else if (st == LineStatus::New && p.action == RuleAction::Transfer) {
        st = LineStatus::Neutral;
        why = QStringLiteral("规则：转账");
    }
    r.status = st;
    r.reason = why;
    r.own = st;
    r.ownReason = why;
    r.proposed = st;
    r.proposedReason = why;
    r.refund = st == LineStatus::Refund;
    r.doubtful = verdict.doubtful && st == LineStatus::New;
    r.closedOrder = verdict.closed;
    if (st == LineStatus::Refund && !r.isEdited(ColKind)) r.kind = kExpense;

    if (!r.isEdited(ColDate)) r.date = l.time.date();
    if (!r.isEdited(ColMoney)) {
        const Amount a = l.amountOk ? l.amount : Amount();
        r.money = st == LineStatus::Refund ? -a : a;
    }
    if (!r.isEdited(ColNote)) r.note = noteOf(l);
    if (!r.isEdited(ColPaymode)) {
        QString mode, card;
        // Interest is paid into the fund it was earned in, whatever the bill
        // names as the way it was paid.
        const QString into = verdict.yield ? walletName(l.category + l.item + l.counterparty, QString(), lists) : QString();
        payFromText(into.isEmpty() ? l.payMethod : into, source, lists, mode, card);
        r.paymode = p.paymode.isEmpty() ? mode : p.paymode;
        if (!r.isEdited(ColCartype)) r.cartype = !p.cartype.isEmpty() ? p.cartype : p.paymode.isEmpty() ? card : QString();
    } else if (!r.isEdited(ColCartype) && !p.cartype.isEmpty()) {
        r.cartype = p.cartype;
    }
    if (r.paymode == kCash && !r.isEdited(ColCartype)) r.cartype.clear();
    if (!r.isEdited(ColSubkind)) {
        const QString yield = QStringLiteral("理财收益");
        r.subkind = !p.subkind.isEmpty()                                  ? p.subkind
                    : verdict.yield && lists.subkindsFor(r.kind).contains(yield) ? yield
                                                                          : subkindFromCategory(l, r.kind, lists);
    }
    if (!r.isEdited(ColApplyto)) r.applyto = p.applyto.isEmpty() ? lists.applyto.value(0) : p.applyto;

    // Neutral lines: which of the user's accounts the money left and reached
    // (worked out for them only: a bill of purchases needs none of it).
    if (st == LineStatus::Neutral) proposeAccounts(r, source, p, lists);

    if (!r.duplicateOf.isEmpty()) {
        r.status = LineStatus::Duplicate;
        r.reason = r.duplicateOf;
    }
    if (!r.isEdited(ColInclude)) r.include = IncludedByDefault(r);
    if (r.status == LineStatus::Error) r.include = false;
}

namespace {

void proposeAccounts(ImportRow &r, const QString &source, const RuleProposal &p, const ImportLists &lists)
{
    const BillLine &l = r.line;
    const QString wallet = walletOf(source, lists);
    QString from = !p.fromAccount.isEmpty() ? p.fromAccount : accountFrom(l.payMethod, source, lists);
    QString to = !p.toAccount.isEmpty() ? p.toAccount : accountFrom(l.counterparty, source, lists);
    const QString what = l.category + u' ' + l.item;
    if (p.fromAccount.isEmpty() && p.toAccount.isEmpty()) {
        QString fromText, toText;
        namedAccounts(what, fromText, toText);
        if ((what + l.counterparty).contains(QStringLiteral("信用卡还款")) ||
            (what.contains(QStringLiteral("还款")) && (what + l.counterparty).contains(QStringLiteral("信用卡")))) {
            to = creditCardAccount(l, lists);
        } else if (what.contains(QStringLiteral("提现"))) {
            from = wallet;
            to = accountFrom(isWallet(l.payMethod) ? l.counterparty : l.payMethod, source, lists);
        } else if (what.contains(QStringLiteral("充值"))) {
            to = wallet;
        } else if (!fromText.isEmpty() || !toText.isEmpty()) {
            // "卖出至余额宝": from the fund (the counterparty) into 余额宝.
            if (!toText.isEmpty()) to = accountFrom(toText, source, lists);
            if (!fromText.isEmpty()) {
                from = accountFrom(fromText, source, lists);
            } else if (!l.counterparty.isEmpty() && accountFrom(l.counterparty, source, lists) != to) {
                from = accountFrom(l.counterparty, source, lists);
            }
            if (from == to) from = withoutDigitsSuffix(l.item.section(u'-', -1));
        } else {
            if (from == to)
                to = l.counterparty.isEmpty() ? withoutDigitsSuffix(l.item) : withoutDigitsSuffix(l.counterparty);
            // Money received that a rule makes a transfer came from the
            // counterparty into the account it was paid to.
            if (l.direction == kIncome) std::swap(from, to);
        }
    }
    if (!r.isEdited(ColFrom)) r.from = from;
    if (!r.isEdited(ColTo)) r.to = to;
}

} // namespace

bool IncludedByDefault(const ImportRow &r)
{
    return (r.status == LineStatus::New && !r.doubtful) || r.status == LineStatus::Refund || r.status == LineStatus::Neutral;
}

QList<ImportRow> MapBill(const Bill &bill, const ImportRules &rules, const ImportLists &lists)
{
    QList<ImportRow> rows;
    rows.reserve(bill.lines.size());
    QHash<QString, int> occurrences;
    QList<BillLine> lines;
    lines.reserve(bill.lines.size());
    for (const BillLine &l : bill.lines) {
        lines << l;
        BillLine fee;
        if (feeLine(l, bill.source, fee) && l.amountOk && l.amount > fee.amount) {
            lines.last().amount = l.amount - fee.amount;
            lines << fee;
        }
    }
    for (const BillLine &l : std::as_const(lines)) {
        ImportRow r;
        r.line = l;
        if (!l.number.isEmpty()) {
            r.mark = bill.source + u':' + l.number;
        } else {
            // No number: date, time, amount and counterparty, counted within
            // the bill so two equal purchases on one day stay two.
            const QString base = bill.source + QStringLiteral(":~") + l.time.toString(QStringLiteral("yyyyMMddHHmmss")) +
                                 u',' + l.amountText + u',' + l.counterparty + u',' + l.item;
            const int n = ++occurrences[base];
            r.mark = n == 1 ? base : base + u'#' + QString::number(n);
        }
        ProposeRow(r, bill.source, rules, lists);
        rows << r;
    }
    // Refunds: the purchase they name by number, never a guess on the
    // counterparty (a shop's other order is not the one refunded).
    QHash<QString, int> byNumber, byMerchant;
    for (int i = 0; i < rows.size(); ++i) {
        const BillLine &l = rows[i].line;
        if (rows[i].refund || l.direction != kExpense) continue;
        if (!l.merchantNumber.isEmpty()) byMerchant.insert(l.merchantNumber, i);
        if (!l.number.isEmpty()) byNumber.insert(l.number, i);
    }
    for (ImportRow &r : rows) {
        if (!r.refund) continue;
        r.refundOf = -1;
        if (!r.line.merchantNumber.isEmpty()) r.refundOf = byMerchant.value(r.line.merchantNumber, -1);
        if (r.refundOf < 0) {
            for (const QString &n : purchaseNumbersOf(r.line)) {
                r.refundOf = byNumber.value(n, -1);
                if (r.refundOf >= 0) break;
            }
        }
    }
    FollowRefunds(rows);
    return rows;
}

void FollowRefunds(QList<ImportRow> &rows)
{
    auto setOwn = [](ImportRow &r, LineStatus st, const QString &why) {
        r.own = st;
        r.ownReason = why;
        if (r.duplicateOf.isEmpty()) {
            r.status = st;
            r.reason = why;
        }
        if (!r.isEdited(ColInclude)) r.include = IncludedByDefault(r);
    };
    // Closed orders are doubtful until a refund shows they were paid back.
    for (ImportRow &r : rows)
        if (r.closedOrder && r.proposed == LineStatus::New) {
            r.doubtful = true;
            if (r.own != LineStatus::New) setOwn(r, LineStatus::New, r.proposedReason);
        }
    // The other line of a pair as the window shows it: its row there (the
    // file's own line numbers differ by the bill's preamble) and its date.
    auto rowRef = [&](int index) {
        return QStringLiteral("本表第 %1 行，%2").arg(index + 1).arg(DateText(rows[index].date));
    };
    for (int i = 0; i < rows.size(); ++i) {
        ImportRow &r = rows[i];
        if (!r.refund || r.proposed != LineStatus::Refund) continue;
        if (r.refundOf >= 0 && r.refundOf < rows.size()) {
            ImportRow &orig = rows[r.refundOf];
            // Imported before (an earlier bill had it as paid): the refund
            // brings that money back, whatever the purchase's state now.
            const bool inLedger = !orig.duplicateOf.isEmpty() && !orig.possibleDuplicate;
            const bool tookNothing = orig.proposed == LineStatus::Skipped || orig.closedOrder;
            if (tookNothing && !inLedger) {
                // A failed trade took no money; a closed order whose refund
                // is here was paid and paid back: neither line counts.
                if (orig.closedOrder) {
                    orig.doubtful = false;
                    setOwn(orig, LineStatus::Skipped,
                           QStringLiteral("交易关闭，款项已全额退回（退款在%1），两行都不计").arg(rowRef(i)));
                }
                setOwn(r, LineStatus::Skipped,
                       orig.closedOrder ? QStringLiteral("退款的交易已关闭（%1），两行都不计").arg(rowRef(r.refundOf))
                                        : QStringLiteral("所退款的交易没有成交（%1），退款不计").arg(rowRef(r.refundOf)));
                continue;
            }
            setOwn(r, LineStatus::Refund,
                   inLedger ? QStringLiteral("退款：原交易（%1）已导入过，记为负的支出").arg(rowRef(r.refundOf))
                            : QStringLiteral("退款：原交易在%1，记为负的支出").arg(rowRef(r.refundOf)));
            if (!r.isEdited(ColSubkind)) r.subkind = orig.subkind;
            if (!r.isEdited(ColApplyto)) r.applyto = orig.applyto;
            if (!r.isEdited(ColKind)) r.kind = orig.kind == kIncome ? kExpense : orig.kind;
            continue;
        }
        if (!r.refundOfLedger.mark.isEmpty()) {
            const ImportRow::Purchase &p = r.refundOfLedger;
            setOwn(r, LineStatus::Refund,
                   QStringLiteral("退款：原交易 %1 已于 %2 导入（%3），记为负的支出").arg(p.mark, p.date, p.subkind));
            if (!r.isEdited(ColSubkind) && !p.subkind.isEmpty()) r.subkind = p.subkind;
            if (!r.isEdited(ColApplyto) && !p.applyto.isEmpty()) r.applyto = p.applyto;
            if (!r.isEdited(ColKind) && p.kind == kExpense) r.kind = p.kind;
            continue;
        }
        setOwn(r, LineStatus::Refund,
               QStringLiteral("退款：账单和账本中都没有找到原交易，按账单的分类记为负的支出"));
    }
}

QList<ImportRule> RulesFromCorrection(const ImportRow &row)
{
    QList<ImportRule> out;
    const BillLine &l = row.line;
    ImportRule onParty;
    if (!l.counterparty.isEmpty()) {
        onParty.field = RuleField::Counterparty;
        onParty.text = l.counterparty;
    } else if (!l.item.isEmpty()) {
        onParty.field = RuleField::Item;
        onParty.text = l.item;
    }
    if (!onParty.text.isEmpty()) {
        if (row.isEdited(ColSubkind) || row.isEdited(ColKind)) {
            onParty.kind = row.kind;
            onParty.subkind = row.subkind;
        }
        if (row.isEdited(ColApplyto)) onParty.applyto = row.applyto;
        if (row.asTransfer() && row.isEdited(ColTo)) onParty.account = row.to;
        if (!onParty.subkind.isEmpty() || !onParty.applyto.isEmpty() || !onParty.account.isEmpty()) out << onParty;
    }
    if (!l.payMethod.isEmpty()) {
        ImportRule onPay;
        onPay.field = RuleField::PayMethod;
        onPay.text = l.payMethod;
        if (row.isEdited(ColPaymode) || row.isEdited(ColCartype)) {
            onPay.paymode = row.paymode;
            onPay.cartype = row.cartype;
        }
        if (row.asTransfer() && row.isEdited(ColFrom)) onPay.account = row.from;
        if (!onPay.paymode.isEmpty() || !onPay.cartype.isEmpty() || !onPay.account.isEmpty()) out << onPay;
    }
    return out;
}

bool RuleForAction(const ImportRow &row, RuleAction action, RuleField field, ImportRule &out)
{
    const BillLine &l = row.line;
    ImportRule r;
    r.action = action;
    if (field == RuleField::Category) {
        r.field = RuleField::Category;
        r.text = l.category;
    } else if (!l.counterparty.isEmpty()) {
        r.field = RuleField::Counterparty;
        r.text = l.counterparty;
    } else {
        r.field = RuleField::Item;
        r.text = l.item;
    }
    if (r.text.isEmpty()) return false;
    out = r;
    return true;
}

// --- Duplicates ----------------------------------------------------------

namespace {

void readMarks(SqliteDb &db, const QString &table, const QSet<QString> &sources, QSet<QString> &into)
{
    for (const QString &src : sources) {
        // Marks of one source sort between "<source>:" and "<source>;".
        SqlClause q;
        q.raw(QStringLiteral("SELECT ")).ident(QStringLiteral("mark1")).raw(QStringLiteral(" FROM ")).ident(table);
        q.raw(QStringLiteral(" where ")).ident(QStringLiteral("mark1")).raw(QStringLiteral(">=")).value(src + u':');
        q.raw(QStringLiteral(" and ")).ident(QStringLiteral("mark1")).raw(QStringLiteral("<")).value(src + u';');
        db.query(q, [&](sqlite3_stmt *st) {
            const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
            if (p) into.insert(QString::fromUtf8(p, sqlite3_column_bytes(st, 0)));
        });
    }
}

bool hasColumn(TMoney &store, const QString &table, const QString &column)
{
    bool found = false;
    SqlClause q = SqlClause::Raw(QStringLiteral("SELECT name FROM pragma_table_info(")) ;
    q.value(table).raw(QStringLiteral(")"));
    store.Connection().query(q, [&](sqlite3_stmt *st) {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        if (p && QString::fromUtf8(p) == column) found = true;
    });
    return found;
}

} // namespace

namespace {

QString columnText(sqlite3_stmt *st, int col)
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, col));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(st, col)) : QString();
}

QString sourceOfMark(const QString &mark)
{
    const int colon = int(mark.indexOf(u':'));
    return colon > 0 ? mark.left(colon) : QString();
}

bool walletSource(const QString &source)
{
    return source == QStringLiteral("支付宝") || source == QStringLiteral("微信支付");
}

// A record imported from another bill, for the same payment seen twice.
struct OtherRecord {
    QDate date;
    QString source, note, table;
    bool cardPaid = true; ///< paid by a bank card (not a wallet, cash or 花呗)
    bool taken = false;   ///< already matched to a line of this bill
};

// The records of the bill's days (one day either side) imported from other
// bills, by amount in fen.
QHash<qint64, QList<OtherRecord>> otherImports(SqliteDb &db, const QString &table, bool ledgerTable, QDate first,
                                               QDate last, const QSet<QString> &sources)
{
    QHash<qint64, QList<OtherRecord>> out;
    SqlClause q;
    q.raw(QStringLiteral("SELECT ")).ident(QStringLiteral("date")).raw(QStringLiteral(",")).ident(QStringLiteral("money"));
    q.raw(QStringLiteral(",")).ident(QStringLiteral("note")).raw(QStringLiteral(",")).ident(QStringLiteral("mark1"));
    if (ledgerTable)
        q.raw(QStringLiteral(",")).ident(QStringLiteral("paymode")).raw(QStringLiteral(",")).ident(QStringLiteral("cartype"));
    q.raw(QStringLiteral(" FROM ")).ident(table).raw(QStringLiteral(" where "));
    q.append(SqlClause::DateRange(DateText(first.addDays(-1)), DateText(last.addDays(1))));
    q.raw(QStringLiteral(" and ")).ident(QStringLiteral("mark1")).raw(QStringLiteral("<>''"));
    // Not the bill's own source: its lines are found by their marks.
    for (const QString &src : sources) {
        q.raw(QStringLiteral(" and not (")).ident(QStringLiteral("mark1")).raw(QStringLiteral(">=")).value(src + u':');
        q.raw(QStringLiteral(" and ")).ident(QStringLiteral("mark1")).raw(QStringLiteral("<")).value(src + u';').raw(QStringLiteral(")"));
    }
    db.query(q, [&](sqlite3_stmt *st) {
        OtherRecord r;
        r.date = QDate::fromString(columnText(st, 0), QStringLiteral("yyyy-MM-dd"));
        Amount money = Amount::fromDouble(sqlite3_column_double(st, 1));
        if (money < Amount()) money = -money;
        r.note = columnText(st, 2);
        r.source = sourceOfMark(columnText(st, 3));
        r.table = table;
        if (ledgerTable) {
            const QString mode = columnText(st, 4), card = columnText(st, 5);
            r.cardPaid = (mode == kCredit || mode == kDebit) && !containsAny(card, WORDS("花呗", "白条", "月付"));
        }
        if (r.date.isValid() && !r.source.isEmpty()) out[money.units()] << r;
    });
    return out;
}

// A line that may be the same payment as a line of another bill: any bank
// line; a wallet's line paid by card, a top-up or a withdrawal.
bool mayBeInTwoBills(const ImportRow &r)
{
    if (!r.line.amountOk || !r.date.isValid() || r.proposed == LineStatus::Error) return false;
    return !walletSource(sourceOfMark(r.mark)) || r.proposed == LineStatus::Neutral || !isWallet(r.line.payMethod);
}

} // namespace

void MarkDuplicates(QList<ImportRow> &rows, TMoney &ledger, const QString &transTable)
{
    SqliteDb &db = ledger.Connection();
    QSet<QString> sources;
    QDate first, last;
    bool numberless = false, unmatchedRefunds = false, twoBills = false;
    for (const ImportRow &r : rows) {
        const QString src = sourceOfMark(r.mark);
        if (!src.isEmpty()) sources.insert(src);
        if (r.date.isValid()) {
            if (!first.isValid() || r.date < first) first = r.date;
            if (!last.isValid() || r.date > last) last = r.date;
        }
        if (r.line.number.isEmpty() && r.date.isValid()) numberless = true;
        if (r.refund && r.refundOf < 0) unmatchedRefunds = true;
        if (mayBeInTwoBills(r)) twoBills = true;
    }
    const bool transMarks = ledger.TableExists(transTable) && hasColumn(ledger, transTable, QStringLiteral("mark1"));
    QSet<QString> known;
    readMarks(db, ledger.TableName, sources, known);
    if (transMarks) readMarks(db, transTable, sources, known);

    // Records of the bill's days, for lines without a number.
    QMultiHash<QString, QString> sameDayNotes;
    if (numberless) {
        SqlClause q;
        q.raw(QStringLiteral("SELECT ")).ident(QStringLiteral("date")).raw(QStringLiteral(",")).ident(QStringLiteral("money"));
        q.raw(QStringLiteral(",")).ident(QStringLiteral("note")).raw(QStringLiteral(" FROM ")).ident(ledger.TableName);
        q.raw(QStringLiteral(" where ")).append(SqlClause::DateRange(DateText(first), DateText(last)));
        db.query(q, [&](sqlite3_stmt *st) {
            const QString date = columnText(st, 0);
            const Amount money = Amount::fromDouble(sqlite3_column_double(st, 1));
            const Amount abs = money < Amount() ? -money : money;
            sameDayNotes.insert(date + u'|' + amountKey(abs), columnText(st, 2));
        });
    }

    // The same payment in a wallet's bill and in the bank's statement: the
    // records other bills brought in around the bill's days.
    QHash<qint64, QList<OtherRecord>> others;
    if (twoBills && first.isValid()) {
        others = otherImports(db, ledger.TableName, true, first, last, sources);
        if (transMarks) {
            const auto moves = otherImports(db, transTable, false, first, last, sources);
            for (auto it = moves.cbegin(); it != moves.cend(); ++it) others[it.key()] << it.value();
        }
    }

    // Purchases imported earlier from the same source, for refunds whose
    // purchase is not in this bill: by trade number.
    QHash<QString, ImportRow::Purchase> purchases;
    if (unmatchedRefunds) {
        for (const QString &src : std::as_const(sources)) {
            SqlClause q;
            q.raw(QStringLiteral("SELECT ")).ident(QStringLiteral("mark1")).raw(QStringLiteral(",")).ident(QStringLiteral("date"));
            q.raw(QStringLiteral(",")).ident(QStringLiteral("kind")).raw(QStringLiteral(",")).ident(QStringLiteral("subkind"));
            q.raw(QStringLiteral(",")).ident(QStringLiteral("applyto")).raw(QStringLiteral(" FROM ")).ident(ledger.TableName);
            q.raw(QStringLiteral(" where ")).ident(QStringLiteral("mark1")).raw(QStringLiteral(">=")).value(src + u':');
            q.raw(QStringLiteral(" and ")).ident(QStringLiteral("mark1")).raw(QStringLiteral("<")).value(src + u';');
            q.raw(QStringLiteral(" and ")).ident(QStringLiteral("money")).raw(QStringLiteral(">0"));
            db.query(q, [&](sqlite3_stmt *st) {
                ImportRow::Purchase p{columnText(st, 0), columnText(st, 1), columnText(st, 2), columnText(st, 3),
                                      columnText(st, 4)};
                purchases.insert(p.mark, p);
            });
        }
    }

    QSet<QString> seen;
    for (ImportRow &r : rows) {
        r.duplicateOf.clear();
        r.possibleDuplicate = false;
        r.refundOfLedger = {};
        if (r.refund && r.refundOf < 0 && !purchases.isEmpty()) {
            const QString src = sourceOfMark(r.mark) + u':';
            for (const QString &n : purchaseNumbersOf(r.line)) {
                const auto it = purchases.constFind(src + n);
                if (it != purchases.cend()) {
                    r.refundOfLedger = *it;
                    break;
                }
            }
        }
        // A line that does not read now may have been corrected and imported
        // before: its number still finds it, and it must not go in twice.
        auto importable = [](LineStatus s) {
            return s == LineStatus::New || s == LineStatus::Refund || s == LineStatus::Neutral;
        };
        const bool candidate = importable(r.proposed) || importable(r.status) || r.status == LineStatus::Duplicate ||
                               (r.status == LineStatus::Error && !r.line.number.isEmpty());
        if (!candidate) {
            seen.insert(r.mark);
            continue;
        }
        const bool numbered = !r.line.number.isEmpty();
        const Amount abs = r.line.amount < Amount() ? -r.line.amount : r.line.amount;
        if (known.contains(r.mark)) {
            r.duplicateOf = numbered ? QStringLiteral("已导入过（%1）").arg(r.mark)
                                     : QStringLiteral("可能重复：已导入过同日、同金额、同对方的记录");
            r.possibleDuplicate = !numbered;
        } else if (numbered && seen.contains(r.mark)) {
            r.duplicateOf = QStringLiteral("账单中重复出现的交易号");
        } else if (!numbered) {
            const QList<QString> notes = sameDayNotes.values(DateText(r.date) + u'|' + amountKey(abs));
            for (const QString &n : notes) {
                if (r.line.counterparty.isEmpty() || n.contains(r.line.counterparty) ||
                    (!r.line.item.isEmpty() && n.contains(r.line.item))) {
                    r.duplicateOf = QStringLiteral("可能重复：账本中已有同日、同金额的“%1”").arg(n);
                    r.possibleDuplicate = true;
                    break;
                }
            }
        }
        // A purchase paid by card through a wallet is in the wallet's bill
        // and in the card's statement: a bank line against the wallets'
        // records, and a wallet line paid by card (or a top-up, a
        // withdrawal) against the banks', on the amount and a date within a
        // day, whatever either calls the other side.
        const QString source = sourceOfMark(r.mark);
        const bool wallet = walletSource(source);
        if (r.duplicateOf.isEmpty() && twoBills && mayBeInTwoBills(r)) {
            QList<OtherRecord> &candidates = others[abs.units()];
            for (OtherRecord &o : candidates) {
                if (o.taken || o.source == source || walletSource(o.source) == wallet) continue;
                if (std::abs(o.date.daysTo(r.date)) > 1) continue;
                if (!wallet && o.table == ledger.TableName && !o.cardPaid) continue;
                o.taken = true;
                r.duplicateOf = QStringLiteral("可能重复：%1 从“%2”导入的同金额记录“%3”可能是同一笔付款（%4）。如不是，请勾选导入。")
                                    .arg(DateText(o.date), o.source, o.note,
                                         o.table == ledger.TableName ? QStringLiteral("收支") : QStringLiteral("转账"));
                r.possibleDuplicate = true;
                break;
            }
        }
        seen.insert(r.mark);
        if (!r.duplicateOf.isEmpty()) {
            r.status = LineStatus::Duplicate;
            r.reason = r.duplicateOf;
            if (!r.isEdited(ColInclude)) r.include = false;
        } else if (r.status == LineStatus::Duplicate) {
            // No longer a duplicate (the earlier import was undone): the
            // line's own status again, and taken in as a new line is.
            r.status = r.own;
            r.reason = r.ownReason;
            if (!r.isEdited(ColInclude)) r.include = IncludedByDefault(r);
        }
    }
    // Purchases now known to be in the ledger change what their refunds are.
    FollowRefunds(rows);
}

void RefreshRowStatus(ImportRow &row)
{
    if (row.status != LineStatus::Error && row.own != LineStatus::Error) return;
    if (row.isEdited(ColMoney)) {
        row.line.amountOk = true;
        row.line.amount = row.money < Amount() ? -row.money : row.money;
        if (!row.line.problem.isEmpty() && row.line.problem.startsWith(QStringLiteral("金额"))) row.line.problem.clear();
    }
    if (row.isEdited(ColDate) && row.date.isValid() && !row.line.time.isValid()) {
        row.line.time = QDateTime(row.date, QTime(0, 0));
        if (row.line.problem.startsWith(QStringLiteral("交易时间")) || row.line.problem.startsWith(QStringLiteral("日期")))
            row.line.problem.clear();
    }
    const Verdict v = lineVerdict(row.line);
    const LineStatus st = v.status;
    // A duplicate stays one, whatever was corrected in it.
    const bool duplicate = !row.duplicateOf.isEmpty();
    if (st == LineStatus::Error) {
        row.ownReason = v.reason;
        if (!duplicate) row.reason = v.reason;
        return;
    }
    row.own = st;
    row.ownReason = v.reason;
    row.proposed = st;
    row.proposedReason = v.reason;
    row.doubtful = v.doubtful;
    row.closedOrder = v.closed;
    row.refund = st == LineStatus::Refund;
    if (duplicate) return;
    row.status = st;
    row.reason = v.reason;
    if (!row.isEdited(ColInclude)) row.include = IncludedByDefault(row);
}

// --- Writing -------------------------------------------------------------

namespace {

// One prepared INSERT for a table, built from the store's column definitions;
// values are bound by column name, each in the type its definition gives.
class PreparedInsert {
public:
    PreparedInsert(SqliteDb &db, const TMoney &defs) : m_db(db)
    {
        QStringList names, marks;
        m_table = defs.TableName;
        for (int n = 0; n < defs.FieldCount; ++n) {
            const TColumnDef &d = defs.FieldDefs[size_t(n)];
            if (d.IsAutoKey()) {
                // A ledger shared by several computers numbers new rows in this computer's range.
                if (db.commitHook()) {
                    m_keyed = true;
                    names.prepend(QuoteIdent(d.Name));
                    marks << QStringLiteral("?");
                }
                continue;
            }
            Column c;
            c.name = d.Name;
            c.type = d.SqlType.left(7) == QLatin1String("varchar") ? Text
                     : d.SqlType == QLatin1String("float")         ? Real
                     : d.SqlType == QLatin1String("integer")       ? Integer
                                                                   : Text;
            m_columns << c;
            names << QuoteIdent(d.Name);
            marks << QStringLiteral("?");
        }
        m_sql.text = QStringLiteral("INSERT INTO %1 (%2) Values(%3)")
                         .arg(defs.TableName, names.join(u',').remove(u'"'), marks.join(u','));
        m_sql.sql = QStringLiteral("INSERT INTO %1 (%2) Values(%3)")
                        .arg(QuoteIdent(defs.TableName), names.join(u','), marks.join(u','));
        // Prepared once with its placeholders; every row binds its own values.
        const QByteArray sql = m_sql.sql.toUtf8();
        if (sqlite3_prepare_v2(db.handle(), sql.constData(), int(sql.size()), &m_stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
            db.fail(m_sql);
        }
    }
    ~PreparedInsert() { sqlite3_finalize(m_stmt); }
    PreparedInsert(const PreparedInsert &) = delete;
    PreparedInsert &operator=(const PreparedInsert &) = delete;

    const SqlClause &statement() const { return m_sql; }

    /// Inserts one row; `value` gives each column's value by name (an
    /// invalid QVariant for a column the import does not fill).
    template <class F>
    void insert(F value)
    {
        sqlite3_reset(m_stmt);
        const int first = m_keyed ? 2 : 1;
        if (m_keyed) sqlite3_bind_int64(m_stmt, 1, m_db.newRecordId(m_table));
        for (int i = 0; i < m_columns.size(); ++i) {
            const Column &c = m_columns[i];
            const QVariant v = value(c.name);
            switch (c.type) {
            case Real: sqlite3_bind_double(m_stmt, i + first, v.isValid() ? v.toDouble() : 0.0); break;
            case Integer: sqlite3_bind_int64(m_stmt, i + first, v.isValid() ? v.toLongLong() : 0); break;
            case Text: {
                const QByteArray utf8 = v.isValid() ? v.toString().toUtf8() : QByteArray();
                sqlite3_bind_text(m_stmt, i + first, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (sqlite3_step(m_stmt) != SQLITE_DONE) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(m_db.handle()));
            sqlite3_reset(m_stmt);
            throw StoreError(message, m_sql.text);
        }
    }

private:
    enum Type { Text, Real, Integer };
    struct Column {
        QString name;
        Type type;
    };
    SqliteDb &m_db;
    QList<Column> m_columns;
    SqlClause m_sql;
    sqlite3_stmt *m_stmt = nullptr;
    QString m_table;
    bool m_keyed = false; ///< the key column is bound first, with an id of this computer's range
};

// A line that does not read is never written, even when it is also a
// duplicate the user ticked.
bool writes(const ImportRow &r) { return r.include && r.status != LineStatus::Error && r.own != LineStatus::Error; }

void rememberBatch(const QString &userFolder, const ImportBatch &b)
{
    QStringList entries = ReadList(importIni(userFolder), QStringLiteral("import"), QStringLiteral("batches"));
    QStringList parts{b.id, b.file, b.source};
    for (QString &p : parts) p.replace(u'|', u'/');
    entries << parts.join(u'|');
    SaveList(importIni(userFolder), QStringLiteral("import"), QStringLiteral("batches"), entries);
}

} // namespace

QStringList AddAccountsToLists(const QList<ImportRow> &rows, const QString &listIni, ImportLists &lists)
{
    static const QStringList wallets{QStringLiteral("支付宝余额"), QStringLiteral("支付宝"), QStringLiteral("余额宝"),
                                     QStringLiteral("微信零钱"), QStringLiteral("零钱通")};
    // The family's own: a wallet, a bank card or account, a credit line such
    // as 花呗. A fund or a shop on the other side of a move is not.
    auto own = [&](const QString &name) {
        return wallets.contains(name) || namesBankCard(name) || name.endsWith(u'卡') ||
               containsAny(name, WORDS("花呗", "白条", "信用购", "月付"));
    };
    QStringList added;
    auto grow = [&](const QString &name, const QString &group, const QString &list, QStringList &into) {
        if (name.isEmpty() || into.contains(name)) return;
        AppendToList(name, group, listIni, list);
        into << name;
        if (!added.contains(name)) added << name;
    };
    for (const ImportRow &r : rows) {
        if (!writes(r)) continue;
        if (r.asTransfer()) {
            for (const QString &a : {r.from, r.to})
                if (own(a)) grow(a, QStringLiteral("trans"), QStringLiteral("fromkind"), lists.accounts);
            continue;
        }
        if (!own(r.cartype)) continue;
        const QString list = r.paymode == kPrepaid ? QStringLiteral("prepaycard")
                             : r.paymode == kCredit ? QStringLiteral("crcard")
                             : r.paymode == kDebit  ? QStringLiteral("decard")
                                                    : QString();
        if (list.isEmpty()) continue;
        grow(r.cartype, QStringLiteral("shouzhi"), list,
             list == QLatin1String("prepaycard") ? lists.prepaycard : list == QLatin1String("crcard") ? lists.crcard : lists.decard);
        grow(r.cartype, QStringLiteral("trans"), QStringLiteral("fromkind"), lists.accounts);
    }
    return added;
}

int CountToImport(const QList<ImportRow> &rows)
{
    int n = 0;
    for (const ImportRow &r : rows) n += writes(r);
    return n;
}

ImportOutcome WriteImport(TMoney &ledger, TMoney &trans, const QList<ImportRow> &rows, const QString &fileName,
                          const QString &source, const QString &userFolder,
                          const std::function<bool(int, int)> &progress)
{
    ImportOutcome out;
    out.batch.file = fileName;
    out.batch.source = source;
    out.batch.id = kBatchPrefix + Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    const int total = CountToImport(rows);
    if (total == 0) return out;

    SqliteDb &db = ledger.Connection();
    // One step of the history: Ctrl+Z takes the whole import back.
    HistoryStep tx(ledger, QStringLiteral("收支"), QStringLiteral("导入账单 ") + QFileInfo(fileName).fileName());
    PreparedInsert intoLedger(db, ledger);
    std::unique_ptr<PreparedInsert> intoTrans;
    const QVariant batch(out.batch.id);
    int done = 0;
    for (const ImportRow &r : rows) {
        if (!writes(r)) continue;
        const QString date = DateText(r.date);
        const double money = r.money.toDouble();
        if (r.asTransfer()) {
            if (!intoTrans) {
                if (trans.TableName.isEmpty() || !ledger.TableExists(trans.TableName))
                    throw StoreError(QStringLiteral("没有转账记录表，无法把中性记录导入为转账。"));
                intoTrans = std::make_unique<PreparedInsert>(db, trans);
            }
            intoTrans->insert([&](const QString &c) -> QVariant {
                if (c == QLatin1String("date")) return date;
                if (c == QLatin1String("fromkind")) return r.from;
                if (c == QLatin1String("tokind")) return r.to;
                if (c == QLatin1String("money")) return money;
                if (c == QLatin1String("note")) return r.note;
                if (c == QLatin1String("mark1")) return r.mark;
                if (c == QLatin1String("mark2")) return batch;
                return {};
            });
            ++out.batch.transfers;
        } else {
            intoLedger.insert([&](const QString &c) -> QVariant {
                if (c == QLatin1String("date")) return date;
                if (c == QLatin1String("kind")) return r.kind;
                if (c == QLatin1String("subkind")) return r.subkind;
                if (c == QLatin1String("money")) return money;
                if (c == QLatin1String("paymode")) return r.paymode;
                if (c == QLatin1String("cartype")) return r.paymode == kCash ? QString() : r.cartype;
                if (c == QLatin1String("note")) return r.note;
                if (c == QLatin1String("applyto")) return r.applyto;
                if (c == QLatin1String("mark1")) return r.mark;
                if (c == QLatin1String("mark2")) return batch;
                return {};
            });
            ++out.batch.records;
        }
        ++done;
        if (progress && (done % 2000 == 0 || done == total) && !progress(done, total)) {
            // The user's choice, not a failure: the transaction is rolled
            // back as `tx` goes, and nothing is recorded.
            out.cancelled = true;
            out.batch.records = out.batch.transfers = 0;
            return out;
        }
    }
    ledger.SqlText = intoLedger.statement().text;
    tx.commit();
    ledger.RowsChanged();
    // The list of imports names the file; the records themselves carry the
    // batch. The import is done: a list that cannot be written (a full disk)
    // only leaves the file's name out of the list, it does not make the
    // import a failure the user would repeat.
    try {
        rememberBatch(userFolder, out.batch);
    } catch (const VeloraError &) {
    }
    return out;
}

QList<ImportBatch> ListImports(TMoney &ledger, const QString &userFolder, const QString &transTable)
{
    QMap<QString, ImportBatch> byId;
    auto count = [&](const QString &table, bool transfers) {
        SqlClause q;
        q.raw(QStringLiteral("SELECT ")).ident(QStringLiteral("mark2")).raw(QStringLiteral(", count(*) FROM ")).ident(table);
        q.raw(QStringLiteral(" where ")).ident(QStringLiteral("mark2")).raw(QStringLiteral(">=")).value(kBatchPrefix);
        q.raw(QStringLiteral(" and ")).ident(QStringLiteral("mark2")).raw(QStringLiteral("<")).value(QStringLiteral("导入!"));
        q.raw(QStringLiteral(" group by ")).ident(QStringLiteral("mark2"));
        ledger.Connection().query(q, [&](sqlite3_stmt *st) {
            const QString id = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
            ImportBatch &b = byId[id];
            b.id = id;
            (transfers ? b.transfers : b.records) = sqlite3_column_int(st, 1);
        });
    };
    count(ledger.TableName, false);
    if (ledger.TableExists(transTable) && hasColumn(ledger, transTable, QStringLiteral("mark2"))) count(transTable, true);
    QStringList named;
    try {
        named = ReadList(importIni(userFolder), QStringLiteral("import"), QStringLiteral("batches"));
    } catch (const VeloraError &) {
        // The imports are still listed from the records, without their files' names.
    }
    for (const QString &e : std::as_const(named)) {
        const QStringList parts = e.split(u'|');
        auto it = byId.find(parts.value(0));
        if (it == byId.end()) continue;
        it->file = parts.value(1);
        it->source = parts.value(2);
    }
    QList<ImportBatch> out;
    for (const ImportBatch &b : std::as_const(byId)) out.prepend(b);
    return out;
}

int UndoImport(TMoney &ledger, const QString &batchId, const QString &userFolder, const QString &transTable)
{
    if (!batchId.startsWith(kBatchPrefix)) return 0;
    SqliteDb &db = ledger.Connection();
    int removed = 0;
    {
        HistoryStep tx(ledger, QStringLiteral("收支"), QStringLiteral("撤销导入 ") + batchId.mid(kBatchPrefix.size()));
        auto remove = [&](const QString &table) {
            SqlClause s;
            s.raw(QStringLiteral("DELETE FROM ")).ident(table).raw(QStringLiteral(" where "));
            s.append(SqlClause::Equals(QStringLiteral("mark2"), batchId));
            ledger.SqlText = s.text;
            removed += db.exec(s);
        };
        remove(ledger.TableName);
        if (ledger.TableExists(transTable) && hasColumn(ledger, transTable, QStringLiteral("mark2"))) remove(transTable);
        tx.commit();
    }
    ledger.RowsChanged();
    // Undone: the list forgets the batch when it can (a batch without records
    // is not listed anyway).
    try {
        QStringList entries = ReadList(importIni(userFolder), QStringLiteral("import"), QStringLiteral("batches"));
        for (int i = int(entries.size()) - 1; i >= 0; --i)
            if (entries[i].section(u'|', 0, 0) == batchId) entries.removeAt(i);
        SaveList(importIni(userFolder), QStringLiteral("import"), QStringLiteral("batches"), entries);
    } catch (const VeloraError &) {
    }
    return removed;
}

// --- Bank mappings ---------------------------------------------------------

namespace {

QString mappingSection(const QStringList &header)
{
    const QByteArray digest = QCryptographicHash::hash(BankHeaderKey(header).toUtf8(), QCryptographicHash::Md5).toHex();
    return QStringLiteral("bank_") + QString::fromLatin1(digest.left(16));
}

} // namespace

BankMapping *FindBankMapping(const QString &userFolder, const QStringList &header, BankMapping &into)
{
    const QString file = importIni(userFolder), section = mappingSection(header);
    if (!IniSectionExists(file, section)) return nullptr;
    // The header is kept beside the mapping: a different header that happens
    // to share the section name is not taken for it.
    if (ReadIniString(file, section, QStringLiteral("header"), {}) != BankHeaderKey(header)) return nullptr;
    BankMapping m;
    auto col = [&](const char *key) { return ReadIniInteger(file, section, QString::fromLatin1(key), -1); };
    m.name = ReadIniString(file, section, QStringLiteral("name"), m.name);
    m.encoding = billtext::EncodingFromName(ReadIniString(file, section, QStringLiteral("encoding"), {}));
    m.date = col("date");
    m.amount = col("amount");
    m.expenseIsPositive = ReadIniBool(file, section, QStringLiteral("expensepositive"), false);
    m.income = col("income");
    m.expense = col("expense");
    m.note = col("note");
    m.counterparty = col("counterparty");
    m.number = col("number");
    m.card = col("card");
    m.direction = col("direction");
    m.status = col("status");
    m.dateOrder = billtext::DateOrder(qBound(0, ReadIniInteger(file, section, QStringLiteral("dateorder"), 0), 2));
    m.noHeader = ReadIniBool(file, section, QStringLiteral("noheader"), false);
    into = m;
    return &into;
}

void RememberBankMapping(const QString &userFolder, const QStringList &header, const BankMapping &m)
{
    const QString file = importIni(userFolder), section = mappingSection(header);
    WriteIniString(file, section, QStringLiteral("header"), BankHeaderKey(header));
    WriteIniString(file, section, QStringLiteral("name"), m.name.trimmed());
    WriteIniString(file, section, QStringLiteral("encoding"),
                   m.encoding == billtext::Encoding::Detect ? QString() : billtext::EncodingName(m.encoding));
    WriteIniInteger(file, section, QStringLiteral("date"), m.date);
    WriteIniInteger(file, section, QStringLiteral("amount"), m.amount);
    WriteIniBool(file, section, QStringLiteral("expensepositive"), m.expenseIsPositive);
    WriteIniInteger(file, section, QStringLiteral("income"), m.income);
    WriteIniInteger(file, section, QStringLiteral("expense"), m.expense);
    WriteIniInteger(file, section, QStringLiteral("note"), m.note);
    WriteIniInteger(file, section, QStringLiteral("counterparty"), m.counterparty);
    WriteIniInteger(file, section, QStringLiteral("number"), m.number);
    WriteIniInteger(file, section, QStringLiteral("card"), m.card);
    WriteIniInteger(file, section, QStringLiteral("direction"), m.direction);
    WriteIniInteger(file, section, QStringLiteral("status"), m.status);
    WriteIniInteger(file, section, QStringLiteral("dateorder"), int(m.dateOrder));
    WriteIniBool(file, section, QStringLiteral("noheader"), m.noHeader);
}
