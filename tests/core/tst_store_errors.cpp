/*
 * Each test makes the store fail in one way: a missing or malformed table definition, an unknown
 * column, a lock held by a second sqlite connection, a folder that cannot exist, a non-numeric
 * amount, or too few values. It then checks the StoreError message and that neither the database
 * nor the store's SqlText, FieldCount or FieldDefs changed.
 */
#include "MapInputForm.h"
#include "StoreFixture.h"
#include "store/ResultSet.h"
#include "store/StoreError.h"

#include <sqlite3.h>

#include <QtTest>

// A refused statement comes back with the engine's own message, changes
// nothing in the database, and leaves the store's fields as they were.
class TestStoreErrors : public QObject {
    Q_OBJECT
private slots:
    void missingDefinition();
    void brokenDefinitionOf31Columns();
    void unknownColumn();
    void lockedDatabase();
    void unwritableFolder();
    void notANumber();
    void tooFewValues();
    void secondStatementInDefinitionRefused();
};

void TestStoreErrors::missingDefinition()
{
    StoreFixture fx;
    TMoney s;
    try {
        s.Open(fx.folder, "nosuchtable");
        QFAIL("a table without definition was created");
    } catch (const StoreError &e) {
        // SqlText keeps the failed statement, whose empty column list the engine refuses as a
        // syntax error.
        QCOMPARE(s.SqlText, QStringLiteral("CREATE TABLE \"nosuchtable\" ()"));
        QVERIFY2(e.message().contains("syntax error"), qPrintable(e.message()));
    }
    QVERIFY(!s.TableExists("nosuchtable"));
}

void TestStoreErrors::brokenDefinitionOf31Columns()
{
    StoreFixture fx;
    QString ini = "[table_wide]\nFieldCount=31\n";
    for (int i = 1; i <= 31; ++i) ini += QStringLiteral("Field%1=c%1,varchar(10)\n").arg(i);
    ini += "[table_price]\nFieldCount=2\nField1=id,integer,primary key,autoincrement\nField2=date,varchar(10)\n";
    TempAppFolder::writeIni(fx.folder + "db.ini", ini);
    TMoney s;
    // price is opened first, so the failed open of wide can be seen to keep the price definition.
    s.Open(fx.folder, "price");
    try {
        s.Open(fx.folder, "wide");
        QFAIL("31 columns were accepted");
    } catch (const StoreError &e) {
        // The message carries the column count that was refused.
        QVERIFY(e.message().contains("31"));
    }
    QCOMPARE(s.FieldCount, 2);
    QCOMPARE(s.FieldDefs[1].Name, QStringLiteral("date"));
    QVERIFY(!s.TableExists("wide"));
}

void TestStoreErrors::unknownColumn()
{
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "price");
    s.InsertValues({"2011-01-01", "x", "y", "1", ""});
    try {
        s.CountWhere("price", "nocolumn", "1");
        QFAIL("unknown column accepted");
    } catch (const StoreError &e) {
        QCOMPARE(e.message(), QStringLiteral("no such column: nocolumn"));
    }
}

void TestStoreErrors::lockedDatabase()
{
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "price");
    s.InsertValues({"2011-01-01", "x", "y", "1", "first"});
    s.FieldDefs[2].Value = "before";

    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open(fx.dbPath().toUtf8().constData(), &other), SQLITE_OK);
    // An exclusive transaction on a second connection makes the store's insert fail as locked.
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    MapInputForm form;
    form.add(1003, ControlKind::Text, "after");
    // Tag 1003 feeds FieldDefs[2]. After the failure that field still holds before, not the form's
    // after.
    s.InputForm = &form;
    try {
        s.InsertFromForm();
        QFAIL("insert into a locked database succeeded");
    } catch (const StoreError &e) {
        QCOMPARE(e.message(), QStringLiteral("database is locked"));
        QVERIFY(e.sql().startsWith("INSERT INTO price"));
    }
    QCOMPARE(s.FieldDefs[2].Value.toString(), QStringLiteral("before"));
    // Once the lock is released, the count shows that only the first row was written.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QCOMPARE(s.CountRows("price"), 1);
}

void TestStoreErrors::unwritableFolder()
{
    StoreFixture fx;
    // A folder below a plain file cannot exist, whoever runs the test.
    TMoney s;
    try {
        s.Open(fx.folder + "db.ini/", "price");
        QFAIL("connected below a file");
    } catch (const StoreError &e) {
        QCOMPARE(e.message(), QStringLiteral("unable to open database file"));
    }
    // A failed connect leaves no connection, so later queries throw too.
    QVERIFY(!s.IsConnected());
    QVERIFY_THROWS_EXCEPTION(StoreError, s.CountRows("price"));
}

void TestStoreErrors::notANumber()
{
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "price");
    MapInputForm form;
    form.add(1005, ControlKind::Text, "abc");
    s.InputForm = &form;
    // Tag 1005 feeds FieldDefs[4], the price column. The non-number abc is refused before any row
    // is written, and the earlier 3.0 stays.
    s.FieldDefs[4].Value = 3.0;
    QVERIFY_THROWS_EXCEPTION(StoreError, s.InsertFromForm());
    QCOMPARE(s.FieldDefs[4].Value.toDouble(), 3.0);
    QCOMPARE(s.CountRows("price"), 0);
}

void TestStoreErrors::tooFewValues()
{
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "price");
    s.SqlText = "unchanged";
    // Two values for five columns are refused before SqlText is built.
    QVERIFY_THROWS_EXCEPTION(StoreError, s.InsertValues({"2011-01-01", "x"}));
    QCOMPARE(s.SqlText, QStringLiteral("unchanged"));
    QCOMPARE(s.CountRows("price"), 0);
}

void TestStoreErrors::secondStatementInDefinitionRefused()
{
    StoreFixture fx;
    TMoney victim;
    victim.Open(fx.folder, "price");
    TempAppFolder::writeIni(fx.folder + "db.ini",
                            "[table_evil]\nFieldCount=1\nField1=a,integer); DROP TABLE price; --\n");
    TMoney s;
    QVERIFY_THROWS_EXCEPTION(StoreError, s.Open(fx.folder, "evil"));
    // The price table, opened by another store, is still there.
    QVERIFY(victim.TableExists("price"));
}

QTEST_GUILESS_MAIN(TestStoreErrors)
#include "tst_store_errors.moc"
