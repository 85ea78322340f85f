/*
 * Builds a modal dialog that lists the account names read from the user's list file (trans,
 * fromkind) and edits one opening amount per name in MyIni under TransFirstMoneySection().
 * Selecting a row loads that name's stored amount into the number box. "保存" checks, in order, that
 * there are accounts, that one is selected, that a number was typed, that it is not below the
 * lower bound, and that the name is usable, before it writes anything. Every read and write runs
 * inside m_host.guard, and Save uses the guard's result to decide whether to confirm.
 */
#include "TfrmTransInputFirstMoney.h"

#include "money/NumberFormat.h"
#include "settings/IniFile.h"
#include "settings/NumberedList.h"
#include "store/AccountName.h"
#include "store/TransBalances.h"
#include "users/TUser.h"
#include "views/ViewHost.h"
#include "widgets/LabelBuddy.h"
#include "widgets/MessageService.h"
#include "widgets/NumberBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

TfrmTransInputFirstMoney::TfrmTransInputFirstMoney(ViewHost &host, QWidget *parent) : QDialog(parent), m_host(host)
{
    setObjectName(QStringLiteral("frmTransInputFirstMoney"));
    setWindowTitle(QStringLiteral("Lumbrook-转账-输入期初金额"));
    setModal(true);
    auto *g = new QGridLayout(this);
    lstTransKind = new QListWidget(this);
    lstTransKind->setObjectName(QStringLiteral("lstTransKind"));
    lstTransKind->setMinimumSize(200, 180);
    txtMoney = new NumberBox(this);
    txtMoney->setObjectName(QStringLiteral("txtMoney"));
    txtMoney->setMaxLength(12);
    // The display format groups thousands with commas, so Save strips them before it parses the
    // text.
    txtMoney->setDisplayFormat(QStringLiteral(",#.##"));
    // An emptied amount stays empty, so saving it writes nothing and says so.
    txtMoney->setKeepEmpty(true);
    btnSaveQuit = new QPushButton(QStringLiteral("保存"), this);
    btnSaveQuit->setObjectName(QStringLiteral("btnSaveQuit"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    g->addWidget(BuddyLabel(QStringLiteral("转账类别："), lstTransKind, this), 0, 0, Qt::AlignTop);
    g->addWidget(lstTransKind, 0, 1, 1, 2);
    g->addWidget(BuddyLabel(QStringLiteral("期初金额："), txtMoney, this), 1, 0);
    g->addWidget(txtMoney, 1, 1, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSaveQuit);
    buttons->addWidget(btnClose);
    g->addLayout(buttons, 2, 0, 1, 3);
    setTabOrder(lstTransKind, txtMoney);
    setTabOrder(txtMoney, btnSaveQuit);
    setTabOrder(btnSaveQuit, btnClose);
    EnterMovesFocus(this);

    // This is connected before the list is filled, so the setCurrentRow(0) below loads the first
    // account's amount through ShowSelected.
    connect(lstTransKind, &QListWidget::currentRowChanged, this, [this] { ShowSelected(); });
    connect(btnSaveQuit, &QPushButton::clicked, this, [this] { Save(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    m_host.guard([this] {
        lstTransKind->addItems(ReadList(m_host.user().ListIni, QStringLiteral("trans"), QStringLiteral("fromkind")));
    });
    // With no accounts there is nothing to show and the box is left empty; Save then refuses with
    // the empty-list message.
    if (lstTransKind->count() > 0) lstTransKind->setCurrentRow(0);
    else txtMoney->clear();
}

void TfrmTransInputFirstMoney::ShowSelected()
{
    const QListWidgetItem *item = lstTransKind->currentItem();
    if (!item) return;
    m_host.guard([&] {
        // An account that has no stored amount shows 0, the default passed to ReadIniFloat.
        txtMoney->setValue(ReadIniFloat(m_host.user().MyIni, TransFirstMoneySection(), item->text(), 0));
    });
}

bool TfrmTransInputFirstMoney::Save()
{
    // Nothing is written without an account and an amount; the message says
    // what is missing instead of confirming a save that did not happen.
    if (lstTransKind->count() == 0) {
        Messages::warning(this, QStringLiteral("还没有转账类别，期初金额没有保存。\r\n请先在\"设置\"-\"列表内容\"中增加\"转出\"类别。"));
        return false;
    }
    const QListWidgetItem *item = lstTransKind->currentItem();
    // The list can have a current item that is not selected, so Save requires both before it
    // treats a row as chosen.
    if (!item || !item->isSelected()) {
        Messages::warning(this, QStringLiteral("请先选择一个转账类别，期初金额没有保存。"));
        lstTransKind->setFocus();
        return false;
    }
    QString typed = txtMoney->text();
    // For example, "1,234.50" becomes "1234.50" and parses to 1234.5, while "abc" or blank text
    // fails the check below and nothing is saved.
    typed.remove(u',');
    bool number = false;
    const double value = typed.trimmed().toDouble(&number);
    if (typed.trimmed().isEmpty() || !number) {
        Messages::warning(this, QStringLiteral("请输入期初金额，期初金额没有保存。"));
        txtMoney->setFocus();
        return false;
    }
    // kLowest is -99999999, so -100000000 is refused; the message shows the bound with thousands
    // grouping.
    if (value < kLowest) {
        Messages::warning(this, QStringLiteral("期初金额不能小于%1，期初金额没有保存。")
                                    .arg(FormatNumber(kLowest, QStringLiteral(",#"))));
        txtMoney->setFocus();
        txtMoney->selectAll();
        return false;
    }
    // A name the settings file cannot hold as a key of its own (kept from
    // before such names were refused) would lose or share the balance.
    QStringList others;
    // The whole list, including the selected name, is handed to AccountName::Problem as the names
    // to compare against.
    for (int i = 0; i < lstTransKind->count(); ++i) others << lstTransKind->item(i)->text();
    const QString problem = AccountName::Problem(item->text(), others);
    if (!problem.isEmpty()) {
        Messages::warning(this, problem + QStringLiteral("\r\n请先在\"设置\"-\"列表内容\"中修改这个账户的名称，期初金额没有保存。"));
        lstTransKind->setFocus();
        return false;
    }
    // When the guard reports a failed write, the dialog returns false and shows no confirmation.
    const bool ok = m_host.guard([&] {
        WriteIniFloat(m_host.user().MyIni, TransFirstMoneySection(), item->text(), value);
    });
    if (!ok) return false;
    Messages::information(this, QStringLiteral("转账期初金额输入完成。"));
    return true;
}
