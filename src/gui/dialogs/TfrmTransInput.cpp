/*
 * The transfer entry dialog builds a date box, two account boxes, an amount box, a note box and a
 * repeat editor, then, on exec, prepares either a blank record or the store's current row,
 * depending on the store's edit mode. Account names are checked when focus leaves either box and
 * again on saving. An accepted new name is appended to one shared list, and both boxes reload it.
 * Saving checks both accounts, the same-account case, the repeat rule and a zero amount, then
 * writes through WriteRecord with a callback that stores the transfer's repeat rule.
 */
#include "TfrmTransInput.h"

#include "store/RepeatSchedule.h"
#include "store/SqliteDb.h"
#include "widgets/DateBox.h"
#include "widgets/RepeatEditor.h"
#include "RecordSave.h"
#include "EntryDialogParts.h"

#include "app/Clock.h"
#include "app/TMain.h"
#include "settings/NumberedList.h"
#include "store/AccountName.h"
#include "store/SqlClause.h"
#include "store/TMoney.h"
#include "users/TUser.h"
#include "views/ViewHost.h"
#include "widgets/Hint.h"
#include "widgets/FormHelpers.h"
#include "widgets/LabelBuddy.h"
#include "widgets/LeaveWatcher.h"
#include "widgets/MessageService.h"
#include "widgets/NumberBox.h"
#include "widgets/WidgetInputForm.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Both account boxes read and append one list addressed by these two keys, so an account added
// through "转出" also appears in "转入".
const QString kTrans = QStringLiteral("trans");
const QString kFromKind = QStringLiteral("fromkind");
} // namespace

TfrmTransInput::TfrmTransInput(ViewHost &host, TMoney &store, QWidget *parent)
    : QDialog(parent), m_host(host), m_store(store)
{
    setObjectName(QStringLiteral("frmTransInput"));
    setWindowTitle(QStringLiteral("Lumbrook-转账记录"));
    setModal(true);
    build();
    // Made after build(), once the numbered controls exist.
    m_form = std::make_unique<WidgetInputForm>(this);
}

TfrmTransInput::~TfrmTransInput() = default;

QString TfrmTransInput::listIni() const { return m_host.user().ListIni; }

void TfrmTransInput::build()
{
    auto *outer = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("转账记录"), this);
    group->setObjectName(QStringLiteral("groupTrans"));
    auto *g = new QGridLayout(group);

    // The record controls carry 1000 + their column's position.
    datDate = EntryDialogParts::DateBox(group, 1002);
    cboFromKind = EntryDialogParts::NameBox(group, "cboFromKind", 1003);
    cboFromKind->setMinimumWidth(180);
    cboToKind = EntryDialogParts::NameBox(group, "cboToKind", 1004);
    cboToKind->setMinimumWidth(180);
    SetHint(cboToKind, QStringLiteral("直接输入新项目，软件会自动记录。"));
    txtMoney = EntryDialogParts::AmountBox(group, "txtMoney", 1005, QStringLiteral(",#.##"));
    txtNote = EntryDialogParts::NoteBox(group, 1006);

    g->addWidget(BuddyLabel(QStringLiteral("日期："), datDate, group), 0, 0);
    g->addWidget(datDate, 0, 1);
    g->addWidget(BuddyLabel(QStringLiteral("转出："), cboFromKind, group), 1, 0);
    g->addWidget(cboFromKind, 1, 1);
    g->addWidget(BuddyLabel(QStringLiteral("转入："), cboToKind, group), 2, 0);
    g->addWidget(cboToKind, 2, 1);
    g->addWidget(BuddyLabel(QStringLiteral("金额："), txtMoney, group), 3, 0);
    g->addWidget(txtMoney, 3, 1);
    g->addWidget(BuddyLabel(QStringLiteral("说明："), txtNote, group), 4, 0);
    g->addWidget(txtNote, 4, 1);
    // Transfers that repeat: the monthly saving, the pocket money.
    panRepeat = new RepeatEditor(group);
    cboRepeat = panRepeat->cboRepeat;
    g->addWidget(BuddyLabel(QStringLiteral("重复："), cboRepeat, group), 5, 0);
    // The label's buddy is the repeat choice box, while the cell beside it holds the editor's
    // whole row.
    g->addLayout(panRepeat->Row, 5, 1);
    outer->addWidget(group);

    const auto buttons = EntryDialogParts::AddSaveButtons(
        this, outer,
        QStringLiteral("在\"转出\"或\"转入\"中输入的新的类别会自动保存，\r\n可以在\"设置\"-\"列表内容\"功能中，编辑\"转出\"和\"转入\"类别。"),
        QStringLiteral("增加后关闭"), QStringLiteral("关闭"), {datDate, cboFromKind, cboToKind, txtMoney, txtNote});
    btnSaveQuit = buttons.saveQuit;
    btnSaveRecord = buttons.saveRecord;
    btnClose = buttons.close;
    // The repeat boxes are put into the Tab order between the note box and the confirming button.
    panRepeat->chainTabOrder(txtNote, btnSaveQuit);
    connect(btnSaveQuit, &QPushButton::clicked, this, [this] { Save(true); });
    connect(btnSaveRecord, &QPushButton::clicked, this, [this] { Save(false); });
    auto *leave = new LeaveWatcher(this);
    // exec() and leaveAccount() look the watcher up by this name instead of keeping a member.
    leave->setObjectName(QStringLiteral("leaveWatcher"));
    // A new account typed into either box joins the account list.
    leave->watch(cboFromKind, [this] { leaveAccount(cboFromKind); });
    leave->watch(cboToKind, [this] { leaveAccount(cboToKind); });
}

// --- Showing -------------------------------------------------------------

int TfrmTransInput::exec()
{
    auto *leave = findChild<LeaveWatcher *>(QStringLiteral("leaveWatcher"));
    // Suspended while prepareAdd or prepareChange fills the account boxes, so filling them runs no
    // leave check.
    leave->setSuspended(true);
    const bool ok = m_host.guard([this] {
        if (m_store.EditMode == EditChange) prepareChange();
        else prepareAdd();
    });
    leave->setSuspended(false);
    // If preparing fails inside the guard, the dialog is never shown and reports Rejected.
    if (!ok) return QDialog::Rejected;
    datDate->setFocus();
    return QDialog::exec();
}

void TfrmTransInput::fillAccounts(bool selectFirst)
{
    for (QComboBox *box : {cboFromKind, cboToKind}) {
        // Cleared first so a second exec does not add the list's entries again.
        box->clear();
        LoadListToComboBox(box, kTrans, selectFirst, listIni(), kFromKind);
    }
}

void TfrmTransInput::prepareAdd()
{
    // A new record starts from nothing: columns without a box are not taken
    // from the record last read.
    m_store.ClearValues();
    datDate->setDate(Clock::today());
    fillAccounts(true);
    txtMoney->setValue(0);
    txtNote->clear();
    panRepeat->clear();
    m_oldRule = RepeatRule();
    m_oldDate = QDate();
    setWindowTitle(m_host.app().AppTitle + QStringLiteral("-转账-增加记录"));
    btnSaveQuit->setText(QStringLiteral("增加后确认"));
    btnSaveRecord->setText(QStringLiteral("继续增加"));
    btnSaveRecord->show();
    // The counter restarts at 1, each "继续增加" save raises it, and the title shows it.
    m_counter = 1;
}

void TfrmTransInput::prepareChange()
{
    // The lists are loaded before FillForm, so the boxes already hold them when the stored values
    // are put in.
    fillAccounts(true);
    m_store.ReadCurrentRow();
    m_store.FillForm();
    // An account that is not in the list (a name typed into "转入", an account
    // renamed since) still shows, and so is saved unchanged.
    const std::pair<QComboBox *, int> boxes[] = {{cboFromKind, 2}, {cboToKind, 3}};
    for (const auto &[box, column] : boxes) {
        const QString stored = ValueText(m_store.FieldDefs[size_t(column)].Value);
        // Nothing selected, or a different entry shown: the stored text is written into the edit
        // line as it is.
        if (box->currentIndex() < 0 || box->currentText() != stored) box->setEditText(stored);
    }
    // The transfer's rule: changing the transfer changes it, a new date starts it again.
    m_oldRule = RepeatSchedule::TransferRule(m_store, m_store.FieldDefs[0].Value.toLongLong());
    // The opening date is kept so StoredText can tell on saving whether the date was changed.
    m_oldDate = datDate->date();
    panRepeat->setRule(m_oldRule);
    setWindowTitle(m_host.app().AppTitle + QStringLiteral("-转账-修改记录"));
    btnSaveQuit->setText(QStringLiteral("修改后确认"));
    btnSaveRecord->hide();
}

// --- Leaving an account box ------------------------------------------------

QString TfrmTransInput::accountProblem(const QString &name)
{
    // A name with a quote is refused before the list is read.
    if (name.contains(u'\'')) return LeaveWatcher::quoteRefused();
    QStringList accounts;
    // If reading fails inside the guard, the list stays empty and the name is checked against no
    // accounts.
    m_host.guard([&] { accounts = ReadList(listIni(), kTrans, kFromKind); });
    return AccountName::Problem(name, accounts);
}

bool TfrmTransInput::keptAsStored(QComboBox *box, const QString &name) const
{
    // A record being changed keeps an account that left the list since (it
    // was deleted or renamed in 设置) without bringing it back.
    if (m_store.EditMode != EditChange) return false;
    // Any box other than cboFromKind is taken as the target account.
    const size_t column = box == cboFromKind ? 2 : 3;
    return name == ValueText(m_store.FieldDefs[column].Value);
}

bool TfrmTransInput::joinAccountList(QComboBox *box)
{
    const QString text = box->currentText().trimmed();
    // The trimmed text is written back, so the box shows exactly what is saved.
    if (text != box->currentText()) box->setEditText(text);
    // An empty name, or the record's own stored name, counts as success and leaves the list
    // untouched.
    if (text.isEmpty() || keptAsStored(box, text)) return true;
    return m_host.guard([&] {
        // A name already in the list needs no append, and the guard still reports success.
        if (ReadList(listIni(), kTrans, kFromKind).contains(text)) return;
        AppendToList(text, kTrans, listIni(), kFromKind);
        // Both boxes offer the grown list at once and keep what they show.
        for (QComboBox *b : {cboFromKind, cboToKind}) {
            const QString shown = b->currentText();
            LoadListToComboBox(b, kTrans, false, listIni(), kFromKind);
            b->setEditText(shown);
        }
    });
}

void TfrmTransInput::leaveAccount(QComboBox *box)
{
    auto *leave = findChild<LeaveWatcher *>(QStringLiteral("leaveWatcher"));
    const QString name = box->currentText().trimmed();
    // The record's stored name skips the check, and a refused name goes to the watcher with its
    // message instead of joining the list.
    const QString problem = keptAsStored(box, name) ? QString() : accountProblem(name);
    if (!problem.isEmpty()) {
        leave->refuse(box, problem);
        return;
    }
    joinAccountList(box);
}

// --- Saving --------------------------------------------------------------

void TfrmTransInput::Save(bool quit)
{
    // Both accounts are needed: money moves from one to another. A name the
    // account list cannot hold (a quote, "=", a leading "[", another
    // account's name in other letters) is refused here too.
    for (QComboBox *box : {cboFromKind, cboToKind}) {
        const QString name = box->currentText().trimmed();
        QString problem = keptAsStored(box, name) ? QString() : accountProblem(name);
        // An empty name replaces any other problem with that box's own message.
        if (name.isEmpty())
            problem = box == cboFromKind ? QStringLiteral("请输入转出的账户：转账需要写明钱从哪个账户转出。")
                                         : QStringLiteral("请输入转入的账户：转账需要写明钱转入哪个账户。");
        if (problem.isEmpty()) continue;
        Messages::information(this, problem);
        box->setFocus();
        box->lineEdit()->selectAll();
        return;
    }
    const QString from = cboFromKind->currentText().trimmed(), to = cboToKind->currentText().trimmed();
    // The comparison ignores case, so "Cash" and "cash" count as one account, but the user may
    // still choose to save.
    if (from.compare(to, Qt::CaseInsensitive) == 0 &&
        !Messages::question(this, QStringLiteral("转出和转入是同一个账户“%1”，这条转账不会改变任何账户的余额。\r\n"
                                                 "是否仍然保存这条记录？")
                                      .arg(from))) {
        cboToKind->setFocus();
        cboToKind->lineEdit()->selectAll();
        return;
    }
    // Typed and saved at once: the new accounts join the list as on leaving.
    if (!joinAccountList(cboFromKind) || !joinAccountList(cboToKind)) return;
    QString problem;
    // StoredText compares the opening date and rule with the current ones and fills `problem` when
    // the rule cannot be kept; the until date then takes focus.
    const RepeatRule rule = RepeatRule::parse(panRepeat->StoredText(m_oldDate, datDate->date(), m_oldRule, &problem));
    if (!problem.isEmpty()) {
        Messages::information(this, problem);
        panRepeat->datRepeatUntil->setFocus();
        return;
    }
    // Only a zero amount asks for confirmation, and declining keeps the dialog open with its
    // input.
    if (!ConfirmZeroAmount(this, txtMoney, txtMoney->value() == 0)) return;
    // The rule lives beside the transfer (table transrepeat), written in the same step.
    const bool change = m_store.EditMode == EditChange;
    const qint64 changedId = change ? m_store.FieldDefs[0].Value.toLongLong() : 0;
    auto keepRule = [&] {
        // A new transfer without a rule writes nothing to transrepeat.
        if (!change && rule.isNone()) return;
        const qint64 id = change ? changedId
                                 : m_store.Connection().scalar(SqlClause::Raw(QStringLiteral("SELECT max(id) FROM trans"))).toLongLong();
        // A changed transfer whose rule text is unchanged skips rewriting the rule.
        if (change && rule.text() == m_oldRule.text()) return;
        RepeatSchedule::SetTransferRule(m_store, id, rule);
    };
    // On a failed write the dialog stays open with everything the user entered.
    if (!WriteRecord(m_host, m_store, AfterSave, keepRule)) return;
    if (quit) {
        accept();
        return;
    }
    // The date and both accounts stay for the next transfer, while the amount, note and repeat
    // boxes clear; after the first save the counter is 2 and the title ends "输入第2记录".
    datDate->setFocus();
    txtMoney->setValue(0);
    txtNote->clear();
    panRepeat->clear();
    ++m_counter;
    setWindowTitle(m_host.app().AppTitle + QStringLiteral("-转账-增加记录-输入第%1记录").arg(m_counter));
}
