/*
 * Dialog for adding or changing one budget row: year, month, sub-category, budget amount and note.
 * exec prepares the form for the store's EditMode inside m_host.guard, with the leave watcher
 * suspended while the boxes are filled, and only then shows the dialog. Save checks the note, the
 * amount, the sub-category and the year and month. When adding, it also refuses a second row for
 * the same year, month and trimmed sub-category. It then writes through WriteRecord, handing it
 * AfterSave. txtMoneyReal and txtPercent are read-only figures computed by ShowSpent from
 * m_store.BudgetActual.
 */
#include "TfrmBudgetInput.h"
#include "RecordSave.h"
#include "EntryDialogParts.h"

#include "app/Clock.h"
#include "app/TMain.h"
#include "money/NumberFormat.h"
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
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Format for the spent amount and the percent figures, with two decimals.
const QString kFigures = QStringLiteral(",#0.00");
} // namespace

TfrmBudgetInput::TfrmBudgetInput(ViewHost &host, TMoney &store, QWidget *parent)
    : QDialog(parent), m_host(host), m_store(store)
{
    setObjectName(QStringLiteral("frmBudgetInput"));
    setWindowTitle(QStringLiteral("收支预算"));
    setModal(true);
    build();
    // Made after build(), once every control of the dialog exists.
    m_form = std::make_unique<WidgetInputForm>(this);
}

TfrmBudgetInput::~TfrmBudgetInput() = default;

QStringList TfrmBudgetInput::Years()
{
    // Every year a family may plan for: the first years of the program's use
    // up to the year after the current one (budgets are set ahead).
    QStringList years;
    // For example, in 2025 the list runs from 2004 to 2026, 23 entries in all.
    for (int y = 2004; y <= Clock::today().year() + 1; ++y) years << QString::number(y);
    return years;
}

void TfrmBudgetInput::build()
{
    auto *outer = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("预算规划"), this);
    group->setObjectName(QStringLiteral("groupBudget"));
    auto *g = new QGridLayout(group);

    // The record controls carry 1000 + their column's position.
    cboYear = new QComboBox(group);
    cboYear->setObjectName(QStringLiteral("cboYear"));
    SetTag(cboYear, 1002);
    cboMonth = new QComboBox(group);
    cboMonth->setObjectName(QStringLiteral("cboMonth"));
    SetHint(cboMonth, QStringLiteral("直接输入新项目，软件会自动记录。"));
    for (int m = 1; m <= 12; ++m) cboMonth->addItem(QString::number(m));
    SetTag(cboMonth, 1003);
    cboSubKind = EntryDialogParts::NameBox(group, "cboSubKind", 1004);
    txtMoneyBudget = EntryDialogParts::AmountBox(group, "txtMoneyBudget", 1005, QStringLiteral(",#.##"));
    // The two figures are shown, not entered: no number of a column, no focus stop.
    txtMoneyReal = new NumberBox(group);
    txtMoneyReal->setObjectName(QStringLiteral("txtMoneyReal"));
    txtMoneyReal->setReadOnly(true);
    txtMoneyReal->setFocusPolicy(Qt::NoFocus);
    txtPercent = new NumberBox(group);
    txtPercent->setObjectName(QStringLiteral("txtPercent"));
    txtPercent->setReadOnly(true);
    txtPercent->setFocusPolicy(Qt::NoFocus);
    // Shown on the window's colour, so they do not look like boxes to fill in.
    for (NumberBox *shown : {txtMoneyReal, txtPercent}) {
        QPalette pal = shown->palette();
        pal.setColor(QPalette::Base, pal.color(QPalette::Window));
        shown->setPalette(pal);
    }
    txtNote = EntryDialogParts::NoteBox(group, 1008);

    g->addWidget(BuddyLabel(QStringLiteral("年："), cboYear, group), 0, 0);
    g->addWidget(cboYear, 0, 1);
    g->addWidget(BuddyLabel(QStringLiteral("月："), cboMonth, group), 0, 2);
    g->addWidget(cboMonth, 0, 3);
    g->addWidget(BuddyLabel(QStringLiteral("类别："), cboSubKind, group), 1, 0);
    g->addWidget(cboSubKind, 1, 1, 1, 3);
    g->addWidget(BuddyLabel(QStringLiteral("预算金额："), txtMoneyBudget, group), 2, 0);
    g->addWidget(txtMoneyBudget, 2, 1, 1, 3);
    g->addWidget(BuddyLabel(QStringLiteral("实际发生金额："), txtMoneyReal, group), 3, 0);
    g->addWidget(txtMoneyReal, 3, 1, 1, 3);
    g->addWidget(BuddyLabel(QStringLiteral("完成百分比："), txtPercent, group), 4, 0);
    g->addWidget(txtPercent, 4, 1, 1, 2);
    auto *percentSign = new QLabel(QStringLiteral("%"), group);
    percentSign->setObjectName(QStringLiteral("lblPercentSign"));
    g->addWidget(percentSign, 4, 3);
    g->addWidget(BuddyLabel(QStringLiteral("说明："), txtNote, group), 5, 0);
    g->addWidget(txtNote, 5, 1, 1, 3);
    outer->addWidget(group);

    // The call returns the three buttons, kept in the members below. The list names the five entry
    // controls.
    const auto buttons = EntryDialogParts::AddSaveButtons(
        this, outer,
        QStringLiteral("\"预算\"中的记录不能重复，修改的话只能修改预算金额。\r\n\"实际已发生金额\"和\"完成百分比\"是自动计算的，不需要输入。"),
        QStringLiteral("增加后确认"), QStringLiteral("取消"), {cboYear, cboMonth, cboSubKind, txtMoneyBudget, txtNote});
    btnSaveQuit = buttons.saveQuit;
    btnSaveRecord = buttons.saveRecord;
    btnClose = buttons.close;
    connect(btnSaveQuit, &QPushButton::clicked, this, [this] { Save(true); });
    connect(btnSaveRecord, &QPushButton::clicked, this, [this] { Save(false); });
    auto *leave = new LeaveWatcher(this);
    leave->setObjectName(QStringLiteral("leaveWatcher"));
    // Leaving the amount box with a positive amount refreshes the spent figures. A zero or
    // negative amount leaves them as they were.
    leave->watch(txtMoneyBudget, [this] {
        if (txtMoneyBudget->value() > 0) ShowSpent();
    });
    // Leaving the note box calls refuseQuote on it. Save makes the same quote check on its own
    // before writing.
    leave->watch(txtNote, [this, leave] { leave->refuseQuote(txtNote); });
}

void TfrmBudgetInput::fillYears()
{
    // The year list is rebuilt on each exec, so its last year follows Clock::today().
    cboYear->clear();
    cboYear->addItems(Years());
}

// --- Showing -------------------------------------------------------------

int TfrmBudgetInput::exec()
{
    // The watcher is found by the object name given to it in build().
    auto *leave = findChild<LeaveWatcher *>(QStringLiteral("leaveWatcher"));
    leave->setSuspended(true);
    // guard returns false when preparing failed. The dialog is then not shown, and exec returns
    // Rejected after the watcher is resumed.
    const bool ok = m_host.guard([this] {
        if (m_store.EditMode == EditChange) prepareChange();
        else prepareAdd();
    });
    leave->setSuspended(false);
    if (!ok) return QDialog::Rejected;
    // Only prepareChange disables cboYear, so this picks the first focus by mode.
    if (cboYear->isEnabled()) {
        cboYear->setFocus();
    } else {
        // A change can only be of the amount and the note: start on the amount.
        txtMoneyBudget->setFocus();
        txtMoneyBudget->selectAll();
    }
    return QDialog::exec();
}

void TfrmBudgetInput::clearFigures()
{
    // Budget, spent amount and percent 0, the budget and percent boxes blank.
    txtMoneyBudget->clear();
    txtMoneyReal->setText(FormatNumber(0, kFigures));
    txtPercent->clear();
}

void TfrmBudgetInput::prepareAdd()
{
    // The store's values are cleared before the boxes are filled, so the new record starts from
    // empty fields.
    m_store.ClearValues();
    // Re-enables the three boxes, which an earlier change opened in this dialog would have left
    // disabled.
    for (QComboBox *c : {cboYear, cboMonth, cboSubKind}) c->setEnabled(true);
    fillYears();
    const QDate today = Clock::today();
    SelectComboText(cboYear, QString::number(today.year()));
    SelectComboText(cboMonth, QString::number(today.month()));
    cboSubKind->clear();
    LoadListToComboBox(cboSubKind, QStringLiteral("shouzhi"), true, m_host.user().ListIni, QStringLiteral("zhichu"));
    clearFigures();
    txtNote->clear();
    setWindowTitle(m_host.app().AppTitle + QStringLiteral("-预算-增加记录"));
    btnSaveQuit->setText(QStringLiteral("增加后确认"));
    btnSaveRecord->setText(QStringLiteral("继续增加"));
    btnSaveRecord->show();
    // The counter restarts at 1 each time the dialog opens for adding, and Save raises it after
    // each 继续增加.
    m_counter = 1;
}

void TfrmBudgetInput::prepareChange()
{
    // Year, month and sub-category are fixed in change mode, which is why Save skips the duplicate
    // check for changes.
    for (QComboBox *c : {cboYear, cboMonth, cboSubKind}) c->setEnabled(false);
    fillYears();
    cboSubKind->clear();
    LoadListToComboBox(cboSubKind, QStringLiteral("shouzhi"), true, m_host.user().ListIni, QStringLiteral("zhichu"));
    // The lists are filled before FillForm puts the stored values into the boxes. Clearing or
    // refilling them afterwards would lose that selection.
    m_store.ReadCurrentRow();
    m_store.FillForm();
    // A stored year, month or sub-category outside today's lists still shows,
    // and so is written back unchanged.
    const std::pair<QComboBox *, int> boxes[] = {{cboYear, 1}, {cboMonth, 2}, {cboSubKind, 3}};
    for (const auto &[box, column] : boxes) {
        // FieldDefs entries 1, 2 and 3 are read as the stored year, month and sub-category,
        // matching the pairs above.
        const QString stored = ValueText(m_store.FieldDefs[size_t(column)].Value);
        // The box already shows the stored value, so nothing needs doing.
        if (box->currentIndex() >= 0 && box->currentText() == stored) continue;
        if (box->isEditable()) {
            box->setEditText(stored);
        } else {
            // A non-editable box gets the stored value appended as an extra item, which is then
            // selected. For example, a stored year 2003 is added after 2026.
            box->addItem(stored);
            box->setCurrentIndex(box->count() - 1);
        }
    }
    // The actual figures for the stored budget are shown as soon as the change opens.
    ShowSpent();
    setWindowTitle(m_host.app().AppTitle + QStringLiteral("-预算-修改记录"));
    btnSaveQuit->setText(QStringLiteral("修改后确认"));
    // Change mode offers a single save that also closes the dialog.
    btnSaveRecord->hide();
}

void TfrmBudgetInput::ShowSpent()
{
    const QString year = cboYear->currentText(), month = cboMonth->currentText();
    // Without a year or a month there is no month to sum over: nothing shown.
    if (year.isEmpty() || month.isEmpty()) {
        txtMoneyReal->clear();
        txtPercent->clear();
        return;
    }
    // A failure is reported by guard and leaves the figures as they were. The percent is taken
    // against the amount now in the box.
    m_host.guard([&] {
        const auto f = m_store.BudgetActual(year, month, cboSubKind->currentText(),
                                            Amount::fromDouble(txtMoneyBudget->value()));
        txtMoneyReal->setText(FormatAmount(f.actual, kFigures));
        txtPercent->setText(FormatNumber(f.percent, kFigures));
    });
}

// --- Saving --------------------------------------------------------------

void TfrmBudgetInput::Save(bool quit)
{
    // A quote in the note is refused before any other check, and the focus goes back to the note
    // with its text selected.
    if (txtNote->text().contains(u'\'')) {
        Messages::information(this, LeaveWatcher::quoteRefused());
        txtNote->setFocus();
        txtNote->selectAll();
        return;
    }
    if (txtMoneyBudget->value() == 0) {
        Messages::warning(this, QStringLiteral("预算中金额输入不允许为0，请重新输入。"));
        txtMoneyBudget->setFocus();
        return;
    }
    // A budget is what may be spent: a negative one means nothing.
    if (txtMoneyBudget->value() < 0) {
        Messages::warning(this, QStringLiteral("预算中金额输入不允许为负数，请重新输入。"));
        txtMoneyBudget->setFocus();
        txtMoneyBudget->selectAll();
        return;
    }
    // The sub-category is trimmed as the ledger's is: "餐饮 " would match no
    // spending and slip past the duplicate check.
    const QString subkind = cboSubKind->currentText().trimmed();
    // The trimmed text is put back into the box so that the record written from the form carries
    // it.
    if (subkind != cboSubKind->currentText()) cboSubKind->setEditText(subkind);
    // A budget without its year or month would never be shown.
    if (cboYear->currentText().isEmpty() || cboMonth->currentText().isEmpty()) {
        Messages::warning(this, QStringLiteral("请选择预算的年份和月份。"));
        (cboYear->currentText().isEmpty() ? cboYear : cboMonth)->setFocus();
        return;
    }
    // Only a new row is checked, since a change cannot alter year, month or sub-category.
    if (m_store.EditMode != EditChange) {
        SqlClause q;
        // The stored subkind is trimmed too, so an older row saved as "餐饮 " still counts against a
        // new "餐饮".
        q.raw(QStringLiteral("SELECT count(*) as count from budget where "))
            .append(SqlClause::Equals(QStringLiteral("year"), cboYear->currentText()))
            .raw(QStringLiteral(" and "))
            .append(SqlClause::Equals(QStringLiteral("month"), cboMonth->currentText()))
            .raw(QStringLiteral(" and "))
            .raw(QStringLiteral("trim(")).ident(QStringLiteral("subkind")).raw(QStringLiteral(")="))
            .value(subkind);
        int existing = 0;
        // If the count query fails, guard has already said why and nothing is written.
        if (!m_host.guard([&] { existing = m_store.QueryCount(q); })) return;
        if (existing >= 1) {
            Messages::warning(this, QStringLiteral("已经有同年同月的该项目预算设置，不能重复输入。\r\n请修改后重新输入。"));
            cboYear->setFocus();
            return;
        }
    }
    // When WriteRecord returns false, the host has reported the failure and the dialog stays open
    // with the entries as typed.
    if (!WriteRecord(m_host, m_store, AfterSave)) return;
    if (quit) {
        accept();
        return;
    }
    // After 继续增加, year, month and sub-category are kept for the next entry, and only the amount,
    // figures and note are cleared.
    cboYear->setFocus();
    clearFigures();
    txtNote->clear();
    ++m_counter;
    // The title names the next entry. For example, after the first save m_counter is 2 and the
    // title ends in "输入第2记录".
    setWindowTitle(m_host.app().AppTitle + QStringLiteral("-预算-增加记录-输入第%1记录").arg(m_counter));
}
