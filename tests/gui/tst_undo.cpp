/*
 * Tests undo and redo of record changes through the main window's Ctrl+Z and Ctrl+Y, the history
 * window opened with Ctrl+H, and how the views and status panes follow. Each test logs in through
 * GuiFixture and seeds records straight into the stores. Comparing RecordSnapshot of the database
 * file before and after shows that an undo restores the records exactly. The clock is fixed before
 * every test, and one test moves it, so history entries get predictable times. OnModal handlers
 * are registered before the action that opens a dialog and drive it from inside.
 * Messages::setNextAnswer answers the confirmation questions ahead of time.
 */
#include "AccessibleNames.h"
#include "GuiFixture.h"
#include "RecordSnapshot.h"
#include "StoreFixture.h"
#include "app/Clock.h"
#include "dialogs/TfrmHistory.h"
#include "mainwindow/HistoryCommands.h"
#include "store/History.h"
#include "store/StoreGrid.h"
#include "views/View.h"
#include "widgets/NumberBox.h"
#include "widgets/StoreGridView.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

#include <sqlite3.h>

// Undo and redo as a family uses them: Ctrl+Z and Ctrl+Y in the main window
// after a change in any view, the record back exactly and shown, the panes
// following; the history window driven from the keyboard.
class TestUndo : public QObject {
    Q_OBJECT
private slots:
    void init() { Clock::set(QDateTime(QDate(2026, 12, 12), QTime(20, 15))); }
    void cleanup() { Clock::reset(); }
    void undoRedoInEachView_data();
    void undoRedoInEachView();
    void undoShowsTheViewOfTheTable();
    void undoBringsARecordOutsideTheRangeIntoSight();
    void undoShowsTheBudgetMonthOfTheRecord();
    void figuresFromOtherTablesFollowUndoAndRedo();
    void commandsFollowTheHistoryAndSurviveRestart();
    void newChangeClearsRedo();
    void statusOfAnUndoGoesWithTheNextChange_data();
    void statusOfAnUndoGoesWithTheNextChange();
    void refusedUndoWarnsAndChangesNothing();
    void ctrlZInADialogLeavesTheRecords();
    void historyWindowUndoesToAPointAndRedoes();
    void historyWindowNamesItsControls();

private:
    // Reads a status-bar label by object name; panes() gathers income, expense, balance and the
    // date-range label so a whole status bar can be compared at once.
    static QString pane(TfrmMain *w, const char *name) { return Find<QLabel>(w, name)->text(); }
    static QStringList panes(TfrmMain *w)
    {
        return {pane(w, "panShouru"), pane(w, "panZhichu"), pane(w, "panYuE"), pane(w, "lblDateRange")};
    }
    // The records live in this SQLite file in the user folder; RecordSnapshot reads it directly,
    // independent of the views.
    static QString dbPath(TfrmMain *w) { return w->User.UserFolder + "lumb.sqlite"; }
    static StoreGrid *grid(TfrmMain *w) { return w->CurrentViewPage()->gridView()->grid(); }
    // Returns 0 when no row is current. Seeded ids start at 1, so 0 stands for no selection in the
    // comparisons.
    static qlonglong selectedId(TfrmMain *w)
    {
        StoreGrid *g = grid(w);
        if (g->currentRow() < 0) return 0;
        return g->cellValue(g->currentRow(), g->columnIndex("id")).toLongLong();
    }
    // The window is activated first so the key sequence reaches the main window's shortcuts. A
    // failed activation ends only this helper, not the calling test.
    static void key(TfrmMain *w, const char *sequence)
    {
        QVERIFY(ActivateWindow(w));
        QTest::keySequence(w, QKeySequence(QString::fromLatin1(sequence)));
    }
    // Opens the store on the table only when it is unconnected or on another table, so repeated
    // calls do not reopen it.
    static TMoney &opened(TMoney &s, TfrmMain *w, const char *table)
    {
        if (!s.IsConnected() || s.TableName != QLatin1String(table)) s.Open(w->User.UserFolder, table);
        return s;
    }
    static void seedLedger(TfrmMain *w, const QString &date, const QString &money, const QString &kind = "支出")
    {
        // Income records get sub-category 工资 and any other kind gets 餐饮; note, account and
        // assignee are fixed.
        StoreFixture::addLedger(w->ShouZhiStore, date, kind, kind == "收入" ? "工资" : "餐饮", money, "晚饭", "现金", "全家");
    }
    // Each branch leaves exactly two records in the table its view shows, which undoRedoInEachView
    // checks as rowCount 2. The budget branch also adds a ledger expense. Any table name other
    // than the first three seeds the price table.
    static void seed(TfrmMain *w, const QString &table)
    {
        if (table == "shouzhi") {
            seedLedger(w, "2026-12-01", "8000", "收入");
            seedLedger(w, "2026-12-03", "38");
        } else if (table == "trans") {
            TMoney &t = opened(w->TransStore, w, "trans");
            t.InsertValues({"2026-12-02", "现金", "工商银行借记卡", "500", "存钱", "", "", "0", "0", "", "", ""});
            t.InsertValues({"2026-12-05", "工商银行借记卡", "支付宝", "200", "", "", "", "0", "0", "", "", ""});
        } else if (table == "budget") {
            TMoney &b = opened(w->BudgetStore, w, "budget");
            b.InsertValues({"2026", "12", "交通", "300", "0", "0", "", "支出", "", "", "", "", ""});
            b.InsertValues({"2026", "12", "服装", "500", "0", "0", "", "支出", "", "", "", "", ""});
            seedLedger(w, "2026-12-03", "38");
        } else {
            TMoney &p = opened(w->PriceStore, w, "price");
            p.InsertValues({"2026-12-01", "鸡蛋", "斤", "6.5", ""});
            p.InsertValues({"2026-12-02", "面粉", "公斤", "4", ""});
        }
    }
};

// Four views times three operations (add, edit, delete) give twelve rows, named by table and
// operation, for example "trans 修改".
void TestUndo::undoRedoInEachView_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("amountBox");
    QTest::addColumn<QString>("op");
    struct V { const char *table, *open, *box; };
    const V views[] = {{"shouzhi", "actFuncShouZhi", "txtMoney"},
                       {"trans", "actFuncTrans", "txtMoney"},
                       {"budget", "actFuncBudget", "txtMoneyBudget"},
                       {"price", "actFuncPrice", "txtMoney"}};
    for (const V &v : views)
        for (const char *op : {"增加", "修改", "删除"})
            QTest::newRow(qPrintable(QString::fromLatin1(v.table) + u' ' + QString::fromUtf8(op)))
                << v.table << v.open << v.box << QString::fromUtf8(op);
}

void TestUndo::undoRedoInEachView()
{
    QFETCH(QString, table);
    QFETCH(QString, open);
    QFETCH(QString, amountBox);
    QFETCH(QString, op);
    GuiFixture fx;
    auto w = fx.loggedIn();
    seed(w.get(), table);
    w->Action(open)->trigger();
    View *view = w->CurrentViewPage();
    QVERIFY(view->showsTable(table));
    StoreGrid *g = grid(w.get());
    QCOMPARE(g->rowCount(), 2);
    const QStringList before = RecordSnapshot(dbPath(w.get()));
    const QStringList panesBefore = panes(w.get());

    // The change, through the view's own commands and entry dialog.
    qlonglong id = 0;
    // Deleting takes the second row and answers the confirmation with yes; its id is kept to check
    // the selection after undo.
    if (op == "删除") {
        g->setCurrentRow(1);
        id = g->cellValue(1, g->columnIndex("id")).toLongLong();
        Messages::setNextAnswer(true);
        w->actDeleteRecord->trigger();
    } else {
        // Editing takes the first row; adding has no id yet, so id stays 0.
        if (op == "修改") {
            g->setCurrentRow(0);
            id = g->cellValue(0, g->columnIndex("id")).toLongLong();
        }
        // The same dialog handler serves add and edit. It sets the amount to 1234.5 and fills, for
        // some tables on add, a field that would otherwise leave the record unsaved or asked
        // about.
        OnModal<QDialog>([&](QDialog *d) {
            Find<NumberBox>(d, amountBox)->setValue(1234.5);
            if (table == "price" && op == "增加") Find<QComboBox>(d, "cboGoodsName")->setEditText("大米");
            // From the first account to another (a transfer to itself is asked about).
            if (table == "trans" && op == "增加") Find<QComboBox>(d, "cboToKind")->setEditText("支付宝");
            if (table == "budget" && op == "增加") {
                auto *sub = Find<QComboBox>(d, "cboSubKind");
                sub->setCurrentIndex(sub->findText("医疗"));
            }
            Find<QPushButton>(d, "btnSaveQuit")->click();
        });
        (op == "增加" ? w->actInsertRecord : w->actEditRecord)->trigger();
    }
    const QStringList after = RecordSnapshot(dbPath(w.get()));
    QVERIFY(after != before);
    const QStringList panesAfter = panes(w.get());
    HistoryCommands *h = w->historyCommands();
    QVERIFY(h->actUndoRecord->isEnabled());
    QVERIFY(!h->actRedoRecord->isEnabled());
    // The undo tooltip begins with "撤销：" and the operation's name, so it tells what Ctrl+Z would
    // undo.
    QVERIFY2(h->actUndoRecord->toolTip().startsWith(QStringLiteral("撤销：") + op), qPrintable(h->actUndoRecord->toolTip()));

    // Ctrl+Z: the records byte for byte as before, the view with the record selected.
    key(w.get(), "Ctrl+Z");
    // Undo restores the database exactly, keeps the same view page and reports "已撤销：" plus the
    // operation.
    QCOMPARE(RecordSnapshot(dbPath(w.get())), before);
    QCOMPARE(w->CurrentViewPage(), view);
    QVERIFY2(pane(w.get(), "panMessage").startsWith(QStringLiteral("已撤销：") + op), qPrintable(pane(w.get(), "panMessage")));
    // After undoing an add the record no longer exists, so only edit and delete check that their
    // record is selected again.
    if (op != "增加") QCOMPARE(selectedId(w.get()), id);
    QCOMPARE(grid(w.get())->rowCount(), 2);
    QCOMPARE(panes(w.get()), panesBefore);
    QVERIFY(h->actRedoRecord->isEnabled());

    // Ctrl+Y: the change again, exactly.
    key(w.get(), "Ctrl+Y");
    QCOMPARE(RecordSnapshot(dbPath(w.get())), after);
    QVERIFY(pane(w.get(), "panMessage").startsWith(QStringLiteral("已重做：") + op));
    // Redoing an add recreates the record with id 3, after the two seeded ids 1 and 2; after
    // redoing a delete there is no record to select.
    if (op != "删除") QCOMPARE(selectedId(w.get()), op == "增加" ? 3 : id);
    QCOMPARE(panes(w.get()), panesAfter);
    // The only redo step has been used, so redo is disabled again.
    QVERIFY(!h->actRedoRecord->isEnabled());
}

void TestUndo::undoShowsTheViewOfTheTable()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    seedLedger(w.get(), "2026-12-01", "8000", "收入");
    seedLedger(w.get(), "2026-12-03", "38");
    w->Action("actFuncShouZhi")->trigger();
    StoreGrid *g = grid(w.get());
    g->setCurrentRow(1);
    Messages::setNextAnswer(true);
    w->actDeleteRecord->trigger();
    const QString expense = pane(w.get(), "panZhichu");
    QCOMPARE(expense, QStringLiteral("支出: 0.00"));
    // In another view, Ctrl+Z brings the ledger back with the record selected.
    w->Action("actFuncPrice")->trigger();
    QCOMPARE(w->windowTitle(), QStringLiteral("Velora-理财账本-物品单价"));
    key(w.get(), "Ctrl+Z");
    QCOMPARE(w->windowTitle(), QStringLiteral("Velora-理财账本-收支"));
    QCOMPARE(w->Main.CurrentView, int(ViewShouZhi));
    // Row 1 was the second seeded record, id 2. The balance then reads 8000 income - 38 expense =
    // 7962.00.
    QCOMPARE(selectedId(w.get()), 2);
    QCOMPARE(pane(w.get(), "panMessage"), QStringLiteral("已撤销：删除 2026-12-03 餐饮 38.00"));
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 38.00"));
    QCOMPARE(pane(w.get(), "panYuE"), QStringLiteral("余额: 7,962.00"));
}

void TestUndo::undoBringsARecordOutsideTheRangeIntoSight()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    seedLedger(w.get(), "2025-06-18", "120");
    seedLedger(w.get(), "2026-12-03", "38");
    w->Action("actFuncShouZhi")->trigger();
    grid(w.get())->setCurrentRow(0);
    Messages::setNextAnswer(true);
    w->actDeleteRecord->trigger();
    // The this-month query shows only December 2026, so the restored June 2025 record would be
    // hidden without a change of range.
    w->Action("actShouZhiQueryThisMonth")->trigger();
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("从2026-12-01到2026-12-31"));
    key(w.get(), "Ctrl+Z");
    // The ledger shows the record's month, the record selected.
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("从2025-06-01到2025-06-30"));
    QCOMPARE(grid(w.get())->rowCount(), 1);
    QCOMPARE(selectedId(w.get()), 1);
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 120.00"));
    QCOMPARE(pane(w.get(), "panMessage"), QStringLiteral("已撤销：删除 2025-06-18 餐饮 120.00"));
}

void TestUndo::undoShowsTheBudgetMonthOfTheRecord()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    // The budget record is deleted through the store, not the view, and the view opens on the
    // current month. Undo still turns the view to the restored record's March.
    TMoney &b = opened(w->BudgetStore, w.get(), "budget");
    b.InsertValues({"2026", "3", "交通", "300", "0", "0", "", "支出", "", "", "", "", ""});
    b.InsertValues({"2026", "12", "交通", "200", "0", "0", "", "支出", "", "", "", "", ""});
    b.DeleteById(1);
    w->Action("actFuncBudget")->trigger();
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("2026年12月"));
    key(w.get(), "Ctrl+Z");
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("2026年3月"));
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 300.00"));
    QCOMPARE(selectedId(w.get()), 1);
    QCOMPARE(pane(w.get(), "panMessage"), QStringLiteral("已撤销：删除 2026年3月 交通 300.00"));
}

// What other views compute from the records (what a budget's month spent,
// the accounts' balances) shows the restored records when the view is next
// shown, after an undo and after a redo.
void TestUndo::figuresFromOtherTablesFollowUndoAndRedo()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    StoreFixture::addLedger(w->ShouZhiStore, "2026-12-03", "支出", "交通", "120", "车票");
    opened(w->BudgetStore, w.get(), "budget").InsertValues({"2026", "12", "交通", "300", "0", "0", "", "支出", "", "", "", "", ""});
    opened(w->TransStore, w.get(), "trans").InsertValues({"2026-12-05", "现金", "支付宝", "200", "", "", "", "0", "0", "", "", ""});
    // Returns the first row's text in the named column, or an empty string when the grid has no
    // rows.
    auto cell = [&](const char *field) {
        StoreGrid *g = grid(w.get());
        return g->rowCount() ? g->cellText(0, g->columnIndex(field)) : QString();
    };
    auto budgetFigures = [&] {
        w->Action("actFuncBudget")->trigger();
        return cell("money_real") + u' ' + cell("percent");
    };
    // Opens the transfer view, switches to balances with actTransBal, reads the given account's
    // balance and toggles back. The next test step therefore starts from the transfer list.
    auto balance = [&](const char *account) {
        w->Action("actFuncTrans")->trigger();
        Find<QAction>(w.get(), "actTransBal")->trigger();
        StoreGrid *g = grid(w.get());
        QString out;
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->cellText(r, g->columnIndex("transkind")) == QString::fromUtf8(account)) out = g->cellText(r, g->columnIndex("yue"));
        Find<QAction>(w.get(), "actTransBal")->trigger(); // back to the transfers
        return out;
    };
    // The category analysis opens on the expenses by day.
    auto analysis = [&] {
        w->Action("actFuncSZKind")->trigger();
        return pane(w.get(), "panZhichu");
    };
    // The 交通 budget of 300 has 120 spent: 120 / 300 = 40.00%.
    QCOMPARE(budgetFigures(), QStringLiteral("120.00 40.00%"));
    QCOMPARE(analysis(), QStringLiteral("支出: 120.00"));
    QCOMPARE(balance("支付宝"), QStringLiteral("200.00"));

    // The ledger record deleted; Ctrl+Z pressed in the analysis.
    w->Action("actFuncShouZhi")->trigger();
    grid(w.get())->setCurrentRow(0);
    Messages::setNextAnswer(true);
    w->actDeleteRecord->trigger();
    QCOMPARE(budgetFigures(), QStringLiteral("0.00 0.00%"));
    QCOMPARE(analysis(), QStringLiteral("支出: 0.00"));
    key(w.get(), "Ctrl+Z");
    // Ctrl+Z was pressed in the category analysis, yet undo shows the ledger with the restored
    // record. The budget and analysis figures count it again once their views are reopened.
    QCOMPARE(w->Main.CurrentView, int(ViewShouZhi));
    QCOMPARE(selectedId(w.get()), 1);
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 120.00"));
    QCOMPARE(budgetFigures(), QStringLiteral("120.00 40.00%"));
    QCOMPARE(analysis(), QStringLiteral("支出: 120.00"));
    key(w.get(), "Ctrl+Y");
    QCOMPARE(budgetFigures(), QStringLiteral("0.00 0.00%"));
    QCOMPARE(analysis(), QStringLiteral("支出: 0.00"));

    // The transfer deleted; Ctrl+Z pressed while the balances are shown.
    w->Action("actFuncTrans")->trigger();
    grid(w.get())->setCurrentRow(0);
    Messages::setNextAnswer(true);
    w->actDeleteRecord->trigger();
    QCOMPARE(balance("支付宝"), QStringLiteral("0.00"));
    Find<QAction>(w.get(), "actTransBal")->trigger();
    // The balances are shown as their own view, ViewTransBal; undo of the transfer returns to the
    // transfer list, ViewTrans.
    QCOMPARE(w->Main.CurrentView, int(ViewTransBal));
    key(w.get(), "Ctrl+Z");
    // The transfers, the record selected; the balances count it again.
    QCOMPARE(w->Main.CurrentView, int(ViewTrans));
    QCOMPARE(selectedId(w.get()), 1);
    QCOMPARE(balance("支付宝"), QStringLiteral("200.00"));
    // The only transfer moved 200 from 现金 to 支付宝, so the cash balance is -200.00.
    QCOMPARE(balance("现金"), QStringLiteral("-200.00"));
    key(w.get(), "Ctrl+Y");
    QCOMPARE(balance("支付宝"), QStringLiteral("0.00"));
}

void TestUndo::commandsFollowTheHistoryAndSurviveRestart()
{
    // Both logins use the same fixture. The first window is closed at the end of the block, so the
    // second login sees only what was stored.
    GuiFixture fx;
    QStringList before;
    {
        auto w = fx.loggedIn();
        HistoryCommands *h = w->historyCommands();
        QVERIFY(!h->actUndoRecord->isEnabled());
        QVERIFY(!h->actRedoRecord->isEnabled());
        QCOMPARE(h->actUndoRecord->shortcut(), QKeySequence("Ctrl+Z"));
        QCOMPARE(h->actRedoRecord->shortcut(), QKeySequence("Ctrl+Y"));
        QCOMPARE(h->actFuncHistory->shortcut(), QKeySequence("Ctrl+H"));
        // The three commands sit in the group "系统/工具".
        for (const char *name : {"btnBar_actUndoRecord", "btnBar_actRedoRecord", "btnBar_actFuncHistory"})
            QCOMPARE(Find<QToolButton>(w.get(), name)->parentWidget()->objectName(), QStringLiteral("groupBar3"));
        seedLedger(w.get(), "2026-12-03", "38");
        before = RecordSnapshot(dbPath(w.get()));
        // A change made by any path enables undo, and the hint names it.
        w->ShouZhiStore.UpdateValues({"", "2026-12-03", "支出", "餐饮", "40", "现金", "", "晚饭", "", "", "0", "0", "全家",
                                      "", "", "", "", ""},
                                     "id", "1");
        QVERIFY(h->actUndoRecord->isEnabled());
        QCOMPARE(h->actUndoRecord->statusTip(), QStringLiteral("撤销：修改 2026-12-03 餐饮 38.00→40.00"));
        w->close();
    }
    // The next start: the history is still there.
    auto w = fx.loggedIn();
    HistoryCommands *h = w->historyCommands();
    QVERIFY(h->actUndoRecord->isEnabled());
    key(w.get(), "Ctrl+Z");
    QCOMPARE(RecordSnapshot(dbPath(w.get())), before);
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 38.00"));
    QCOMPARE(pane(w.get(), "panMessage"), QStringLiteral("已撤销：修改 2026-12-03 餐饮 38.00→40.00"));
    // The second Ctrl+Z undoes the seeded insert, leaving no records. Undo is then disabled, its
    // tip falls back to the plain "撤销", and both steps wait for redo.
    key(w.get(), "Ctrl+Z"); // the first record's add
    QCOMPARE(RecordSnapshot(dbPath(w.get())), QStringList());
    QVERIFY(!h->actUndoRecord->isEnabled());
    QCOMPARE(h->actUndoRecord->statusTip(), QStringLiteral("撤销"));
    QVERIFY(h->actRedoRecord->isEnabled());
}

void TestUndo::newChangeClearsRedo()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    seedLedger(w.get(), "2026-12-03", "38");
    seedLedger(w.get(), "2026-12-04", "12");
    // Undoing the second seed enables redo; the new entry through the dialog then empties the redo
    // list, and Ctrl+Y changes nothing.
    key(w.get(), "Ctrl+Z");
    QVERIFY(w->historyCommands()->actRedoRecord->isEnabled());
    OnModal<QDialog>([&](QDialog *d) {
        Find<NumberBox>(d, "txtMoney")->setValue(5);
        Find<QPushButton>(d, "btnSaveQuit")->click();
    });
    w->actInsertRecord->trigger();
    QVERIFY(!w->historyCommands()->actRedoRecord->isEnabled());
    const QStringList now = RecordSnapshot(dbPath(w.get()));
    key(w.get(), "Ctrl+Y"); // nothing to redo: nothing happens
    QCOMPARE(RecordSnapshot(dbPath(w.get())), now);
}

void TestUndo::statusOfAnUndoGoesWithTheNextChange_data()
{
    QTest::addColumn<bool>("redo");
    QTest::addColumn<bool>("throughDialog");
    QTest::newRow("undo, then a change in the store") << false << false;
    QTest::newRow("undo, then an entry dialog") << false << true;
    QTest::newRow("redo, then a change in the store") << true << false;
    QTest::newRow("redo, then an entry dialog") << true << true;
}

void TestUndo::statusOfAnUndoGoesWithTheNextChange()
{
    QFETCH(bool, redo);
    QFETCH(bool, throughDialog);
    GuiFixture fx;
    auto w = fx.loggedIn();
    seedLedger(w.get(), "2026-12-03", "38");
    seedLedger(w.get(), "2026-12-04", "12");
    w->Action("actFuncShouZhi")->trigger();
    key(w.get(), "Ctrl+Z");
    if (redo) key(w.get(), "Ctrl+Y");
    const QString said = redo ? QStringLiteral("已重做：增加 2026-12-04 餐饮 12.00") : QStringLiteral("已撤销：增加 2026-12-04 餐饮 12.00");
    QCOMPARE(pane(w.get(), "panMessage"), said);
    // Another command's message is not ours to take away.
    w->showStatus(QStringLiteral("别的消息"));
    seedLedger(w.get(), "2026-12-05", "1");
    QCOMPARE(pane(w.get(), "panMessage"), QStringLiteral("别的消息"));
    key(w.get(), "Ctrl+Z");
    QCOMPARE(pane(w.get(), "panMessage"), QStringLiteral("已撤销：增加 2026-12-05 餐饮 1.00"));
    if (throughDialog) {
        OnModal<QDialog>([&](QDialog *d) {
            Find<NumberBox>(d, "txtMoney")->setValue(5);
            Find<QPushButton>(d, "btnSaveQuit")->click();
        });
        w->actInsertRecord->trigger();
    } else {
        seedLedger(w.get(), "2026-12-06", "7");
    }
    // The undone step can no longer be redone: the words about it go too (the
    // entry dialog's first-time hint may take the pane instead).
    const QString left = pane(w.get(), "panMessage");
    QVERIFY2(!left.contains(QStringLiteral("已撤销")) && !left.contains(QStringLiteral("已重做")), qPrintable(left));
    if (!throughDialog) QCOMPARE(left, QString());
    QVERIFY(!w->historyCommands()->actRedoRecord->isEnabled());
}

void TestUndo::refusedUndoWarnsAndChangesNothing()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    seedLedger(w.get(), "2026-12-03", "38");
    // Another program changes the record behind the program's back.
    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open(dbPath(w.get()).toUtf8().constData(), &other), SQLITE_OK);
    // Dropping the history trigger lets the update bypass the history. Undoing the insert must
    // then refuse, because record 1 changed after the recorded step.
    QCOMPARE(sqlite3_exec(other, "DROP TRIGGER velora_hist_shouzhi_update; UPDATE shouzhi SET note='改过' WHERE id=1",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    sqlite3_close(other);
    const QStringList now = RecordSnapshot(dbPath(w.get()));
    Messages::clear();
    key(w.get(), "Ctrl+Z");
    // The refusal is a warning naming the step and the record; the records stay as they were, and
    // the step stays undoable.
    QCOMPARE(Messages::last().kind, Messages::Kind::Warning);
    QCOMPARE(Messages::last().text, QStringLiteral("无法撤销“增加 2026-12-03 餐饮 38.00”：收支中第 1 号记录在这次操作之后又被修改过。"
                                                   "\r\n为了不覆盖后来的修改，没有撤销任何内容。"));
    QCOMPARE(RecordSnapshot(dbPath(w.get())), now);
    QVERIFY(w->historyCommands()->actUndoRecord->isEnabled());
}

void TestUndo::ctrlZInADialogLeavesTheRecords()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    seedLedger(w.get(), "2026-12-03", "38");
    const QStringList now = RecordSnapshot(dbPath(w.get()));
    QString noteAfter;
    // Ctrl+Z inside the entry dialog undoes the typed note in the line edit, and likewise in the
    // amount box. The dialog is then cancelled, so the records and the seeded step are untouched.
    OnModal<QDialog>([&](QDialog *d) {
        QVERIFY(ActivateWindow(d));
        auto *note = Find<QLineEdit>(d, "txtNote");
        note->setFocus();
        QTest::keyClicks(note, "abc");
        // Ctrl+Z in the dialog is the text box's own undo, never the records'.
        QTest::keySequence(note, QKeySequence("Ctrl+Z"));
        noteAfter = note->text();
        QTest::keySequence(Find<NumberBox>(d, "txtMoney"), QKeySequence("Ctrl+Z"));
        d->reject();
    });
    w->actInsertRecord->trigger();
    QCOMPARE(noteAfter, QString());
    QCOMPARE(RecordSnapshot(dbPath(w.get())), now);
    QVERIFY(w->historyCommands()->actUndoRecord->isEnabled());
}

void TestUndo::historyWindowUndoesToAPointAndRedoes()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    seedLedger(w.get(), "2026-12-01", "8000", "收入");
    const QStringList first = RecordSnapshot(dbPath(w.get()));
    // Moving the clock gives the later three changes 20:16:30, against 20:15:00 for the first. The
    // list shows them newest first.
    Clock::set(QDateTime(QDate(2026, 12, 12), QTime(20, 16, 30)));
    seedLedger(w.get(), "2026-12-03", "38");
    TMoney &t = opened(w->TransStore, w.get(), "trans");
    t.InsertValues({"2026-12-05", "现金", "支付宝", "200", "", "", "", "0", "0", "", "", ""});
    // Deleting the income record through the store adds the fourth history entry.
    w->ShouZhiStore.DeleteById(1);
    w->Action("actFuncShouZhi")->trigger();

    QStringList lines;
    OnModal<TfrmHistory>([&](TfrmHistory *d) {
        QVERIFY(ActivateWindow(d));
        QCOMPARE(d->windowTitle(), QStringLiteral("Velora-理财账本-操作历史"));
        QTreeWidget *list = d->lstHistory;
        QCOMPARE(d->focusWidget(), list);
        QCOMPARE(list->topLevelItemCount(), 4);
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < list->columnCount(); ++c) cells << list->topLevelItem(i)->text(c);
            lines << cells.join(" | ");
        }
        QCOMPARE(d->lblHistoryLimit->text(), QStringLiteral("共 4 项操作；保留最近的 1000 项。"));
        // Down twice to the second change, Enter: three changes back after a question.
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        QVERIFY(d->btnHistoryUndo->isDefault());
        Messages::setNextAnswer(true);
        QTest::keyClick(list, Qt::Key_Return);
    });
    key(w.get(), "Ctrl+H");
    QCOMPARE(lines, (QStringList{
                        "2026-12-12 20:16:30 | 收支 | 删除 2026-12-01 工资 | 8,000.00 | ",
                        "2026-12-12 20:16:30 | 转账记录 | 增加 2026-12-05 现金→支付宝 | 200.00 | ",
                        "2026-12-12 20:16:30 | 收支 | 增加 2026-12-03 餐饮 | 38.00 | ",
                        "2026-12-12 20:15:00 | 收支 | 增加 2026-12-01 工资 | 8,000.00 | ",
                    }));
    QCOMPARE(Messages::last().text, QStringLiteral("将撤销最近的 3 项操作，直到“增加 2026-12-03 餐饮 38.00”。\r\n是否继续？"));
    // Only the first income record remains, as right after it was added.
    QCOMPARE(RecordSnapshot(dbPath(w.get())), first);
    QCOMPARE(pane(w.get(), "panMessage"), QStringLiteral("已撤销 3 项操作，直到：增加 2026-12-03 餐饮 38.00"));
    QCOMPARE(grid(w.get())->rowCount(), 1); // the ledger shows what is left
    QCOMPARE(pane(w.get(), "panShouru"), QStringLiteral("收入: 8,000.00"));

    // The undone changes wait for redo, marked; redo up to the transfer.
    OnModal<TfrmHistory>([&](TfrmHistory *d) {
        QVERIFY(ActivateWindow(d));
        QTreeWidget *list = d->lstHistory;
        // Rows undone are marked "已撤销" in column 4, while the still-applied oldest row is not.
        // With the selection on an undone row, undo is disabled and redo is the default button.
        QCOMPARE(list->topLevelItem(0)->text(4), QStringLiteral("已撤销"));
        QCOMPARE(list->topLevelItem(2)->text(4), QStringLiteral("已撤销"));
        QCOMPARE(list->topLevelItem(3)->text(4), QString());
        QVERIFY(!d->btnHistoryUndo->isEnabled());
        QVERIFY(d->btnHistoryRedo->isDefault());
        // One Down selects the transfer. Redo reapplies the undone steps from the oldest up to it,
        // two steps, and shows the transfer view with that record selected.
        QTest::keyClick(list, Qt::Key_Down);
        Messages::setNextAnswer(true);
        QTest::keyClick(list, Qt::Key_Return);
    });
    w->historyCommands()->actFuncHistory->trigger();
    QCOMPARE(w->Main.CurrentView, int(ViewTrans));
    QCOMPARE(selectedId(w.get()), 1);
    QCOMPARE(pane(w.get(), "panMessage"), QStringLiteral("已重做 2 项操作，直到：增加 2026-12-05 现金→支付宝 200.00"));
    // The redone 38 expense joins the income record; the income delete stays undone, so the ledger
    // has two rows.
    QCOMPARE(w->ShouZhiStore.CountRows("shouzhi"), 2);

    // Esc closes the window and changes nothing.
    const QStringList now = RecordSnapshot(dbPath(w.get()));
    OnModal<TfrmHistory>([&](TfrmHistory *d) {
        QVERIFY(ActivateWindow(d));
        // Esc closes the history window without any undo or redo.
        QTest::keyClick(d->lstHistory, Qt::Key_Escape);
    });
    w->historyCommands()->actFuncHistory->trigger();
    QCOMPARE(RecordSnapshot(dbPath(w.get())), now);
}

void TestUndo::historyWindowNamesItsControls()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    seedLedger(w.get(), "2026-12-03", "38");
    OnModal<TfrmHistory>([&](TfrmHistory *d) {
        const QStringList unnamed = UnnamedInputs(d);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join("\n")));
        // The list's accessible name tells a screen reader that the newest operation is on top.
        QCOMPARE(QAccessible::queryAccessibleInterface(d->lstHistory)->text(QAccessible::Name),
                 QStringLiteral("操作历史（最近的操作在最上面）"));
        d->reject();
    });
    w->historyCommands()->actFuncHistory->trigger();
}

QTEST_MAIN(TestUndo)
#include "tst_undo.moc"
