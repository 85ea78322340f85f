/*
 * Builds a modal dialog whose table pairs a payment mode and a card with an account, loads its
 * lines from my.ini through AccountRule::ReadMap and writes them back through
 * AccountRule::WriteMap on 保存. The payment-mode and account columns are editable combo boxes set
 * as cell widgets, and the card column is a plain item. cellText reads either kind, trimmed, so
 * Entries and Save judge a line by the same text. A failed read is reported and leaves the table
 * empty instead of closing the dialog.
 */
#include "TfrmAccountMap.h"

#include "settings/VeloraError.h"
#include "widgets/LabelBuddy.h"
#include "widgets/MessageService.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Column positions in grdAccountMap. AddLine, Entries and Save all address cells by these.
enum { ColPaymode, ColCard, ColAccount };

// An exact, case-sensitive match of text selects that item. With no match, an editable box shows
// text as typed, and a non-editable one keeps the first item that addItems made current, or none
// when items is empty.
QComboBox *choice(const QStringList &items, const QString &text, bool editable, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setEditable(editable);
    c->addItems(items);
    const int at = c->findText(text);
    if (at >= 0) c->setCurrentIndex(at);
    else if (editable) c->setEditText(text);
    return c;
}

// Gives the combo box's current text when the cell holds one, else the item's text, trimmed. A
// cell with neither gives an empty string, which Entries and Save treat as a missing value.
QString cellText(const QTableWidget *t, int row, int col)
{
    if (auto *c = qobject_cast<QComboBox *>(t->cellWidget(row, col))) return c->currentText().trimmed();
    const QTableWidgetItem *i = t->item(row, col);
    return i ? i->text().trimmed() : QString();
}
} // namespace

TfrmAccountMap::TfrmAccountMap(const QString &myIni, const QStringList &paymodes, const QStringList &accounts, QWidget *parent)
    : QDialog(parent), m_myIni(myIni), m_paymodes(paymodes), m_accounts(accounts)
{
    setObjectName(QStringLiteral("frmAccountMap"));
    setWindowTitle(Messages::caption() + QStringLiteral("-收支账户对应"));
    setModal(true);
    resize(560, 380);
    auto *outer = new QVBoxLayout(this);
    auto *help = new QLabel(QStringLiteral("收支记录的钱从哪个账户进出：先按这张表的\"支付方式+卡种\"；\r\n"
                                           "表中没有时，卡种就是转账账户的，用这个账户；支付方式\"现金\"的记入\"现金\"；\r\n"
                                           "其余的在账户余额中显示为\"未指定账户\"。"),
                            this);
    help->setObjectName(QStringLiteral("lblAccountMapHelp"));
    grdAccountMap = new QTableWidget(0, 3, this);
    grdAccountMap->setObjectName(QStringLiteral("grdAccountMap"));
    grdAccountMap->setHorizontalHeaderLabels({QStringLiteral("支付方式"), QStringLiteral("卡种"), QStringLiteral("账户")});
    grdAccountMap->horizontalHeader()->setStretchLastSection(true);
    grdAccountMap->verticalHeader()->hide();
    grdAccountMap->setSelectionBehavior(QAbstractItemView::SelectRows);
    outer->addWidget(help);
    outer->addWidget(BuddyLabel(QStringLiteral("对应表："), grdAccountMap, this));
    outer->addWidget(grdAccountMap, 1);
    auto *buttons = new QHBoxLayout;
    btnMapAdd = new QPushButton(QStringLiteral("增加一行"), this);
    btnMapAdd->setObjectName(QStringLiteral("btnMapAdd"));
    btnMapDelete = new QPushButton(QStringLiteral("删除一行"), this);
    btnMapDelete->setObjectName(QStringLiteral("btnMapDelete"));
    btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnMapAdd);
    buttons->addWidget(btnMapDelete);
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    outer->addLayout(buttons);
    connect(btnMapAdd, &QPushButton::clicked, this, [this] { AddLine(); });
    connect(btnMapDelete, &QPushButton::clicked, this, &TfrmAccountMap::DeleteLine);
    connect(btnSave, &QPushButton::clicked, this, &TfrmAccountMap::Save);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    // If ReadMap throws, map stays empty, so the dialog opens with no lines once the error has
    // been shown.
    QList<AccountMapEntry> map;
    try {
        map = AccountRule::ReadMap(myIni);
    } catch (const VeloraError &e) {
        Messages::error(this, e.message());
    }
    for (const AccountMapEntry &e : map) AddLine(e);
}

void TfrmAccountMap::AddLine(const AccountMapEntry &entry)
{
    const int row = grdAccountMap->rowCount();
    grdAccountMap->insertRow(row);
    // A blank new line starts on the first payment mode, or on empty text when m_paymodes is
    // empty. A line read from my.ini keeps its own payment mode, shown as typed text if the list
    // no longer has it.
    auto *pay = choice(m_paymodes, entry.paymode.isEmpty() ? m_paymodes.value(0) : entry.paymode, true, grdAccountMap);
    pay->setAccessibleName(QStringLiteral("第%1行支付方式").arg(row + 1));
    grdAccountMap->setCellWidget(row, ColPaymode, pay);
    auto *card = new QTableWidgetItem(entry.card);
    grdAccountMap->setItem(row, ColCard, card);
    auto *account = choice(m_accounts, entry.account, true, grdAccountMap);
    account->setAccessibleName(QStringLiteral("第%1行账户").arg(row + 1));
    grdAccountMap->setCellWidget(row, ColAccount, account);
    // Leaves the cursor in the card cell of the new line, the one cell that is a plain item to
    // type into.
    grdAccountMap->setCurrentCell(row, ColCard);
}

void TfrmAccountMap::DeleteLine()
{
    const int row = grdAccountMap->currentRow();
    // currentRow is -1 when no cell is current, and then nothing is removed.
    if (row >= 0) grdAccountMap->removeRow(row);
}

QList<AccountMapEntry> TfrmAccountMap::Entries() const
{
    QList<AccountMapEntry> out;
    for (int r = 0; r < grdAccountMap->rowCount(); ++r) {
        AccountMapEntry e{cellText(grdAccountMap, r, ColPaymode), cellText(grdAccountMap, r, ColCard),
                          cellText(grdAccountMap, r, ColAccount)};
        // A line whose account is empty or only blanks is dropped. Payment mode and card may both
        // be empty and the line is still kept.
        if (!e.account.isEmpty()) out << e;
    }
    return out;
}

bool TfrmAccountMap::Save()
{
    // A line without an account says nothing: asked about, not dropped silently.
    int empty = 0;
    // Counts exactly the lines Entries will drop, so the question states how many are lost. For
    // example, with five lines of which three have no account, it asks about 3 and writes 2.
    for (int r = 0; r < grdAccountMap->rowCount(); ++r) empty += cellText(grdAccountMap, r, ColAccount).isEmpty() ? 1 : 0;
    if (empty > 0 && !Messages::question(this, QStringLiteral("有 %1 行没有填写账户，这些行不会保存。是否继续保存？").arg(empty)))
        return false;
    try {
        // On a VeloraError the message is shown and Save returns false. The table is left as it is
        // so the user can correct it and save again.
        AccountRule::WriteMap(m_myIni, Entries());
    } catch (const VeloraError &e) {
        Messages::error(this, e.message());
        return false;
    }
    Messages::information(this, QStringLiteral("收支账户对应表已经保存。"));
    return true;
}
