#include "ImportRules.h"

#include "BillReader.h"
#include "settings/NumberedList.h"

namespace {

const QString kGroup = QStringLiteral("import");
const QString kName = QStringLiteral("rules");

int fieldRank(RuleField f)
{
    switch (f) {
    case RuleField::Counterparty: return 4;
    case RuleField::Item: return 3;
    case RuleField::Category: return 2;
    case RuleField::PayMethod: return 1;
    }
    return 0;
}

const QString &lineField(const BillLine &l, RuleField f)
{
    switch (f) {
    case RuleField::Counterparty: return l.counterparty;
    case RuleField::Item: return l.item;
    case RuleField::Category: return l.category;
    case RuleField::PayMethod: break;
    }
    return l.payMethod;
}

// The stored form separates the parts by "|"; a "|" or "%" inside a text is
// written as %7C or %25 so that every text reads back as it was.
QString escape(const QString &s)
{
    QString out = s;
    out.replace(u'%', QLatin1String("%25"));
    out.replace(u'|', QLatin1String("%7C"));
    return out;
}

QString unescape(const QString &s)
{
    QString out = s;
    out.replace(QLatin1String("%7C"), QLatin1String("|"), Qt::CaseInsensitive);
    out.replace(QLatin1String("%25"), QLatin1String("%"));
    return out;
}

} // namespace

QString RuleFieldName(RuleField f)
{
    switch (f) {
    case RuleField::Counterparty: return QStringLiteral("交易对方");
    case RuleField::Item: return QStringLiteral("商品");
    case RuleField::Category: return QStringLiteral("分类");
    case RuleField::PayMethod: return QStringLiteral("支付方式");
    }
    return {};
}

QString RuleActionName(RuleAction a)
{
    switch (a) {
    case RuleAction::Skip: return QStringLiteral("跳过");
    case RuleAction::Transfer: return QStringLiteral("转账");
    case RuleAction::None: break;
    }
    return {};
}

bool ImportRule::matches(const BillLine &line) const
{
    return !text.isEmpty() && lineField(line, field).contains(text, Qt::CaseInsensitive);
}

QString ImportRule::describe() const
{
    QStringList sets;
    if (!subkind.isEmpty()) sets << (kind.isEmpty() ? subkind : kind + u'/' + subkind);
    if (!paymode.isEmpty()) sets << QStringLiteral("支付方式 ") + paymode;
    if (!cartype.isEmpty()) sets << QStringLiteral("卡种 ") + cartype;
    if (!applyto.isEmpty()) sets << QStringLiteral("分配到 ") + applyto;
    if (!account.isEmpty()) sets << QStringLiteral("账户 ") + account;
    if (action != RuleAction::None) sets << RuleActionName(action);
    return QStringLiteral("%1 包含“%2” → %3").arg(RuleFieldName(field), text, sets.join(QStringLiteral("，")));
}

QString ImportRule::encode() const
{
    QStringList parts{RuleFieldName(field), text, kind, subkind, paymode, cartype, applyto, account, RuleActionName(action)};
    for (QString &p : parts) p = escape(p);
    return parts.join(u'|');
}

bool ImportRule::decode(const QString &text, ImportRule &out)
{
    const QStringList parts = text.split(u'|');
    if (parts.size() < 2) return false;
    auto at = [&](int i) { return i < parts.size() ? unescape(parts[i]) : QString(); };
    ImportRule r;
    const QString field = at(0);
    bool known = false;
    for (RuleField f : {RuleField::Counterparty, RuleField::Item, RuleField::Category, RuleField::PayMethod})
        if (RuleFieldName(f) == field) {
            r.field = f;
            known = true;
        }
    if (!known) return false;
    r.text = at(1);
    if (r.text.isEmpty()) return false;
    r.kind = at(2);
    r.subkind = at(3);
    r.paymode = at(4);
    r.cartype = at(5);
    r.applyto = at(6);
    r.account = at(7);
    const QString action = at(8);
    r.action = action == RuleActionName(RuleAction::Skip)       ? RuleAction::Skip
               : action == RuleActionName(RuleAction::Transfer) ? RuleAction::Transfer
                                                                : RuleAction::None;
    out = r;
    return true;
}

void ImportRules::load(const QString &file)
{
    rules.clear();
    m_cache.clear();
    for (const QString &entry : ReadList(file, kGroup, kName)) {
        ImportRule r;
        if (ImportRule::decode(entry, r)) rules << r;
    }
}

void ImportRules::save(const QString &file) const
{
    QStringList entries;
    for (const ImportRule &r : rules) entries << r.encode();
    SaveList(file, kGroup, kName, entries);
}

void ImportRules::add(const ImportRule &rule)
{
    for (int i = int(rules.size()) - 1; i >= 0; --i)
        // An action ("跳过", "转账") and the values proposed for the same
        // text are two rules: keeping one does not drop the other.
        if (rules[i].field == rule.field && rules[i].text == rule.text && rules[i].kind == rule.kind &&
            (rules[i].action == RuleAction::None) == (rule.action == RuleAction::None))
            rules.removeAt(i);
    rules << rule;
    m_cache.clear();
}

void ImportRules::removeAt(int index)
{
    if (index < 0 || index >= rules.size()) return;
    rules.removeAt(index);
    m_cache.clear();
}

RuleProposal ImportRules::propose(const BillLine &line, const QString &kind) const
{
    // Bills repeat the same shops and cards many times: one evaluation per
    // distinct combination keeps a bill of 100 000 lines fast.
    const QString key = kind + u'\x1f' + line.counterparty + u'\x1f' + line.item + u'\x1f' + line.category +
                        u'\x1f' + line.payMethod;
    const auto cached = m_cache.constFind(key);
    if (cached != m_cache.constEnd()) return *cached;
    RuleProposal p;
    int rank[7] = {0, 0, 0, 0, 0, 0, 0};
    auto take = [&](int slot, QString &into, const QString &value, int r) {
        if (value.isEmpty() || r < rank[slot]) return;
        rank[slot] = r;
        into = value;
    };
    for (const ImportRule &rule : rules) {
        if (!rule.matches(line)) continue;
        const int r = fieldRank(rule.field);
        if (rule.kind.isEmpty() || rule.kind == kind) take(0, p.subkind, rule.subkind, r);
        take(1, p.paymode, rule.paymode, r);
        take(2, p.cartype, rule.cartype, r);
        take(3, p.applyto, rule.applyto, r);
        if (rule.field == RuleField::PayMethod) take(4, p.fromAccount, rule.account, r);
        else take(5, p.toAccount, rule.account, r);
        if (rule.action != RuleAction::None && r >= rank[6]) {
            rank[6] = r;
            p.action = rule.action;
        }
    }
    m_cache.insert(key, p);
    return p;
}
