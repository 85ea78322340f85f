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
QString RuleActionName(RuleAction a); ///< "", "跳过", "转账"

/// One mapping rule: lines whose field contains `text` (ignoring letter case)
/// get the values the rule sets (an empty value sets nothing).
struct ImportRule {
    RuleField field = RuleField::Counterparty;
    QString text;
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

    /// The proposal for one line; `kind` is the line's ledger kind, so a
    /// sub-category of another kind is not proposed.
    RuleProposal propose(const BillLine &line, const QString &kind) const;

private:
    mutable QHash<QString, RuleProposal> m_cache;
};
