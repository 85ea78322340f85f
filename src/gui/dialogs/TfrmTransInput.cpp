#include "TfrmTransInput.h"

#include "store/RepeatSchedule.h"
#include "store/SqliteDb.h"
#include "widgets/DateBox.h"
#include "widgets/RepeatEditor.h"
#include "RecordSave.h"

#include "app/Clock.h"
#include "app/TMain.h"
#include "settings/NumberedList.h"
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
    datDate = new QDateEdit(group);
    datDate->setObjectName(QStringLiteral("datDate"));
    datDate->setCalendarPopup(true);
    datDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    SetTag(datDate, 1002);
    auto combo = [&](const char *name, int tag) {
        auto *c = new QComboBox(group);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->lineEdit()->setMaxLength(40);
        c->setMinimumWidth(180);
        SetTag(c, tag);
        return c;
    };
    cboFromKind = combo("cboFromKind", 1003);
    cboToKind = combo("cboToKind", 1004);
    SetHint(cboToKind, QStringLiteral("直接输入新项目，软件会自动记录。"));
    txtMoney = new NumberBox(group);
    txtMoney->setObjectName(QStringLiteral("txtMoney"));
    txtMoney->setMaxLength(12);
    txtMoney->setDisplayFormat(QStringLiteral(",#.##"));
    SetTag(txtMoney, 1005);
    txtNote = new QLineEdit(group);
    txtNote->setObjectName(QStringLiteral("txtNote"));
    txtNote->setMaxLength(80);
    SetTag(txtNote, 1006);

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
    g->addLayout(panRepeat->Row, 5, 1);
    outer->addWidget(group);

    auto *help = new QLabel(QStringLiteral("在\"转出\"或\"转入\"中输入的新的类别会自动保存，\r\n可以在\"设置\"-\"列表内容\"功能中，编辑\"转出\"和\"转入\"类别。"),
                            this);
    help->setObjectName(QStringLiteral("lblHelp"));
    outer->addWidget(help);

    btnSaveQuit = NamedButton(QStringLiteral("增加后关闭"), "btnSaveQuit", this);
    btnSaveRecord = NamedButton(QStringLiteral("继续增加"), "btnSaveRecord", this);
    btnClose = NamedButton(QStringLiteral("关闭"), "btnClose", this);
    outer->addLayout(RightButtonRow({btnSaveQuit, btnSaveRecord, btnClose}));
    setTabOrder(datDate, cboFromKind);
    setTabOrder(cboFromKind, cboToKind);
    setTabOrder(cboToKind, txtMoney);
    setTabOrder(txtMoney, txtNote);
    panRepeat->chainTabOrder(txtNote, btnSaveQuit);
    setTabOrder(btnSaveQuit, btnSaveRecord);
    setTabOrder(btnSaveRecord, btnClose);

    connect(btnSaveQuit, &QPushButton::clicked, this, [this] { Save(true); });
    connect(btnSaveRecord, &QPushButton::clicked, this, [this] { Save(false); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    EnterMovesFocus(this);
    auto *leave = new LeaveWatcher(this);
    leave->setObjectName(QStringLiteral("leaveWatcher"));
    leave->watch(cboFromKind, [this] { leaveFromKind(); });
    // A blank typed at either end of an account name is no part of it.
    leave->watch(cboToKind, [this] {
        const QString t = cboToKind->currentText();
        if (t != t.trimmed()) cboToKind->setEditText(t.trimmed());
    });
}

// --- Showing -------------------------------------------------------------

int TfrmTransInput::exec()
{
    auto *leave = findChild<LeaveWatcher *>(QStringLiteral("leaveWatcher"));
    leave->setSuspended(true);
    const bool ok = m_host.guard([this] {
        if (m_store.EditMode == EditChange) prepareChange();
        else prepareAdd();
    });
    leave->setSuspended(false);
    if (!ok) return QDialog::Rejected;
    datDate->setFocus();
    return QDialog::exec();
}

void TfrmTransInput::fillAccounts(bool selectFirst)
{
    for (QComboBox *box : {cboFromKind, cboToKind}) {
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
    m_counter = 1;
}

void TfrmTransInput::prepareChange()
{
    fillAccounts(true);
    m_store.ReadCurrentRow();
    m_store.FillForm();
    // An account that is not in the list (a name typed into "转入", an account
    // renamed since) still shows, and so is saved unchanged.
    const std::pair<QComboBox *, int> boxes[] = {{cboFromKind, 2}, {cboToKind, 3}};
    for (const auto &[box, column] : boxes) {
        const QString stored = ValueText(m_store.FieldDefs[size_t(column)].Value);
        if (box->currentIndex() < 0 || box->currentText() != stored) box->setEditText(stored);
    }
    // The transfer's rule: changing the transfer changes it, a new date starts it again.
    m_oldRule = RepeatSchedule::TransferRule(m_store, m_store.FieldDefs[0].Value.toLongLong());
    m_oldDate = datDate->date();
    panRepeat->setRule(m_oldRule);
    setWindowTitle(m_host.app().AppTitle + QStringLiteral("-转账-修改记录"));
    btnSaveQuit->setText(QStringLiteral("修改后确认"));
    btnSaveRecord->hide();
}

// --- Leaving "转出" ---------------------------------------------------------

void TfrmTransInput::leaveFromKind()
{
    auto *leave = findChild<LeaveWatcher *>(QStringLiteral("leaveWatcher"));
    if (leave->refuseQuote(cboFromKind)) return;
    const QString text = cboFromKind->currentText().trimmed();
    if (text != cboFromKind->currentText()) cboFromKind->setEditText(text);
    if (text.isEmpty()) return;
    m_host.guard([&] {
        if (ReadList(listIni(), kTrans, kFromKind).contains(text)) return;
        AppendToList(text, kTrans, listIni(), kFromKind);
        // Both boxes offer the grown list at once and keep what they show.
        for (QComboBox *box : {cboFromKind, cboToKind}) {
            const QString shown = box->currentText();
            LoadListToComboBox(box, kTrans, false, listIni(), kFromKind);
            box->setEditText(shown);
        }
    });
}

// --- Saving --------------------------------------------------------------

void TfrmTransInput::Save(bool quit)
{
    // A quote in "转出" typed and saved at once is refused here too (that name
    // joins the account list); "转入" and the note take any character.
    if (cboFromKind->currentText().contains(u'\'')) {
        Messages::information(this, LeaveWatcher::quoteRefused());
        cboFromKind->setFocus();
        cboFromKind->lineEdit()->selectAll();
        return;
    }
    QString problem;
    const RepeatRule rule = RepeatRule::parse(panRepeat->StoredText(m_oldDate, datDate->date(), m_oldRule, &problem));
    if (!problem.isEmpty()) {
        Messages::information(this, problem);
        panRepeat->datRepeatUntil->setFocus();
        return;
    }
    if (!ConfirmZeroAmount(this, txtMoney, txtMoney->value() == 0)) return;
    // The rule lives beside the transfer (table transrepeat), written in the same step.
    const bool change = m_store.EditMode == EditChange;
    const qint64 changedId = change ? m_store.FieldDefs[0].Value.toLongLong() : 0;
    auto keepRule = [&] {
        if (!change && rule.isNone()) return;
        const qint64 id = change ? changedId
                                 : m_store.Connection().scalar(SqlClause::Raw(QStringLiteral("SELECT max(id) FROM trans"))).toLongLong();
        if (change && rule.text() == m_oldRule.text()) return;
        RepeatSchedule::SetTransferRule(m_store, id, rule);
    };
    if (!WriteRecord(m_host, m_store, AfterSave, keepRule)) return;
    if (quit) {
        accept();
        return;
    }
    datDate->setFocus();
    txtMoney->setValue(0);
    txtNote->clear();
    panRepeat->clear();
    ++m_counter;
    setWindowTitle(m_host.app().AppTitle + QStringLiteral("-转账-增加记录-输入第%1记录").arg(m_counter));
}
