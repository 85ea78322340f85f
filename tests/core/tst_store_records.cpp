/*
 * Checks that what a user types reaches the shouzhi and price data unchanged. Values go in through
 * a MapInputForm keyed by tag, and InsertFromForm or UpdateFromForm writes them. They are then
 * read back through search, CountWhere, SumWhere, the grid and ReplaceValue. The last tests keep
 * LIKE wildcards literal, and check that while a change form is open a second write to the same
 * record survives unless the user changed that very column.
 */
#include "MapInputForm.h"
#include "StoreFixture.h"
#include "store/ResultSet.h"
#include "store/StoreGrid.h"

#include <QtTest>

// Values typed by a user reach the database exactly as typed, whatever they
// hold: quotes, LIKE wildcards, statement separators, comment marks, Chinese.
class TestStoreRecords : public QObject {
    Q_OBJECT
private slots:
    void hostileValuesRoundTrip_data();
    void hostileValuesRoundTrip();
    void valueEqualToAColumnNameStaysAText();
    void likeWildcardsMatchOnlyThemselves();
    void formWritesOnlyWhatTheUserChanged_data();
    void formWritesOnlyWhatTheUserChanged();
};

void TestStoreRecords::hostileValuesRoundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("single quote") << "it's";
    QTest::newRow("double quote") << "say \"hi\"";
    QTest::newRow("both quotes") << "'\"";
    QTest::newRow("percent and underscore") << "100%_off";
    QTest::newRow("statement") << "x\"); DROP TABLE shouzhi; --";
    QTest::newRow("comment") << "-- nothing";
    QTest::newRow("chinese") << "给孩子买书《三体》，￥58";
    QTest::newRow("backslash") << "a\\b\\";
    // An emoji lies outside the GBK encoding and has to round-trip as well.
    QTest::newRow("outside gbk") << "😀";
}

void TestStoreRecords::hostileValuesRoundTrip()
{
    QFETCH(QString, value);
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "shouzhi");
    // A first, plain row means each count below also proves the new row neither matched nor
    // changed it.
    StoreFixture::addLedger(s, "2011-09-01", "支出", "餐饮", "1", "plain");
    MapInputForm form;
    // The tags checked below feed these fields: 1004 subkind, 1005 money, 1008 note and 1013
    // applyto.
    form.add(1002, ControlKind::Date, QDate(2011, 9, 9));
    form.add(1003, ControlKind::Choice, "支出", {"支出", "收入"});
    form.add(1004, ControlKind::Choice, value, {});
    form.add(1005, ControlKind::Number, 12.5);
    form.add(1008, ControlKind::Text, value);
    form.add(1013, ControlKind::Text, value);
    s.InputForm = &form;
    s.InsertFromForm();
    // There are still two rows, so no part of the value ran as a statement.
    QCOMPARE(s.CountRows("shouzhi"), 2);

    // Search, count and sum find it as typed.
    s.FilterOn = true;
    s.QueryKind = QueryAll;
    s.SearchOn = true;
    s.SearchClause = SqlClause::Contains("note", value);
    s.BuildSelect();
    s.OpenQuery();
    QCOMPARE(s.Rows()->rowCount(), 1);
    QCOMPARE(s.Rows()->text(0, 7), value);
    QCOMPARE(s.CountWhere("shouzhi", "applyto", value), 1);
    // The amount 12.5 sums to 125000 units, four decimal places held as an integer.
    QCOMPARE(s.SumWhere("shouzhi", "money", SqlClause::Raw("1=1"), value, "subkind").units(), qint64(125000));

    // Change it and read it back through the grid.
    StoreGrid grid;
    s.Grid = &grid;
    s.OpenQuery();
    // ReadCurrentRow loads the grid's current row, which is the record UpdateFromForm then
    // changes.
    s.ReadCurrentRow();
    const QString changed = value + value;
    form.add(1008, ControlKind::Text, changed);
    s.UpdateFromForm();
    s.SearchClause = SqlClause::Contains("note", changed);
    s.BuildSelect();
    s.OpenQuery();
    QCOMPARE(grid.rowCount(), 1);
    QCOMPARE(grid.cellText(0, 7), changed);
    // Column 3, subkind, keeps its original value after the update.
    QCOMPARE(grid.cellText(0, 3), value);
    // Replacing applyto on the typed value changes exactly the new row.
    s.ReplaceValue("shouzhi", "applyto", "全家", value);
    QCOMPARE(s.CountWhere("shouzhi", "applyto", "全家"), 1);
    QCOMPARE(s.CountRows("shouzhi"), 2);
}

void TestStoreRecords::valueEqualToAColumnNameStaysAText()
{
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "shouzhi");
    StoreFixture::addLedger(s, "2011-09-01", "支出", "餐饮", "1", "note");
    StoreFixture::addLedger(s, "2011-09-01", "支出", "餐饮", "1", "other");
    // "note" in double quotes would name the column and match every row.
    QCOMPARE(s.CountWhere("shouzhi", "note", "note"), 1);
}

void TestStoreRecords::likeWildcardsMatchOnlyThemselves()
{
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "shouzhi");
    StoreFixture::addLedger(s, "2011-09-01", "支出", "餐饮", "1", "打折 50%");
    StoreFixture::addLedger(s, "2011-09-01", "支出", "餐饮", "1", "打折 50 元");
    StoreFixture::addLedger(s, "2011-09-01", "支出", "餐饮", "1", "a_b");
    StoreFixture::addLedger(s, "2011-09-01", "支出", "餐饮", "1", "axb");
    s.FilterOn = true;
    s.SearchOn = true;
    s.QueryKind = QueryAll;
    s.SearchClause = SqlClause::Contains("note", "%");
    s.BuildSelect();
    // The shown text keeps % inside the quotes, yet the run below matches only the row with a
    // literal percent sign.
    QCOMPARE(s.SqlText, QStringLiteral("select id,date,kind,subkind,money,paymode,cartype,note,repeat,currencymark,exchangerate,foreigncurrency,applyto,source,mark1,mark2,mark3,mark4 from shouzhi where note like \"%%%\""));
    s.OpenQuery();
    QCOMPARE(s.Rows()->rowCount(), 1);
    // An underscore likewise matches only itself: a_b, not axb.
    s.SearchClause = SqlClause::Contains("note", "_");
    s.BuildSelect();
    s.OpenQuery();
    QCOMPARE(s.Rows()->rowCount(), 1);
    QCOMPARE(s.Rows()->text(0, 7), QStringLiteral("a_b"));
    // Suggestions treat % as a literal too.
    QCOMPARE(s.SuggestValues("shouzhi", "%", "note"), QStringList{"打折 50%"});
}

QTEST_GUILESS_MAIN(TestStoreRecords)
void TestStoreRecords::formWritesOnlyWhatTheUserChanged_data()
{
    // While the change form is open, the record is changed elsewhere (another
    // computer of a shared ledger, a repeat, an import). Confirming the form
    // writes what the user changed and keeps the other change.
    QTest::addColumn<QString>("otherColumn");
    QTest::addColumn<QVariant>("otherValue");
    QTest::addColumn<int>("userTag");
    QTest::addColumn<QVariant>("userValue");
    QTest::addColumn<QString>("expectedMoney");
    QTest::addColumn<QString>("expectedNote");
    QTest::addColumn<QString>("expectedDate");
    QTest::newRow("note there, amount here") << "note" << QVariant("早饭A") << 1005 << QVariant(122.0) << "122" << "早饭A" << "2026-12-01";
    QTest::newRow("amount there, note here") << "money" << QVariant(30.0) << 1008 << QVariant("和咖啡") << "30" << "和咖啡" << "2026-12-01";
    // When both sides changed the note, the user's value, written last, is kept.
    QTest::newRow("same column: the later save wins") << "note" << QVariant("早饭A") << 1008 << QVariant("早饭B") << "20" << "早饭B" << "2026-12-01";
    // Tag 0 means the user changed nothing, so the other computer's date survives the confirm.
    QTest::newRow("date there, confirmed unchanged") << "date" << QVariant("2026-12-05") << 0 << QVariant() << "20" << "午饭" << "2026-12-05";
    QTest::newRow("nothing there") << QString() << QVariant() << 1005 << QVariant(25.5) << "25.5" << "午饭" << "2026-12-01";
}

void TestStoreRecords::formWritesOnlyWhatTheUserChanged()
{
    QFETCH(QString, otherColumn);
    QFETCH(QVariant, otherValue);
    QFETCH(int, userTag);
    QFETCH(QVariant, userValue);
    QFETCH(QString, expectedMoney);
    QFETCH(QString, expectedNote);
    QFETCH(QString, expectedDate);
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "shouzhi");
    StoreFixture::addLedger(s, "2026-12-01", "支出", "餐饮", "20", "午饭");
    StoreGrid grid;
    s.Grid = &grid;
    s.BuildSelect();
    s.OpenQuery();
    s.ReadCurrentRow();
    MapInputForm form;
    // The controls start empty, and FillForm below copies the current record into them.
    form.add(1002, ControlKind::Date, QVariant());
    form.add(1003, ControlKind::Choice, QVariant(), {"支出", "收入"});
    form.add(1004, ControlKind::Text, QVariant());
    form.add(1005, ControlKind::Number, QVariant());
    form.add(1008, ControlKind::Text, QVariant());
    s.InputForm = &form;
    s.EditMode = EditChange;
    s.FillForm();
    // The form now shows the record's note as read from the grid.
    QCOMPARE(form.takeValue(1008).toString(), QStringLiteral("午饭"));
    if (!otherColumn.isEmpty()) {
        SqlClause other;
        // This write goes through the store's own connection after FillForm, so the form does not
        // know of it.
        other.raw("UPDATE shouzhi SET ").ident(otherColumn).raw("=").value(otherValue.toString(), otherValue);
        other.raw(" WHERE id=1");
        // exec returns the number of rows changed: exactly the one record.
        QCOMPARE(s.Connection().exec(other), 1);
    }
    // Setting one control again by its tag and kind is the user's edit.
    if (userTag) form.add(userTag, form.controls[userTag].kind, userValue);
    s.UpdateFromForm();
    QString money, note, date;
    s.Connection().query(SqlClause::Raw("SELECT money, note, date FROM shouzhi WHERE id=1"), [&](sqlite3_stmt *st) {
        money = SqliteDb::columnValue(st, 0).toString();
        note = SqliteDb::columnValue(st, 1).toString();
        // ValueAsDate reads the stored date back so that it compares as yyyy-MM-dd text.
        date = ValueAsDate(SqliteDb::columnValue(st, 2)).toString("yyyy-MM-dd");
    });
    QCOMPARE(money, expectedMoney);
    QCOMPARE(note, expectedNote);
    QCOMPARE(date, expectedDate);
    // The update never adds a row.
    QCOMPARE(s.CountRows("shouzhi"), 1);
}

#include "tst_store_records.moc"
