#pragma once
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

struct BillLine;

/// What part of a bill line a rule looks at.
enum class RuleField { Counterparty, Item, Category, PayMethod };

/// What a rule does with a line beyond proposing values.
enum class RuleAction {
    None,
    Skip,     ///< never import such lines
    Transfer, ///< a move between the user's own accounts (neutral)
};

QString RuleFieldName(RuleField f);   ///< "交易对方", "商品", "分类", "支付方式"
/// The field of a name RuleFieldName gives; false for another text.
bool fieldFromName(const QString &name, RuleField &out);
QString RuleActionName(RuleAction a); ///< "", "跳过", "转账"

/// A further condition of a rule: the line's `field` contains `text`.
struct RuleCondition {
    RuleField field = RuleField::Counterparty;
    QString text;
    bool operator==(const RuleCondition &) const = default;
};

/// One mapping rule: lines whose field contains `text` (ignoring letter case)
/// get the values the rule sets (an empty value sets nothing). A rule may
/// combine further conditions, all of which must hold: other fields that
/// must contain a text, the line's 收/支, and a range of the amount.
struct ImportRule {
    RuleField field = RuleField::Counterparty;
    QString text;
    QList<RuleCondition> also;
    QString direction;  ///< the line's 收/支 must be this ("支出", "收入", "不计收支"); empty: any
    qint64 minFen = -1; ///< the amount (in fen) at least this; -1: no lower bound
    qint64 maxFen = -1; ///< the amount (in fen) at most this; -1: no upper bound
    QString kind;    ///< the kind the sub-category belongs to; empty: any
    QString subkind;
    QString paymode;
    QString cartype;
    QString applyto;
    /// The transfer account this text names: for a payment-method rule the
    /// account paid from, for the other fields the account paid into.
    QString account;
    RuleAction action = RuleAction::None;

    bool matches(const BillLine &line) const;
    /// The number of conditions beyond the first: a rule with more is the
    /// more telling one among rules on the same field.
    int extraConditions() const;
    /// Whether the rule looks at the amount or the 收/支 of a line.
    bool looksAtAmount() const { return minFen >= 0 || maxFen >= 0 || !direction.isEmpty(); }
    /// The same conditions (a rule on them replaces an older one).
    bool sameConditions(const ImportRule &o) const;
    /// One line of the rules list: "交易对方 包含 “美团” → 餐饮 …".
    QString describe() const;
    /// The rule in its one-line stored form, and back.
    QString encode() const;
    static bool decode(const QString &text, ImportRule &out);
    bool operator==(const ImportRule &) const = default;
};

/// The values the rules propose for one line. Empty means "no rule said".
struct RuleProposal {
    QString subkind, paymode, cartype, applyto;
    QString fromAccount; ///< from a payment-method rule
    QString toAccount;   ///< from a counterparty, item or category rule
    RuleAction action = RuleAction::None;
};

/// The user's mapping rules, kept in the user's folder in import.ini (a
/// GB18030 INI file like the other settings) as the numbered list
/// `import_rules`, one rule per entry. For every value, the rule on the most
/// telling field wins (交易对方, then 商品, then 分类, then 支付方式); among
/// rules on the same field, the later one.
class ImportRules {
public:
    static QString FileName() { return QStringLiteral("import.ini"); }

    QList<ImportRule> rules;

    /// Reads the rules of `file`; a missing file has none.
    void load(const QString &file);
    /// Writes all rules to `file` (throws VeloraError when refused).
    void save(const QString &file) const;

    /// Adds a rule; an earlier rule on the same field, text and kind is
    /// replaced (an action rule replaces an action rule only).
    void add(const ImportRule &rule);
    void removeAt(int index);
    /// After `rules` was changed directly: forgets what was worked out.
    void rulesChanged();

    /// The proposal for one line; `kind` is the line's ledger kind, so a
    /// sub-category of another kind is not proposed.
    RuleProposal propose(const BillLine &line, const QString &kind) const;

private:
    mutable QHash<QString, RuleProposal> m_cache;
    bool m_amountRules = false; ///< some rule looks at amounts: they are part of the cache key
};
