/*
 * Checks the undo history of record changes made through `TMoney` stores. A change made directly
 * or inside a `HistoryStep` becomes a numbered step, with its view, description, row count and
 * sum. `History`, built on a store, lists the steps newest first and can undo or redo one step, or
 * every step up to a chosen one. Each test compares whole-database snapshots before and after.
 * Some tests use `outside` to change the file on a second SQLite connection after dropping the
 * history triggers, which shows how undo refuses. `init` fixes the clock, so that step times are
 * predictable.
 */
#include "RecordSnapshot.h"
#include "StoreFixture.h"
#include "app/Clock.h"
#include "settings/IniFile.h"
#include "import/BillImport.h"
#include "store/History.h"
#include "store/StoreGrid.h"

#include <QtTest>

#include <sqlite3.h>

// The history of record changes: every change of every record table is kept
// with the change itself, undone and redone exactly, refused when the record
// changed since, bounded, and kept across restarts.
class TestHistory : public QObject {
    Q_OBJECT
private slots:
    // Every step made in a test is stamped with this fixed time, and `undoAfterRestart` compares
    // against it.
    void init() { Clock::set(QDateTime(QDate(2026, 12, 12), QTime(9, 30, 5))); }
    void cleanup() { Clock::reset(); }
    void undoRedoEachTable_data();
    void undoRedoEachTable();
    void deletedRowComesBackExactly();
    void undoAfterRestart();
    void refusedWhenRowChangedSince_data();
    void refusedWhenRowChangedSince();
    void refusedUndoOfDeleteWhenIdTaken();
    void plainUndoLeavesOtherComputersSteps_data();
    void plainUndoLeavesOtherComputersSteps();
    void renameIsOneStepUndoneFirst();
    void redoClearedByNewChange();
    void unchangedUpdateMakesNoStep();
    void importIsOneStep();
    void billImportIsOneStep();
    void failedActionLeavesNothing();
    void stepSpansStores();
    void historyBound_data();
    void historyBound();
    void undoToPoint();
    void undoToPointRefusedAsAWhole();
    void changeFailsWhenItsEntryCannotBeWritten();
    void scratchTablesKeepNoHistory();
    void descriptions_data();
    void descriptions();

private:
    /// Values for columns 2 … FieldCount of the store's table: row `n` of a
    /// test, every column filled after its type.
    static QStringList rowValues(const TMoney &s, int n)
    {
        QStringList v;
        // Column 0 is the id and is skipped, so the list fits `InsertValues`. `n` makes each
        // generated row differ from the others.
        for (int c = 1; c < s.FieldCount; ++c) {
            const TColumnDef &d = s.FieldDefs[size_t(c)];
            // Row n is dated on day n + 1 of December 2026, padded to two digits.
            if (d.Name == "date") v << QStringLiteral("2026-12-%1").arg(n + 1, 2, 10, QLatin1Char('0'));
            else if (d.Name == "year") v << "2026";
            else if (d.Name == "month") v << "12";
            else if (d.SqlType == "float") v << QStringLiteral("%1.25").arg(10 * n + c);
            else if (d.SqlType == "integer") v << QString::number(n * 100 + c);
            else v << QStringLiteral("%1-%2").arg(d.Name).arg(n);
        }
        return v;
    }
    static int count(TMoney &s, const QString &sql)
    {
        // Reads the first column of a query's single row as an int, for counts and maxima.
        return int(s.Connection().scalar(SqlClause::Raw(sql)).toLongLong());
    }
    /// Runs SQL on a connection of its own, as another program would.
    static void outside(const QString &dbPath, const QString &sql)
    {
        // This connection is separate from the store's, so its statements run without the store's
        // code. The SQLite error text is copied before it is freed.
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(dbPath.toUtf8().constData(), &db), SQLITE_OK);
        char *err = nullptr;
        const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
        const QString message = QString::fromUtf8(err ? err : "");
        sqlite3_free(err);
        sqlite3_close(db);
        // The result is checked after the connection is closed, so a failed statement does not
        // leave the database open.
        QVERIFY2(rc == SQLITE_OK, qPrintable(message));
    }
};

void TestHistory::undoRedoEachTable_data()
{
    // One row for each record table and each kind of change, named like "shouzhi add".
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("op");
    for (const QString &t : RecordTables())
        for (const char *op : {"add", "change", "delete"})
            QTest::newRow(qPrintable(t + u' ' + QString::fromLatin1(op))) << t << QString::fromLatin1(op);
}

void TestHistory::undoRedoEachTable()
{
    QFETCH(QString, table);
    QFETCH(QString, op);
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, table);
    // Three starting rows. Each insert is itself a step, and the end of the test undoes them.
    for (int n = 1; n <= 3; ++n) s.InsertValues(rowValues(s, n));
    const QStringList before = RecordSnapshot(fx.dbPath());
    QCOMPARE(before.size(), 3);
    if (op == "add") s.InsertValues(rowValues(s, 7));
    else if (op == "change") {
        // `UpdateValues` expects a slot for the id column first, which is left empty here. The row
        // is picked by the `"id", "2"` arguments.
        QStringList values{QString()};
        values << rowValues(s, 8);
        s.UpdateValues(values, "id", "2");
    } else s.DeleteById(2);
    const QStringList after = RecordSnapshot(fx.dbPath());
    QVERIFY(after != before);

    // `History` is built on the store whose changes were just made, and it reads the steps those
    // changes left.
    History h(s);
    QVERIFY(h.CanUndo());
    QVERIFY(!h.CanRedo());
    HistoryOutcome undone = h.Undo();
    QVERIFY2(undone.done, qPrintable(undone.message));
    QCOMPARE(RecordSnapshot(fx.dbPath()), before);
    QCOMPARE(undone.table, table);
    QCOMPARE(undone.rowId, op == "add" ? 0LL : 2LL); // the restored row, or none for an undone add
    QVERIFY(h.CanRedo());
    HistoryOutcome redone = h.Redo();
    QVERIFY2(redone.done, qPrintable(redone.message));
    QCOMPARE(RecordSnapshot(fx.dbPath()), after);
    // Redoing an add recreates the row as id 4, after ids 1 to 3. Redoing a delete leaves no row
    // to report.
    QCOMPARE(redone.rowId, op == "add" ? 4LL : (op == "change" ? 2LL : 0LL));
    QVERIFY(!h.CanRedo());
    // And back once more: the history of undo and redo stays exact.
    QVERIFY(h.Undo().done);
    QCOMPARE(RecordSnapshot(fx.dbPath()), before);
    // The three rows added first are steps too.
    for (int i = 0; i < 3; ++i) QVERIFY(h.Undo().done);
    // All four steps undone leave every record table empty.
    QCOMPARE(RecordSnapshot(fx.dbPath()), QStringList());
    QVERIFY(!h.CanUndo());
    // With nothing left to undo, `Undo` returns a message ("no operation that can be undone")
    // instead of failing.
    QCOMPARE(h.Undo().message, QStringLiteral("没有可以撤销的操作。"));
}

void TestHistory::deletedRowComesBackExactly()
{
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "shouzhi");
    StoreFixture::addLedger(s, "2026-12-03", "支出", "餐饮", "38", "晚饭");
    // The text has quotes, an apostrophe, a line break and a 4-byte character, so a restored row
    // cannot pass by accident.
    StoreFixture::addLedger(s, "2026-12-03", "支出", "餐饮", "999999999999.99", "say \"hi\" it's\n第二行 😀",
                            "信用卡", "孩子", "美元");
    {
        // Values no dialog writes but a file may hold: null, a blob, a text in
        // a number column, a double that has no short decimal form.
        HistoryStep step(s);
        // Raw SQL inside a `HistoryStep` is recorded like any store call, so the odd values are
        // part of the row that the delete later saves.
        s.Connection().exec(SqlClause::Raw(
            "UPDATE shouzhi SET mark1=NULL, mark2=X'00FF10', exchangerate='n/a', foreigncurrency=0.1+0.2 WHERE id=2"));
        step.commit();
    }
    const QStringList before = RecordSnapshot(fx.dbPath());
    // The snapshot spells out each value's type, so a blob, a null or a text in a number column
    // must come back with the same type.
    QVERIFY(before[1].contains("blob:X'00FF10'"));
    QVERIFY(before[1].contains("null:NULL"));
    // 0.1 + 0.2 is not exactly 0.3. Its full digits are compared, so the restored real must be
    // bit-identical.
    QVERIFY(before[1].contains("real:3.00000000000000044408e-01")); // all 17 digits kept
    s.DeleteById(2);
    QCOMPARE(RecordSnapshot(fx.dbPath()).size(), 1);
    History h(s);
    QVERIFY(h.Undo().done);
    QCOMPARE(RecordSnapshot(fx.dbPath()), before);
    // The next new record still gets a new number, never the restored one's.
    StoreFixture::addLedger(s, "2026-12-04", "支出", "餐饮", "1");
    // The restored row takes back id 2, and the next new row is 3. An id that was deleted once is
    // never handed out again.
    QCOMPARE(count(s, "SELECT max(id) FROM shouzhi"), 3);
}

void TestHistory::undoAfterRestart()
{
    StoreFixture fx;
    QStringList before;
    {
        TMoney s;
        s.Open(fx.folder, "shouzhi");
        StoreFixture::addLedger(s, "2026-12-01", "收入", "工资", "8000");
        StoreFixture::addLedger(s, "2026-12-03", "支出", "餐饮", "38", "晚饭");
        before = RecordSnapshot(fx.dbPath());
        // The delete is made just before the store goes out of scope, so the step must survive the
        // connection closing.
        s.DeleteById(2);
    } // the program ends: the connection closes
    // A fresh store on the same folder stands for the next start of the program.
    TMoney s;
    s.Open(fx.folder, "shouzhi");
    History h(s);
    QVERIFY(h.CanUndo());
    const std::optional<HistoryItem> next = h.NextUndo();
    QVERIFY(next);
    QCOMPARE(next->what, QStringLiteral("删除 2026-12-03 餐饮"));
    // The amount shows with two decimals: "38" becomes 38.00.
    QCOMPARE(next->amount, QStringLiteral("38.00"));
    QCOMPARE(next->view, QStringLiteral("收支"));
    // The time comes from the `Clock` set in `init`.
    QCOMPARE(next->time, QStringLiteral("2026-12-12 09:30:05"));
    QVERIFY(h.Undo().done);
    QCOMPARE(RecordSnapshot(fx.dbPath()), before);
    // The two adds and the delete are three steps. After the undo all three are still listed, with
    // the newest marked as undone.
    QCOMPARE(h.Items().size(), 3);
}

void TestHistory::refusedWhenRowChangedSince_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("reason");
    // The expected reason is spliced into the refusal message in the test below. Each row gives
    // the wording for a changed or a deleted record 2.
    QTest::newRow("changed") << "UPDATE shouzhi SET note='改过' WHERE id=2" << "收支中第 2 号记录在这次操作之后又被修改过";
    QTest::newRow("deleted") << "DELETE FROM shouzhi WHERE id=2" << "收支中第 2 号记录在这次操作之后已被删除";
}

void TestHistory::refusedWhenRowChangedSince()
{
    QFETCH(QString, change);
    QFETCH(QString, reason);
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "shouzhi");
    {
        // The three adds form one step, named by the view and description given here.
        HistoryStep import(s, "收支", "导入账单");
        for (int n = 1; n <= 3; ++n) StoreFixture::addLedger(s, "2026-12-0" + QString::number(n), "支出", "餐饮", "10");
        import.commit();
    }
    // Another program changes row 2 without the history's triggers.
    outside(fx.dbPath(), "DROP TRIGGER velora_hist_shouzhi_update; DROP TRIGGER velora_hist_shouzhi_delete; " + change);
    // The state after the outside change is what every refused undo must leave untouched.
    const QStringList changed = RecordSnapshot(fx.dbPath());
    History h(s);
    const HistoryOutcome r = h.Undo();
    QVERIFY(!r.done);
    // The message names the step with its sum, 3 × 10 = 30.00, followed by the reason. It then
    // says that nothing was undone, so that later changes are not overwritten.
    QCOMPARE(r.message, QStringLiteral("无法撤销“导入账单 30.00”：%1。\r\n为了不覆盖后来的修改，没有撤销任何内容。").arg(reason));
    // Nothing half-undone: rows 1 and 3 of the import are still there.
    QCOMPARE(RecordSnapshot(fx.dbPath()), changed);
    // A refused undo leaves the step in place to try again later.
    QVERIFY(h.CanUndo());
    // The triggers come back with the next change, which is logged again.
    s.DeleteById(1);
    // The next change through the store is recorded again: its undo description is the delete of
    // the 2026-12-01 row.
    QCOMPARE(h.NextUndo()->what, QStringLiteral("删除 2026-12-01 餐饮"));
    // Undoing that delete brings row 1 back, so the snapshot returns to the state right after the
    // outside change.
    QVERIFY(h.Undo().done);
    QCOMPARE(RecordSnapshot(fx.dbPath()), changed);
}

void TestHistory::plainUndoLeavesOtherComputersSteps_data()
{
    // This computer changes record 1; then a change from another computer of
    // the shared ledger arrives (a step of the view "同步"). Ctrl+Z undoes this
    // computer's change, not the other person's, and refuses when the other
    // change touched the same record since.
    QTest::addColumn<QString>("remoteNote");  // the other computer's note for record `remoteId`
    // The id of the record that the step of the view "同步" (sync) changes.
    QTest::addColumn<int>("remoteId");
    QTest::addColumn<bool>("undone");
    // The other computer changes record 2, so undoing the local change to record 1 goes ahead.
    QTest::newRow("another record") << "妈妈改的" << 2 << true;
    // The other computer changes record 1 after the local change, so the undo must be refused.
    QTest::newRow("the same record since") << "妈妈改的" << 1 << false;
}

void TestHistory::plainUndoLeavesOtherComputersSteps()
{
    QFETCH(QString, remoteNote);
    QFETCH(int, remoteId);
    QFETCH(bool, undone);
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "shouzhi");
    StoreFixture::addLedger(s, "2026-12-01", "支出", "餐饮", "10", "早饭");
    StoreFixture::addLedger(s, "2026-12-02", "支出", "餐饮", "20", "午饭");
    {
        // The local step changes the money of record 1 from 10 to 12.
        HistoryStep local(s, "收支", "修改 2026-12-01 餐饮");
        QCOMPARE(s.Connection().exec(SqlClause::Raw("UPDATE shouzhi SET money=12 WHERE id=1")), 1);
        local.commit();
    }
    auto note = [&](int id) {
        return s.Connection().scalar(SqlClause::Raw(QStringLiteral("SELECT note FROM shouzhi WHERE id=%1").arg(id))).toString();
    };
    auto money = [&](int id) {
        return s.Connection().scalar(SqlClause::Raw(QStringLiteral("SELECT money FROM shouzhi WHERE id=%1").arg(id))).toDouble();
    };
    QCOMPARE(money(1), 12.0);
    {
        // This step is built on the connection and tagged with the sync view, like a change
        // arriving from another computer.
        HistoryStep remote(s.Connection(), "同步", "同步：来自 妈妈的电脑");
        SqlClause c;
        // Both the note and the id are passed as bound values rather than spliced into the SQL
        // text.
        c.raw("UPDATE shouzhi SET note=").value(remoteNote, remoteNote).raw(" WHERE id=").value(QString::number(remoteId), remoteId);
        QCOMPARE(s.Connection().exec(c), 1);
        remote.commit();
    }
    History h(s);
    // The newest step is the sync step, yet the next undo offered is the older local step of the
    // "收支" view.
    QCOMPARE(h.NextUndo()->view, QStringLiteral("收支"));
    const HistoryOutcome r = h.Undo();
    QCOMPARE(r.done, undone);
    // `refused` is set exactly when the undo was turned down.
    QCOMPARE(r.refused, !undone);
    // The other computer's change stays, whatever happened to this one's.
    QCOMPARE(note(remoteId), remoteNote);
    QCOMPARE(money(1), undone ? 10.0 : 12.0);
    if (!undone) {
        QVERIFY2(r.message.startsWith(QStringLiteral("无法撤销")), qPrintable(r.message));
        return;
    }
    // The undo is a step of this computer: Ctrl+Z again brings the change back.
    QVERIFY(h.NextUndo()->what.startsWith(QStringLiteral("撤销：")));
    // Undoing the undo step sets the money back to 12, and the remote note is still left alone.
    QVERIFY(h.Undo().done);
    QCOMPARE(money(1), 12.0);
    QCOMPARE(note(remoteId), remoteNote);
}

void TestHistory::refusedUndoOfDeleteWhenIdTaken()
{
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "price");
    // The price table's insert and delete are each a step. After the delete, id 1 is free.
    s.InsertValues({"2026-12-01", "大米", "公斤", "4.5", ""});
    s.DeleteById(1);
    // Without its insert trigger, this outside insert takes id 1 and leaves no history entry.
    outside(fx.dbPath(), "DROP TRIGGER velora_hist_price_insert; "
                         "INSERT INTO price (id,date,goodsname,unitname,price,note) VALUES (1,'2026-12-02','面粉','公斤',3,'')");
    const QStringList taken = RecordSnapshot(fx.dbPath());
    History h(s);
    const HistoryOutcome r = h.Undo();
    QVERIFY(!r.done);
    // Restoring the deleted row would collide with the new row 1, so the undo is refused and names
    // that record.
    QVERIFY2(r.message.contains("物品单价中第 1 号记录已经存在"), qPrintable(r.message));
    QCOMPARE(RecordSnapshot(fx.dbPath()), taken);
}

void TestHistory::renameIsOneStepUndoneFirst()
{
    StoreFixture fx;
    TMoney t;
    t.Open(fx.folder, "trans");
    // Three transfers, where the account "现金" appears in one `fromkind` and two `tokind` values.
    t.InsertValues({"2026-12-01", "现金", "工商银行", "500", "", "", "", "0", "0", "", "", ""});
    t.InsertValues({"2026-12-02", "工商银行", "现金", "200", "", "", "", "0", "0", "", "", ""});
    t.InsertValues({"2026-12-03", "招商银行", "现金", "100", "", "", "", "0", "0", "", "", ""});
    const QStringList start = RecordSnapshot(fx.dbPath());
    // The edit changes row 2's amount from 200 to 250, and it is the step that is undone second
    // below.
    t.UpdateValues({"", "2026-12-02", "工商银行", "现金", "250", "取钱", "", "", "0", "0", "", "", ""}, "id", "2");
    const QStringList changed = RecordSnapshot(fx.dbPath());
    {
        // The settings dialog renames an account in both columns as one action.
        HistoryStep rename(t, "设置", "转账类别 现金 改名为 钱包");
        // The arguments are table, column, new value, old value: every "现金" in `fromkind` becomes
        // "钱包".
        t.ReplaceValue("trans", "fromkind", "钱包", "现金");
        t.ReplaceValue("trans", "tokind", "钱包", "现金");
        rename.commit();
    }
    // Two `tokind` values held "现金", and both were renamed.
    QCOMPARE(t.CountWhere("trans", "tokind", "钱包"), 2);
    History h(t);
    const std::optional<HistoryItem> next = h.NextUndo();
    QCOMPARE(next->what, QStringLiteral("转账类别 现金 改名为 钱包"));
    QCOMPARE(next->view, QStringLiteral("设置"));
    // One `fromkind` row and two `tokind` rows make 3 changed rows in one step.
    QCOMPARE(next->rows, 3);
    QCOMPARE(next->amount, QString()); // changes carry no sum
    QVERIFY(h.Undo().done);
    QCOMPARE(RecordSnapshot(fx.dbPath()), changed);
    const HistoryOutcome r = h.Undo();
    QVERIFY(r.done);
    // An edit's description lists each changed field as old→new, with amounts in two decimals.
    QCOMPARE(r.item.text(), QStringLiteral("修改 2026-12-02 工商银行→现金 200.00→250.00"));
    QCOMPARE(RecordSnapshot(fx.dbPath()), start);
}

void TestHistory::redoClearedByNewChange()
{
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "shouzhi");
    StoreFixture::addLedger(s, "2026-12-01", "支出", "餐饮", "1");
    StoreFixture::addLedger(s, "2026-12-02", "支出", "餐饮", "2");
    StoreFixture::addLedger(s, "2026-12-03", "支出", "餐饮", "3");
    History h(s);
    // Undoing twice marks the two newest adds as undone.
    QVERIFY(h.Undo().done);
    QVERIFY(h.Undo().done);
    QVERIFY(h.CanRedo());
    QCOMPARE(h.Items().size(), 3);
    // `Items` lists the newest step first, so indexes 0 and 1 are the two undone adds.
    QVERIFY(h.Items()[0].undone && h.Items()[1].undone && !h.Items()[2].undone);
    // A new change drops the undone steps, so redo is no longer possible.
    StoreFixture::addLedger(s, "2026-12-09", "支出", "餐饮", "9");
    QVERIFY(!h.CanRedo());
    QCOMPARE(h.Redo().message, QStringLiteral("没有可以重做的操作。"));
    const QList<HistoryItem> items = h.Items();
    // What remains is the new add and the first add, as the steps of 2026-12-01 and 2026-12-09.
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0].what, QStringLiteral("增加 2026-12-09 餐饮"));
    // The new step's number follows straight on from the step kept below it.
    QCOMPARE(items[0].step, items[1].step + 1); // steps stay one run of numbers
    QVERIFY(h.Undo().done);
    QVERIFY(h.Undo().done);
    QCOMPARE(RecordSnapshot(fx.dbPath()), QStringList());
}

void TestHistory::unchangedUpdateMakesNoStep()
{
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "price");
    s.InsertValues({"2026-12-01", "大米", "公斤", "4.5", ""});
    s.InsertValues({"2026-12-01", "面粉", "公斤", "3", ""});
    History h(s);
    // After this undo, only the first price row is left, and its add can be redone.
    QVERIFY(h.Undo().done);
    // Confirming a dialog without changing anything is no change: the redo stays.
    s.UpdateValues({"", "2026-12-01", "大米", "公斤", "4.5", ""}, "id", "1");
    // The update wrote the same values the row already held, so it made no step and did not drop
    // the redo.
    QVERIFY(h.CanRedo());
    QCOMPARE(h.Items().size(), 2);
    // The step table and the history table each still hold exactly two rows, one for each of the
    // two adds.
    QCOMPARE(count(s, "SELECT count(*) FROM velora_step"), 2);
    QCOMPARE(count(s, "SELECT count(*) FROM velora_history"), 2);
}

void TestHistory::importIsOneStep()
{
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "shouzhi");
    StoreFixture::addLedger(s, "2026-11-30", "收入", "工资", "8000");
    const QStringList before = RecordSnapshot(fx.dbPath());
    {
        HistoryStep import(s, "收支", "导入账单 银行.csv");
        for (int n = 0; n < 50; ++n)
            StoreFixture::addLedger(s, "2026-12-01", "支出", "餐饮", QString::number(n + 0.5), "导入");
        import.commit();
    }
    const QStringList imported = RecordSnapshot(fx.dbPath());
    History h(s);
    const QList<HistoryItem> items = h.Items();
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0].what, QStringLiteral("导入账单 银行.csv"));
    QCOMPARE(items[0].rows, 50);
    // The imported amounts are n + 0.5 for n = 0 … 49, which sums to 1225 + 25 = 1,250.00.
    QCOMPARE(items[0].amount, QStringLiteral("1,250.00"));
    const HistoryOutcome r = h.Undo();
    QVERIFY(r.done);
    QCOMPARE(r.steps, 1);
    QCOMPARE(RecordSnapshot(fx.dbPath()), before);
    QVERIFY(h.Redo().done);
    QCOMPARE(RecordSnapshot(fx.dbPath()), imported);
}

void TestHistory::billImportIsOneStep()
{
    StoreFixture fx;
    TMoney ledger, trans;
    ledger.Open(fx.folder, "shouzhi");
    trans.Open(fx.folder, "trans");
    StoreFixture::addLedger(ledger, "2026-11-30", "收入", "工资", "8000");
    const QStringList before = RecordSnapshot(fx.dbPath());
    QList<ImportRow> rows;
    for (int i = 0; i < 3; ++i) {
        ImportRow r;
        r.date = QDate(2026, 12, 1 + i);
        r.kind = "支出";
        r.subkind = "餐饮";
        r.paymode = "现金";
        r.note = QStringLiteral("账单第%1行").arg(i + 1);
        // `fromFen` takes hundredths, so the three rows hold 12.50, 25.00 and 37.50.
        r.money = Amount::fromFen(1250 * (i + 1));
        r.mark = QStringLiteral("支付宝|%1").arg(i);
        rows << r;
    }
    ImportRow transfer; // a neutral line goes to the transfers
    transfer.status = LineStatus::Neutral;
    transfer.date = QDate(2026, 12, 5);
    transfer.from = "工商银行";
    transfer.to = "支付宝";
    transfer.money = Amount::fromFen(50000);
    rows << transfer;
    // Rows go to the ledger store or the transfer store. The step is named after the file name,
    // without its folder.
    const ImportOutcome out = WriteImport(ledger, trans, rows, fx.folder + "账单/2026年12月.csv", "支付宝", fx.folder);
    // Three ledger rows and one neutral transfer make 4 written rows.
    QCOMPARE(out.written(), 4);
    const QStringList imported = RecordSnapshot(fx.dbPath());
    History h(ledger);
    const HistoryItem item = h.Items().value(0);
    QCOMPARE(item.what, QStringLiteral("导入账单 2026年12月.csv"));
    QCOMPARE(item.rows, 4);
    // The salary add made before the import is the other step.
    QCOMPARE(h.Items().size(), 2);
    QVERIFY(h.Undo().done);
    QCOMPARE(RecordSnapshot(fx.dbPath()), before);
    QVERIFY(h.Redo().done);
    QCOMPARE(RecordSnapshot(fx.dbPath()), imported);
    // Taking the import back through the import list is a step too, which Ctrl+Z reverses.
    QCOMPARE(UndoImport(ledger, out.batch.id, fx.folder), 4);
    // `UndoImport` returned 4 removed rows, and the records are back to their state before the
    // import.
    QCOMPARE(RecordSnapshot(fx.dbPath()), before);
    // Taking the import back through the list is its own step. Undoing it brings the imported rows
    // back.
    QVERIFY(h.NextUndo()->what.startsWith("撤销导入 "));
    QVERIFY(h.Undo().done);
    QCOMPARE(RecordSnapshot(fx.dbPath()), imported);
}

void TestHistory::failedActionLeavesNothing()
{
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "shouzhi");
    StoreFixture::addLedger(s, "2026-12-01", "支出", "餐饮", "1");
    const QStringList before = RecordSnapshot(fx.dbPath());
    try {
        HistoryStep import(s, "收支", "导入账单");
        StoreFixture::addLedger(s, "2026-12-02", "支出", "餐饮", "2");
        // The text in the amount column makes `InsertValues` throw a `StoreError`, so `commit` is
        // never reached.
        s.InsertValues({"2026-12-03", "支出", "餐饮", "不是数字"}); // refused half-way
        import.commit();
        // This line is reached only if the bad row was accepted.
        QFAIL("a bad amount was accepted");
    } catch (const StoreError &) {
    }
    // The `HistoryStep` left scope without `commit`, so the earlier add inside it is gone too.
    QCOMPARE(RecordSnapshot(fx.dbPath()), before);
    History h(s);
    // No step was left by the failed action, and the history keeps working for the next change.
    QCOMPARE(h.Items().size(), 1);
    StoreFixture::addLedger(s, "2026-12-04", "支出", "餐饮", "4");
    QCOMPARE(h.Items().size(), 2);
}

void TestHistory::stepSpansStores()
{
    StoreFixture fx;
    TMoney ledger, trans;
    ledger.Open(fx.folder, "shouzhi");
    trans.Open(fx.folder, "trans");
    // Both stores share one connection, so a single step can cover changes to both tables.
    QCOMPARE(ledger.SharedConnection(), trans.SharedConnection());
    {
        // One step around a ledger add and a transfer add, so one undo removes both.
        HistoryStep step(ledger, "收支", "取现");
        StoreFixture::addLedger(ledger, "2026-12-01", "支出", "手续费", "2");
        trans.InsertValues({"2026-12-01", "工商银行", "现金", "500", "", "", "", "0", "0", "", "", ""});
        step.commit();
    }
    History h(trans);
    QCOMPARE(h.Items().size(), 1);
    // The step counts both rows and reports the ledger table, the first one changed inside it.
    QCOMPARE(h.Items()[0].rows, 2);
    QCOMPARE(h.Items()[0].table, QStringLiteral("shouzhi"));
    QVERIFY(h.Undo().done);
    QCOMPARE(RecordSnapshot(fx.dbPath()), QStringList());
}

void TestHistory::historyBound_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("limit");
    // The bound is read from the `history` section of `my.ini`, under the key `limit`.
    QTest::newRow("my.ini") << "5" << 5;
    // With no setting at all, the bound is 1000 steps.
    QTest::newRow("default") << "" << 1000;
    // A value that is not a number also gives the default of 1000.
    QTest::newRow("not a number") << "很多" << 1000;
}

void TestHistory::historyBound()
{
    QFETCH(QString, setting);
    QFETCH(int, limit);
    StoreFixture fx;
    if (!setting.isEmpty()) WriteIniString(fx.folder + "my.ini", "history", "limit", setting);
    TMoney s;
    s.Open(fx.folder, "price");
    // A thousand steps without waiting for the disk each time.
    s.Connection().exec(SqlClause::Raw("PRAGMA synchronous=OFF"));
    // Three changes more than the bound, so that the three oldest fall outside it.
    const int changes = limit + 3;
    for (int n = 1; n <= changes; ++n) s.InsertValues({"2026-12-01", QStringLiteral("物品%1").arg(n), "个", "1", ""});
    History h(s);
    // Only `limit` steps are offered, newest first.
    QCOMPARE(h.Items().size(), limit);
    // The oldest step still offered is the add of item 4, since items 1 to 3 fell outside the
    // bound.
    QCOMPARE(h.Items().last().what, QStringLiteral("增加 2026-12-01 物品4"));
    // Undoing to the oldest offered step undoes every step still kept.
    QVERIFY(h.UndoTo(h.Items().last().step).done);
    QVERIFY(!h.CanUndo());
    // The three oldest changes are beyond the bound and stay.
    QCOMPARE(s.CountRows("price"), 3);
    // Older changes are dropped in batches: never more than a tenth over the bound.
    const int kept = count(s, "SELECT count(*) FROM velora_history");
    // For a bound of 5 the table may hold 5 or 6 entries. For 1000 it may hold 1000 to 1100.
    QVERIFY2(kept >= limit && kept <= limit + std::max(1, limit / 10), qPrintable(QString::number(kept)));
    // A new change after all is undone starts afresh.
    s.InsertValues({"2026-12-02", "新物品", "个", "1", ""});
    // With every kept step undone, the new change clears them, and it is the only step left.
    QCOMPARE(h.Items().size(), 1);
    QVERIFY(h.Undo().done);
    QCOMPARE(s.CountRows("price"), 3);
}

void TestHistory::undoToPoint()
{
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "budget");
    // The budget values run year, month, category, amount and then further columns. This is the
    // first of the four steps.
    s.InsertValues({"2026", "12", "餐饮", "1000", "0", "0", "", "", "", "", "", "", ""});
    const QStringList first = RecordSnapshot(fx.dbPath());
    s.InsertValues({"2026", "12", "交通", "300", "0", "0", "", "", "", "", "", "", ""});
    // This update raises the first budget row from 1000 to 1200.
    s.UpdateValues({"", "2026", "12", "餐饮", "1200", "0", "0", "", "", "", "", "", "", ""}, "id", "1");
    const QStringList three = RecordSnapshot(fx.dbPath());
    s.DeleteById(2);
    History h(s);
    QList<HistoryItem> items = h.Items();
    QCOMPARE(items.size(), 4);
    // Items are delete, update, add of "交通" and first add. Undoing to index 2 undoes those three
    // steps, newest first.
    const HistoryOutcome r = h.UndoTo(items[2].step); // back to before the second change
    QVERIFY(r.done);
    QCOMPARE(r.steps, 3);
    // `item` is the last step undone, which is the target step.
    QCOMPARE(r.item.what, QStringLiteral("增加 2026年12月 交通"));
    QCOMPARE(RecordSnapshot(fx.dbPath()), first);
    items = h.Items();
    // Only the very first add remains in effect.
    QVERIFY(items[0].undone && items[1].undone && items[2].undone && !items[3].undone);
    // Redoing up to the update re-applies the add and the update, while the delete stays redoable.
    QVERIFY(h.RedoTo(items[1].step).done);
    QCOMPARE(RecordSnapshot(fx.dbPath()), three);
    QVERIFY(h.CanRedo());
}

void TestHistory::undoToPointRefusedAsAWhole()
{
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "shouzhi");
    StoreFixture::addLedger(s, "2026-12-01", "支出", "餐饮", "1");
    StoreFixture::addLedger(s, "2026-12-02", "支出", "餐饮", "2");
    StoreFixture::addLedger(s, "2026-12-03", "支出", "餐饮", "3");
    // Record 2 is changed with no history entry, so any undo that reaches its add must be refused.
    outside(fx.dbPath(), "DROP TRIGGER velora_hist_shouzhi_update; UPDATE shouzhi SET note='x' WHERE id=2");
    const QStringList now = RecordSnapshot(fx.dbPath());
    History h(s);
    // The target is the oldest step, so the undo would cover rows 3, 2 and 1 in that order.
    const HistoryOutcome r = h.UndoTo(h.Items().last().step);
    QVERIFY(!r.done);
    QVERIFY2(r.message.contains("第 2 号记录在这次操作之后又被修改过"), qPrintable(r.message));
    // Row 3 would have gone first; it is still there.
    QCOMPARE(RecordSnapshot(fx.dbPath()), now);
    // The newest step is still not marked as undone, so the refusal left every step as it was.
    QVERIFY(!h.Items()[0].undone);
}

void TestHistory::changeFailsWhenItsEntryCannotBeWritten()
{
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "shouzhi");
    StoreFixture::addLedger(s, "2026-12-01", "支出", "餐饮", "1");
    const QStringList before = RecordSnapshot(fx.dbPath());
    // The history entry is written by the statement that makes the change:
    // when the entry cannot be written, the change is refused with it.
    outside(fx.dbPath(), "CREATE TRIGGER test_block BEFORE INSERT ON velora_history "
                         "BEGIN SELECT RAISE(ABORT, 'history cannot be written'); END");
    try {
        // The delete and its history entry are written together, so the blocking trigger makes the
        // delete itself throw.
        s.DeleteById(1);
        QFAIL("a change without its history entry was made");
    } catch (const StoreError &e) {
        // The store error carries the text given to `RAISE` in the blocking trigger.
        QCOMPARE(e.message(), QStringLiteral("history cannot be written"));
    }
    QCOMPARE(RecordSnapshot(fx.dbPath()), before);
}

void TestHistory::scratchTablesKeepNoHistory()
{
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "shouzhi");
    StoreFixture::addLedger(s, "2026-12-01", "支出", "餐饮", "38");
    TMoney a;
    // The third argument opens these tables without history. The test expects their changes to
    // make no steps and leave no triggers.
    a.Open(fx.folder, "szkzhichu", true);
    a.QueryKind = 2103;
    a.PrepareAnalysis();
    a.RunAnalysis();
    TMAK mak;
    mak.Open(fx.folder, "mak", true);
    mak.BuildAnnualTable("支出", {"餐饮"}, 2026);
    TMoney bal;
    bal.Open(fx.folder, "transbal", true);
    bal.InsertValues({"现金", "0", "0", "0", "0", "0", "0"});
    // Only the single ledger add made a step.
    QCOMPARE(count(s, "SELECT count(*) FROM velora_step"), 1);
    // No table except `shouzhi` has a trigger, the scratch tables included.
    QCOMPARE(count(s, "SELECT count(*) FROM sqlite_master WHERE type='trigger' AND tbl_name<>'shouzhi'"), 0);
    // `shouzhi` has three triggers, for its inserts, updates and deletes.
    QCOMPARE(count(s, "SELECT count(*) FROM sqlite_master WHERE type='trigger' AND tbl_name='shouzhi'"), 3);
}

void TestHistory::descriptions_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("text");
    QTest::newRow("shouzhi") << "shouzhi"
                             << QStringList{"2026-12-03", "支出", "餐饮", "38", "现金", "", "晚饭", "", "", "0", "0", "", "", "", "", "", ""}
                             << "收支" << "增加 2026-12-03 餐饮 38.00";
    QTest::newRow("trans") << "trans" << QStringList{"2026-12-03", "现金", "工商银行", "1500", "", "", "", "0", "0", "", "", ""}
                           << "转账记录" << "增加 2026-12-03 现金→工商银行 1,500.00";
    QTest::newRow("budget") << "budget" << QStringList{"2026", "12", "餐饮", "1000", "0", "0", "", "", "", "", "", "", ""}
                            << "预算" << "增加 2026年12月 餐饮 1,000.00";
    QTest::newRow("price") << "price" << QStringList{"2026-12-03", "大米", "公斤", "4.5", ""} << "物品单价"
                           << "增加 2026-12-03 大米 4.50";
    QStringList fund{"2026-12-03", "股票型", "申购", "000001", "华夏成长", "1.2", "1.5%", "前端", "", "1000", "820.5", "", "0"};
    // Thirteen zeros fill the fund table's remaining numeric columns, for 26 values in all.
    for (int i = 0; i < 13; ++i) fund << "0";
    // The fund description is made from the date, name, kind of trade and money.
    QTest::newRow("fund") << "fund" << fund << "基金交易管理" << "增加 2026-12-03 华夏成长 申购 1,000.00";
}

void TestHistory::descriptions()
{
    QFETCH(QString, table);
    QFETCH(QStringList, values);
    QFETCH(QString, view);
    QFETCH(QString, text);
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, table);
    s.InsertValues(values);
    History h(s);
    const HistoryItem item = h.Items().value(0);
    QCOMPARE(item.view, view);
    QCOMPARE(item.text(), text);
    QCOMPARE(item.rows, 1);
    s.DeleteById(1);
    // A delete is described like the add, with its leading verb swapped: "增加" (add) becomes "删除"
    // (delete).
    QCOMPARE(h.Items().value(0).text(), QString(text).replace(0, 2, QStringLiteral("删除")));
}

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
