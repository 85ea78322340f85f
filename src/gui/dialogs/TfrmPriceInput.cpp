/*
 * Enters goods price records and changes them through the TMoney store. build lays out the date,
 * goods, price, unit and note boxes with their record numbers, and adds the shared save buttons
 * and a LeaveWatcher on the two name boxes and the note. exec reloads the goods and unit lists
 * from the user's ListIni. Depending on the store's EditMode it then prepares either an empty
 * record or the store's current row, and only then enters the modal loop. Choosing a goods name
 * fills in a unit stored with it; leaving a name box trims it and adds a new name to its list.
 * Save refuses quotes, an empty goods name and an unconfirmed zero price before WriteRecord.
 */
#include "TfrmPriceInput.h"
#include "RecordSave.h"
#include "EntryDialogParts.h"

#include "app/Clock.h"
#include "app/TMain.h"
#include "settings/NumberedList.h"
#include "store/SqlClause.h"
#include "store/TMoney.h"
#include "users/TUser.h"
#include "views/ViewHost.h"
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
// kGoods is the list section, and the other two are list names that are also the column names used
// in the unit query.
const QString kGoods = QStringLiteral("goods");
const QString kGoodsName = QStringLiteral("goodsname");
const QString kUnitName = QStringLiteral("unitname");
} // namespace

TfrmPriceInput::TfrmPriceInput(ViewHost &host, TMoney &store, QWidget *parent)
    : QDialog(parent), m_host(host), m_store(store)
{
    setObjectName(QStringLiteral("frmPriceInput"));
    setModal(true);
    build();
    // Made after build, so every numbered box already exists as a child of the dialog when the
    // form is constructed.
    m_form = std::make_unique<WidgetInputForm>(this);
}

TfrmPriceInput::~TfrmPriceInput() = default;

void TfrmPriceInput::build()
{
    auto *outer = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("物品单价"), this);
    group->setObjectName(QStringLiteral("groupPrice"));
    auto *g = new QGridLayout(group);

    // The record controls carry 1000 + their column's position.
    datDate = EntryDialogParts::DateBox(group, 1002);
    cboGoodsName = EntryDialogParts::NameBox(group, "cboGoodsName", 1003);
    cboGoodsName->setMinimumWidth(180);
    cboUnitName = EntryDialogParts::NameBox(group, "cboUnitName", 1004);
    txtMoney = EntryDialogParts::AmountBox(group, "txtMoney", 1005, QStringLiteral(",#.##"));
    txtNote = EntryDialogParts::NoteBox(group, 1006);

    g->addWidget(BuddyLabel(QStringLiteral("日期："), datDate, group), 0, 0);
    g->addWidget(datDate, 0, 1, 1, 3);
    g->addWidget(BuddyLabel(QStringLiteral("物品名称："), cboGoodsName, group), 1, 0);
    g->addWidget(cboGoodsName, 1, 1, 1, 3);
    g->addWidget(BuddyLabel(QStringLiteral("单价："), txtMoney, group), 2, 0);
    g->addWidget(txtMoney, 2, 1);
    auto *yuan = new QLabel(QStringLiteral("元"), group);
    yuan->setObjectName(QStringLiteral("lblYuan"));
    g->addWidget(yuan, 2, 2);
    // "每" is the unit box's caption, so a row reads as price, "元", "每", unit.
    g->addWidget(BuddyLabel(QStringLiteral("每"), cboUnitName, group), 2, 3);
    g->addWidget(cboUnitName, 2, 4);
    g->addWidget(BuddyLabel(QStringLiteral("说明："), txtNote, group), 3, 0);
    g->addWidget(txtNote, 3, 1, 1, 4);
    outer->addWidget(group);

    // The order a price is read in: date, goods, price, per unit, note.
    const auto buttons = EntryDialogParts::AddSaveButtons(
        this, outer, QStringLiteral("在\"物品名称\"这里输入物品，比如鸡蛋、苹果、93#汽油，\r\n在\"每\"这里输入单位，比如斤、升等。"),
        QStringLiteral("增加后关闭"), QStringLiteral("关闭"), {datDate, cboGoodsName, txtMoney, cboUnitName, txtNote});
    btnSaveQuit = buttons.saveQuit;
    btnSaveRecord = buttons.saveRecord;
    btnClose = buttons.close;
    connect(btnSaveQuit, &QPushButton::clicked, this, [this] { Save(true); });
    connect(btnSaveRecord, &QPushButton::clicked, this, [this] { Save(false); });
    // activated fires only on a user's choice, so filling the box in code during exec looks up no
    // unit.
    connect(cboGoodsName, &QComboBox::activated, this, [this] { GoodsChosen(); });
    auto *leave = new LeaveWatcher(this);
    leave->setObjectName(QStringLiteral("leaveWatcher"));
    leave->watch(cboGoodsName, [this] { leaveNameBox(cboGoodsName, kGoodsName); });
    leave->watch(cboUnitName, [this] { leaveNameBox(cboUnitName, kUnitName); });
    // The note has no list, so leaving it only checks for a quote.
    leave->watch(txtNote, [leave, this] { leave->refuseQuote(txtNote); });
}

// --- Showing -------------------------------------------------------------

int TfrmPriceInput::exec()
{
    auto *leave = findChild<LeaveWatcher *>(QStringLiteral("leaveWatcher"));
    // The watcher is suspended while exec rebuilds the boxes and is resumed before the dialog can
    // be used, whatever guard returns.
    leave->setSuspended(true);
    const bool ok = m_host.guard([this] {
        const QString list = m_host.user().ListIni;
        // Both lists are reloaded at every opening, so names added during an earlier opening are
        // offered.
        for (auto [box, name] : {std::pair{cboGoodsName, kGoodsName}, std::pair{cboUnitName, kUnitName}}) {
            box->clear();
            LoadListToComboBox(box, kGoods, true, list, name);
        }
        if (m_store.EditMode == EditChange) prepareChange();
        else prepareAdd();
    });
    leave->setSuspended(false);
    // When guard reports a failure, the dialog is never shown.
    if (!ok) return QDialog::Rejected;
    datDate->setFocus();
    return QDialog::exec();
}

void TfrmPriceInput::prepareAdd()
{
    // The store's values are cleared first, then the form gets today's date, a zero price and
    // empty boxes.
    m_store.ClearValues();
    datDate->setDate(Clock::today());
    txtMoney->setValue(0);
    txtNote->clear();
    for (QComboBox *box : {cboGoodsName, cboUnitName}) {
        box->setCurrentIndex(-1);
        box->setEditText(QString());
    }
    setWindowTitle(m_host.app().AppTitle + QStringLiteral("-物品单价-增加记录"));
    btnSaveQuit->setText(QStringLiteral("增加后确认"));
    btnSaveRecord->setText(QStringLiteral("继续增加"));
    btnSaveRecord->show();
    // Resets the record number that the "继续增加" title counts up from.
    m_counter = 1;
}

void TfrmPriceInput::prepareChange()
{
    // The store reads the grid's current row before writing its values into the form; FillForm
    // needs that row read.
    m_store.ReadCurrentRow();
    m_store.FillForm();
    // A goods or unit that is no list entry still shows, and so is kept.
    const std::pair<QComboBox *, int> boxes[] = {{cboGoodsName, 2}, {cboUnitName, 3}};
    for (const auto &[box, column] : boxes) {
        // Indexes 2 and 3 are the goods and unit fields. Example: a stored unit "袋" that is
        // missing from the list leaves currentIndex at -1, so "袋" is put in as edit text.
        const QString stored = ValueText(m_store.FieldDefs[size_t(column)].Value);
        if (box->currentIndex() < 0 || box->currentText() != stored) box->setEditText(stored);
    }
    setWindowTitle(m_host.app().AppTitle + QStringLiteral("-物品单价-修改记录"));
    btnSaveQuit->setText(QStringLiteral("修改后确认"));
    btnSaveRecord->hide();
}

// --- Goods and units -----------------------------------------------------

void TfrmPriceInput::GoodsChosen()
{
    const QString goods = cboGoodsName->currentText();
    // An empty goods name has nothing to look up.
    if (goods.isEmpty()) return;
    m_host.guard([&] {
        SqlClause q;
        q.raw(QStringLiteral("SELECT unitname FROM price where ")).append(SqlClause::Equals(kGoodsName, goods));
        const QString unit = m_store.QueryText(q, kUnitName);
        // With no unit stored for these goods, the unit box keeps what it shows.
        if (unit.isEmpty()) return;
        // A unit found in the list is selected as an entry; otherwise it is shown as typed text.
        if (!SelectComboText(cboUnitName, unit)) cboUnitName->setEditText(unit);
    });
}

void TfrmPriceInput::leaveNameBox(QComboBox *box, const QString &list)
{
    auto *leave = findChild<LeaveWatcher *>(QStringLiteral("leaveWatcher"));
    // A quote stops here, and the box is neither trimmed nor added to a list.
    if (leave->refuseQuote(box)) return;
    // A blank typed at either end of a name is no part of it.
    const QString text = box->currentText().trimmed();
    // Example: "  鸡蛋 " becomes "鸡蛋"; trimming first keeps such variants from entering the list as
    // separate names.
    if (text != box->currentText()) box->setEditText(text);
    // An empty name is never added to a list.
    if (text.isEmpty()) return;
    m_host.guard([&] {
        // Offered from the next opening on; the box keeps what it shows.
        if (!ReadList(m_host.user().ListIni, kGoods, list).contains(text))
            AppendToList(text, kGoods, m_host.user().ListIni, list);
    });
}

// --- Saving --------------------------------------------------------------

void TfrmPriceInput::Save(bool quit)
{
    // Saving repeats the quote check on all three text boxes and stops at the first box that holds
    // a quote.
    for (QWidget *box : {static_cast<QWidget *>(cboGoodsName), static_cast<QWidget *>(cboUnitName),
                         static_cast<QWidget *>(txtNote)}) {
        if (LeaveWatcher::textOf(box).contains(u'\'')) {
            Messages::information(this, LeaveWatcher::quoteRefused());
            box->setFocus();
            return;
        }
    }
    // A price of nothing in particular can never be looked up again.
    if (cboGoodsName->currentText().trimmed().isEmpty()) {
        Messages::information(this, QStringLiteral("请输入物品名称。"));
        cboGoodsName->setFocus();
        return;
    }
    // A false result stops the save before anything is written.
    if (!ConfirmZeroAmount(this, txtMoney, txtMoney->value() == 0)) return;
    // A failed write returns with the dialog open and every value kept for another try.
    if (!WriteRecord(m_host, m_store, AfterSave)) return;
    if (quit) {
        accept();
        return;
    }
    // Continuing keeps the date, goods and unit for the next record and clears only the price and
    // note. Example: after the first save the title ends in "输入第2记录".
    datDate->setFocus();
    txtMoney->setValue(0);
    txtNote->clear();
    ++m_counter;
    setWindowTitle(m_host.app().AppTitle + QStringLiteral("-物品单价-增加记录-输入第%1记录").arg(m_counter));
}
