/*
 * Compares the statement texts TMoney builds with fixed strings: SqlText for create, select,
 * insert, update, delete and analysis, and StatSql for statistics. It then runs them on a fixture
 * database and checks the counts and sums. A typical flow sets QueryKind, the dates, FilterOn,
 * SearchOn and SearchClause, then calls SetDateClause and BuildSelect before OpenQuery. Analyses
 * open a rebuilt result table, call PrepareAnalysis and RunAnalysis, and read the table back.
 * Amounts are compared as Amount units, where an amount of 1 is 10000 units, so sums are exact.
 */
#include "MapInputForm.h"
#include "StoreFixture.h"
#include "settings/IniFile.h"
#include "store/ResultSet.h"
#include "store/StoreGrid.h"

#include <QtTest>

// The statement texts the store keeps are compared with the documented forms,
// and the same statements are run against a real database file.
class TestStoreStatements : public QObject {
    Q_OBJECT
private slots:
    void createTableText();
    void selectRangeText();
    void selectConditions_data();
    void selectConditions();
    void hideEveryColumn();
    void insertAndUpdateFromForm();
    void integerFromEmptyTextBoxIsZero();
    void deleteText();
    void analysis_data();
    void analysis();
    void statistics();
    void analysisStatisticTexts_data();
    void analysisStatisticTexts();
    void budgetStatistic();
    void smallQueries();
    void suggestions();
    void annualTable();
    void annualMonthsByDateText();
};

void TestStoreStatements::createTableText()
{
    StoreFixture fx;
    TempAppFolder::writeIni(fx.folder + "db.ini",
                            "[table_t]\nFieldCount=3\nField1=id,integer,primary key,autoincrement\nField2=note,varchar(50)\nField3=name,,varchar\n");
    TMoney s;
    s.Open(fx.folder, "t");
    // Names are double-quoted, and each column ends in a space before the comma.
    QCOMPARE(s.SqlText, QStringLiteral("CREATE TABLE \"t\" (\"id\" integer primary key autoincrement ,\"note\" varchar(50) ,\"name\" varchar )"));
    QVERIFY(s.TableExists("t"));
    QCOMPARE(s.FieldDefs[2].Name, QStringLiteral("name"));
    QCOMPARE(s.FieldDefs[2].SqlType, QStringLiteral("varchar"));
    // Opening again does not create it twice.
    s.SqlText.clear();
    // Opening an existing table issues no CREATE, so SqlText stays empty.
    s.Open(fx.folder, "t");
    QVERIFY(s.SqlText.isEmpty());
    // A result table is empty after being rebuilt.
    s.InsertValues({"x", "y"});
    // The third argument rebuilds the table, leaving it empty.
    s.Open(fx.folder, "t", true);
    QCOMPARE(s.CountRows("t"), 0);
    // An index counts as an object of that name.
    s.Connection().exec(SqlClause::Raw("CREATE INDEX someidx ON t(note)"));
    QVERIFY(s.TableExists("someidx"));
    QVERIFY(!s.TableExists("nothing"));
}

void TestStoreStatements::selectRangeText()
{
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "shouzhi");
    // The dates bracket the range: the August and October rows must fall outside it.
    StoreFixture::addLedger(s, "2011-08-31", "支出", "餐饮", "10");
    StoreFixture::addLedger(s, "2011-09-01", "支出", "餐饮", "20");
    StoreFixture::addLedger(s, "2011-09-30", "收入", "工资", "30");
    StoreFixture::addLedger(s, "2011-10-01", "支出", "餐饮", "40");
    s.QueryKind = QueryRange;
    s.BeginDate = QDate(2011, 9, 1);
    s.EndDate = QDate(2011, 9, 30);
    // SetDateClause turns BeginDate and EndDate into the where part that BuildSelect adds.
    s.SetDateClause();
    s.BuildSelect();
    QCOMPARE(s.SqlText, QStringLiteral("select id,date,kind,subkind,money,paymode,cartype,note,repeat,currencymark,exchangerate,foreigncurrency,applyto,source,mark1,mark2,mark3,mark4 from shouzhi where date>=\"2011-09-01\" and date<=\"2011-09-30\""));
    s.OpenQuery();
    QCOMPARE(s.Rows()->rowCount(), 2);
    // All 18 shouzhi columns are selected.
    QCOMPARE(s.Rows()->columnCount(), 18);
    s.QueryKind = QueryAll;
    s.OrderByMoney = true;
    // HideColumns rebuilds SqlText at once. With QueryAll no where part remains, and OrderByMoney
    // adds order by money.
    s.HideColumns("repeat,currencymark,exchangerate,foreigncurrency,applyto,source,mark1,mark2,mark3,mark4");
    QCOMPARE(s.SqlText, QStringLiteral("select id,date,kind,subkind,money,paymode,cartype,note from shouzhi order by money"));
    s.OpenQuery();
    QCOMPARE(s.Rows()->rowCount(), 4);
    // Sorted by money, the last row, index 3, holds the largest amount, 40.
    QCOMPARE(s.Rows()->number(3, 4), 40.0);
}

void TestStoreStatements::selectConditions_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("filter");
    QTest::addColumn<bool>("search");
    QTest::addColumn<bool>("byMoney");
    QTest::addColumn<QString>("tail");
    QTest::addColumn<int>("rows");
    const QString range = " where date>=\"2011-09-01\" and date<=\"2011-09-30\"";
    // The range where part appears only when FilterOn is set and the kind is the range kind. The
    // annual kind leaves it out even with the filter on.
    QTest::newRow("all, no filter") << 2000 << false << false << false << "" << 4;
    QTest::newRow("all, filter, no search") << 2000 << true << false << false << "" << 4;
    QTest::newRow("annual ignores filter") << 2114 << true << false << false << "" << 4;
    QTest::newRow("range") << 2003 << true << false << false << range << 2;
    QTest::newRow("range, filter off") << 2003 << false << false << false << "" << 4;
    // The search condition is added with where, or with and when it follows a range.
    QTest::newRow("all with search") << 2000 << true << true << false << " where note like \"%米%\"" << 2;
    // Of the two September rows, only 米价涨了 contains 米.
    QTest::newRow("range with search") << 2003 << true << true << false << range + " and note like \"%米%\"" << 1;
}

void TestStoreStatements::selectConditions()
{
    QFETCH(int, kind);
    QFETCH(bool, filter);
    QFETCH(bool, search);
    QFETCH(bool, byMoney);
    QFETCH(QString, tail);
    QFETCH(int, rows);
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "price");
    // One row lies on each side of the September range and two lie inside it.
    s.InsertValues({"2011-08-31", "大米", "公斤", "4", "买米"});
    s.InsertValues({"2011-09-01", "大米", "公斤", "4.5", "米价涨了"});
    s.InsertValues({"2011-09-30", "鸡蛋", "个", "0.8", ""});
    s.InsertValues({"2011-10-01", "鸡蛋", "个", "0.9", ""});
    s.QueryKind = kind;
    s.BeginDate = QDate(2011, 9, 1);
    s.EndDate = QDate(2011, 9, 30);
    s.SetDateClause();
    s.FilterOn = filter;
    s.SearchOn = search;
    s.SearchClause = SqlClause::Contains("note", "米");
    s.OrderByMoney = byMoney;
    s.BuildSelect();
    QCOMPARE(s.SqlText, "select id,date,goodsname,unitname,price,note from price" + tail);
    s.OpenQuery();
    QCOMPARE(s.Rows()->rowCount(), rows);
}

void TestStoreStatements::hideEveryColumn()
{
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "price");
    s.HideColumns("note,price");
    QCOMPARE(s.SqlText, QStringLiteral("select id,date,goodsname,unitname from price"));
    s.HideColumns("id,date,goodsname,unitname");
    // With every column hidden the column list is empty, which the engine refuses on OpenQuery.
    QCOMPARE(s.SqlText, QStringLiteral("select  from price"));
    QVERIFY_THROWS_EXCEPTION(StoreError, s.OpenQuery());
    // Loading the definition again shows every column.
    s.LoadFieldDefs();
    s.BuildSelect();
    QCOMPARE(s.SqlText, QStringLiteral("select id,date,goodsname,unitname,price,note from price"));
}

void TestStoreStatements::insertAndUpdateFromForm()
{
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "price");
    // Six filler rows make the form's row id 7.
    for (int i = 0; i < 6; ++i) s.InsertValues({"2011-01-01", "x", "y", "1", ""});
    MapInputForm form;
    form.add(1002, ControlKind::Date, QDate(2011, 9, 9));
    form.add(1003, ControlKind::Choice, "rice", {"rice", "flour"});
    form.add(1004, ControlKind::Choice, "kg", {"kg"});
    form.add(1005, ControlKind::Number, 4.5);
    form.add(1006, ControlKind::Text, "");
    s.InputForm = &form;
    s.InsertFromForm();
    // Every value is written as quoted text, including the number 4.5 and the empty note.
    QCOMPARE(s.SqlText, QStringLiteral("INSERT INTO price (date,goodsname,unitname,price,note) Values(\"2011-09-09\",\"rice\",\"kg\",\"4.5\",\"\")"));
    // The column's declared type turns the quoted 4.5 into a real, as typeof shows.
    QCOMPARE(s.QueryText(SqlClause::Raw("select typeof(price) as t from price where id=7"), "t"), QStringLiteral("real"));

    form.add(1005, ControlKind::Number, 5.25);
    // UpdateFromForm takes the row id from FieldDefs[0].Value.
    s.FieldDefs[0].Value = 7;
    s.UpdateFromForm();
    // The update quotes column names, unlike the insert, and changes only id 7: the six filler
    // rows still read x.
    QCOMPARE(s.SqlText, QStringLiteral("UPDATE price SET \"date\"=\"2011-09-09\",\"goodsname\"=\"rice\",\"unitname\"=\"kg\",\"price\"=\"5.25\",\"note\"=\"\" where id=7"));
    QCOMPARE(s.QueryText(SqlClause::Raw("select price from price where id=7"), "price"), QStringLiteral("5.25"));
    QCOMPARE(s.CountWhere("price", "goodsname", "x"), 6);

    // Reading the row back and filling the form puts the values into the controls.
    StoreGrid grid;
    s.Grid = &grid;
    s.BuildSelect();
    s.OpenQuery();
    // Row index 6 is the seventh row, id 7.
    grid.setCurrentRow(6);
    s.ReadCurrentRow();
    MapInputForm other;
    other.add(1002, ControlKind::Date, QDate());
    // Choices are matched without regard to case: the stored rice selects the item RICE.
    other.add(1003, ControlKind::Choice, "", {"RICE", "flour"});
    other.add(1004, ControlKind::Choice, "", {"g"});
    other.add(1005, ControlKind::Number, 0);
    s.InputForm = &other;
    s.FillForm();
    QCOMPARE(other.controls[1002].value.toDate(), QDate(2011, 9, 9));
    QCOMPARE(other.controls[1003].value.toString(), QStringLiteral("RICE"));
    QCOMPARE(other.controls[1004].value.toString(), QString()); // not among the items
    QCOMPARE(other.controls[1005].value.toDouble(), 5.25);
}

void TestStoreStatements::integerFromEmptyTextBoxIsZero()
{
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "trans");
    MapInputForm form;
    form.add(1002, ControlKind::Date, QDate(2011, 9, 9));
    form.add(1003, ControlKind::Text, "现金");
    form.add(1004, ControlKind::Text, "工商银行");
    form.add(1005, ControlKind::Number, 100);
    form.add(1009, ControlKind::Text, ""); // sz_id, an integer column
    s.InputForm = &form;
    s.InsertFromForm();
    // An empty text for an integer column is written as 0, not as an empty string.
    QVERIFY(s.SqlText.contains(",\"0\","));
    QCOMPARE(s.QueryText(SqlClause::Raw("select sz_id from trans"), "sz_id"), QStringLiteral("0"));
    QCOMPARE(s.CountWhere("trans", "fromkind", "现金"), 1);
}

void TestStoreStatements::deleteText()
{
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "price");
    s.InsertValues({"2011-01-01", "x", "y", "1", ""});
    s.InsertValues({"2011-01-02", "x", "y", "2", ""});
    s.DeleteById(1);
    // The id is written bare, without quotes.
    QCOMPARE(s.SqlText, QStringLiteral("DELETE FROM price where id=1"));
    QCOMPARE(s.LastDeletedId, 1);
    QCOMPARE(s.CountRows("price"), 1);
}

void TestStoreStatements::analysis_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rows");
    const QString r = " and date>=\"2011-09-01\" and date<=\"2011-09-30\"";
    QTest::newRow("2100") << 2100 << "szkday" << "insert into szkday SELECT date,kind,sum(money) as money FROM shouzhi  where kind=\"支出\"" + r + " group by date,kind" << 2;
    QTest::newRow("2101") << 2101 << "szkday" << "insert into szkday SELECT date,kind,sum(money) as money FROM shouzhi  where kind=\"收入\"" + r + " group by date,kind" << 1;
    QTest::newRow("2102") << 2102 << "szkshouru" << "insert into szkshouru SELECT kind,subkind,sum(money) as money,count(money) as count, avg(money) as avg FROM shouzhi  where kind=\"收入\"" + r + " group by subkind" << 1;
    QTest::newRow("2103") << 2103 << "szkzhichu" << "insert into szkzhichu SELECT kind, subkind, sum(money) as money,count(money) as count, avg(money) as avg FROM shouzhi  where kind=\"支出\"" + r + " group by subkind" << 2;
    QTest::newRow("2104") << 2104 << "szkpaymode" << "insert into szkpaymode SELECT kind,paymode,cartype,sum(money) as money FROM shouzhi where kind=\"支出\"" + r + " group by paymode,cartype" << 2;
    QTest::newRow("2105") << 2105 << "szkpaymode" << "insert into szkpaymode SELECT kind,paymode,cartype,sum(money) as money FROM shouzhi where kind=\"收入\"" + r + " group by paymode,cartype" << 1;
    QTest::newRow("2106") << 2106 << "szkapplyto" << "insert into szkapplyto SELECT applyto,kind,subkind,sum(money) as money FROM shouzhi where kind=\"支出\"" + r + " group by applyto,kind,subkind" << 3;
    QTest::newRow("2107") << 2107 << "szkapplyto" << "insert into szkapplyto SELECT applyto,kind,subkind,sum(money) as money FROM shouzhi where kind=\"收入\"" + r + " group by applyto,kind,subkind" << 1;
    // Only 2108 leaves out rows with an empty currency mark.
    QTest::newRow("2108") << 2108 << "szkcurrency" << "insert into szkcurrency SELECT currencymark,kind,subkind,sum(money) as money FROM shouzhi where kind=\"支出\" and currencymark<>\"\"" + r + " group by currencymark,subkind" << 1;
    QTest::newRow("2110") << 2110 << "szkapplyto0" << "insert into szkapplyto0 SELECT applyto,kind,sum(money) as money FROM shouzhi where kind=\"支出\"" + r + " group by applyto,kind" << 2;
    QTest::newRow("2111") << 2111 << "szkapplyto0" << "insert into szkapplyto0 SELECT applyto,kind,sum(money) as money FROM shouzhi where kind=\"收入\"" + r + " group by applyto,kind" << 1;
    // Only 2112 and 2113 add the applyto condition and group by subkind alone.
    QTest::newRow("2112") << 2112 << "szkapplyto" << "insert into szkapplyto SELECT applyto,kind,subkind,sum(money) as money FROM shouzhi where kind=\"支出\" and applyto=\"孩子\"" + r + " group by subkind" << 1;
    QTest::newRow("2113") << 2113 << "szkapplyto" << "insert into szkapplyto SELECT applyto,kind,subkind,sum(money) as money FROM shouzhi where kind=\"收入\" and applyto=\"孩子\"" + r + " group by subkind" << 0;
}

void TestStoreStatements::analysis()
{
    QFETCH(int, kind);
    QFETCH(QString, table);
    QFETCH(QString, text);
    QFETCH(int, rows);
    StoreFixture fx;
    TMoney ledger;
    ledger.Open(fx.folder, "shouzhi");
    // There are five ledger rows, four of them in September; the October row must stay out of
    // every analysis.
    StoreFixture::addLedger(ledger, "2011-09-01", "支出", "餐饮", "10.1", "", "现金", "全家");
    // This is the only September row with 孩子 and 美元.
    StoreFixture::addLedger(ledger, "2011-09-01", "支出", "餐饮", "20.2", "", "现金", "孩子", "美元");
    StoreFixture::addLedger(ledger, "2011-09-02", "支出", "交通", "5", "", "信用卡", "全家");
    StoreFixture::addLedger(ledger, "2011-09-03", "收入", "工资", "8000", "", "借记卡", "全家");
    StoreFixture::addLedger(ledger, "2011-10-01", "支出", "餐饮", "99", "", "现金", "孩子", "美元");

    TMoney a;
    // The result table is rebuilt empty, so the row count is what this run inserted.
    a.Open(fx.folder, table, true);
    a.QueryKind = kind;
    a.AnalysisRangeOn = true;
    a.AnalysisBegin = "2011-09-01";
    a.AnalysisEnd = "2011-09-30";
    // Of the kinds listed above, only 2112 and 2113 put ApplyToFilter into their text.
    a.ApplyToFilter = "孩子";
    a.PrepareAnalysis();
    // RunAnalysis leaves its insert statement in SqlText.
    a.RunAnalysis();
    QCOMPARE(a.SqlText, text);
    // For example, the daily expense kind gives two rows: 09-01 sums 10.1 and 20.2, and 09-02
    // holds 5.
    QCOMPARE(a.CountRows(table), rows);
}

void TestStoreStatements::statistics()
{
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "shouzhi");
    StoreFixture::addLedger(s, "2011-08-31", "收入", "工资", "100", "买米");
    StoreFixture::addLedger(s, "2011-09-01", "收入", "奖金", "0.1", "买米");
    StoreFixture::addLedger(s, "2011-09-01", "收入", "奖金", "0.2", "其他");
    StoreFixture::addLedger(s, "2011-09-02", "支出", "餐饮", "1234.5", "大米");
    // 5000 sums income. With no conditions set it counts every income row: 100 + 0.1 + 0.2 is
    // 100.3, or 1003000 units.
    s.StatKind = 5000;
    s.ComputeStat();
    QCOMPARE(s.StatSql, QStringLiteral("select sum(money) as stat from shouzhi where kind = \"收入\""));
    QCOMPARE(s.StatAmount.units(), qint64(1003000));

    s.QueryKind = QueryRange;
    s.BeginDate = QDate(2011, 9, 1);
    s.EndDate = QDate(2011, 9, 30);
    s.SetDateClause();
    s.SearchOn = true;
    s.SearchClause = SqlClause::Contains("note", "米");
    // Range plus search leaves only the 0.1 on 09-01 noted 买米, which is 1000 units.
    s.ComputeStat();
    QCOMPARE(s.StatSql, QStringLiteral("select sum(money) as stat from shouzhi where kind = \"收入\" and date>=\"2011-09-01\" and date<=\"2011-09-30\" and note like \"%米%\""));
    QCOMPARE(s.StatAmount.units(), qint64(1000));
    // Exact: 0.1 + 0.2 is 0.3, not 0.30000000000000004.
    s.SearchOn = false;
    s.ComputeStat();
    QCOMPARE(s.StatAmount.units(), qint64(3000));
    QCOMPARE(s.StatValue, 0.3);

    s.QueryKind = QueryAll;
    s.SearchOn = true;
    s.ComputeStat();
    // All dates with search gives 100 + 0.1, or 1001000 units.
    QCOMPARE(s.StatSql, QStringLiteral("select sum(money) as stat from shouzhi where kind = \"收入\" and note like \"%米%\""));
    QCOMPARE(s.StatAmount.units(), qint64(1001000));

    // 5001 sums expenses. With FilterOn cleared neither range nor search applies, leaving 1234.5.
    s.StatKind = 5001;
    s.SearchOn = false;
    s.FilterOn = false;
    s.ComputeStat();
    QCOMPARE(s.StatValue, 1234.5);

    // With the rows of the same conditions in hand the totals come from them,
    // and agree with the query; after a write they are read from the table.
    StoreGrid grid;
    s.Grid = &grid;
    s.FilterOn = true;
    s.QueryKind = QueryRange;
    s.SearchOn = true;
    s.SearchClause = SqlClause::Contains("note", "米");
    s.BuildSelect();
    s.OpenQuery();
    // RowsCurrent tells that the rows in hand still match both the table and the conditions just
    // built.
    QVERIFY(s.RowsCurrent());
    s.StatKind = 5000;
    s.ComputeStat();
    QCOMPARE(s.StatAmount.units(), qint64(1000));
    // Any write makes the rows in hand out of date. The new 0.25 lifts the range-and-search sum to
    // 0.35, or 3500 units.
    StoreFixture::addLedger(s, "2011-09-05", "收入", "奖金", "0.25", "米");
    QVERIFY(!s.RowsCurrent());
    s.ComputeStat();
    QCOMPARE(s.StatAmount.units(), qint64(3500));
    // Conditions changed without building the SELECT again: the rows in hand
    // no longer answer, the table does.
    s.OpenQuery();
    s.SearchOn = false;
    s.ComputeStat();
    // Range without search gives 0.1 + 0.2 + 0.25, which is 0.55, or 5500 units.
    QCOMPARE(s.StatAmount.units(), qint64(5500));
    s.QueryKind = QueryAll;
    s.ComputeStat();
    // All dates add the August 100, giving 1005500 units.
    QCOMPARE(s.StatAmount.units(), qint64(1005500));
    s.QueryKind = QueryRange;
    s.SearchOn = true;
    // The annual kind's statistic has a condition its SELECT lacks: never from rows.
    s.OpenQuery();
    s.QueryKind = QueryAnnual;
    s.SearchOn = false;
    s.ComputeStat();
    // The result, 5500, comes from the table, not from the 3500 that the range-and-search rows in
    // hand hold.
    QCOMPARE(s.StatAmount.units(), qint64(5500));

    // Daily expense over a range without expenses: empty table, 0.
    TMoney a;
    // An August range has no expense rows, so the daily table stays empty.
    a.Open(fx.folder, "szkday", true);
    a.QueryKind = 2100;
    a.AnalysisRangeOn = true;
    a.AnalysisBegin = "2011-08-01";
    a.AnalysisEnd = "2011-08-31";
    a.PrepareAnalysis();
    a.RunAnalysis();
    QCOMPARE(a.CountRows("szkday"), 0);
    a.StatKind = 6002;
    a.ComputeStat();
    // total() gives 0.0 on no rows where sum() would give null, so the statistic is 0.
    QCOMPARE(a.StatSql, QStringLiteral("select total(money) as stat from szkday where kind = \"支出\""));
    QCOMPARE(a.StatValue, 0.0);
}

void TestStoreStatements::analysisStatisticTexts_data()
{
    QTest::addColumn<int>("stat");
    QTest::addColumn<QString>("text");
    QTest::newRow("6000") << 6000 << "select total(money) as stat from szkshouru";
    QTest::newRow("6001") << 6001 << "select total(money) as stat from szkzhichu";
    QTest::newRow("6002") << 6002 << "select total(money) as stat from szkday where kind = \"支出\"";
    QTest::newRow("6003") << 6003 << "select total(money) as stat from szkday where kind = \"收入\"";
    QTest::newRow("6004") << 6004 << "select total(money) as stat from szkpaymode where kind = \"支出\"";
    QTest::newRow("6005") << 6005 << "select total(money) as stat from szkpaymode where kind = \"收入\"";
    QTest::newRow("6006") << 6006 << "select total(money) as stat from szkapplyto where kind = \"支出\"";
    QTest::newRow("6007") << 6007 << "select total(money) as stat from szkapplyto where kind = \"收入\"";
    QTest::newRow("6008") << 6008 << "select total(money) as stat from szkapplyto0 where kind = \"支出\"";
    QTest::newRow("6009") << 6009 << "select total(money) as stat from szkapplyto0 where kind = \"收入\"";
    // szkCurrency differs in case from the szkcurrency table created below; the engine matches
    // table names without regard to case, so the statement still runs.
    QTest::newRow("6010") << 6010 << "select total(money) as stat from szkCurrency where kind = \"支出\"";
}

void TestStoreStatements::analysisStatisticTexts()
{
    // The analysis store has no conditions of its own: each statistic is the
    // documented text and runs on its empty result table as 0.
    QFETCH(int, stat);
    QFETCH(QString, text);
    StoreFixture fx;
    TMoney a;
    // Every result table is created empty, so each statistic runs on an existing, empty table.
    for (const char *t : {"szkshouru", "szkzhichu", "szkday", "szkpaymode", "szkapplyto", "szkapplyto0", "szkcurrency"})
        a.Open(fx.folder, t, true);
    a.StatKind = stat;
    a.ComputeStat();
    QCOMPARE(a.StatSql, text);
    QCOMPARE(a.StatValue, 0.0);
}

void TestStoreStatements::budgetStatistic()
{
    StoreFixture fx;
    TMoney b;
    b.Open(fx.folder, "budget");
    // Budget rows hold the year and the month as separate columns.
    b.InsertValues({"2011", "9", "餐饮", "1000", "0", "0", "", "", "", "", "", "", ""});
    b.InsertValues({"2011", "9", "交通", "300.5", "0", "0", "", "", "", "", "", "", ""});
    b.InsertValues({"2011", "10", "餐饮", "999", "0", "0", "", "", "", "", "", "", ""});
    b.QueryKind = QueryRange;
    // SetYearMonthClause selects September 2011 alone: 1000 + 300.5 is 1300.5, and the October row
    // is left out.
    b.SetYearMonthClause(2011, 9);
    b.StatKind = 6014;
    b.ComputeStat();
    // The text keeps a 1=1 head, so each added condition starts with and.
    QCOMPARE(b.StatSql, QStringLiteral("select total(money_budget) as stat from budget where 1=1  and year=\"2011\" and month=\"9\""));
    QCOMPARE(b.StatValue, 1300.5);
    b.BuildSelect();
    b.OpenQuery();
    QCOMPARE(b.Rows()->rowCount(), 2);
}

void TestStoreStatements::smallQueries()
{
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "shouzhi");
    // An empty table sums to zero units.
    QCOMPARE(s.SumWhere("shouzhi", "money", SqlClause::Raw("1=1"), "餐饮", "subkind").units(), 0);
    StoreFixture::addLedger(s, "2011-09-01", "支出", "餐饮", "10.25");
    StoreFixture::addLedger(s, "2011-09-30", "收入", "餐饮", "1");
    StoreFixture::addLedger(s, "2011-10-01", "支出", "餐饮", "7");
    // September rows of subkind 餐饮 of either kind: 10.25 + 1 is 11.25, or 112500 units.
    const Amount sum = s.SumWhere("shouzhi", "money", SqlClause::DateRange("2011-09-01", "2011-09-30"), "餐饮", "subkind");
    QCOMPARE(s.SqlText.isEmpty(), false);
    QCOMPARE(sum.units(), qint64(112500));
    // A budget of 2000 fen is 20, and 11.25 of it is 56.25 percent.
    const auto f = s.BudgetActual("2011", "9", "餐饮", Amount::fromFen(2000));
    QCOMPARE(f.actual.units(), qint64(112500));
    QCOMPARE(f.percent, 56.25);
    // A zero budget gives 0 percent rather than a division by zero.
    QCOMPARE(s.BudgetActual("2011", "9", "餐饮", Amount()).percent, 0.0);
    QCOMPARE(s.QueryCount(SqlClause::Raw("SELECT count(*) as count from shouzhi")), 3);
    SqlClause q;
    // QueryCount reads the count column whatever it holds; here the money 10.25 rounds to 10.
    q.raw("SELECT money as count from shouzhi where ").append(SqlClause::Equals("date", "2011-09-01"));
    QCOMPARE(s.QueryCount(q), 10);
    // A null count reads as 0.
    QCOMPARE(s.QueryCount(SqlClause::Raw("SELECT null as count")), 0);
    // A fraction rounds to the nearest whole number, a half to the even one.
    QCOMPARE(s.QueryCount(SqlClause::Raw("SELECT 800.5 as count")), 800);
    QCOMPARE(s.QueryCount(SqlClause::Raw("SELECT 801.5 as count")), 802);
    QCOMPARE(s.QueryCount(SqlClause::Raw("SELECT 800.51 as count")), 801);
    QCOMPARE(s.QueryCount(SqlClause::Raw("SELECT -2.5 as count")), -2);
    QStringList rows{"keep"};
    // Each row's columns are joined with commas and appended after the entries already in the
    // list.
    s.QueryRows(SqlClause::Raw("select date,money from shouzhi order by id"), "date,money", rows);
    QCOMPARE(rows, (QStringList{"keep", "2011-09-01,10.25", "2011-09-30,1", "2011-10-01,7"}));
    // No matching row gives an empty string.
    QCOMPARE(s.QueryText(SqlClause::Raw("select kind from shouzhi where id=99"), "kind"), QString());
    s.ReplaceValue("shouzhi", "subkind", "吃饭", "餐饮");
    QCOMPARE(s.SqlText, QStringLiteral("update shouzhi SET subkind=\"吃饭\" where subkind=\"餐饮\""));
    QCOMPARE(s.CountWhere("shouzhi", "subkind", "吃饭"), 3);
}

void TestStoreStatements::suggestions()
{
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "shouzhi");
    StoreFixture::addLedger(s, "2011-09-01", "支出", "餐饮", "1", "午饭 食堂");
    StoreFixture::addLedger(s, "2011-09-03", "支出", "餐饮", "1", "晚饭 饭店");
    StoreFixture::addLedger(s, "2011-09-02", "支出", "餐饮", "1", "早饭");
    StoreFixture::addLedger(s, "2011-09-04", "支出", "餐饮", "1", "早饭");
    StoreFixture::addLedger(s, "2011-09-05", "支出", "餐饮", "1", "打车");
    // Only notes containing 饭 are offered, each distinct note once: 早饭 appears twice but is listed
    // once, and 打车 is left out.
    const QStringList got = s.SuggestValues("shouzhi", "饭", "note");
    QCOMPARE(got, (QStringList{"早饭", "晚饭 饭店", "午饭 食堂"}));
    QCOMPARE(TMoney::SuggestListHeight(got.size()), 45);
    QCOMPARE(TMoney::SuggestListHeight(7), 130);
    for (int i = 0; i < 20; ++i) StoreFixture::addLedger(s, "2011-10-01", "支出", "餐饮", "1", QStringLiteral("饭%1").arg(i));
    // With 23 matching notes, the list stops at 12.
    QCOMPARE(s.SuggestValues("shouzhi", "饭", "note").size(), 12);
}

void TestStoreStatements::annualTable()
{
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "shouzhi");
    StoreFixture::addLedger(s, "2011-01-05", "支出", "餐饮", "10.1");
    StoreFixture::addLedger(s, "2011-01-31", "收入", "餐饮", "5");      // same name in both lists
    StoreFixture::addLedger(s, "2011-12-31", "支出", "交通", "2.25");
    StoreFixture::addLedger(s, "2012-01-01", "支出", "交通", "100");    // next year
    StoreFixture::addLedger(s, "2011-06-15", "支出", "其他", "7");      // not in the list
    TMAK mak;
    mak.Open(fx.folder, "mak", true);
    // 餐饮 is listed twice. Each listed name gets its own row, with the 小计 row last.
    mak.BuildAnnualTable("支出", {"餐饮", "交通", "餐饮"}, 2011);
    StoreGrid grid;
    mak.Grid = &grid;
    mak.BuildSelect();
    mak.OpenQuery();
    // Column 2 holds January through column 13 for December, and column 14 holds the total.
    SetupGridColumns(grid);
    const ResultSet &r = *mak.Rows();
    QCOMPARE(r.rowCount(), 4);
    QCOMPARE(r.text(0, 1), QStringLiteral("餐饮"));
    // A listed row sums its subkind over both kinds: 10.1 expense plus 5 income is 15.1.
    QCOMPARE(r.number(0, 2), 15.1);
    QCOMPARE(r.number(0, 14), 15.1);
    QCOMPARE(r.number(2, 2), 15.1); // the repeated entry gets the same sums
    QCOMPARE(r.number(1, 13), 2.25);
    QCOMPARE(r.number(1, 14), 2.25);
    QCOMPARE(r.text(3, 1), QStringLiteral("小计"));
    // The 小计 row counts only the 支出 kind, so January is 10.1 without the income 5.
    QCOMPARE(r.number(3, 2), 10.1);   // January expense only
    QCOMPARE(r.number(3, 7), 7.0);    // June counts the sub-category outside the list
    // 10.1 + 2.25 + 7 is 19.35; the 2012 row lies outside 2011.
    QCOMPARE(r.number(3, 14), 19.35);
    QCOMPARE(grid.column(2).heading, QStringLiteral("1月"));
    QCOMPARE(grid.column(13).heading, QStringLiteral("12月"));
    QCOMPARE(grid.column(14).heading, QStringLiteral("合计"));
    QCOMPARE(grid.cellText(3, 14), QStringLiteral("19.35"));
    mak.StatKind = 6012;
    mak.ComputeStat();
    // 6012 sums the chosen kind over the whole year as a date range.
    QCOMPARE(mak.StatSql, QStringLiteral("select total(money) as stat from shouzhi where kind = \"支出\" and date>=\"2011-01-01\" and date<=\"2011-12-31\""));
    QCOMPARE(mak.StatValue, 19.35);
}

void TestStoreStatements::annualMonthsByDateText()
{
    // A month holds the records whose date text lies from its first to its
    // last day, compared as text; a date written any other way belongs to no
    // month, though the year's statistic, a plain range, still counts it.
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "shouzhi");
    StoreFixture::addLedger(s, "2011-01-05", "支出", "餐饮", "1");
    // As text, 2011-1-6 sorts after 2011-01-31, so it falls outside January.
    StoreFixture::addLedger(s, "2011-1-6", "支出", "餐饮", "20");      // not zero-padded
    // 2011-06-31 sorts after 2011-06-30, the end of June.
    StoreFixture::addLedger(s, "2011-06-31", "支出", "餐饮", "300");   // no such day
    // A longer text with the same start sorts after 2011-06-30, so this one also misses June.
    StoreFixture::addLedger(s, "2011-06-30 20:00", "支出", "餐饮", "4000");
    StoreFixture::addLedger(s, "2011-07-01", "支出", "餐饮", "0.5");
    TMAK mak;
    mak.Open(fx.folder, "mak", true);
    mak.BuildAnnualTable("支出", {"餐饮"}, 2011);
    mak.BuildSelect();
    mak.OpenQuery();
    const ResultSet &r = *mak.Rows();
    // There is one listed row and the 小计 row; both hold the same sums, since only 餐饮 is listed.
    QCOMPARE(r.rowCount(), 2);
    for (int row : {0, 1}) {
        QCOMPARE(r.number(row, 2), 1.0);  // January: 2011-01-05 only
        QCOMPARE(r.number(row, 7), 0.0);  // June: nothing ends inside 06-01 … 06-30
        QCOMPARE(r.number(row, 8), 0.5);  // July
        QCOMPARE(r.number(row, 14), 1.5);
    }
    mak.StatKind = 6012;
    mak.ComputeStat();
    // Every date text lies between 2011-01-01 and 2011-12-31, so the year counts all five: 1 + 20
    // + 300 + 4000 + 0.5.
    QCOMPARE(mak.StatValue, 4321.5);
}

QTEST_GUILESS_MAIN(TestStoreStatements)
#include "tst_store_statements.moc"
