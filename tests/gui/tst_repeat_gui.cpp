// Standing orders as a family uses them: the 重复 boxes of the entry
// dialogs, the window of the copies due at login and on a new day, one undo
// for what it wrote, and the list of rules where one is ended.
#include "GuiFixture.h"
#include "app/Clock.h"
#include "dialogs/TfrmRepeatDue.h"
#include "dialogs/TfrmShouZhiInput.h"
#include "dialogs/TfrmTransInput.h"
#include "mainwindow/RepeatCommands.h"
#include "store/RepeatSchedule.h"
#include "store/SqliteDb.h"
#include "store/StoreGrid.h"
#include "views/View.h"
#include "widgets/DateBox.h"
#include "widgets/FormHelpers.h"
#include "widgets/NumberBox.h"
#include "widgets/RepeatEditor.h"
#include "widgets/StoreGridView.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

// Each slot builds its own GuiFixture and logged-in window. Each entry dialog is driven by an
// OnModal handler that is registered before the action that opens it modally.
class TestRepeatGui : public QObject {
    Q_OBJECT
private slots:
    // Pins "today" to 2026-12-12 09:00. With no date set, the weekly rule in
    // endDateBeforeTheRecordIsRefused therefore steps to 2026-12-19.
    void init() { Clock::set(QDateTime(QDate(2026, 12, 12), QTime(9, 0))); }
    // Undoes any later Clock::set in a slot, such as the jump to 2026-12-31, so the next slot
    // starts from the pinned date.
    void cleanup() { Clock::reset(); }
    void ruleEnteredChangedAndEnded();
    void endDateBeforeTheRecordIsRefused();
    void dueWindowOnANewDayAndOneUndo();
    void dueWindowAtLogin();
    void standingOrdersListAndEndingOne();
    void transferRepeats();

public:
    // Reads one value through the ledger store's connection as text. Assertions can then compare
    // stored rule strings and counts directly, and an absent rule compares equal to QString().
    static QString cell(TfrmMain *w, const QString &sql)
    {
        return w->ShouZhiStore.Connection().scalar(SqlClause::Raw(sql)).toString();
    }
    // A count of 0 leaves the ending box untouched, which gives an open-ended rule (M@20261130,
    // with no #count). The amount defaults to 2500.
    static void addLedgerRecord(TfrmMain *w, const QDate &date, const QString &rule, int count, const QString &money = "2500")
    {
        OnModal<TfrmShouZhiInput>([=](TfrmShouZhiInput *d) {
            d->datDate->setDate(date);
            d->cboSubKind->setEditText(QStringLiteral("房租"));
            d->txtMoney->setValue(money.toDouble());
            d->txtNote->setText(QStringLiteral("每月房租"));
            SelectComboText(d->cboRepeat, rule);
            if (count > 0) {
                SelectComboText(d->panRepeat->cboRepeatEnd, QStringLiteral("重复次数"));
                d->panRepeat->spinRepeatCount->setValue(count);
            }
            d->btnSaveQuit->click();
        });
        // Switches to the ledger first so that actInsertRecord opens the ledger dialog; after
        // actFuncTrans the same action opens the transfer dialog instead.
        w->Action("actFuncShouZhi")->trigger();
        w->actInsertRecord->trigger();
    }
    // actEditRecord edits the current row, so this scans every cell for the date text and makes
    // the first match current.
    static void selectLedgerRow(TfrmMain *w, const QString &date)
    {
        StoreGrid *g = w->CurrentViewPage()->gridView()->grid();
        for (int r = 0; r < g->rowCount(); ++r)
            for (int c = 0; c < g->columnCount(); ++c)
                if (g->cellText(r, c) == date) {
                    g->setCurrentRow(r);
                    return;
                }
        QFAIL("row not found");
    }
};

// Traces one monthly rule with 3 repeats through entry, a date change, an amount-only change and
// 不重复.
void TestRepeatGui::ruleEnteredChangedAndEnded()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    addLedgerRecord(w.get(), QDate(2026, 12, 31), QStringLiteral("每月"), 3);
    // A record on 2026-12-31, monthly and three times, is expected as M@20270131#3: M for 每月, the
    // next copy due one month on, then the count.
    QCOMPARE(cell(w.get(), "SELECT repeat FROM shouzhi"), QStringLiteral("M@20270131#3"));
    // The grid says how it repeats, not the stored text.
    StoreGrid *g = w->CurrentViewPage()->gridView()->grid();
    QStringList shown;
    for (int c = 0; c < g->columnCount(); ++c) shown << g->cellText(0, c);
    // Every column of row 0 is searched, so the test does not depend on which column shows the
    // rule.
    QVERIFY2(shown.contains(QStringLiteral("每月 2027-01-31")), qPrintable(shown.join('|')));

    // Opened for change, the boxes show the rule; a new date starts the schedule again.
    selectLedgerRow(w.get(), "2026-12-31");
    QString seen;
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        seen = d->cboRepeat->currentText() + '/' + d->panRepeat->cboRepeatEnd->currentText() + '/' +
               QString::number(d->panRepeat->spinRepeatCount->value());
        // With 重复次数 chosen, the count spinner is visible and the until-date box hidden; each
        // ending mode has its own widget.
        QVERIFY(d->panRepeat->spinRepeatCount->isVisibleTo(d));
        QVERIFY(!d->panRepeat->datRepeatUntil->isVisibleTo(d));
        // Moving the record to 2026-12-05 must move the next due date to 2027-01-05 while keeping
        // the count of 3.
        d->datDate->setDate(QDate(2026, 12, 5));
        d->btnSaveQuit->click();
    });
    w->actEditRecord->trigger();
    QCOMPARE(seen, QStringLiteral("每月/重复次数/3"));
    QCOMPARE(cell(w.get(), "SELECT repeat FROM shouzhi"), QStringLiteral("M@20270105#3"));

    // Changing only the amount keeps the schedule where it was.
    selectLedgerRow(w.get(), "2026-12-05");
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        d->txtMoney->setValue(2600);
        d->btnSaveQuit->click();
    });
    w->actEditRecord->trigger();
    // An edit that touches only the amount leaves the stored rule string unchanged.
    QCOMPARE(cell(w.get(), "SELECT repeat FROM shouzhi"), QStringLiteral("M@20270105#3"));

    // 不重复 ends the rule.
    selectLedgerRow(w.get(), "2026-12-05");
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        SelectComboText(d->cboRepeat, QStringLiteral("不重复"));
        // 不重复 hides the ending choice too, and the saved rule is empty.
        QVERIFY(!d->panRepeat->cboRepeatEnd->isVisibleTo(d));
        d->btnSaveQuit->click();
    });
    w->actEditRecord->trigger();
    QCOMPARE(cell(w.get(), "SELECT repeat FROM shouzhi"), QString());
}

// The until date 2026-12-01 lies before the record's date, which is 2026-12-12 from the pinned
// clock. The first save is refused; the second, with 2027-01-31, goes through.
void TestRepeatGui::endDateBeforeTheRecordIsRefused()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        d->txtMoney->setValue(30);
        SelectComboText(d->cboRepeat, QStringLiteral("每周"));
        SelectComboText(d->panRepeat->cboRepeatEnd, QStringLiteral("截止日期"));
        d->panRepeat->datRepeatUntil->setDate(QDate(2026, 12, 1));
        d->btnSaveQuit->click();
        // This check runs inside the handler while the dialog is still modal, so it proves the
        // refused save kept it open.
        QVERIFY(d->isVisible()); // nothing saved, the dialog stays
        d->panRepeat->datRepeatUntil->setDate(QDate(2027, 1, 31));
        d->btnSaveQuit->click();
    });
    w->actInsertRecord->trigger();
    QVERIFY(GuiFixture::texts().contains(QStringLiteral("重复的截止日期必须晚于记录的日期，请重新选择。")));
    // W for 每周, first copy 2026-12-19 (seven days after 2026-12-12), then ~ and the end date.
    QCOMPARE(cell(w.get(), "SELECT repeat FROM shouzhi"), QStringLiteral("W@20261219~20270131"));
}

// Month ends are kept: 2026-10-31 steps to 2026-11-30, then 2026-12-31, then 2027-01-31.
void TestRepeatGui::dueWindowOnANewDayAndOneUndo()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    addLedgerRecord(w.get(), QDate(2026, 10, 31), QStringLiteral("每月"), 0);
    QCOMPARE(cell(w.get(), "SELECT repeat FROM shouzhi"), QStringLiteral("M@20261130"));
    // The same day was checked at login: no window on the next tick.
    w->repeatCommands()->CheckDue();
    // No modal widget after CheckDue means no due window opened on the login day.
    QVERIFY(!QApplication::activeModalWidget());
    // A new day: the copies of November and December are due.
    Clock::set(QDateTime(QDate(2026, 12, 31), QTime(8, 0)));
    QStringList rows;
    OnModal<TfrmRepeatDue>([&](TfrmRepeatDue *d) {
        for (int i = 0; i < d->lstDue->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *it = d->lstDue->topLevelItem(i);
            rows << QStringList{it->text(0), it->text(2), it->text(3), it->text(4),
                                it->checkState(0) == Qt::Checked ? "✓" : "-"}.join(' ');
        }
        // Space on the current line unticks it, as a family would from the keyboard.
        d->lstDue->setFocus();
        d->lstDue->setCurrentItem(d->lstDue->topLevelItem(0));
        // Space toggles the check box of the current item in a QTreeWidget, so the 2026-11-30 row
        // becomes unticked.
        QTest::keyClick(d->lstDue, Qt::Key_Space);
        QCOMPARE(d->lstDue->topLevelItem(0)->checkState(0), Qt::Unchecked);
        d->btnOk->click();
    });
    // The clock now reads a new day, so this CheckDue opens TfrmRepeatDue, which the handler above
    // fills in.
    w->repeatCommands()->CheckDue(); // the minute's tick
    QTRY_VERIFY(!QApplication::activeModalWidget());
    // Both rows start ticked. Amounts show thousands separators and two decimals.
    QCOMPARE(rows, (QStringList{"2026-11-30 房租 2,500.00 每月房租 ✓", "2026-12-31 房租 2,500.00 每月房租 ✓"}));
    // Only the ticked 2026-12-31 copy is written; the unticked 2026-11-30 one is not.
    QCOMPARE(cell(w.get(), "SELECT group_concat(date) FROM shouzhi WHERE id > 1"), QStringLiteral("2026-12-31"));
    // The rule still advances past both offered dates, to 2027-01-31, even though one was skipped.
    QCOMPARE(cell(w.get(), "SELECT repeat FROM shouzhi WHERE id = 1"), QStringLiteral("M@20270131"));
    // The ledger view shows the copy at once.
    QCOMPARE(w->CurrentViewPage()->gridView()->grid()->rowCount(), 2);
    // One undo takes back the copy and the rule's step; the skipped one too is owed again.
    QAction *undo = w->Action("actUndoRecord");
    QVERIFY(undo->isEnabled());
    // The undo tooltip names the batch and its count of one copy.
    QVERIFY2(undo->toolTip().contains(QStringLiteral("重复记录 1 条")), qPrintable(undo->toolTip()));
    undo->trigger();
    QCOMPARE(cell(w.get(), "SELECT count(*) FROM shouzhi"), QStringLiteral("1"));
    // After the undo the rule is back at M@20261130, so both dates are offered again.
    QCOMPARE(cell(w.get(), "SELECT repeat FROM shouzhi WHERE id = 1"), QStringLiteral("M@20261130"));
}

// Each loggedIn sits in its own block, so the window is gone before the next login, which works on
// the same fixture's data.
void TestRepeatGui::dueWindowAtLogin()
{
    GuiFixture fx;
    {
        auto w = fx.loggedIn();
        // A weekly rule from 2026-12-01 has steps on 12-08, 12-15 and 12-22 due by 2026-12-22,
        // hence 3 rows.
        addLedgerRecord(w.get(), QDate(2026, 12, 1), QStringLiteral("每周"), 0, "50");
    }
    // Three weeks later the program starts again.
    Clock::set(QDateTime(QDate(2026, 12, 22), QTime(8, 0)));
    // -1 tells "handler never ran" apart from an empty list.
    int listed = -1;
    OnModal<TfrmRepeatDue>([&](TfrmRepeatDue *d) {
        listed = d->lstDue->topLevelItemCount();
        d->btnLater->click(); // nothing now: offered again next time
    });
    {
        auto w = fx.loggedIn();
        // QTRY waits for the due window that this login opens and the handler answers.
        QTRY_COMPARE(listed, 3);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // Later wrote nothing: only the original record exists.
        QCOMPARE(cell(w.get(), "SELECT count(*) FROM shouzhi"), QStringLiteral("1"));
    }
    listed = -1;
    OnModal<TfrmRepeatDue>([&](TfrmRepeatDue *d) {
        listed = d->lstDue->topLevelItemCount();
        d->btnOk->click();
    });
    // A third login offers the same three, and OK writes all of them. The SQL sorts by date
    // because insertion order is not checked.
    auto w = fx.loggedIn();
    QTRY_COMPARE(listed, 3);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(cell(w.get(), "SELECT group_concat(date) FROM (SELECT date FROM shouzhi WHERE id > 1 ORDER BY date)"),
             QStringLiteral("2026-12-08,2026-12-15,2026-12-22"));
}

// On 2026-12-12 neither rule is due (their next dates are 2027-01-01 and 2027-12-02), so lstDue is
// empty, OK is disabled and only lstOrders has rows.
void TestRepeatGui::standingOrdersListAndEndingOne()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    addLedgerRecord(w.get(), QDate(2026, 12, 1), QStringLiteral("每月"), 0);
    addLedgerRecord(w.get(), QDate(2026, 12, 2), QStringLiteral("每年"), 0, "1200");
    QStringList orders;
    OnModal<TfrmRepeatDue>([&](TfrmRepeatDue *d) {
        QCOMPARE(d->lstDue->topLevelItemCount(), 0);
        QVERIFY(!d->btnOk->isEnabled());
        for (int i = 0; i < d->lstOrders->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *it = d->lstOrders->topLevelItem(i);
            // Columns 0, 1, 2 and 5 give the next date, a status (即将到期 for the monthly rule, blank
            // for the yearly one), the period and the amount.
            orders << QStringList{it->text(0), it->text(1), it->text(2), it->text(5)}.join(' ');
        }
        d->lstOrders->setCurrentItem(d->lstOrders->topLevelItem(1));
        // The answer is queued before the click so that the confirmation is answered yes, and the
        // yearly rule (row 1) leaves the list.
        Messages::setNextAnswer(true);
        d->btnEndRule->click();
        QCOMPARE(d->lstOrders->topLevelItemCount(), 1);
        d->btnLater->click();
    });
    // actFuncRepeat opens the window directly, without any copies being due.
    w->Action("actFuncRepeat")->trigger();
    QCOMPARE(orders, (QStringList{"2027-01-01 即将到期 每月 2,500.00", "2027-12-02  每年 1,200.00"}));
    // Ending a rule clears only its repeat text: one rule remains, but both records stay.
    QCOMPARE(cell(w.get(), "SELECT count(*) FROM shouzhi WHERE repeat <> ''"), QStringLiteral("1"));
    QCOMPARE(cell(w.get(), "SELECT count(*) FROM shouzhi"), QStringLiteral("2"));
}

void TestRepeatGui::transferRepeats()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    w->Action("actFuncTrans")->trigger();
    OnModal<TfrmTransInput>([&](TfrmTransInput *d) {
        d->datDate->setDate(QDate(2026, 10, 31));
        d->cboFromKind->setEditText(QStringLiteral("工资卡"));
        d->cboToKind->setEditText(QStringLiteral("储蓄"));
        d->txtMoney->setValue(1000);
        SelectComboText(d->cboRepeat, QStringLiteral("每月"));
        d->btnSaveQuit->click();
    });
    w->actInsertRecord->trigger();
    // A transfer's rule is kept apart in transrepeat, keyed by transid: record 1 on 2026-10-31
    // gives M@20261130.
    QCOMPARE(cell(w.get(), "SELECT transid || ' ' || repeat FROM transrepeat"), QStringLiteral("1 M@20261130"));
    // Opened for change, the dialog shows the rule.
    w->CurrentViewPage()->gridView()->grid()->setCurrentRow(0);
    QString seen;
    OnModal<TfrmTransInput>([&](TfrmTransInput *d) {
        seen = d->cboRepeat->currentText();
        d->btnSaveQuit->click();
    });
    w->actEditRecord->trigger();
    QCOMPARE(seen, QStringLiteral("每月"));
    // On 2026-12-13 only 2026-11-30 is due; 2026-12-31 is not yet.
    Clock::set(QDateTime(QDate(2026, 12, 13), QTime(8, 0)));
    QStringList rows;
    OnModal<TfrmRepeatDue>([&](TfrmRepeatDue *d) {
        for (int i = 0; i < d->lstDue->topLevelItemCount(); ++i)
            rows << d->lstDue->topLevelItem(i)->text(0) + ' ' + d->lstDue->topLevelItem(i)->text(2);
        d->btnOk->click();
    });
    w->repeatCommands()->CheckDue();
    // A transfer row shows its source and destination accounts joined by an arrow.
    QCOMPARE(rows, QStringList{"2026-11-30 工资卡 → 储蓄"});
    QCOMPARE(cell(w.get(), "SELECT count(*) FROM trans WHERE fromkind='工资卡' AND money=1000"), QStringLiteral("2"));
    QCOMPARE(w->CurrentViewPage()->gridView()->grid()->rowCount(), 2);
    // Two transfers now exist, and the rule has moved to the next step, 2026-12-31.
    QCOMPARE(cell(w.get(), "SELECT repeat FROM transrepeat"), QStringLiteral("M@20261231"));
}

QTEST_MAIN(TestRepeatGui)
#include "tst_repeat_gui.moc"
