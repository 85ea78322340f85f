/*
 * A modal dialog that builds one combined mapping rule for bill import: a required text condition
 * on a bill field, an optional second one, a direction, an amount range, and either the subkind
 * and allocation to assign or a skip or transfer action. The constructor builds the widgets and,
 * given an ImportRow, prefills them from that line. accept() checks every input in order, and only
 * when all pass does it store the rule in m_rule and close the dialog. The subkind list is
 * refilled whenever the kind changes.
 */
#include "TfrmImportRule.h"

#include "import/BillText.h"
#include "widgets/LabelBuddy.h"
#include "widgets/MessageService.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The combo items are built from this array in the same order, so a combo index is used directly
// as an index into it; a new field must also be handled in fieldText.
const RuleField kFields[] = {RuleField::Counterparty, RuleField::Item, RuleField::Category, RuleField::PayMethod};

// Returns the bill line's text for the field, or an empty string for a value outside the four
// handled cases.
QString fieldText(const BillLine &l, RuleField f)
{
    switch (f) {
    case RuleField::Counterparty: return l.counterparty;
    case RuleField::Item: return l.item;
    case RuleField::Category: return l.category;
    case RuleField::PayMethod: return l.payMethod;
    }
    return {};
}

} // namespace

TfrmImportRule::TfrmImportRule(const ImportRow *from, const ImportLists &lists, const QString &appTitle, QWidget *parent)
    : QDialog(parent), m_lists(lists)
{
    setObjectName(QStringLiteral("frmImportRule"));
    setWindowTitle(appTitle + QStringLiteral("-新建映射规则"));
    setModal(true);
    auto *outer = new QVBoxLayout(this);
    auto *help = new QLabel(QStringLiteral("账单中满足下面全部条件的行，以后导入时按此规则处理。留空的条件不检查。"), this);
    help->setObjectName(QStringLiteral("lblRuleHelp"));
    outer->addWidget(help);

    // Editable combos use NoInsert, so typed text stays only as edit text and never becomes a new
    // list item.
    auto combo = [this](const char *name, const QStringList &items, bool editable) {
        auto *c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->addItems(items);
        c->setEditable(editable);
        if (editable) c->setInsertPolicy(QComboBox::NoInsert);
        return c;
    };
    auto line = [this](const char *name, int chars) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(chars);
        return e;
    };
    QStringList fields;
    for (RuleField f : kFields) fields << RuleFieldName(f);
    cboRuleField = combo("cboRuleField", fields, false);
    txtRuleText = line("txtRuleText", 60);
    cboRuleField2 = combo("cboRuleField2", fields, false);
    // The second condition starts on the second field, Item, so the two condition rows do not
    // start out identical.
    cboRuleField2->setCurrentIndex(1);
    txtRuleText2 = line("txtRuleText2", 60);
    // Index 0, "任意", means no direction condition; accept() and the prefill both rely on that
    // position.
    cboRuleDirection = combo("cboRuleDirection", {QStringLiteral("任意"), QStringLiteral("支出"), QStringLiteral("收入"),
                                                  QStringLiteral("不计收支")}, false);
    txtRuleMin = line("txtRuleMin", 12);
    txtRuleMax = line("txtRuleMax", 12);
    cboRuleKind = combo("cboRuleKind", {QStringLiteral("支出"), QStringLiteral("收入")}, false);
    cboRuleSubkind = combo("cboRuleSubkind", {}, true);
    // A leading empty entry makes "no allocation" the default choice.
    cboRuleApplyto = combo("cboRuleApplyto", QStringList{QString()} + lists.applyto, true);
    cboRuleAction = combo("cboRuleAction", {QStringLiteral("按上面的值导入"), QStringLiteral("跳过"), QStringLiteral("作为转账")}, false);
    // clear() would wipe the typed subkind, so the text is saved and put back after the list for
    // the current kind is loaded below an empty first item.
    auto fillSubkinds = [this] {
        const QString was = cboRuleSubkind->currentText();
        cboRuleSubkind->clear();
        cboRuleSubkind->addItem(QString());
        cboRuleSubkind->addItems(m_lists.subkindsFor(cboRuleKind->currentText()));
        cboRuleSubkind->setEditText(was);
    };
    connect(cboRuleKind, &QComboBox::currentIndexChanged, this, fillSubkinds);
    // Fills the list once for the initial kind, 支出, since no index change has fired yet.
    fillSubkinds();

    auto *grid = new QGridLayout;
    int row = 0;
    // With two widgets, the label's buddy is the text box and the field combo is named from the
    // label text; a single widget spans columns 1 and 2.
    auto place = [&](const QString &text, QWidget *a, QWidget *b = nullptr) {
        grid->addWidget(BuddyLabel(text, b ? b : a, this), row, 0);
        if (b) {
            grid->addWidget(a, row, 1);
            grid->addWidget(b, row, 2);
            a->setAccessibleName(LabelName(text) + QStringLiteral("的字段"));
        } else {
            grid->addWidget(a, row, 1, 1, 2);
        }
        ++row;
    };
    place(QStringLiteral("条件(&C)："), cboRuleField, txtRuleText);
    place(QStringLiteral("并且(&A)："), cboRuleField2, txtRuleText2);
    place(QStringLiteral("收/支(&D)："), cboRuleDirection);
    auto *range = new QHBoxLayout;
    range->addWidget(txtRuleMin);
    range->addWidget(new QLabel(QStringLiteral("至"), this));
    range->addWidget(txtRuleMax);
    // This row is laid out by hand because the min and max boxes share it with "至". The label
    // serves the min box, so the max box gets its own accessible name.
    grid->addWidget(BuddyLabel(QStringLiteral("金额从(&M)："), txtRuleMin, this), row, 0);
    txtRuleMax->setAccessibleName(QStringLiteral("金额到"));
    grid->addLayout(range, row++, 1, 1, 2);
    place(QStringLiteral("类别(&K)："), cboRuleKind);
    place(QStringLiteral("子类(&S)："), cboRuleSubkind);
    place(QStringLiteral("分配到(&P)："), cboRuleApplyto);
    place(QStringLiteral("处理(&H)："), cboRuleAction);
    outer->addLayout(grid);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnRuleOk = new QPushButton(QStringLiteral("确定"), this);
    btnRuleOk->setObjectName(QStringLiteral("btnRuleOk"));
    btnRuleOk->setDefault(true);
    btnRuleCancel = new QPushButton(QStringLiteral("取消"), this);
    btnRuleCancel->setObjectName(QStringLiteral("btnRuleCancel"));
    buttons->addWidget(btnRuleOk);
    buttons->addWidget(btnRuleCancel);
    outer->addLayout(buttons);
    connect(btnRuleOk, &QPushButton::clicked, this, &TfrmImportRule::accept);
    connect(btnRuleCancel, &QPushButton::clicked, this, &QDialog::reject);

    // From the line the user is on: its counterparty (or item), 收/支,
    // and what it was proposed as.
    if (from) {
        const BillLine &l = from->line;
        const RuleField f = !l.counterparty.isEmpty() ? RuleField::Counterparty : RuleField::Item;
        // The position found in kFields equals the combo index, because the combo was filled in
        // that order.
        cboRuleField->setCurrentIndex(int(std::find(std::begin(kFields), std::end(kFields), f) - std::begin(kFields)));
        txtRuleText->setText(fieldText(l, f));
        const int dir = cboRuleDirection->findText(l.direction);
        // A direction not in the list gives -1, which leaves the combo on "任意".
        if (dir > 0) cboRuleDirection->setCurrentIndex(dir);
        // Any kind other than 收入 is shown as 支出.
        cboRuleKind->setCurrentIndex(from->kind == QStringLiteral("收入") ? 1 : 0);
        cboRuleSubkind->setEditText(from->subkind);
    }
    txtRuleText->selectAll();
    txtRuleText->setFocus();
}

void TfrmImportRule::accept()
{
    ImportRule r;
    r.field = kFields[std::max(0, cboRuleField->currentIndex())];
    r.text = txtRuleText->text().trimmed();
    if (r.text.isEmpty()) {
        Messages::information(this, QStringLiteral("请填写条件中要包含的文字。"));
        txtRuleText->setFocus();
        return;
    }
    const QString second = txtRuleText2->text().trimmed();
    if (!second.isEmpty()) r.also << RuleCondition{kFields[std::max(0, cboRuleField2->currentIndex())], second};
    if (cboRuleDirection->currentIndex() > 0) r.direction = cboRuleDirection->currentText();
    // An empty box leaves the rule's field at its initial value and passes. A negative or
    // unreadable amount warns, then selects the box's text for retyping.
    auto amount = [this](QLineEdit *box, qint64 &fen) {
        const QString t = box->text().trimmed();
        if (t.isEmpty()) return true;
        Amount a;
        if (!billtext::ParseAmount(t, a) || a < Amount()) {
            Messages::warning(this, QStringLiteral("“%1”不是金额，请输入数字（例如 28.16）。").arg(t));
            box->selectAll();
            box->setFocus();
            return false;
        }
        // Integer division truncates; for example, 281600 units gives 2816.
        fen = a.units() / 100;
        return true;
    };
    if (!amount(txtRuleMin, r.minFen) || !amount(txtRuleMax, r.maxFen)) return;
    // The bounds are compared only when both are non-negative; equal bounds are allowed.
    if (r.minFen >= 0 && r.maxFen >= 0 && r.minFen > r.maxFen) {
        Messages::warning(this, QStringLiteral("金额范围的下限大于上限，请改正。"));
        txtRuleMax->selectAll();
        txtRuleMax->setFocus();
        return;
    }
    // Maps the combo order (0 import values, 1 skip, 2 transfer) to the action.
    r.action = cboRuleAction->currentIndex() == 1   ? RuleAction::Skip
               : cboRuleAction->currentIndex() == 2 ? RuleAction::Transfer
                                                     : RuleAction::None;
    // Only a rule that imports with values carries a subkind, kind and allocation; skip and
    // transfer rules leave them unset.
    if (r.action == RuleAction::None) {
        r.subkind = cboRuleSubkind->currentText().trimmed();
        // The kind is recorded only together with a subkind, because subkinds are listed per kind.
        if (!r.subkind.isEmpty()) r.kind = cboRuleKind->currentText();
        r.applyto = cboRuleApplyto->currentText().trimmed();
        if (r.subkind.isEmpty() && r.applyto.isEmpty()) {
            Messages::information(this, QStringLiteral("请选择子类或分配到，或者选择“跳过”或“作为转账”。"));
            cboRuleSubkind->setFocus();
            return;
        }
    }
    // This line is reached only after every check passes; each failed check returns early, leaving
    // the dialog open with focus on the field to correct.
    m_rule = r;
    QDialog::accept();
}
