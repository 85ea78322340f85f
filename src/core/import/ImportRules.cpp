/*
 * Turns the user's mapping rules into proposals for bill lines and stores them as text. Each rule
 * is stored as one entry of "|"-joined, escaped parts. load decodes the entries and drops any that
 * do not decode. add and removeAt edit the list, and propose scores every matching rule per value
 * slot. propose caches its answers per combination of line texts, so any direct edit of `rules`
 * must be followed by rulesChanged, or stale proposals come back.
 */
#include "ImportRules.h"

#include "BillReader.h"
#include "settings/NumberedList.h"

#include <algorithm>

namespace {

const QString kGroup = QStringLiteral("import");
const QString kName = QStringLiteral("rules");

// Multiplied by 16 in propose, so the field always outweighs the extra-condition count, which is
// capped at 15: the best item rule scores 3*16+15=63, below a bare counterparty rule's 64.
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

// Returns a reference into `l`, so the line must outlive its use; PayMethod falls through to the
// return after the switch.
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
    // "%" must be escaped first: otherwise the "%" of a fresh "%7C" would become "%257C".
    QString out = s;
    out.replace(u'%', QLatin1String("%25"));
    out.replace(u'|', QLatin1String("%7C"));
    return out;
}

QString unescape(const QString &s)
{
    // The reverse order matters: a stored "%257C" holds no "%7C", so it becomes "%7C" only in the
    // second step, as the text was written.
    QString out = s;
    out.replace(QLatin1String("%7C"), QLatin1String("|"), Qt::CaseInsensitive);
    out.replace(QLatin1String("%25"), QLatin1String("%"));
    return out;
}

} // namespace

bool fieldFromName(const QString &name, RuleField &out)
{
    for (RuleField f : {RuleField::Counterparty, RuleField::Item, RuleField::Category, RuleField::PayMethod})
        if (RuleFieldName(f) == name) {
            out = f;
            return true;
        }
    return false;
}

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
    // An empty text or condition text never matches, so a rule without text proposes nothing.
    if (text.isEmpty() || !lineField(line, field).contains(text, Qt::CaseInsensitive)) return false;
    for (const RuleCondition &c : also)
        if (c.text.isEmpty() || !lineField(line, c.field).contains(c.text, Qt::CaseInsensitive)) return false;
    if (!direction.isEmpty() && line.direction != direction) return false;
    if (minFen >= 0 || maxFen >= 0) {
        if (!line.amountOk) return false;
        // The range is checked on the absolute amount: with minFen 1000, a line of -12.00 matches
        // because 12.00 ≥ 10.00. A line whose amount did not read fails any range.
        const qint64 units = line.amount.units() < 0 ? -line.amount.units() : line.amount.units();
        if (minFen >= 0 && units < Amount::fromFen(minFen).units()) return false;
        if (maxFen >= 0 && units > Amount::fromFen(maxFen).units()) return false;
    }
    return true;
}

int ImportRule::extraConditions() const
{
    // A range counts as one condition even when it has both bounds.
    return int(also.size()) + (direction.isEmpty() ? 0 : 1) + (minFen >= 0 || maxFen >= 0 ? 1 : 0);
}

bool ImportRule::sameConditions(const ImportRule &o) const
{
    // The proposed values and the action are left out: two rules differing only in them share
    // conditions.
    return field == o.field && text == o.text && kind == o.kind && also == o.also && direction == o.direction &&
           minFen == o.minFen && maxFen == o.maxFen;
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
    QString when = QStringLiteral("%1 包含“%2”").arg(RuleFieldName(field), text);
    for (const RuleCondition &c : also) when += QStringLiteral("，且%1 包含“%2”").arg(RuleFieldName(c.field), c.text);
    if (!direction.isEmpty()) when += QStringLiteral("，且收/支为 ") + direction;
    // Splits fen into yuan and two-digit fen, e.g. 1234 gives "12.34" and 5 gives "0.05"; only
    // bounds of 0 or more reach it.
    auto yuan = [](qint64 fen) { return QString::number(fen / 100) + u'.' + QStringLiteral("%1").arg(fen % 100, 2, 10, QLatin1Char('0')); };
    if (minFen >= 0 && maxFen >= 0) when += QStringLiteral("，且金额在 %1 至 %2 之间").arg(yuan(minFen), yuan(maxFen));
    else if (minFen >= 0) when += QStringLiteral("，且金额不少于 ") + yuan(minFen);
    else if (maxFen >= 0) when += QStringLiteral("，且金额不超过 ") + yuan(maxFen);
    return QStringLiteral("%1 → %2").arg(when, sets.join(QStringLiteral("，")));
}

QString ImportRule::encode() const
{
    QStringList parts{RuleFieldName(field), text, kind, subkind, paymode, cartype, applyto, account, RuleActionName(action)};
    // Further conditions after the nine parts a single-field rule has (rules
    // of older versions read as they were): 收/支, the amount range, then
    // field and text pairs.
    if (extraConditions() > 0) {
        // Parts 9 to 11, then field/text pairs from part 12 on, the layout decode reads back; a
        // missing bound is written as an empty part.
        parts << direction << (minFen >= 0 ? QString::number(minFen) : QString())
              << (maxFen >= 0 ? QString::number(maxFen) : QString());
        for (const RuleCondition &c : also) parts << RuleFieldName(c.field) << c.text;
    }
    for (QString &p : parts) p = escape(p);
    return parts.join(u'|');
}

bool ImportRule::decode(const QString &text, ImportRule &out)
{
    // Splitting before unescaping is sound because escaped parts hold no raw "|"; parts past the
    // end read as empty.
    const QStringList parts = text.split(u'|');
    if (parts.size() < 2) return false;
    auto at = [&](int i) { return i < parts.size() ? unescape(parts[i]) : QString(); };
    ImportRule r;
    const QString field = at(0);
    const bool known = fieldFromName(field, r.field);
    if (!known) return false;
    // One bad pair (unknown field name or empty text) rejects the whole entry; a lone trailing
    // part without its text is ignored.
    for (int i = 12; i + 1 < parts.size(); i += 2) {
        RuleCondition c;
        if (!fieldFromName(at(i), c.field)) return false;
        c.text = at(i + 1);
        if (c.text.isEmpty()) return false;
        r.also << c;
    }
    r.direction = at(9);
    bool ok = true;
    if (!at(10).isEmpty()) r.minFen = at(10).toLongLong(&ok);
    // `ok` stays true for an empty part; a number that does not read, or a bound below -1, rejects
    // the entry.
    if (!ok || r.minFen < -1) return false;
    if (!at(11).isEmpty()) r.maxFen = at(11).toLongLong(&ok);
    if (!ok || r.maxFen < -1) return false;
    r.text = at(1);
    if (r.text.isEmpty()) return false;
    r.kind = at(2);
    r.subkind = at(3);
    r.paymode = at(4);
    r.cartype = at(5);
    r.applyto = at(6);
    r.account = at(7);
    const QString action = at(8);
    // An unknown action name reads as None rather than rejecting the rule.
    r.action = action == RuleActionName(RuleAction::Skip)       ? RuleAction::Skip
               : action == RuleActionName(RuleAction::Transfer) ? RuleAction::Transfer
                                                                : RuleAction::None;
    out = r;
    return true;
}

void ImportRules::load(const QString &file)
{
    rules.clear();
    for (const QString &entry : ReadList(file, kGroup, kName)) {
        ImportRule r;
        if (ImportRule::decode(entry, r)) rules << r;
    }
    rulesChanged();
}

void ImportRules::rulesChanged()
{
    m_cache.clear();
    // Direction counts here too (looksAtAmount), so the cache key in propose grows only when some
    // rule needs those line values.
    m_amountRules = std::any_of(rules.cbegin(), rules.cend(), [](const ImportRule &r) { return r.looksAtAmount(); });
}

void ImportRules::save(const QString &file) const
{
    QStringList entries;
    for (const ImportRule &r : rules) entries << r.encode();
    SaveList(file, kGroup, kName, entries);
}

void ImportRules::add(const ImportRule &rule)
{
    // Walks backwards so removeAt does not shift the entries still to be visited.
    for (int i = int(rules.size()) - 1; i >= 0; --i)
        // An action ("跳过", "转账") and the values proposed for the same
        // text are two rules: keeping one does not drop the other.
        if (rules[i].sameConditions(rule) && (rules[i].action == RuleAction::None) == (rule.action == RuleAction::None))
            rules.removeAt(i);
    rules << rule;
    rulesChanged();
}

void ImportRules::removeAt(int index)
{
    // An index out of range is ignored.
    if (index < 0 || index >= rules.size()) return;
    rules.removeAt(index);
    rulesChanged();
}

RuleProposal ImportRules::propose(const BillLine &line, const QString &kind) const
{
    // Bills repeat the same shops and cards many times: one evaluation per
    // distinct combination keeps a bill of 100 000 lines fast.
    QString key = kind + u'\x1f' + line.counterparty + u'\x1f' + line.item + u'\x1f' + line.category +
                  u'\x1f' + line.payMethod;
    // Without amount or 收/支 rules, lines that differ only in amount share one cache entry.
    if (m_amountRules)
        key += u'\x1f' + line.direction + u'\x1f' + (line.amountOk ? QString::number(line.amount.units()) : QString());
    const auto cached = m_cache.constFind(key);
    if (cached != m_cache.constEnd()) return *cached;
    RuleProposal p;
    // One rank per slot: subkind, paymode, cartype, applyto, fromAccount, toAccount, action.
    int rank[7] = {0, 0, 0, 0, 0, 0, 0};
    auto take = [&](int slot, QString &into, const QString &value, int r) {
        // `r < rank` lets an equal rank win, so among equal rules the later one in `rules`
        // decides; an empty value never overrides.
        if (value.isEmpty() || r < rank[slot]) return;
        rank[slot] = r;
        into = value;
    };
    for (const ImportRule &rule : rules) {
        if (!rule.matches(line)) continue;
        // The field decides first; among rules on the same field, the one
        // with more conditions is the more telling.
        const int r = fieldRank(rule.field) * 16 + std::min(rule.extraConditions(), 15);
        // Only the sub-category depends on the kind; the other values apply whatever the rule's
        // kind.
        if (rule.kind.isEmpty() || rule.kind == kind) take(0, p.subkind, rule.subkind, r);
        take(1, p.paymode, rule.paymode, r);
        take(2, p.cartype, rule.cartype, r);
        take(3, p.applyto, rule.applyto, r);
        if (rule.field == RuleField::PayMethod) take(4, p.fromAccount, rule.account, r);
        else take(5, p.toAccount, rule.account, r);
        // Every rank is at least 16, so the first action rule always beats the initial 0.
        if (rule.action != RuleAction::None && r >= rank[6]) {
            rank[6] = r;
            p.action = rule.action;
        }
    }
    m_cache.insert(key, p);
    return p;
}
