/*
 * Drives the ledger view through a logged-in main window and checks what the user sees after each
 * action that reloads the grid. It compares heading texts with widths in display order, ids from
 * column 0, amounts from column 4, and whether Edit is enabled. init pins the clock so that this
 * month, last month, this year and today select known records, and cleanup restores it. seen reads
 * the header, and expectSetUp compares it and the rows to expected strings, naming the step in
 * every failure. The two tests feed it one path after another on records added through
 * StoreFixture.
 */
#include "GuiFixture.h"
#include "StoreFixture.h"
#include "app/Clock.h"
#include "dialogs/TfrmShouZhiInput.h"
#include "store/StoreGrid.h"
#include "views/ShouZhiView.h"
#include "widgets/FormHelpers.h"
#include "widgets/NumberBox.h"
#include "widgets/StoreGridView.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

// The ledger grid after every path that reopens its query: the same
// headings, widths, display positions, amount format, order and panes as
// after opening the view.
class TestLedgerGrid : public QObject {
    Q_OBJECT
private slots:
    // The clock is fixed before each test so the date ranges depend on it and not on when the test
    // runs; the record dates are chosen around it.
    void init() { Clock::set(QDateTime(QDate(2026, 12, 12), QTime(9, 0))); }
    void cleanup() { Clock::reset(); }
    void everyPathSetsUpTheGrid();
    void clickOnEmptySpaceKeepsTheRow();

private:
    static ShouZhiView *ledger(TfrmMain *w) { return static_cast<ShouZhiView *>(w->ViewFor(ViewShouZhi)); }
    /// What the user sees of the grid: headings in display order with their
    /// widths, the ids in display order and the amounts as shown.
    static QString seen(TfrmMain *w);
    static void expectSetUp(TfrmMain *w, const QString &ids, const QString &amounts, const char *path);
};

// Walks visual positions 0 to count-1 and maps each to its logical section, so a moved column
// shows up at a different place in the string; each entry is the heading text, a slash and the
// section width in pixels.
QString TestLedgerGrid::seen(TfrmMain *w)
{
    StoreGridView *view = ledger(w)->grid();
    QHeaderView *h = view->horizontalHeader();
    QAbstractItemModel *m = view->model();
    QStringList headings;
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        headings << m->headerData(logical, Qt::Horizontal).toString() + u'/' + QString::number(h->sectionSize(logical));
    }
    return headings.join(u' ');
}

void TestLedgerGrid::expectSetUp(TfrmMain *w, const QString &ids, const QString &amounts, const char *path)
{
    // The expected headings in display order; a column without its own width is written as /100
    // because of the replacement below.
    static const QString headings =
        "序号/45 日期/80 类别/50 子类/80 金额/80 支付方式/60 卡种/120 说明/140 分配到/80 来源/80 重复/80 "
        "外币/60 汇率/50 外币金额/80 交易号/100 导入批次/100 mark3/100 mark4/100";
    StoreGridView *view = ledger(w)->grid();
    QAbstractItemModel *m = view->model();
    QString shownHeadings = seen(w);
    // The default width of a column without its own is the header's.
    shownHeadings.replace(QStringLiteral("/%1").arg(view->horizontalHeader()->defaultSectionSize()), "/100");
    // The step name comes first in the message, so a failure says which path left the grid wrong.
    QVERIFY2(shownHeadings == headings, qPrintable(QStringLiteral("%1: %2").arg(path, shownHeadings)));
    QStringList shownIds, shownAmounts;
    // Rows are read in model order. Column 0 holds the id and column 4 the formatted amount, so
    // 1234.5 entered shows as 1,234.50 and 38 as 38.00.
    for (int r = 0; r < m->rowCount(); ++r) {
        shownIds << m->index(r, 0).data().toString();
        shownAmounts << m->index(r, 4).data().toString();
    }
    QVERIFY2(shownIds.join(u',') == ids, qPrintable(QStringLiteral("%1: ids %2").arg(path, shownIds.join(u','))));
    QVERIFY2(shownAmounts.join(u' ') == amounts,
             qPrintable(QStringLiteral("%1: amounts %2").arg(path, shownAmounts.join(u' '))));
    // Edit must be enabled exactly when the grid has at least one row, so an empty result such as
    // last year also checks that it is disabled.
    QVERIFY2(w->actEditRecord->isEnabled() == (m->rowCount() > 0), path);
}

void TestLedgerGrid::everyPathSetsUpTheGrid()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    TMoney &s = w->ShouZhiStore;
    // Entered out of date order: the default order puts id 2 first.
    StoreFixture::addLedger(s, "2026-12-05", "支出", "餐饮", "38", "午饭", "现金", "全家");
    StoreFixture::addLedger(s, "2026-12-01", "收入", "工资", "1234.5", "工资", "现金", "全家");
    StoreFixture::addLedger(s, "2026-11-20", "支出", "交通", "7.25", "打车", "现金", "孩子");
    auto *label = Find<QLabel>(w.get(), "lblDateRange");
    auto *zhichu = Find<QLabel>(w.get(), "panZhichu");

    // Opening the view sorts by date: id 3 (the earliest) first, then 2, then 1, even though they
    // were added as 1, 2, 3.
    w->Action("actFuncShouZhi")->trigger();
    expectSetUp(w.get(), "3,2,1", "7.25 1,234.50 38.00", "opening");

    // Searches: note, amount, between, search closed.
    w->Action("actSearch")->trigger();
    Find<QLineEdit>(w.get(), "txtSZSearchNoteKeyword")->setText("饭");
    Find<QPushButton>(w.get(), "btnSZSearchNote")->click();
    // The note keyword keeps only the record whose note contains it, and the expense pane totals
    // only the rows shown.
    expectSetUp(w.get(), "1", "38.00", "note search");
    QCOMPARE(zhichu->text(), QStringLiteral("支出: 38.00"));
    Find<QLineEdit>(w.get(), "txtSZSearchNoteKeyword")->clear();
    Find<QPushButton>(w.get(), "btnSZSearchNote")->click();
    // An empty keyword brings back all records instead of filtering on nothing.
    expectSetUp(w.get(), "3,2,1", "7.25 1,234.50 38.00", "empty note search");
    // With the combo left at its default comparison, 38 keeps 1,234.50 and 38.00 and drops 7.25.
    Find<NumberBox>(w.get(), "txtSZSearchMoney1")->setValue(38);
    Find<QPushButton>(w.get(), "btnSZSearchMoney")->click();
    expectSetUp(w.get(), "2,1", "1,234.50 38.00", "amount search");
    // Index 3 of the combo compares against both bounds: 1 to 40 keeps 7.25 and 38, and the
    // expense pane sums them to 45.25.
    Find<QComboBox>(w.get(), "cboSZSearchMoney")->setCurrentIndex(3);
    Find<NumberBox>(w.get(), "txtSZSearchMoney1")->setValue(1);
    Find<NumberBox>(w.get(), "txtSZSearchMoney2")->setValue(40);
    Find<QPushButton>(w.get(), "btnSZSearchMoney")->click();
    expectSetUp(w.get(), "3,1", "7.25 38.00", "amount between");
    QCOMPARE(zhichu->text(), QStringLiteral("支出: 45.25"));
    Find<QPushButton>(w.get(), "btnSZSearchClose")->click();
    expectSetUp(w.get(), "3,2,1", "7.25 1,234.50 38.00", "search closed");

    // Quick ranges and the range panel.
    w->Action("actShouZhiQueryThisMonth")->trigger();
    // With the fixed clock, this month holds ids 2 and 1, last month only id 3, this year all
    // three and last year none.
    expectSetUp(w.get(), "2,1", "1,234.50 38.00", "this month");
    w->Action("actShouZhiQueryLastMonth")->trigger();
    expectSetUp(w.get(), "3", "7.25", "last month");
    Find<QAction>(w.get(), "mnuSZDateThisyear")->trigger();
    expectSetUp(w.get(), "3,2,1", "7.25 1,234.50 38.00", "this year");
    Find<QAction>(w.get(), "mnuSZDateLastyear")->trigger();
    expectSetUp(w.get(), "", "", "last year");
    Find<QAction>(w.get(), "mnuSZMonth12")->trigger();
    expectSetUp(w.get(), "2,1", "1,234.50 38.00", "December");
    w->Action("actShouZhiQueryAll")->trigger();
    expectSetUp(w.get(), "3,2,1", "7.25 1,234.50 38.00", "all");
    // The range end equals record 2's date and record 2 is kept, so the end is inclusive; the
    // label shows both ends.
    w->Action("actShouZhiDateRange")->trigger();
    Find<QDateEdit>(w.get(), "dateShouZhiBegin")->setDate(QDate(2026, 11, 1));
    Find<QDateEdit>(w.get(), "dateShouZhiEnd")->setDate(QDate(2026, 12, 1));
    Find<QPushButton>(w.get(), "btnSZDR_OK")->click();
    expectSetUp(w.get(), "3,2", "7.25 1,234.50", "range panel");
    QCOMPARE(label->text(), QStringLiteral("从2026-11-01到2026-12-01"));
    // Cancelling the panel goes back to all records.
    Find<QPushButton>(w.get(), "btnSZDR_Cancel")->click();
    expectSetUp(w.get(), "3,2,1", "7.25 1,234.50 38.00", "range cancelled");

    // The daily strip: a day, another day, 确认, 关闭.
    w->Action("actShouZhiDay")->trigger();
    // The day strip opens on the clock's day, which has no record, so the grid is empty and Edit
    // is disabled.
    expectSetUp(w.get(), "", "", "today");
    // The slider picks the day of the month and requeries at once; day 5 holds record 1.
    Find<QSlider>(w.get(), "trackSZDay")->setValue(5);
    expectSetUp(w.get(), "1", "38.00", "day moved");
    // After the month box is changed and 确认 is pressed, the selected day in that month has no
    // record.
    Find<QSpinBox>(w.get(), "spinSZDayMonth")->setValue(11);
    Find<QPushButton>(w.get(), "btnSZDayOk")->click();
    expectSetUp(w.get(), "", "", "day strip 确认");
    // Day 20 of that month holds record 3.
    Find<QSlider>(w.get(), "trackSZDay")->setValue(20);
    expectSetUp(w.get(), "3", "7.25", "November 20");
    // Closing the strip returns to the range of the date boxes (December):
    // the daily view had put the view into range mode.
    Find<QPushButton>(w.get(), "btnSZCDayClose")->click();
    expectSetUp(w.get(), "2,1", "1,234.50 38.00", "day strip closed");
    w->Action("actShouZhiQueryAll")->trigger();

    // 继续增加: the grid behind the dialog, while the dialog is still open.
    bool checkedWhileOpen = false;
    // The callback runs once the input dialog is modal, and the checks inside it run with the
    // dialog still open. The flag records whether they passed, and it is checked after the dialog
    // has closed.
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        d->datDate->setDate(QDate(2026, 11, 1));
        d->txtMoney->setValue(5);
        // 继续增加 saves record 4 (5.00) and reloads the grid behind the dialog; the expense pane
        // becomes 38 + 7.25 + 5 = 50.25.
        d->btnSaveRecord->click();
        expectSetUp(w.get(), "4,3,2,1", "5.00 7.25 1,234.50 38.00", "继续增加");
        QCOMPARE(zhichu->text(), QStringLiteral("支出: 50.25"));
        checkedWhileOpen = !QTest::currentTestFailed();
        // This date is later than every other record, so record 5 sorts last.
        d->datDate->setDate(QDate(2026, 12, 31));
        d->txtMoney->setValue(0.5);
        d->btnSaveQuit->click();
    });
    // The trigger opens the dialog and returns only after 保存退出 has closed it.
    w->actInsertRecord->trigger();
    QVERIFY(checkedWhileOpen);
    expectSetUp(w.get(), "4,3,2,1,5", "5.00 7.25 1,234.50 38.00 0.50", "增加后确认");

    // Change and delete.
    ledger(w.get())->grid()->grid()->setCurrentRow(0);
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        d->datDate->setDate(QDate(2026, 12, 6));
        d->btnSaveQuit->click();
    });
    w->actEditRecord->trigger();
    expectSetUp(w.get(), "3,2,1,4,5", "7.25 1,234.50 38.00 5.00 0.50", "change");
    // Row 1 is now record 2, the only income; the preset yes answers the delete question.
    ledger(w.get())->grid()->grid()->setCurrentRow(1);
    Messages::setNextAnswer(true);
    w->actDeleteRecord->trigger();
    expectSetUp(w.get(), "3,1,4,5", "7.25 38.00 5.00 0.50", "delete");
    // With no income left, the balance is 0 minus 7.25 + 38 + 5 + 0.5, that is -50.75.
    QCOMPARE(Find<QLabel>(w.get(), "panYuE")->text(), QStringLiteral("余额: -50.75"));
}

// Clicks a row, then empty space below the rows, once plain and once with Ctrl. The current row
// and a single selected row must stay, so Edit opens the record that was clicked.
void TestLedgerGrid::clickOnEmptySpaceKeepsTheRow()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    StoreFixture::addLedger(w->ShouZhiStore, "2026-12-01", "支出", "餐饮", "38", "午饭", "现金", "全家");
    StoreFixture::addLedger(w->ShouZhiStore, "2026-12-02", "支出", "交通", "7.25", "打车", "现金", "全家");
    w->Action("actFuncShouZhi")->trigger();
    StoreGridView *view = ledger(w.get())->grid();
    // The window must be active before the clicks are sent, and the test stops if it cannot be
    // activated.
    QVERIFY(ActivateWindow(w.get()));
    view->setFocus();
    // The centre of row 1, column 3, is the click point for the second record.
    const QRect second = view->visualRect(view->model()->index(1, 3));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(view->grid()->currentRow(), 1);
    // Below the last row, and at the right of the last column.
    const QPoint below(second.center().x(), second.bottom() + 3 * second.height());
    // Confirms that the point hits no cell, so the later clicks really land on empty space.
    QVERIFY(!view->indexAt(below).isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, below);
    QCOMPARE(view->grid()->currentRow(), 1);
    QCOMPARE(view->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(view->selectionModel()->selectedRows().first().row(), 1);
    // A Ctrl-click on the same empty spot must also leave exactly one row selected.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, below);
    QCOMPARE(view->selectionModel()->selectedRows().size(), 1);
    QVERIFY(w->actEditRecord->isEnabled());
    QVERIFY(w->actDeleteRecord->isEnabled());
    // Change acts on the row the user sees selected.
    QString note;
    // The dialog is read for the note of the record it opened on; 打车 belongs to the row clicked,
    // not to row 0.
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        note = d->txtNote->text();
        d->close();
    });
    w->actEditRecord->trigger();
    QCOMPARE(note, QStringLiteral("打车"));
}

// QTEST_MAIN builds the application and runs every private slot in order. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestLedgerGrid)
#include "tst_ledger_grid.moc"
