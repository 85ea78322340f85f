/*
 * Reads a bill file, maps its lines to editable rows and writes the kept rows to the ledger and
 * transfer tables, with rules and earlier imports managed on the window's other tabs. Run is the
 * entry point: it opens both tables, builds the window, and LoadFile reads the bytes (asking for a
 * bank column mapping when the reader needs one) and hands the bill to SetBill. SetBill maps the
 * lines with the saved rules and lists, marks duplicates and resets ImportModel. ImportModel works
 * directly on the window's m_rows and m_lists, so edits made through ImportDelegate change the
 * window's own rows. DoImport writes the rows through WriteImport, and any change of rules
 * re-proposes every row through reproposeAll.
 */
#include "TfrmImport.h"

#include "TfrmBankMapping.h"
#include "TfrmImportRule.h"
#include "app/TMain.h"
#include "settings/NumberedList.h"
#include "settings/VeloraError.h"
#include "store/AccountName.h"
#include "store/StoreError.h"
#include "store/TMoney.h"
#include "users/TUser.h"
#include "views/ViewHost.h"
#include "widgets/MessageService.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// Shown by ImportModel::setData when the typed text of a choice or note cell contains an
// apostrophe; the edit is then refused.
const QString kRefused = QStringLiteral("输入的内容中有不合法字符，请重新输入。");
// Compared with a row's payment mode: a cash row has no card, so its card cell is cleared on
// change and is not editable.
const QString kCash = QStringLiteral("现金");
// Shown in the kind column of every row that imports as a transfer, in place of its own kind.
const QString kTransfer = QStringLiteral("转账");

// Makes the label the control's buddy, so its mnemonic moves the focus to the control. The
// control's accessible name is the label text with its trailing colons and every '&' removed, e.g.
// "映射规则：" gives "映射规则". Some callers set a shorter accessible name afterwards.
QLabel *labelFor(const QString &text, QWidget *control, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setBuddy(control);
    QString name = text;
    while (name.endsWith(u'：') || name.endsWith(u':')) name.chop(1);
    control->setAccessibleName(name.remove(u'&'));
    return l;
}

// The background of every cell in a row, by the row's status. A value outside the six cases gets
// an invalid QColor, which leaves the view's default background.
QColor statusColour(LineStatus s)
{
    switch (s) {
    case LineStatus::New: return QColor(Qt::white);
    case LineStatus::Duplicate: return QColor(0xE0, 0xE0, 0xE0);
    case LineStatus::Skipped: return QColor(0xF2, 0xF2, 0xF2);
    case LineStatus::Neutral: return QColor(0xDD, 0xEE, 0xFF);
    case LineStatus::Refund: return QColor(0xE4, 0xF4, 0xE4);
    case LineStatus::Error: return QColor(0xFF, 0xD8, 0xD8);
    }
    return {};
}

} // namespace

/// The bill's rows as a table: one row object per bill line, no per-cell
/// objects, so a bill of 100 000 lines shows at once.
class ImportModel : public QAbstractTableModel {
public:
    // Holds references, not copies: the window owns the rows and lists and outlives the model,
    // which it parents. When m_rows is replaced as a whole, reset() must follow.
    ImportModel(TfrmImport &window, QList<ImportRow> &rows, ImportLists &lists, QObject *parent)
        : QAbstractTableModel(parent), m_window(window), m_rows(rows), m_lists(lists)
    {
    }

    // An empty begin/end pair is enough, because the data already lives in m_rows; it makes the
    // view re-read the row count after SetBill assigns a new list.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }
    // For changes made in place, with the row count unchanged. One signal covers every cell. On an
    // empty list nothing is emitted, because index(-1, …) would be invalid.
    void rowsChanged()
    {
        if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, ColCount));
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    // One more than ColCount: the last column, at index ColCount, shows the row's reason and has
    // no constant of its own.
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : ColCount + 1; }

    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (role != Qt::DisplayRole) return {};
        // Rows are numbered from 1 in the vertical header.
        if (o == Qt::Vertical) return section + 1;
        // Indexed by column, so this list must follow the order of the column constants and hold
        // exactly columnCount() names; the widths array in build() depends on the same count.
        static const char *heads[] = {"导入", "状态", "日期", "类别", "子类", "金额", "支付方式", "卡种",
                                      "说明", "分配到", "转出", "转入", "原因"};
        return QString::fromUtf8(heads[section]);
    }

    // Columns that only a ledger record has. flags() makes them read-only on rows that import as
    // transfers.
    static bool ledgerColumn(int c)
    {
        return c == ColKind || c == ColSubkind || c == ColPaymode || c == ColCartype || c == ColApplyto;
    }

    QVariant data(const QModelIndex &idx, int role) const override
    {
        if (!idx.isValid()) return {};
        const ImportRow &r = m_rows[idx.row()];
        const int c = idx.column();
        // Background and text colour come from the status alone, so the Duplicate and Skipped rows
        // are greyed in every column.
        if (role == Qt::BackgroundRole) return statusColour(r.status);
        if (role == Qt::ForegroundRole && (r.status == LineStatus::Skipped || r.status == LineStatus::Duplicate))
            return QColor(0x70, 0x70, 0x70);
        if (role == Qt::CheckStateRole && c == ColInclude) return r.include ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::TextAlignmentRole && c == ColMoney) return int(Qt::AlignRight | Qt::AlignVCenter);
        // The tooltip carries the bill's own fields, which have no column of their own: the file
        // line number, the reason, and the counterparty, item, pay method, state and number.
        if (role == Qt::ToolTipRole) {
            QString tip = QStringLiteral("账单文件第 %1 行").arg(r.line.lineNo);
            if (!r.reason.isEmpty()) tip += QStringLiteral("：") + r.reason;
            tip += QStringLiteral("\n交易对方：%1\n商品：%2\n收/付款方式：%3\n交易状态：%4\n交易号：%5")
                       .arg(r.line.counterparty, r.line.item, r.line.payMethod, r.line.state, r.line.number);
            return tip;
        }
        if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
        // Whether the row is a transfer picks which cells show: a transfer shows 转账, its note and
        // its from/to accounts, with the ledger cells blank; a ledger row shows the reverse.
        const bool transfer = r.asTransfer();
        switch (c) {
        case ColInclude: return {};
        // The trailing full-width question mark marks a row that may be a duplicate, without
        // changing its status.
        case ColStatus: return LineStatusText(r.status) + (r.possibleDuplicate ? QStringLiteral("？") : QString());
        case ColDate:
            // The edit role gives the QDate itself to the date editor. The display falls back to
            // the bill's raw time text when no date was read.
            if (role == Qt::EditRole) return r.date;
            return r.date.isValid() ? r.date.toString(QStringLiteral("yyyy-MM-dd")) : r.line.timeText;
        case ColKind: return transfer ? kTransfer : r.kind;
        case ColSubkind: return transfer ? QString() : r.subkind;
        case ColMoney:
            // An amount that did not read is corrected from the bill's own text.
            if (role == Qt::EditRole)
                return !r.line.amountOk && !r.isEdited(ColMoney) ? r.line.amountText : r.money.toPlainText();
            // Until the user edits it, an amount that failed to read shows the bill's text, so the
            // cell shows what needs fixing rather than a zero.
            if (!r.line.amountOk && !r.isEdited(ColMoney)) return r.line.amountText;
            return QString::number(r.money.toDouble(), 'f', 2);
        case ColPaymode: return transfer ? QString() : r.paymode;
        case ColCartype: return transfer ? QString() : r.cartype;
        case ColNote: return r.note;
        case ColApplyto: return transfer ? QString() : r.applyto;
        case ColFrom: return transfer ? r.from : QString();
        case ColTo: return transfer ? r.to : QString();
        case ColCount: return r.reason;
        }
        return {};
    }

    // Rules for editing: the include box is checkable unless the row's status or its own status is
    // Error; status and reason are read-only; a transfer locks the ledger columns; a ledger row
    // locks from and to; cash locks the card column; every other cell is editable.
    Qt::ItemFlags flags(const QModelIndex &idx) const override
    {
        if (!idx.isValid()) return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        const ImportRow &r = m_rows[idx.row()];
        const int c = idx.column();
        if (c == ColInclude) {
            // An error row can never be checked, so it cannot be imported; setData refuses the
            // same case.
            if (r.status != LineStatus::Error && r.own != LineStatus::Error) f |= Qt::ItemIsUserCheckable;
            return f;
        }
        if (c == ColStatus || c == ColCount) return f;
        if (r.asTransfer() && ledgerColumn(c)) return f;
        if (!r.asTransfer() && (c == ColFrom || c == ColTo)) return f;
        if (c == ColCartype && r.paymode == kCash) return f;
        return f | Qt::ItemIsEditable;
    }

    bool setData(const QModelIndex &idx, const QVariant &value, int role) override;

    /// The list a choice cell offers, by the row's kind and payment mode.
    QStringList choices(int row, int col) const
    {
        const ImportRow &r = m_rows[row];
        switch (col) {
        case ColKind: return m_lists.kinds;
        case ColSubkind: return m_lists.subkindsFor(r.kind);
        case ColPaymode: return m_lists.paymodes;
        case ColCartype: return m_lists.cardsFor(r.paymode);
        case ColApplyto: return m_lists.applyto;
        case ColFrom:
        case ColTo: return m_lists.accounts;
        }
        return {};
    }

private:
    /// A text typed into a box that grows its list: appended like the entry dialog does.
    void growList(const QString &value, const QString &group, const QString &name, QStringList &list);

    TfrmImport &m_window;
    QList<ImportRow> &m_rows;
    ImportLists &m_lists;
};

// A non-empty value that the list does not yet hold is appended to the list file named by the
// window's "listIni" property, which the constructor sets. The in-memory list grows only after
// that call returns, so the next editor offers the new value too.
void ImportModel::growList(const QString &value, const QString &group, const QString &name, QStringList &list)
{
    if (value.isEmpty() || list.contains(value)) return;
    AppendToList(value, group, m_window.property("listIni").toString(), name);
    list << value;
}

// Every edit comes through here, from the delegate or from a click on the include box. It changes
// the row, marks the edited columns, recomputes the status, lets refunds follow, repaints the
// whole table and then asks the window, queued, to redo the summary. Returning false leaves the
// cell as it was.
bool ImportModel::setData(const QModelIndex &idx, const QVariant &value, int role)
{
    if (!idx.isValid()) return false;
    ImportRow &r = m_rows[idx.row()];
    const int c = idx.column();
    // Sets the column's bit in the row's edited mask. HasCorrections tests the mask for non-zero;
    // isEdited tests single bits, e.g. the money display or whether the neutral setting may still
    // change the include box.
    auto mark = [&](int col) { r.edited |= 1u << col; };
    if (c == ColInclude && role == Qt::CheckStateRole) {
        // The same rule as in flags(), repeated because a check state can also be set without the
        // view.
        if (r.status == LineStatus::Error || r.own == LineStatus::Error) return false;
        // The check state arrives as an int; only Qt::Checked counts as included, so a partial
        // state unchecks.
        r.include = value.toInt() == Qt::Checked;
        // Marking the include column keeps SetNeutralAsTransfer from overriding the user's own
        // tick later.
        mark(ColInclude);
        emit dataChanged(index(idx.row(), 0), index(idx.row(), ColCount));
        return true;
    }
    if (role != Qt::EditRole) return false;
    if (c == ColDate) {
        const QDate d = value.toDate();
        // An invalid date is refused and the row keeps its date.
        if (!d.isValid()) return false;
        r.date = d;
        mark(ColDate);
    } else if (c == ColMoney) {
        Amount a;
        // The delegate checks the text first and reopens the cell with it; this check covers any
        // other caller of setData.
        if (!billtext::ParseAmount(value.toString(), a)) {
            Messages::warning(&m_window, QStringLiteral("“%1”不是金额，请输入数字（例如 28.16）。").arg(value.toString()));
            return false;
        }
        r.money = a;
        mark(ColMoney);
    } else {
        const QString text = value.toString().trimmed();
        if (text.contains(u'\'')) {
            Messages::information(&m_window, kRefused);
            return false;
        }
        // The list group for ledger lists. Accounts are kept under the "trans" group instead.
        const QString group = QStringLiteral("shouzhi");
        try {
            switch (c) {
            case ColKind:
                // Choosing the same kind again is not an edit; without this the sub-category would
                // be reset to the first of the list.
                if (text == r.kind) return false;
                // The entry dialog's kind rule: the first sub-category of that kind.
                r.kind = text;
                // value(0) gives an empty sub-category when the kind has none.
                r.subkind = m_lists.subkindsFor(text).value(0);
                mark(ColKind);
                mark(ColSubkind);
                break;
            case ColSubkind:
                r.subkind = text;
                mark(ColSubkind);
                // A newly typed sub-category is remembered only for the 收入 and 支出 kinds, each in
                // its own list.
                if (r.kind == QStringLiteral("收入")) growList(text, group, QStringLiteral("shouru"), m_lists.shouru);
                else if (r.kind == QStringLiteral("支出")) growList(text, group, QStringLiteral("zhichu"), m_lists.zhichu);
                break;
            case ColPaymode:
                if (text == r.paymode) return false;
                // The payment-mode rule: cash has no card; a card mode starts
                // at the first card of its list.
                r.paymode = text;
                // A card mode with an empty card list keeps the row's current card, through
                // value(0, r.cartype).
                r.cartype = text == kCash ? QString() : m_lists.cardsFor(text).value(0, r.cartype);
                mark(ColPaymode);
                mark(ColCartype);
                break;
            case ColCartype: {
                r.cartype = text;
                mark(ColCartype);
                const QString mode = r.paymode;
                // The card joins the list of its own payment mode; for any other mode it is kept
                // on the row only.
                if (mode == QStringLiteral("信用卡")) growList(text, group, QStringLiteral("crcard"), m_lists.crcard);
                else if (mode == QStringLiteral("借记卡")) growList(text, group, QStringLiteral("decard"), m_lists.decard);
                else if (mode == QStringLiteral("消费卡")) growList(text, group, QStringLiteral("prepaycard"), m_lists.prepaycard);
                break;
            }
            case ColNote:
                // The note keeps the text as typed, spaces included; the other cells use the
                // trimmed text.
                r.note = value.toString();
                mark(ColNote);
                break;
            case ColApplyto:
                r.applyto = text;
                mark(ColApplyto);
                growList(text, group, QStringLiteral("applyto"), m_lists.applyto);
                break;
            case ColFrom:
            case ColTo:
                // The account's opening balance is kept under its name: a name
                // the settings file cannot hold on its own is refused.
                if (const QString problem = AccountName::Problem(text, m_lists.accounts); !problem.isEmpty()) {
                    Messages::information(&m_window, problem);
                    return false;
                }
                (c == ColFrom ? r.from : r.to) = text;
                mark(c);
                // Both from and to grow the same accounts list.
                growList(text, QStringLiteral("trans"), QStringLiteral("fromkind"), m_lists.accounts);
                break;
            default: return false;
            }
        } catch (const VeloraError &e) {
            Messages::error(&m_window, e.message());
            return false;
        }
    }
    // The status is recomputed after every accepted edit, e.g. a corrected amount can take a row
    // out of Error.
    RefreshRowStatus(r);
    // A purchase's refunds follow its new sub-category.
    FollowRefunds(m_rows);
    // The whole table is repainted, not just the row, because FollowRefunds can change other rows.
    emit dataChanged(index(0, 0), index(rowCount() - 1, ColCount));
    // Invoked by name, so summaryChanged must be callable through the meta-object system. Queued
    // so the summary and the import button are updated after this call and the editor's commit
    // have returned.
    QMetaObject::invokeMethod(&m_window, "summaryChanged", Qt::QueuedConnection);
    return true;
}

namespace {

/// Editors of the grid's cells: the entry dialog's kinds of boxes with its lists.
class ImportDelegate : public QStyledItemDelegate {
public:
    // Holds plain pointers to the model and the window; the delegate is parented to the grid,
    // which the window owns.
    ImportDelegate(ImportModel *model, TfrmImport *window, QObject *parent)
        : QStyledItemDelegate(parent), m_model(model), m_window(window)
    {
    }

    // Date cells get a date box with a calendar. Choice columns get a combo box filled from the
    // row's current choices: kind and payment mode only from the list, the others also typed, up
    // to 40 characters. Every other cell gets the default editor, limited for money and note.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &idx) const override
    {
        const int c = idx.column();
        if (c == ColDate) {
            auto *d = new QDateEdit(parent);
            d->setObjectName(QStringLiteral("datImportEdit"));
            d->setAccessibleName(QStringLiteral("日期"));
            d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
            d->setCalendarPopup(true);
            return d;
        }
        if (c == ColKind || c == ColSubkind || c == ColPaymode || c == ColCartype || c == ColApplyto || c == ColFrom ||
            c == ColTo) {
            auto *box = new QComboBox(parent);
            box->setObjectName(QStringLiteral("cboImportEdit"));
            box->setAccessibleName(m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
            const bool fixed = c == ColKind || c == ColPaymode;
            box->setEditable(!fixed);
            // Typed text is not added to the box's own list; setData grows the stored lists
            // instead.
            box->setInsertPolicy(QComboBox::NoInsert);
            if (!fixed) box->lineEdit()->setMaxLength(40);
            box->addItems(m_model->choices(idx.row(), c));
            return box;
        }
        auto *e = qobject_cast<QLineEdit *>(QStyledItemDelegate::createEditor(parent, option, idx));
        if (e) {
            e->setObjectName(QStringLiteral("txtImportEdit"));
            e->setAccessibleName(m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
            if (c == ColMoney) e->setMaxLength(TfrmImport::MoneyChars);
            // The note limit is 80, or the note's current length if longer, so opening a long note
            // does not cut it; a 120-character note allows 120.
            if (c == ColNote) e->setMaxLength(std::max<int>(80, int(idx.data(Qt::EditRole).toString().size())));
        }
        return e;
    }

    // A fixed box that does not list the stored value gets it appended and selected, so the cell
    // does not open blank. An editable box shows the stored text even when the list lacks it.
    void setEditorData(QWidget *editor, const QModelIndex &idx) const override
    {
        if (auto *box = qobject_cast<QComboBox *>(editor)) {
            const QString v = idx.data(Qt::EditRole).toString();
            int at = box->findText(v);
            if (at < 0 && !box->isEditable() && !v.isEmpty()) {
                box->addItem(v); // a stored value not in the list still shows
                at = box->count() - 1;
            }
            box->setCurrentIndex(at);
            if (box->isEditable()) box->setEditText(v);
            return;
        }
        if (auto *d = qobject_cast<QDateEdit *>(editor)) {
            const QDate v = idx.data(Qt::EditRole).toDate();
            // A row without a valid date opens on today's date.
            d->setDate(v.isValid() ? v : QDate::currentDate());
            return;
        }
        QStyledItemDelegate::setEditorData(editor, idx);
    }

    // Text equal to the cell's is not written, so opening and closing an editor neither marks the
    // row as edited nor resets a sub-category or card. A bad account name or amount is refused
    // here, before setData, so the cell can be reopened with the typed text.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &idx) const override
    {
        if (auto *box = qobject_cast<QComboBox *>(editor)) {
            const QString text = box->currentText();
            if (text == idx.data(Qt::EditRole).toString()) return;
            if (idx.column() == ColFrom || idx.column() == ColTo) {
                // The account's opening balance is kept under its name: a name
                // the settings file cannot hold on its own is refused.
                const QString problem = AccountName::Problem(text.trimmed(), m_model->choices(idx.row(), idx.column()));
                if (!problem.isEmpty()) {
                    refuse(idx, problem, text);
                    return;
                }
            }
            model->setData(idx, text, Qt::EditRole);
            return;
        }
        if (auto *d = qobject_cast<QDateEdit *>(editor)) {
            if (d->date() != idx.data(Qt::EditRole).toDate()) model->setData(idx, d->date(), Qt::EditRole);
            return;
        }
        if (auto *e = qobject_cast<QLineEdit *>(editor)) {
            if (e->text() == idx.data(Qt::EditRole).toString()) return;
            Amount a;
            if (idx.column() == ColMoney && !billtext::ParseAmount(e->text(), a)) {
                refuse(idx, QStringLiteral("“%1”不是金额，请输入数字（例如 28.16）。").arg(e->text()), e->text());
                return;
            }
            model->setData(idx, e->text(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, idx);
    }

private:
    // Said once the editor is closed, from the event loop: a box shown while
    // the view is committing takes the focus with it, and the view would hand
    // it on to the next button.
    void refuse(const QModelIndex &idx, const QString &message, const QString &text) const
    {
        const int row = idx.row(), column = idx.column();
        QPointer<TfrmImport> window = m_window;
        QMetaObject::invokeMethod(
            m_window, [window, row, column, message, text] { if (window) window->CellRefused(row, column, message, text); },
            Qt::QueuedConnection);
    }

    ImportModel *m_model;
    TfrmImport *m_window;
};

} // namespace

// --- The window ------------------------------------------------------------

TfrmImport::TfrmImport(ViewHost &host, TMoney &ledger, TMoney &trans, QWidget *parent)
    : QDialog(parent), m_host(host), m_ledger(ledger), m_trans(trans)
{
    // The list file's path is kept as a property because ImportModel::growList reads it from the
    // window.
    setObjectName(QStringLiteral("frmImport"));
    setWindowTitle(m_host.app().AppTitle + QStringLiteral("-导入账单"));
    setModal(true);
    setProperty("listIni", m_host.user().ListIni);
    // Lists and rules are read before build(): the model is built over m_lists, and build() ends
    // with refreshRules. A read that throws ends the constructor, which Run guards.
    m_lists = ImportLists::Read(m_host.user().ListIni);
    m_rules.load(rulesFile());
    build();
    resize(1000, 620);
}

TfrmImport::~TfrmImport() = default;

QString TfrmImport::userFolder() const { return m_host.user().UserFolder; }
QString TfrmImport::rulesFile() const { return userFolder() + ImportRules::FileName(); }

// Builds the three tabs (bill lines, rules, earlier imports) and the bottom bar, and connects
// every button. Only rule and import-history data are shown here; the bill's rows appear after
// SetBill.
void TfrmImport::build()
{
    auto *outer = new QVBoxLayout(this);
    lblBillInfo = new QLabel(this);
    lblBillInfo->setObjectName(QStringLiteral("lblBillInfo"));
    lblBillInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    outer->addWidget(lblBillInfo);
    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    outer->addWidget(lblSummary);

    auto *options = new QHBoxLayout;
    chkNeutralAsTransfer = new QCheckBox(QStringLiteral("中性记录（充值、提现、还款、账户间转账）导入为转账"), this);
    chkNeutralAsTransfer->setObjectName(QStringLiteral("chkNeutralAsTransfer"));
    // Checked by default, so neutral rows start included; SetBill applies it through
    // SetNeutralAsTransfer.
    chkNeutralAsTransfer->setChecked(true);
    chkKeepRules = new QCheckBox(QStringLiteral("导入时把我的修改保存为映射规则"), this);
    chkKeepRules->setObjectName(QStringLiteral("chkKeepRules"));
    chkKeepRules->setChecked(true);
    options->addWidget(chkNeutralAsTransfer);
    options->addWidget(chkKeepRules);
    options->addStretch();
    outer->addLayout(options);

    tabImport = new QTabWidget(this);
    tabImport->setObjectName(QStringLiteral("tabImport"));
    auto *linesPage = new QWidget;
    linesPage->setObjectName(QStringLiteral("tabImportLines"));
    auto *lp = new QVBoxLayout(linesPage);
    grdImport = new QTableView(linesPage);
    grdImport->setObjectName(QStringLiteral("grdImport"));
    m_model = new ImportModel(*this, m_rows, m_lists, this);
    grdImport->setModel(m_model);
    grdImport->setItemDelegate(new ImportDelegate(m_model, this, grdImport));
    grdImport->setSelectionBehavior(QAbstractItemView::SelectItems);
    // The arrow keys move between cells; Tab leaves the grid for the buttons,
    // as in every other box of the window (else a keyboard user is caught in it).
    grdImport->setTabKeyNavigation(false);
    // Any key starts editing the current cell, so typing replaces its text; Space still toggles
    // the include box.
    grdImport->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
    // A fixed row height means no row is measured, which keeps a bill of many lines fast to show
    // and scroll.
    grdImport->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grdImport->verticalHeader()->setDefaultSectionSize(22);
    // One width per model column, ColCount + 1 in all; the loop reads this array up to index
    // ColCount.
    const int widths[] = {40, 70, 86, 50, 80, 80, 70, 110, 220, 60, 100, 100, 260};
    for (int c = 0; c <= ColCount; ++c) grdImport->setColumnWidth(c, widths[c]);
    auto *gridLabel = labelFor(QStringLiteral("账单明细（双击或按 F2 修改，空格键勾选是否导入）："), grdImport, linesPage);
    grdImport->setAccessibleName(QStringLiteral("账单明细"));
    lp->addWidget(gridLabel);
    lp->addWidget(grdImport, 1);
    auto *lineButtons = new QHBoxLayout;
    btnKeepRule = new QPushButton(QStringLiteral("把所选行的修改存为规则"), linesPage);
    btnKeepRule->setObjectName(QStringLiteral("btnKeepRule"));
    lineButtons->addWidget(btnKeepRule);
    // Statuses kept for good: what this counterparty's (or this kind of)
    // lines are, on every later import too.
    btnRuleTransfer = new QPushButton(QStringLiteral("以后此交易对方都作为转账"), linesPage);
    btnRuleTransfer->setObjectName(QStringLiteral("btnRuleTransfer"));
    btnRuleKindTransfer = new QPushButton(QStringLiteral("以后此类交易都作为转账"), linesPage);
    btnRuleKindTransfer->setObjectName(QStringLiteral("btnRuleKindTransfer"));
    btnRuleSkip = new QPushButton(QStringLiteral("以后都跳过此交易对方"), linesPage);
    btnRuleSkip->setObjectName(QStringLiteral("btnRuleSkip"));
    for (QPushButton *b : {btnRuleTransfer, btnRuleKindTransfer, btnRuleSkip}) lineButtons->addWidget(b);
    lineButtons->addStretch();
    // The same commands on the grid's context menu (right button, or the
    // menu key / Shift+F10 on the keyboard).
    grdImport->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Each menu action clicks its button, so the menu and the buttons run the same handler.
    auto addAction = [this](const QString &name, QPushButton *button) {
        auto *a = new QAction(button->text(), grdImport);
        a->setObjectName(name);
        connect(a, &QAction::triggered, button, &QPushButton::click);
        grdImport->addAction(a);
    };
    addAction(QStringLiteral("actKeepRule"), btnKeepRule);
    addAction(QStringLiteral("actRuleTransfer"), btnRuleTransfer);
    addAction(QStringLiteral("actRuleKindTransfer"), btnRuleKindTransfer);
    addAction(QStringLiteral("actRuleSkip"), btnRuleSkip);
    // Made from the line the user is on (the button is on the rules page).
    auto *newRule = new QAction(QStringLiteral("新建组合规则…"), grdImport);
    newRule->setObjectName(QStringLiteral("actNewRule"));
    connect(newRule, &QAction::triggered, this, &TfrmImport::NewRule);
    grdImport->addAction(newRule);
    lp->addLayout(lineButtons);
    tabImport->addTab(linesPage, QStringLiteral("账单明细"));

    auto *rulesPage = new QWidget;
    rulesPage->setObjectName(QStringLiteral("tabImportRules"));
    auto *rp = new QVBoxLayout(rulesPage);
    lstRules = new QListWidget(rulesPage);
    lstRules->setObjectName(QStringLiteral("lstRules"));
    rp->addWidget(labelFor(QStringLiteral("映射规则（交易对方优先，其次商品、分类、支付方式；同类规则后加的优先）："), lstRules, rulesPage));
    lstRules->setAccessibleName(QStringLiteral("映射规则"));
    rp->addWidget(lstRules, 1);
    btnDeleteRule = new QPushButton(QStringLiteral("删除所选规则"), rulesPage);
    btnDeleteRule->setObjectName(QStringLiteral("btnDeleteRule"));
    btnNewRule = new QPushButton(QStringLiteral("新建组合规则…"), rulesPage);
    btnNewRule->setObjectName(QStringLiteral("btnNewRule"));
    auto *rb = new QHBoxLayout;
    rb->addWidget(btnNewRule);
    rb->addWidget(btnDeleteRule);
    rb->addStretch();
    rp->addLayout(rb);
    tabImport->addTab(rulesPage, QStringLiteral("映射规则"));

    auto *importsPage = new QWidget;
    importsPage->setObjectName(QStringLiteral("tabImportHistory"));
    auto *ip = new QVBoxLayout(importsPage);
    lstImports = new QTableWidget(importsPage);
    lstImports->setObjectName(QStringLiteral("lstImports"));
    lstImports->setColumnCount(5);
    // Five columns; UndoSelectedImport reads the import id from the first column's user data and
    // adds the record counts of the fourth and fifth.
    lstImports->setHorizontalHeaderLabels({QStringLiteral("导入时间"), QStringLiteral("文件"), QStringLiteral("来源"),
                                           QStringLiteral("收支记录"), QStringLiteral("转账记录")});
    lstImports->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstImports->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstImports->setSelectionMode(QAbstractItemView::SingleSelection);
    lstImports->setTabKeyNavigation(false); // Tab goes on to the undo button
    lstImports->horizontalHeader()->setStretchLastSection(true);
    lstImports->setColumnWidth(0, 200);
    lstImports->setColumnWidth(1, 260);
    ip->addWidget(labelFor(QStringLiteral("以前的导入（撤销一次导入会删除它导入的全部记录）："), lstImports, importsPage));
    lstImports->setAccessibleName(QStringLiteral("以前的导入"));
    ip->addWidget(lstImports, 1);
    btnUndoImport = new QPushButton(QStringLiteral("撤销所选的导入"), importsPage);
    btnUndoImport->setObjectName(QStringLiteral("btnUndoImport"));
    auto *ib = new QHBoxLayout;
    ib->addWidget(btnUndoImport);
    ib->addStretch();
    ip->addLayout(ib);
    tabImport->addTab(importsPage, QStringLiteral("导入记录"));
    outer->addWidget(tabImport, 1);

    auto *buttons = new QHBoxLayout;
    lblImportStatus = new QLabel(this);
    lblImportStatus->setObjectName(QStringLiteral("lblImportStatus"));
    lblImportStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    buttons->addWidget(lblImportStatus, 1);
    btnImport = new QPushButton(QStringLiteral("导入"), this);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnImport);
    buttons->addWidget(btnClose);
    outer->addLayout(buttons);
    // No button takes Enter on its own, so Enter while editing a cell does not press the import
    // button.
    for (QPushButton *b : {btnKeepRule, btnRuleTransfer, btnRuleKindTransfer, btnRuleSkip, btnDeleteRule, btnNewRule, btnUndoImport,
                           btnImport, btnClose})
        b->setAutoDefault(false);

    // The window closes as accepted only when the import was written.
    connect(btnImport, &QPushButton::clicked, this, [this] {
        if (DoImport()) accept();
    });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnKeepRule, &QPushButton::clicked, this, &TfrmImport::KeepRules);
    connect(btnRuleTransfer, &QPushButton::clicked, this,
            [this] { KeepActionRule(RuleAction::Transfer, RuleField::Counterparty); });
    connect(btnRuleKindTransfer, &QPushButton::clicked, this,
            [this] { KeepActionRule(RuleAction::Transfer, RuleField::Category); });
    connect(btnRuleSkip, &QPushButton::clicked, this, [this] { KeepActionRule(RuleAction::Skip, RuleField::Counterparty); });
    connect(btnDeleteRule, &QPushButton::clicked, this, &TfrmImport::DeleteRule);
    connect(btnNewRule, &QPushButton::clicked, this, &TfrmImport::NewRule);
    connect(btnUndoImport, &QPushButton::clicked, this, &TfrmImport::UndoSelectedImport);
    connect(chkNeutralAsTransfer, &QCheckBox::toggled, this, &TfrmImport::SetNeutralAsTransfer);
    // Fills the rules list now that lstRules and btnDeleteRule exist.
    refreshRules();
}

// The target of the queued call from ImportModel::setData.
void TfrmImport::summaryChanged() { refreshSummary(); }

// Any edited bit counts, the include box included.
bool TfrmImport::HasCorrections() const
{
    for (const ImportRow &r : m_rows)
        if (r.edited != 0) return true;
    return false;
}

// reject also runs for Esc and the close box, so every way out asks before corrections are lost.
void TfrmImport::reject()
{
    // Esc, "关闭" and the close box: corrections not imported yet are asked for.
    if (HasCorrections() &&
        !Messages::question(this, QStringLiteral("您对这份账单所做的修改还没有导入，关闭后将不会保留。\r\n确定要关闭吗？")))
        return;
    QDialog::reject();
}

// Order matters: the rows are mapped, duplicates are marked against both tables, neutral rows get
// their include box, and only then is the model reset for the new list. The transfer table's name
// falls back to "trans" when that table is not yet open.
void TfrmImport::SetBill(const Bill &bill, const QString &fileName)
{
    m_bill = bill;
    m_fileName = fileName;
    m_rows = MapBill(bill, m_rules, m_lists);
    // Run through guard, so a failing lookup is reported and the rows keep the statuses MapBill
    // gave them.
    m_host.guard([this] { MarkDuplicates(m_rows, m_ledger, m_trans.TableName.isEmpty() ? QStringLiteral("trans") : m_trans.TableName); });
    SetNeutralAsTransfer(chkNeutralAsTransfer->isChecked());
    m_model->reset();
    lblBillInfo->setText(QStringLiteral("文件：%1    格式：%2    编码：%3    来源：%4")
                             .arg(QFileInfo(fileName).fileName(), BillFormatName(bill.format),
                                  bill.fromSheet ? QStringLiteral("XLSX") : billtext::EncodingName(bill.encoding), bill.source));
    refreshSummary();
    refreshImports();
    setStatus(LineCountStatus(bill));
    // The cursor starts on the first row's date, so the keyboard is in the grid at once.
    if (!m_rows.isEmpty()) grdImport->setCurrentIndex(m_model->index(0, ColDate));
    grdImport->setFocus();
}

void TfrmImport::refreshSummary()
{
    // Indexed by int(r.status), one slot for each of the six statuses statusColour lists, so the
    // statuses must number 0 to 5.
    int counts[6] = {0, 0, 0, 0, 0, 0};
    for (const ImportRow &r : m_rows) ++counts[int(r.status)];
    const int kept = CountToImport(m_rows);
    lblSummary->setText(QStringLiteral("共 %1 行：新记录 %2，重复 %3，跳过 %4，中性 %5，退款 %6，错误 %7。将导入 %8 条。")
                            .arg(m_rows.size())
                            .arg(counts[int(LineStatus::New)])
                            .arg(counts[int(LineStatus::Duplicate)])
                            .arg(counts[int(LineStatus::Skipped)])
                            .arg(counts[int(LineStatus::Neutral)])
                            .arg(counts[int(LineStatus::Refund)])
                            .arg(counts[int(LineStatus::Error)])
                            .arg(kept));
    // Importing is possible only while at least one row would be imported.
    btnImport->setEnabled(kept > 0);
}

void TfrmImport::refreshRules()
{
    lstRules->clear();
    // Rows of the list follow m_rules.rules in order; DeleteRule uses the current row as the
    // rule's index.
    for (const ImportRule &r : m_rules.rules) lstRules->addItem(r.describe());
    if (lstRules->count() > 0) lstRules->setCurrentRow(0);
    btnDeleteRule->setEnabled(lstRules->count() > 0);
}

void TfrmImport::refreshImports()
{
    QList<ImportBatch> batches;
    // A listing that fails is reported by guard and leaves the history empty.
    m_host.guard([&] { batches = ListImports(m_ledger, userFolder()); });
    lstImports->setRowCount(int(batches.size()));
    for (int i = 0; i < batches.size(); ++i) {
        const ImportBatch &b = batches[i];
        const QStringList cells{b.id.mid(3, 19), b.file, b.source, QString::number(b.records), QString::number(b.transfers)};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // Every cell of the row carries the import id, so whatever cell is current gives the
            // same id.
            item->setData(Qt::UserRole, b.id);
            lstImports->setItem(i, c, item);
        }
    }
    if (!batches.isEmpty()) lstImports->selectRow(0);
    btnUndoImport->setEnabled(!batches.isEmpty());
}

// After any change of rules, every row is proposed again from the bill source, rules and lists,
// then refunds and the neutral setting are applied again. Duplicates are not marked again here.
void TfrmImport::reproposeAll()
{
    for (ImportRow &r : m_rows) ProposeRow(r, m_bill.source, m_rules, m_lists);
    FollowRefunds(m_rows);
    SetNeutralAsTransfer(chkNeutralAsTransfer->isChecked());
    m_model->rowsChanged();
    refreshSummary();
}

// Only neutral rows change, and of those only rows whose include box the user has not clicked.
void TfrmImport::SetNeutralAsTransfer(bool on)
{
    for (ImportRow &r : m_rows)
        if (r.status == LineStatus::Neutral && !r.isEdited(ColInclude)) r.include = on;
    m_model->rowsChanged();
    refreshSummary();
}

// The rows of all selected cells plus the current row, each once and in ascending order. Selected
// cells in rows 4, 4 and 2 with the cursor in row 7 give 2, 4, 7. The current cell counts even
// when it is not selected, so a keyboard user's row is taken.
QList<int> TfrmImport::selectedRows() const
{
    QSet<int> rows;
    for (const QModelIndex &i : grdImport->selectionModel()->selectedIndexes()) rows.insert(i.row());
    if (grdImport->currentIndex().isValid()) rows.insert(grdImport->currentIndex().row());
    QList<int> out(rows.cbegin(), rows.cend());
    std::sort(out.begin(), out.end());
    return out;
}

void TfrmImport::setStatus(const QString &text) { lblImportStatus->setText(text); }

// Turns the corrections of the chosen rows into rules. If there are none, it only says so. Saved
// rules are listed and every row is proposed again under them.
void TfrmImport::KeepRules()
{
    const QList<int> rows = selectedRows();
    int added = 0;
    for (int row : rows)
        for (const ImportRule &rule : RulesFromCorrection(m_rows[row])) {
            m_rules.add(rule);
            ++added;
        }
    if (added == 0) {
        Messages::information(this, QStringLiteral("所选的行没有修改过的子类、分配到、支付方式、卡种或转账账户，没有可以保存的规则。"));
        return;
    }
    if (!m_host.guard([this] { m_rules.save(rulesFile()); })) return;
    refreshRules();
    reproposeAll();
    setStatus(QStringLiteral("已保存 %1 条映射规则。").arg(added));
}

// Makes one rule per chosen row for the action, on the counterparty or the category; rows giving
// an equal rule add it once.
void TfrmImport::KeepActionRule(RuleAction action, RuleField field)
{
    QList<ImportRule> kept;
    for (int row : selectedRows()) {
        ImportRule rule;
        if (RuleForAction(m_rows[row], action, field, rule) && !kept.contains(rule)) kept << rule;
    }
    if (kept.isEmpty()) {
        Messages::information(this, field == RuleField::Category
                                        ? QStringLiteral("所选的行没有交易分类，无法按交易分类保存规则。")
                                        : QStringLiteral("所选的行没有交易对方或商品，无法保存规则。"));
        return;
    }
    for (const ImportRule &rule : kept) m_rules.add(rule);
    // When saving fails, the rules are read back from the file so the unsaved ones leave memory
    // too.
    if (!m_host.guard([this] { m_rules.save(rulesFile()); })) {
        m_rules.load(rulesFile());
        return;
    }
    refreshRules();
    reproposeAll();
    QStringList said;
    for (const ImportRule &rule : kept) said << rule.describe();
    // How far the rule reaches in this bill: a rule on a broad category
    // ("商户消费") would take in every purchase, and the user should see that.
    int reached = 0;
    // A bool adds as 0 or 1, so each row that any new rule matches counts once.
    for (const ImportRow &r : std::as_const(m_rows))
        reached += std::any_of(kept.cbegin(), kept.cend(), [&](const ImportRule &rule) { return rule.matches(r.line); });
    setStatus(QStringLiteral("已保存规则：%1（本账单中 %2 行）。以后导入时同样处理，可在“映射规则”中删除。")
                  .arg(said.join(QStringLiteral("；")))
                  .arg(reached));
}

// Runs queued after the editor has closed: shows the message, then brings the user back to the
// cell on the first tab with the typed text restored and selected. The row is checked because the
// rows may have been replaced since the refusal.
void TfrmImport::CellRefused(int row, int column, const QString &message, const QString &text)
{
    Messages::warning(this, message);
    if (row < 0 || row >= m_rows.size()) return;
    // Back to the cell being edited, with the text typed, to correct it.
    const QModelIndex idx = m_model->index(row, column);
    activateWindow();
    tabImport->setCurrentIndex(0);
    grdImport->setFocus(Qt::OtherFocusReason);
    grdImport->setCurrentIndex(idx);
    grdImport->edit(idx);
    QWidget *editor = grdImport->indexWidget(idx);
    QLineEdit *e = qobject_cast<QLineEdit *>(editor);
    // An editable combo box is corrected through its line edit; a fixed box has none, and the text
    // is left alone.
    if (auto *box = qobject_cast<QComboBox *>(editor); box && box->isEditable()) {
        box->setEditText(text);
        e = box->lineEdit();
    }
    if (e) {
        e->setText(text);
        e->selectAll();
        e->setFocus(Qt::OtherFocusReason);
    }
}

// The list's current row is the rule's index in m_rules.rules. After the delete the same position
// is selected, or the last rule: with three rules, deleting the third selects the second; with
// none left, -1 clears the selection.
void TfrmImport::DeleteRule()
{
    const int at = lstRules->currentRow();
    if (at < 0 || at >= m_rules.rules.size()) return;
    if (!Messages::question(this, QStringLiteral("删除规则“%1”吗？").arg(m_rules.rules[at].describe()))) return;
    m_rules.removeAt(at);
    if (!m_host.guard([this] { m_rules.save(rulesFile()); })) return;
    refreshRules();
    lstRules->setCurrentRow(std::min(at, lstRules->count() - 1));
    reproposeAll();
}

// The dialog starts from the current row's line when there is one, else from nothing.
void TfrmImport::NewRule()
{
    const QModelIndex at = grdImport->currentIndex();
    const ImportRow *from = at.isValid() && at.row() < m_rows.size() ? &m_rows[at.row()] : nullptr;
    TfrmImportRule dialog(from, m_lists, m_host.app().AppTitle, this);
    if (dialog.exec() != QDialog::Accepted) return;
    const ImportRule rule = dialog.Rule();
    m_rules.add(rule);
    if (!m_host.guard([this] { m_rules.save(rulesFile()); })) {
        m_rules.load(rulesFile());
        return;
    }
    refreshRules();
    reproposeAll();
    int reached = 0;
    for (const ImportRow &r : std::as_const(m_rows)) reached += rule.matches(r.line);
    setStatus(QStringLiteral("已保存规则：%1（本账单中 %2 行）。").arg(rule.describe()).arg(reached));
}

// The record count asked about is the sum of the fourth and fifth columns' numbers. After the undo
// the history is listed again and the bill's rows are checked for duplicates again, since lines of
// that import become new.
void TfrmImport::UndoSelectedImport()
{
    const int row = lstImports->currentRow();
    if (row < 0) return;
    const QString id = lstImports->item(row, 0)->data(Qt::UserRole).toString();
    const int n = lstImports->item(row, 3)->text().toInt() + lstImports->item(row, 4)->text().toInt();
    if (!Messages::question(this, QStringLiteral("撤销 %1 的导入（%2）将删除它导入的 %3 条记录，确定吗？")
                                      .arg(lstImports->item(row, 0)->text(), lstImports->item(row, 1)->text())
                                      .arg(n)))
        return;
    int removed = 0;
    if (!m_host.guard([&] { removed = UndoImport(m_ledger, id, userFolder()); })) return;
    // Set after an undo as after an import, so the ledger is known to have changed.
    m_changed = true;
    refreshImports();
    // The lines of that import are new again.
    m_host.guard([this] { MarkDuplicates(m_rows, m_ledger); });
    SetNeutralAsTransfer(chkNeutralAsTransfer->isChecked());
    Messages::information(this, QStringLiteral("已撤销这次导入，删除了 %1 条记录。").arg(removed));
}

// Saves rules from the corrections first, when asked, and a save that fails stops before any
// record is written. Then it writes the rows with a cancellable progress box and opens the
// transfer table if still closed. Returns true only for a finished import.
bool TfrmImport::DoImport()
{
    const int total = CountToImport(m_rows);
    if (total == 0) {
        Messages::information(this, QStringLiteral("没有要导入的记录。"));
        return false;
    }
    if (chkKeepRules->isChecked()) {
        bool any = false;
        for (const ImportRow &r : m_rows)
            for (const ImportRule &rule : RulesFromCorrection(r)) {
                m_rules.add(rule);
                any = true;
            }
        if (any && !m_host.guard([this] { m_rules.save(rulesFile()); })) return false;
    }
    // A large bill shows its progress and can be cancelled (nothing written).
    QProgressDialog progress(QStringLiteral("正在导入账单…"), QStringLiteral("取消"), 0, total, this);
    progress.setObjectName(QStringLiteral("dlgImportProgress"));
    progress.setWindowTitle(m_host.app().AppTitle);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    ImportOutcome out;
    QString failure;
    try {
        if (m_trans.TableName.isEmpty()) m_trans.Open(userFolder(), QStringLiteral("trans"));
        out = WriteImport(m_ledger, m_trans, m_rows, QFileInfo(m_fileName).fileName(), m_bill.source, userFolder(),
                          [&](int done, int) {
                              progress.setValue(done);
                              QApplication::processEvents();
                              return !progress.wasCanceled();
                          });
    } catch (const VeloraError &e) {
        failure = e.message();
    }
    // The progress box goes first: an error box shown while it is up could
    // open behind it, where nobody can answer it. The box belongs to this
    // window, which stays on top of the main window.
    progress.reset();
    progress.hide();
    if (!failure.isEmpty()) {
        Messages::error(this, failure);
        return false;
    }
    if (out.cancelled) {
        // The user's own choice: no error box, the window stays as it was.
        setStatus(QStringLiteral("导入已取消，没有写入任何记录。"));
        return false;
    }
    m_changed = true;
    // The wallets paid from join the card and account lists (the records
    // are in: a list that cannot be written is said, nothing is undone).
    m_host.guard([this] { AddAccountsToLists(m_rows, m_host.user().ListIni, m_lists); });
    Messages::information(this, QStringLiteral("导入完成：%1 条收支记录，%2 条转账记录。\r\n可以在“导入记录”中撤销这次导入。")
                                    .arg(out.batch.records)
                                    .arg(out.batch.transfers));
    return true;
}

// Reads the file with a progress box. A bill that needs a bank mapping is read a second time with
// the mapping remembered for its header, or with one the user gives now. Every failure is said in
// a box except a cancel. Returns true only when the bill was handed to SetBill.
bool TfrmImport::LoadFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        Messages::warning(this, QStringLiteral("无法打开文件 %1：%2").arg(path, f.errorString()));
        return false;
    }
    const QString name = QFileInfo(path).fileName();
    auto refuse = [&](const QString &why) {
        Messages::warning(this, QStringLiteral("无法导入 %1：\r\n%2\r\n\r\n没有写入任何记录。").arg(name, why));
        return false;
    };
    BillReadOptions options;
    // Refused before a byte is read.
    if (const QString tooLarge = FileSizeProblem(f.size(), options.limits); !tooLarge.isEmpty()) return refuse(tooLarge);
    const QByteArray bytes = f.readAll();
    // Reading a large bill shows its progress and can be cancelled; the
    // window answers while it reads.
    QProgressDialog busy(QStringLiteral("正在读取账单…"), QStringLiteral("取消"), 0, 1000, this);
    busy.setObjectName(QStringLiteral("dlgReadProgress"));
    busy.setWindowTitle(m_host.app().AppTitle);
    busy.setWindowModality(Qt::WindowModal);
    busy.setMinimumDuration(500);
    options.progress = [&busy](qint64 done, qint64 total) {
        // The bar runs 0 to 1000 and is capped at 999, so it never reaches its maximum, at which
        // QProgressDialog's default auto-reset would close it in mid-read. 250 of 1000 bytes give
        // 250; a total of 0 gives 0 rather than dividing by zero. The product is taken in qint64,
        // so large files do not overflow.
        busy.setValue(total > 0 ? int(std::min<qint64>(999, done * 1000 / total)) : 0);
        QApplication::processEvents();
        return !busy.wasCanceled();
    };
    auto read = [&](const BankMapping *mapping) {
        options.mapping = mapping;
        // An encoding the mapping leaves as Detect keeps the one in options.
        if (mapping && mapping->encoding != billtext::Encoding::Detect) options.encoding = mapping->encoding;
        Bill b = ReadBill(bytes, options);
        // The box is hidden after each read, so it is not left up behind the mapping dialog or a
        // message.
        busy.reset();
        busy.hide();
        return b;
    };
    Bill bill = read(nullptr);
    if (bill.cancelled) return false; // the user's own choice: no box
    if (!bill.ok()) return refuse(bill.error);
    if (bill.needsMapping) {
        // A bank table: read again with its mapping, keeping only the
        // columns the mapping reads.
        BankMapping known;
        // Mappings are found by the table's header, so a file with the same header is not asked
        // about again.
        if (!FindBankMapping(userFolder(), bill.header, known)) {
            TfrmBankMapping mapping(bytes, bill, m_host.app().AppTitle, this);
            if (mapping.exec() != QDialog::Accepted) return false;
            known = mapping.Mapping();
            // The mapping is remembered before the second read; if it cannot be stored, nothing is
            // read.
            if (!m_host.guard([&] { RememberBankMapping(userFolder(), bill.header, known); })) return false;
        }
        // The second read gets a pointer to this local mapping, which lives until LoadFile
        // returns.
        bill = read(&known);
        if (bill.cancelled) return false;
        if (!bill.ok()) return refuse(bill.error);
    }
    if (bill.lines.isEmpty()) {
        Messages::warning(this, QStringLiteral("%1 中没有交易记录。").arg(name));
        return false;
    }
    // Rows deleted before importing (or a file cut at a line end): asked once.
    const QString fewer = FewerLinesQuestion(bill);
    // Declining the question ends the load without a bill.
    if (!fewer.isEmpty() && !Messages::question(this, fewer)) return false;
    SetBill(bill, path);
    return true;
}

// Asks for a file, opens the ledger ("shouzhi") and transfer ("trans") tables if needed, builds
// the window and loads the file. The window is shown only when the file loaded. Returns false when
// any step fails or is cancelled, else LedgerChanged() after the window closes.
bool TfrmImport::Run(ViewHost &host, TMoney &ledger, TMoney &trans, QWidget *parent)
{
    const QString path = FileDialogs::openFileName(parent, QStringLiteral("选择要导入的账单"), QString(),
                                                   QStringLiteral("账单文件 (*.csv *.xlsx *.xls *.txt);;所有文件 (*)"));
    if (path.isEmpty()) return false;
    bool opened = true;
    // The ledger is opened again when it has no table name or has lost its connection.
    if (ledger.TableName.isEmpty() || !ledger.IsConnected())
        opened = host.guard([&] { ledger.Open(host.user().UserFolder, QStringLiteral("shouzhi")); });
    if (opened && trans.TableName.isEmpty())
        opened = host.guard([&] { trans.Open(host.user().UserFolder, QStringLiteral("trans")); });
    if (!opened) return false;
    // The window reads the user's rules and lists: a file that cannot be read
    // is reported, and nothing is imported.
    std::unique_ptr<TfrmImport> window;
    // The constructor reads the rules and lists and may throw, so it runs inside guard; the
    // unique_ptr deletes the window on every way out.
    if (!host.guard([&] { window = std::make_unique<TfrmImport>(host, ledger, trans, parent); })) return false;
    if (!window->LoadFile(path)) return false;
    window->exec();
    return window->LedgerChanged();
}
