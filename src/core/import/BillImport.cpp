#include "BillImport.h"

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

namespace {

const QString kIncome = QStringLiteral("收入");
const QString kExpense = QStringLiteral("支出");
const QString kNeutral = QStringLiteral("不计收支");
const QString kCash = QStringLiteral("现金");
const QString kCredit = QStringLiteral("信用卡");
const QString kDebit = QStringLiteral("借记卡");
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

// The status a line has by itself, before duplicates are looked for.
LineStatus baseStatus(const BillLine &l, QString &reason)
{
    if (!l.problem.isEmpty()) {
        reason = l.problem;
        return LineStatus::Error;
    }
    if (!l.amountOk) {
        reason = QStringLiteral("金额“%1”无法识别，请在“金额”栏改正。").arg(l.amountText);
        return LineStatus::Error;
    }
    if (containsAny(l.state, WORDS("关闭", "失败", "撤销", "取消", "等待", "未付款", "未支付", "超时", "已冻结"))) {
        reason = QStringLiteral("交易状态：") + l.state;
        return LineStatus::Skipped;
    }
    const bool refundWords = l.category.contains(QStringLiteral("退款")) || l.state.contains(QStringLiteral("退款成功")) ||
                             l.item.startsWith(QStringLiteral("退款")) || l.state == QStringLiteral("已退款");
    if (refundWords && l.direction != kExpense) {
        reason = QStringLiteral("退款：记为负的支出");
        return LineStatus::Refund;
    }
    if (l.direction != kIncome && l.direction != kExpense) {
        reason = l.direction.isEmpty() ? QStringLiteral("不计收支（账户间转移）") : l.direction;
        return LineStatus::Neutral;
    }
    if (l.amount == Amount()) {
        reason = QStringLiteral("金额为零");
        return LineStatus::Skipped;
    }
    reason.clear();
    return LineStatus::New;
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

// Payment mode and card from the payment text when no rule says.
void payFromText(const QString &pay, const ImportLists &lists, QString &paymode, QString &cartype)
{
    if (pay.contains(QStringLiteral("信用卡"))) {
        paymode = kCredit;
        cartype = cardFrom(pay, lists.crcard, QStringLiteral("信用卡"));
    } else if (containsAny(pay, WORDS("花呗", "白条", "信用购", "月付"))) {
        paymode = kCredit;
        cartype = withoutDigitsSuffix(pay);
    } else if (containsAny(pay, WORDS("储蓄卡", "借记卡", "银行"))) {
        paymode = kDebit;
        cartype = cardFrom(pay, lists.decard, QStringLiteral("借记卡"));
    } else {
        paymode = kCash;
        cartype.clear();
    }
}

// The transfer account a payment text or counterparty names.
QString accountFrom(const QString &text, const QString &wallet, const ImportLists &lists)
{
    if (isWallet(text) && !text.contains(QStringLiteral("余额宝"))) return wallet;
    const QString plain = withoutDigitsSuffix(text);
    for (const QString &a : lists.accounts)
        if (a == plain || a == text) return a;
    const QString bank = bankName(text);
    const bool credit = text.contains(QStringLiteral("信用卡"));
    if (!bank.isEmpty() && bank != plain)
        for (const QString &a : lists.accounts)
            if (a.startsWith(bank) && a.contains(QStringLiteral("信用卡")) == credit) return a;
    return plain;
}

QString walletOf(const QString &source)
{
    if (source == QStringLiteral("微信支付")) return QStringLiteral("微信零钱");
    return source;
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
    for (const auto &[word, subkind] : kind == kExpense ? expensePairs : incomePairs)
        if (text.contains(word) && list.contains(subkind)) return subkind;
    const QString other = kind == kExpense ? QStringLiteral("其他支出") : QStringLiteral("其他收入");
    if (list.contains(other)) return other;
    return list.value(0);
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

// A fee a neutral line notes in its remark ("服务费¥0.10" on a WeChat
// withdrawal): charged on top of the amount moved, so it is money spent and
// becomes an expense line of its own beside the transfer. The transfer keeps
// the bill's amount, which is what reached the other account.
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
    QString why;
    LineStatus st = baseStatus(l, why);
    const QString billKind = l.direction == kIncome ? kIncome : kExpense;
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
    if (st == LineStatus::Refund && !r.isEdited(ColKind)) r.kind = kExpense;

    if (!r.isEdited(ColDate)) r.date = l.time.date();
    if (!r.isEdited(ColMoney)) {
        const Amount a = l.amountOk ? l.amount : Amount();
        r.money = st == LineStatus::Refund ? -a : a;
    }
    if (!r.isEdited(ColNote)) r.note = noteOf(l);
    if (!r.isEdited(ColPaymode)) {
        QString mode, card;
        payFromText(l.payMethod, lists, mode, card);
        r.paymode = p.paymode.isEmpty() ? mode : p.paymode;
        if (!r.isEdited(ColCartype)) r.cartype = !p.cartype.isEmpty() ? p.cartype : p.paymode.isEmpty() ? card : QString();
    } else if (!r.isEdited(ColCartype) && !p.cartype.isEmpty()) {
        r.cartype = p.cartype;
    }
    if (r.paymode == kCash && !r.isEdited(ColCartype)) r.cartype.clear();
    if (!r.isEdited(ColSubkind)) r.subkind = p.subkind.isEmpty() ? subkindFromCategory(l, r.kind, lists) : p.subkind;
    if (!r.isEdited(ColApplyto)) r.applyto = p.applyto.isEmpty() ? lists.applyto.value(0) : p.applyto;

    // Neutral lines: which of the user's accounts the money left and reached.
    const QString wallet = walletOf(source);
    QString from = !p.fromAccount.isEmpty() ? p.fromAccount : accountFrom(l.payMethod, wallet, lists);
    QString to = !p.toAccount.isEmpty() ? p.toAccount : accountFrom(l.counterparty, wallet, lists);
    const QString what = l.category + u' ' + l.item;
    if (p.fromAccount.isEmpty() && p.toAccount.isEmpty()) {
        if (what.contains(QStringLiteral("提现"))) {
            from = wallet;
            to = accountFrom(isWallet(l.payMethod) ? l.counterparty : l.payMethod, wallet, lists);
        } else if (what.contains(QStringLiteral("充值"))) {
            to = wallet;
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

    if (!r.duplicateOf.isEmpty()) {
        r.status = LineStatus::Duplicate;
        r.reason = r.duplicateOf;
    }
    if (!r.isEdited(ColInclude))
        r.include = r.status == LineStatus::New || r.status == LineStatus::Refund || r.status == LineStatus::Neutral;
    if (r.status == LineStatus::Error) r.include = false;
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
        if (feeLine(l, bill.source, fee)) lines << fee;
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
    // Refunds: the purchase with the same merchant order number, else the
    // latest earlier purchase from the same counterparty.
    QHash<QString, int> byMerchant;
    QHash<QString, QList<int>> byCounterparty;
    for (int i = 0; i < rows.size(); ++i) {
        const BillLine &l = rows[i].line;
        if (rows[i].own == LineStatus::Refund || l.direction != kExpense) continue;
        if (!l.merchantNumber.isEmpty()) byMerchant.insert(l.merchantNumber, i);
        if (!l.number.isEmpty()) byMerchant.insert(l.number, i);
        byCounterparty[l.counterparty] << i;
    }
    for (int i = 0; i < rows.size(); ++i) {
        ImportRow &r = rows[i];
        if (r.status != LineStatus::Refund) continue;
        int found = -1;
        if (!r.line.merchantNumber.isEmpty()) found = byMerchant.value(r.line.merchantNumber, -1);
        if (found < 0 && !r.line.number.isEmpty())
            for (auto it = byMerchant.cbegin(); it != byMerchant.cend() && found < 0; ++it)
                if (it.key().size() >= 8 && r.line.number.startsWith(it.key())) found = it.value();
        if (found < 0) {
            for (int j : byCounterparty.value(r.line.counterparty))
                if (rows[j].line.time <= r.line.time && (found < 0 || rows[j].line.time >= rows[found].line.time)) found = j;
        }
        r.refundOf = found;
    }
    FollowRefunds(rows);
    return rows;
}

void FollowRefunds(QList<ImportRow> &rows)
{
    for (ImportRow &r : rows) {
        if (r.own != LineStatus::Refund || r.refundOf < 0 || r.refundOf >= rows.size()) continue;
        const ImportRow &orig = rows[r.refundOf];
        if (orig.own == LineStatus::Skipped) {
            // A closed or failed purchase took no money: its refund brings
            // none back, and alone it would count as money received.
            r.own = LineStatus::Skipped;
            r.ownReason = QStringLiteral("所退款的交易没有成交（第 %1 行），退款不计").arg(orig.line.lineNo);
            if (r.status == LineStatus::Refund) {
                r.status = r.own;
                r.reason = r.ownReason;
            }
            if (!r.isEdited(ColInclude)) r.include = false;
            continue;
        }
        if (!r.isEdited(ColSubkind)) r.subkind = orig.subkind;
        if (!r.isEdited(ColApplyto)) r.applyto = orig.applyto;
        if (!r.isEdited(ColKind)) r.kind = orig.kind;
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

void MarkDuplicates(QList<ImportRow> &rows, TMoney &ledger, const QString &transTable)
{
    SqliteDb &db = ledger.Connection();
    QSet<QString> sources;
    QDate first, last;
    bool numberless = false;
    for (const ImportRow &r : rows) {
        const int colon = int(r.mark.indexOf(u':'));
        if (colon > 0) sources.insert(r.mark.left(colon));
        if (r.line.number.isEmpty() && r.date.isValid()) {
            numberless = true;
            if (!first.isValid() || r.date < first) first = r.date;
            if (!last.isValid() || r.date > last) last = r.date;
        }
    }
    QSet<QString> known;
    readMarks(db, ledger.TableName, sources, known);
    if (ledger.TableExists(transTable) && hasColumn(ledger, transTable, QStringLiteral("mark1")))
        readMarks(db, transTable, sources, known);

    // Records of the bill's days, for lines without a number.
    QMultiHash<QString, QString> sameDayNotes;
    if (numberless) {
        SqlClause q;
        q.raw(QStringLiteral("SELECT ")).ident(QStringLiteral("date")).raw(QStringLiteral(",")).ident(QStringLiteral("money"));
        q.raw(QStringLiteral(",")).ident(QStringLiteral("note")).raw(QStringLiteral(" FROM ")).ident(ledger.TableName);
        q.raw(QStringLiteral(" where ")).append(SqlClause::DateRange(DateText(first), DateText(last)));
        db.query(q, [&](sqlite3_stmt *st) {
            const QString date = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
            const Amount money = Amount::fromDouble(sqlite3_column_double(st, 1));
            const auto *n = reinterpret_cast<const char *>(sqlite3_column_text(st, 2));
            const QString note = n ? QString::fromUtf8(n) : QString();
            const Amount abs = money < Amount() ? -money : money;
            sameDayNotes.insert(date + u'|' + amountKey(abs), note);
        });
    }

    QSet<QString> seen;
    for (ImportRow &r : rows) {
        r.duplicateOf.clear();
        r.possibleDuplicate = false;
        // A line that does not read now may have been corrected and imported
        // before: its number still finds it, and it must not go in twice.
        const bool candidate = r.status == LineStatus::New || r.status == LineStatus::Refund ||
                               r.status == LineStatus::Neutral || r.status == LineStatus::Duplicate ||
                               (r.status == LineStatus::Error && !r.line.number.isEmpty());
        if (!candidate) {
            seen.insert(r.mark);
            continue;
        }
        const bool numbered = !r.line.number.isEmpty();
        if (known.contains(r.mark)) {
            r.duplicateOf = numbered ? QStringLiteral("已导入过（%1）").arg(r.mark)
                                     : QStringLiteral("可能重复：已导入过同日、同金额、同对方的记录");
            r.possibleDuplicate = !numbered;
        } else if (numbered && seen.contains(r.mark)) {
            r.duplicateOf = QStringLiteral("账单中重复出现的交易号");
        } else if (!numbered) {
            const Amount abs = r.line.amount < Amount() ? -r.line.amount : r.line.amount;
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
            if (!r.isEdited(ColInclude))
                r.include = r.own == LineStatus::New || r.own == LineStatus::Refund || r.own == LineStatus::Neutral;
        }
    }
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
    QString why;
    const LineStatus st = baseStatus(row.line, why);
    // A duplicate stays one, whatever was corrected in it.
    const bool duplicate = !row.duplicateOf.isEmpty();
    if (st == LineStatus::Error) {
        row.ownReason = why;
        if (!duplicate) row.reason = why;
        return;
    }
    row.own = st;
    row.ownReason = why;
    if (duplicate) return;
    row.status = st;
    row.reason = why;
    row.own = st;
    row.ownReason = why;
    if (!row.isEdited(ColInclude)) row.include = st == LineStatus::New || st == LineStatus::Refund || st == LineStatus::Neutral;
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
        for (int n = 0; n < defs.FieldCount; ++n) {
            const TColumnDef &d = defs.FieldDefs[size_t(n)];
            if (d.IsAutoKey()) continue;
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
        for (int i = 0; i < m_columns.size(); ++i) {
            const Column &c = m_columns[i];
            const QVariant v = value(c.name);
            switch (c.type) {
            case Real: sqlite3_bind_double(m_stmt, i + 1, v.isValid() ? v.toDouble() : 0.0); break;
            case Integer: sqlite3_bind_int64(m_stmt, i + 1, v.isValid() ? v.toLongLong() : 0); break;
            case Text: {
                const QByteArray utf8 = v.isValid() ? v.toString().toUtf8() : QByteArray();
                sqlite3_bind_text(m_stmt, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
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
}
