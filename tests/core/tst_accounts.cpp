/*
 * Runs the balance, budget, account-rule, month-history and reconciliation code against stores
 * opened in a StoreFixture folder, with opening balances and account maps written to that folder's
 * my.ini. Each test fills its tables through the small helpers below or through InsertValues. It
 * then compares the computed figures as plain text, or as the grid formats them. ThreeMonths
 * builds one shared scenario that the history and reconciliation tests both read.
 */
#include "MapInputForm.h"
#include "StoreFixture.h"
#include "settings/IniFile.h"
#include "store/BudgetFigures.h"
#include "store/ResultSet.h"
#include "store/StoreGrid.h"
#include "store/TransBalances.h"
#include "store/AccountRule.h"
#include "store/AccountHistory.h"
#include "store/Reconciliation.h"
#include "settings/NumberedList.h"
#include "users/TUser.h"
#include "users/UserAccounts.h"
#include "app/TMain.h"

#include <QtTest>

// Account balances from transfers and opening balances, the budget figures of
// a month, and the store operations they rest on, against real files.
class TestAccounts : public QObject {
    Q_OBJECT
private slots:
    void balances();
    void balancesExactOverManyTransfers();
    void balanceTableRebuilt();
    void emptyAccountList();
    void sumsByKey();
    void budgetBands_data();
    void budgetBands();
    void budgetFigures();
    void budgetActualWithoutMonth();
    void hiddenColumnsReadFromTheRecord();
    void clearedValuesForANewRecord();
    void accountOfRecord_data();
    void accountOfRecord();
    void accountMapKeptInSettings();
    void balancesWithTheLedger();
    void balancesOnADate();
    void templateUpgradeGivesTheNewColumns();
    void balanceHistory();
    void reconciliation();

private:
    // Fills a trans row in column order: date, from account, to account, money, an empty note,
    // then source at index 6 and sz_id at index 7. hiddenColumnsReadFromTheRecord reads those two
    // back.
    static void transfer(TMoney &t, const QString &date, const QString &from, const QString &to, const QString &money,
                         const QString &source = {}, const QString &szId = QStringLiteral("0"))
    {
        t.InsertValues({date, from, to, money, QString(), QString(), source, szId, QStringLiteral("0"), {}, {}, {}});
    }
    // Fills a budget row: year, month, sub-category and budget amount, with kind at index 7 and
    // source at index 9.
    static void budgetRow(TMoney &b, const QString &year, const QString &month, const QString &sub, const QString &money,
                          const QString &kind = {}, const QString &source = {})
    {
        b.InsertValues({year, month, sub, money, "0", "0", QString(), kind, QString(), source, {}, {}, {}});
    }
};

void TestAccounts::balances()
{
    StoreFixture fx;
    TMoney t;
    t.Open(fx.folder, "trans");
    const QString my = fx.folder + "my.ini";
    // A negative opening balance is allowed: 信用卡 starts 800 in debt.
    WriteIniFloat(my, "trans_firstmoney", "现金", 100);
    WriteIniFloat(my, "trans_firstmoney", "信用卡", -800);
    transfer(t, "2011-09-01", "现金", "银行", "30");
    transfer(t, "2011-09-02", "银行", "现金", "50");
    transfer(t, "2011-09-03", "信用卡", "现金", "12.34");  // into 现金 too
    transfer(t, "2011-09-04", "现金", "旧账户", "7");      // 旧账户 is not listed
    transfer(t, "2011-09-05", "银行", "银行", "99");       // same account both sides
    const QList<TransBalance> b = ComputeTransBalances(t, {"现金", "银行", "信用卡"}, my);
    QCOMPARE(b.size(), 3);
    QCOMPARE(b[0].account, QStringLiteral("现金"));
    QCOMPARE(b[0].opening.toPlainText(), QStringLiteral("100"));
    // 现金 pays out 30 and 7, giving 37; the 7 counts even though 旧账户 has no row. It takes in 50 and
    // 12.34, giving 62.34, so 100 − 37 + 62.34 = 125.34.
    QCOMPARE(b[0].out.toPlainText(), QStringLiteral("37"));
    QCOMPARE(b[0].in.toPlainText(), QStringLiteral("62.34"));
    QCOMPARE(b[0].balance.toPlainText(), QStringLiteral("125.34"));
    // The transfer between the two listed accounts lowers one and raises the
    // other; the one to itself counts out and in and changes nothing.
    QCOMPARE(b[1].out.toPlainText(), QStringLiteral("149"));
    QCOMPARE(b[1].in.toPlainText(), QStringLiteral("129"));
    QCOMPARE(b[1].balance.toPlainText(), QStringLiteral("-20"));
    QCOMPARE(b[2].opening.toPlainText(), QStringLiteral("-800"));
    // −800 − 12.34 paid to 现金.
    QCOMPARE(b[2].balance.toPlainText(), QStringLiteral("-812.34"));

    // The textbook case: 100 − 30 + 50 = 120.
    TMoney t2;
    StoreFixture fx2;
    t2.Open(fx2.folder, "trans");
    const QString my2 = fx2.folder + "my.ini";
    WriteIniFloat(my2, "trans_firstmoney", "A", 100);
    transfer(t2, "2011-01-01", "A", "B", "30");
    transfer(t2, "2011-01-02", "B", "A", "50");
    const TransBalance a = ComputeTransBalances(t2, {"A"}, my2).first();
    QCOMPARE(QStringList({a.opening.toPlainText(), a.out.toPlainText(), a.in.toPlainText(), a.balance.toPlainText()}),
             (QStringList{"100", "30", "50", "120"}));
}

void TestAccounts::balancesExactOverManyTransfers()
{
    // 10 000 transfers of 0.01 and of 0.1: doubles drift, fixed point does not.
    StoreFixture fx;
    TMoney t;
    t.Open(fx.folder, "trans");
    // Holds the 20 000 inserts in one transaction that commits once.
    SqliteTransaction tx(t.Connection());
    for (int i = 0; i < 10000; ++i) {
        transfer(t, "2011-01-01", "A", "B", "0.01");
        transfer(t, "2011-01-01", "B", "A", "0.1");
    }
    tx.commit();
    WriteIniFloat(fx.folder + "my.ini", "trans_firstmoney", "A", 0.00005); // rounds to 0.0001
    const QList<TransBalance> b = ComputeTransBalances(t, {"A", "B"}, fx.folder + "my.ini");
    QCOMPARE(b[0].out.toPlainText(), QStringLiteral("100"));
    QCOMPARE(b[0].in.toPlainText(), QStringLiteral("1000"));
    // A pays out 10 000 × 0.01 = 100 and takes in 10 000 × 0.1 = 1000; with the rounded opening of
    // 0.0001 its balance is exactly 900.0001. B ends at 100 − 1000 = −900.
    QCOMPARE(b[0].balance.toPlainText(), QStringLiteral("900.0001"));
    QCOMPARE(b[1].balance.toPlainText(), QStringLiteral("-900"));
}

void TestAccounts::balanceTableRebuilt()
{
    StoreFixture fx;
    TMoney t, bal;
    t.Open(fx.folder, "trans");
    bal.Open(fx.folder, "transbal");
    transfer(t, "2011-01-01", "甲", "乙", "1234.5");
    WriteIniFloat(fx.folder + "my.ini", "trans_firstmoney", "乙", 0.5);
    WriteTransBalances(bal, ComputeTransBalances(t, {"乙", "甲"}, fx.folder + "my.ini"));
    // Rebuilt again: the old rows go, the rows come in list order.
    WriteTransBalances(bal, ComputeTransBalances(t, {"乙", "甲"}, fx.folder + "my.ini"));
    StoreGrid grid;
    bal.Grid = &grid;
    bal.BuildSelect();
    QCOMPARE(bal.SqlText, QStringLiteral("select id,transkind,firstmoney,frommoney,tomoney,yue,szmoney,zhyue from transbal"));
    bal.OpenQuery();
    SetupGridColumns(grid);
    // Two rows, not four: the second write replaced the first.
    QCOMPARE(grid.rowCount(), 2);
    QStringList headings;
    for (int c = 1; c < grid.columnCount(); ++c) headings << grid.column(c).heading;
    QCOMPARE(headings, (QStringList{"转账类别", "期初金额", "转出金额", "转入金额", "余额", "收支净额", "账户余额"}));
    QCOMPARE(grid.cellText(0, 1), QStringLiteral("乙"));
    // The grid formats with two decimals and thousands separators: 乙's 0.5 opening plus 1234.5
    // received shows 1,235.00 under 余额.
    QCOMPARE(grid.cellText(0, 2), QStringLiteral("0.50"));
    QCOMPARE(grid.cellText(0, 4), QStringLiteral("1,234.50"));
    QCOMPARE(grid.cellText(0, 5), QStringLiteral("1,235.00"));
    QCOMPARE(grid.cellText(1, 1), QStringLiteral("甲"));
    QCOMPARE(grid.cellText(1, 5), QStringLiteral("-1,234.50"));
    // Without ledger records the account's balance is the transfers' one.
    QCOMPARE(grid.cellText(1, 6), QStringLiteral("0.00"));
    QCOMPARE(grid.cellText(1, 7), QStringLiteral("-1,234.50"));
    // Stored as numbers, in their shortest form.
    QCOMPARE(bal.QueryText(SqlClause::Raw("select typeof(yue) as t from transbal"), "t"), QStringLiteral("real"));
    QCOMPARE(bal.QueryText(SqlClause::Raw("select yue from transbal where id=(select max(id) from transbal)"), "yue"),
             QStringLiteral("-1234.5"));
}

void TestAccounts::emptyAccountList()
{
    StoreFixture fx;
    TMoney t, bal;
    t.Open(fx.folder, "trans");
    bal.Open(fx.folder, "transbal");
    transfer(t, "2011-01-01", "甲", "乙", "1");
    WriteTransBalances(bal, ComputeTransBalances(t, {"甲"}, fx.folder + "my.ini"));
    QCOMPARE(bal.CountRows("transbal"), 1);
    WriteTransBalances(bal, ComputeTransBalances(t, {}, fx.folder + "my.ini"));
    // An empty account list empties the table rather than leaving the old rows.
    QCOMPARE(bal.CountRows("transbal"), 0);
}

void TestAccounts::sumsByKey()
{
    StoreFixture fx;
    TMoney t;
    t.Open(fx.folder, "trans");
    transfer(t, "2011-01-01", "甲", "乙", "1.1");
    transfer(t, "2011-01-02", "甲", "乙", "2.2");
    transfer(t, "2011-02-01", "", "乙", "5");
    // A raw insert with a null fromkind, which the helper cannot produce.
    t.Connection().exec(SqlClause::Raw("insert into trans (date, fromkind, money) values ('2011-01-03', null, 9)"));
    const auto all = t.SumsBy("trans", "money", "fromkind");
    QCOMPARE(all.value("甲").toPlainText(), QStringLiteral("3.3"));
    // An empty name sums the empty names only; a row without a name counts nowhere.
    QCOMPARE(all.value("").toPlainText(), QStringLiteral("5"));
    QCOMPARE(all.size(), 2);
    const auto january = t.SumsBy("trans", "money", "tokind", SqlClause::DateRange("2011-01-01", "2011-01-31"));
    // Only January's two transfers to 乙, 1.1 + 2.2; February's 5 falls outside the range.
    QCOMPARE(january.value("乙").toPlainText(), QStringLiteral("3.3"));
    // The same sums as one SumWhere per value.
    QCOMPARE(t.SumWhere("trans", "money", SqlClause::Raw("1=1"), "乙", "tokind"), t.SumsBy("trans", "money", "tokind").value("乙"));
}

void TestAccounts::budgetBands_data()
{
    QTest::addColumn<double>("percent");
    QTest::addColumn<int>("band");
    // The percent is rounded half to even before banding: 79.5 becomes 80, 100.5 becomes 100,
    // 101.5 becomes 102 and −0.5 becomes 0. The rows show 0 and 79 in Under80, 80 to 100 in
    // UpTo100, and negatives or anything above 100 in Other.
    QTest::newRow("79.4 rounds to 79") << 79.4 << int(BudgetBand::Under80);
    QTest::newRow("79.5 rounds to 80") << 79.5 << int(BudgetBand::UpTo100);
    QTest::newRow("79.6 rounds to 80") << 79.6 << int(BudgetBand::UpTo100);
    QTest::newRow("100") << 100.0 << int(BudgetBand::UpTo100);
    QTest::newRow("100.3") << 100.3 << int(BudgetBand::UpTo100);
    QTest::newRow("100.5 rounds to the even 100") << 100.5 << int(BudgetBand::UpTo100);
    QTest::newRow("100.7") << 100.7 << int(BudgetBand::Other);
    QTest::newRow("101.5 rounds to 102") << 101.5 << int(BudgetBand::Other);
    QTest::newRow("0") << 0.0 << int(BudgetBand::Under80);
    QTest::newRow("-0.5 rounds to 0") << -0.5 << int(BudgetBand::Under80);
    QTest::newRow("-0.6 rounds to -1") << -0.6 << int(BudgetBand::Other);
    QTest::newRow("-25") << -25.0 << int(BudgetBand::Other);
}

void TestAccounts::budgetBands()
{
    QFETCH(double, percent);
    QFETCH(int, band);
    QCOMPARE(int(BudgetBandOf(percent)), band);
}

void TestAccounts::budgetFigures()
{
    StoreFixture fx;
    TMoney s, b;
    s.Open(fx.folder, "shouzhi");
    b.Open(fx.folder, "budget");
    // Five sub-categories against a budget of 1,000 each.
    const QStringList subs{"餐饮", "交通", "水电", "通讯", "服装"};
    // Spending of 794 to 1007 against 1000 gives percents of 79.4 to 100.7, either side of the
    // band limits above.
    const QStringList spent{"794", "796", "1000", "1003", "1007"};
    for (int i = 0; i < subs.size(); ++i) {
        StoreFixture::addLedger(s, "2011-09-01", "支出", subs[i], spent[i]);
        budgetRow(b, "2011", "9", subs[i], "1000");
    }
    // The month's ends count, the days around them do not; an income of the
    // same name counts; a refund entered as a negative expense lowers the sum.
    StoreFixture::addLedger(s, "2011-09-30", "支出", "医疗", "50");
    StoreFixture::addLedger(s, "2011-08-31", "支出", "医疗", "1000");
    StoreFixture::addLedger(s, "2011-10-01", "支出", "医疗", "1000");
    StoreFixture::addLedger(s, "2011-09-15", "收入", "医疗", "25.5");
    StoreFixture::addLedger(s, "2011-09-16", "支出", "医疗", "-100");
    budgetRow(b, "2011", "9", "医疗", "200");
    StoreFixture::addLedger(s, "2011-09-02", "支出", "退货", "-30");
    budgetRow(b, "2011", "9", "退货", "100");
    // A zero budget with 500 spent; the test expects 0.00%, which lands in Under80.
    budgetRow(b, "2011", "9", "旅游", "0");
    StoreFixture::addLedger(s, "2011-09-03", "支出", "旅游", "500");
    budgetRow(b, "2011", "10", "医疗", "2000"); // another month
    StoreGrid grid;
    b.Grid = &grid;
    b.QueryKind = QueryRange;
    b.SetYearMonthClause(2011, 9);
    b.HideColumns("kind,applyto,source,mark1,mark2,mark3");
    b.OpenQuery();
    ComputeBudgetFigures(b);
    SetupGridColumns(grid);
    // Eight rows: the seven sub-categories of September plus 旅游; the October row is filtered out
    // by the year-month clause.
    QCOMPARE(grid.rowCount(), 8);
    const int real = grid.columnIndex("money_real"), pct = grid.columnIndex("percent");
    QStringList reals, percents;
    QList<int> bands;
    for (int r = 0; r < grid.rowCount(); ++r) {
        reals << grid.cellText(r, real);
        percents << grid.cellText(r, pct);
        bands << int(BudgetBandOf(grid.cellValue(r, pct).toDouble()));
    }
    // For 医疗: 50 − 100 + 25.5 of income = −24.5, so −12.25% of 200. The August 31 and October 1
    // records are left out.
    QCOMPARE(reals, (QStringList{"794.00", "796.00", "1,000.00", "1,003.00", "1,007.00", "-24.50", "-30.00", "500.00"}));
    QCOMPARE(percents, (QStringList{"79.40%", "79.60%", "100.00%", "100.30%", "100.70%", "-12.25%", "-30.00%", "0.00%"}));
    const int g = int(BudgetBand::Under80), p = int(BudgetBand::UpTo100), k = int(BudgetBand::Other);
    // The band follows the unformatted cell value: −12.25 and −30 fall in Other, and 旅游's 0 falls
    // in Under80.
    QCOMPARE(bands, (QList<int>{g, p, p, p, k, k, k, g}));
    // Nothing is written back.
    QCOMPARE(b.QueryText(SqlClause::Raw("select total(money_real) as t from budget"), "t"), QStringLiteral("0"));
    // The other month has its own sums.
    b.SetYearMonthClause(2011, 10);
    b.BuildSelect();
    b.OpenQuery();
    ComputeBudgetFigures(b);
    // October's 医疗 is the single 1000 of October 1, half of its 2000 budget; the raw row text has
    // no grid formatting.
    QCOMPARE(b.Rows()->text(0, b.Rows()->columnIndex("money_real")), QStringLiteral("1000"));
    QCOMPARE(b.Rows()->number(0, b.Rows()->columnIndex("percent")), 50.0);
}

void TestAccounts::budgetActualWithoutMonth()
{
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "shouzhi");
    StoreFixture::addLedger(s, "", "支出", "餐饮", "10");
    // Amount::fromFen(100000) is 1,000.00. An empty year and month give an actual of 0, even
    // though a record with an empty date holds 10.
    const auto f = s.BudgetActual("", "", "餐饮", Amount::fromFen(100000));
    QCOMPARE(f.actual.units(), qint64(0));
    QCOMPARE(f.percent, 0.0);
    StoreFixture::addLedger(s, "2011-09-09", "支出", "餐饮", "250");
    // 250 spent in September 2011 is 25% of 1,000.
    QCOMPARE(s.BudgetActual("2011", "9", "餐饮", Amount::fromFen(100000)).percent, 25.0);
}

void TestAccounts::hiddenColumnsReadFromTheRecord()
{
    // A change through a view that hides columns must leave the record's hidden
    // columns as they are, not copy those of the record read or written before.
    StoreFixture fx;
    TMoney t;
    t.Open(fx.folder, "trans");
    transfer(t, "2011-01-01", "甲", "乙", "10", "计划一", "7");
    transfer(t, "2011-01-02", "乙", "甲", "20", "", "0");
    StoreGrid grid;
    t.Grid = &grid;
    t.HideColumns("applyto,source,sz_id,saving_id,mark1,mark2,mark3");
    t.OpenQuery();
    MapInputForm form;
    // Tags 1002 to 1006 stand for date, from, to, money and note; the hidden columns have no
    // control in the form.
    form.add(1002, ControlKind::Date, QDate(2011, 1, 1));
    form.add(1003, ControlKind::Choice, "甲", {"甲", "乙"});
    form.add(1004, ControlKind::Choice, "乙", {"甲", "乙"});
    form.add(1005, ControlKind::Number, 11.0);
    form.add(1006, ControlKind::Text, "改过");
    t.InputForm = &form;
    grid.setCurrentRow(0);
    t.ReadCurrentRow();
    t.UpdateFromForm();
    auto cell = [&](const char *column, int id) {
        SqlClause q;
        q.raw(QStringLiteral("select %1 from trans where ").arg(column)).append(SqlClause::Equals("id", id));
        return t.QueryText(q, column);
    };
    QCOMPARE(cell("source", 1), QStringLiteral("计划一"));
    QCOMPARE(cell("sz_id", 1), QStringLiteral("7"));
    // The visible note changed while the hidden source and sz_id of row 1 stayed as they were.
    QCOMPARE(cell("note", 1), QStringLiteral("改过"));
    grid.setCurrentRow(1);
    t.ReadCurrentRow();
    t.UpdateFromForm();
    QCOMPARE(cell("source", 2), QString());
    QCOMPARE(cell("sz_id", 2), QStringLiteral("0"));
    // Row 2 kept its own empty source and 0 sz_id, and updating it left row 1 untouched.
    QCOMPARE(cell("source", 1), QStringLiteral("计划一"));
}

void TestAccounts::clearedValuesForANewRecord()
{
    StoreFixture fx;
    TMoney b;
    b.Open(fx.folder, "budget");
    budgetRow(b, "2011", "9", "餐饮", "100", "支出", "方案");
    StoreGrid grid;
    b.Grid = &grid;
    b.HideColumns("kind,applyto,source,mark1,mark2,mark3");
    b.OpenQuery();
    b.ReadCurrentRow();
    // After ReadCurrentRow the field values hold the read record: index 10 is the source column,
    // which budgetRow filled with 方案.
    QCOMPARE(b.FieldDefs[10].Value.toString(), QStringLiteral("方案"));
    MapInputForm form;
    form.add(1002, ControlKind::Choice, "2011", {"2011"});
    form.add(1003, ControlKind::Choice, "10", {"10"});
    form.add(1004, ControlKind::Choice, "餐饮", {"餐饮"});
    form.add(1005, ControlKind::Number, 50.0);
    form.add(1008, ControlKind::Text, "");
    b.InputForm = &form;
    // Without ClearValues, the hidden kind and source just read would be written into the new
    // record.
    b.ClearValues();
    b.InsertFromForm();
    QCOMPARE(b.QueryText(SqlClause::Raw("select source from budget where month='10'"), "source"), QString());
    QCOMPARE(b.QueryText(SqlClause::Raw("select kind from budget where month='10'"), "kind"), QString());
    QCOMPARE(b.QueryText(SqlClause::Raw("select money_budget from budget where month='10'"), "money_budget"),
             QStringLiteral("50"));
}

void TestAccounts::accountOfRecord_data()
{
    QTest::addColumn<QString>("paymode");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("account");
    // The table has 借记卡 + 工行卡 → 工资卡 and 信用卡 + (no card) → 招行信用卡; the
    // transfer list holds 工资卡, 招行信用卡, 建行卡.
    QTest::newRow("the table's pair") << "借记卡" << "工行卡" << "工资卡";
    // A table pair with an empty card matches a record that gives no card.
    QTest::newRow("the table before the card") << "信用卡" << "" << "招行信用卡";
    QTest::newRow("a card naming a listed account") << "借记卡" << "建行卡" << "建行卡";
    QTest::newRow("blanks around the card") << "借记卡" << " 建行卡 " << "建行卡";
    // 现金 maps to itself even though it is not on the transfer list.
    QTest::newRow("cash") << "现金" << "" << "现金";
    QTest::newRow("an unknown card") << "消费卡" << "超市卡" << "未指定账户";
    QTest::newRow("no payment mode") << "" << "" << "未指定账户";
    // A card that only appears as part of another pair does not match on its own.
    QTest::newRow("the pair, not the card alone") << "消费卡" << "工行卡" << "未指定账户";
}

void TestAccounts::accountOfRecord()
{
    QFETCH(QString, paymode);
    QFETCH(QString, card);
    QFETCH(QString, account);
    const AccountRule rule({"工资卡", "招行信用卡", "建行卡"},
                           {{"借记卡", "工行卡", "工资卡"}, {"信用卡", "", "招行信用卡"}});
    QCOMPARE(rule.AccountOf(paymode, card), account);
}

void TestAccounts::accountMapKeptInSettings()
{
    StoreFixture fx;
    const QString my = fx.folder + "my.ini", list = fx.folder + "list.ini";
    WriteIniFloat(my, "trans_firstmoney", "工资卡", 5); // other sections stay
    AccountRule::WriteMap(my, {{"借记卡", "工行卡", "工资卡"}, {"信用卡", "招行", "招行信用卡"}});
    // The second WriteMap leaves one entry, so the 招行 pair is gone and ForUser falls back to 未指定账户
    // for it.
    AccountRule::WriteMap(my, {{"借记卡", "工行卡", "工资卡"}}); // replaced, not merged
    // ForUser takes its accounts from the list file's trans fromkind list.
    SaveList(list, "trans", "fromkind", {"工资卡"});
    const QList<AccountMapEntry> map = AccountRule::ReadMap(my);
    QCOMPARE(map.size(), 1);
    QCOMPARE(map[0].account, QStringLiteral("工资卡"));
    QCOMPARE(ReadIniFloat(my, "trans_firstmoney", "工资卡", 0), 5.0);
    const AccountRule rule = AccountRule::ForUser(my, list);
    QCOMPARE(rule.AccountOf("借记卡", "工行卡"), QStringLiteral("工资卡"));
    QCOMPARE(rule.AccountOf("信用卡", "招行"), QStringLiteral("未指定账户"));
}

void TestAccounts::balancesWithTheLedger()
{
    StoreFixture fx;
    TMoney t, ledger;
    t.Open(fx.folder, "trans");
    ledger.Open(fx.folder, "shouzhi");
    const QString my = fx.folder + "my.ini";
    WriteIniFloat(my, "trans_firstmoney", "工资卡", 1000);
    auto record = [&](const QString &date, const QString &kind, const QString &money, const QString &pay, const QString &card) {
        ledger.InsertValues({date, kind, "其他", money, pay, card, QString(), QString(), QString(), "0", "0", QString(),
                             QString(), {}, {}, {}, {}});
    };
    // A card that received a salary of 12,500 and paid 1,474.60 of expenses.
    record("2026-11-05", "收入", "12500", "借记卡", "工资卡");
    record("2026-11-06", "支出", "1000.5", "借记卡", "工资卡");
    record("2026-11-07", "支出", "474.1", "借记卡", "工行卡"); // through the table
    record("2026-11-08", "支出", "-20", "借记卡", "工资卡");   // a refund entered as a negative expense
    record("2026-11-09", "收入", "20", "借记卡", "工资卡");    // and one entered as income
    record("2026-11-10", "支出", "38", "现金", "");
    record("2026-11-11", "支出", "9.9", "消费卡", "超市卡");   // no account: shown, never dropped
    record("2026-11-12", "借入", "500", "借记卡", "工资卡");   // neither income nor expense
    transfer(t, "2026-11-15", "工资卡", "储蓄", "3000");
    const AccountRule rule({"储蓄", "工资卡"}, {{"借记卡", "工行卡", "工资卡"}});
    const QList<TransBalance> b = ComputeAccountBalances(t, ledger, rule, my);
    QStringList lines;
    for (const TransBalance &x : b)
        lines << QStringList{x.account, x.opening.toPlainText(), x.out.toPlainText(), x.in.toPlainText(),
                             x.balance.toPlainText(), x.net.toPlainText(), x.total.toPlainText()}.join(' ');
    // 工资卡: the transfers alone give 1000 − 3000 = −2000. The ledger nets 12500 − 1000.5 − 474.1 +
    // 20 + 20 = 11065.4, so the total is 9065.4, and 借入 counts in neither. 现金 and 未指定账户 get rows
    // of their own after the listed accounts.
    QCOMPARE(lines, (QStringList{"储蓄 0 0 3000 3000 0 3000",
                                 "工资卡 1000 3000 0 -2000 11065.4 9065.4",
                                 "现金 0 0 0 0 -38 -38",
                                 "未指定账户 0 0 0 0 -9.9 -9.9"}));
    // The Part's figures stay as they were.
    const QList<TransBalance> part = ComputeTransBalances(t, {"储蓄", "工资卡"}, my);
    // The transfer-only balance is the same whether or not the ledger is included.
    QCOMPARE(part[1].balance, b[1].balance);
    // Written, read back as the grid shows them.
    TMoney bal;
    bal.Open(fx.folder, "transbal");
    WriteTransBalances(bal, b);
    QCOMPARE(bal.QueryText(SqlClause::Raw("select szmoney || '/' || zhyue as t from transbal where transkind='工资卡'"), "t"),
             QStringLiteral("11065.4/9065.4"));
}

void TestAccounts::balancesOnADate()
{
    StoreFixture fx;
    TMoney t, ledger;
    t.Open(fx.folder, "trans");
    ledger.Open(fx.folder, "shouzhi");
    const QString my = fx.folder + "my.ini";
    WriteIniFloat(my, "trans_firstmoney", "工资卡", 100);
    ledger.InsertValues({"2026-11-30", "收入", "工资", "5000", "借记卡", "工资卡", {}, {}, {}, "0", "0", {}, {}, {}, {}, {}, {}});
    ledger.InsertValues({"2026-12-01", "支出", "房租", "2000", "借记卡", "工资卡", {}, {}, {}, "0", "0", {}, {}, {}, {}, {}, {}});
    transfer(t, "2026-12-01", "工资卡", "储蓄", "1000");
    const AccountRule rule({"工资卡"}, {});
    // Records on the given date count: 11-30 gives 100 + 5000. On 12-01 the 2000 rent and the 1000
    // transfer bring it to 2100. On 11-29 only the opening 100 is left.
    QCOMPARE(ComputeAccountBalances(t, ledger, rule, my, QDate(2026, 11, 30)).first().total.toPlainText(), QStringLiteral("5100"));
    QCOMPARE(ComputeAccountBalances(t, ledger, rule, my, QDate(2026, 12, 1)).first().total.toPlainText(), QStringLiteral("2100"));
    QCOMPARE(ComputeAccountBalances(t, ledger, rule, my, QDate(2026, 11, 29)).first().total.toPlainText(), QStringLiteral("100"));
}

void TestAccounts::templateUpgradeGivesTheNewColumns()
{
    // A user whose db.ini is the first one shipped: the login brings the
    // balance table's two columns and the transfers' rules table.
    StoreFixture fx;
    const TMain main = fx.app.main();
    TUser u;
    u.UserID = 1;
    u.SetFolders(fx.app.path() + "users/");
    const QString db = u.UserFolder + "db.ini";
    TempAppFolder::writeIni(db, "[version]\r\nver=1\r\ncopymode=over\r\n[table_transbal]\r\nFieldCount=6\r\n"
                                "Field1=id,integer,primary key,autoincrement\r\nField2=transkind,varchar(50)\r\n"
                                "Field3=firstmoney,float\r\nField4=frommoney,float\r\nField5=tomoney,float\r\nField6=yue,float\r\n");
    UpdateUserTemplates(main, u);
    // The upgrade appends szmoney and zhyue, turning 6 fields into 8.
    QCOMPARE(ReadIniInteger(db, "table_transbal", "FieldCount", 0), 8);
    QCOMPARE(ReadIniString(db, "table_transbal", "Field8", {}), QStringLiteral("zhyue,float"));
    QCOMPARE(ReadIniInteger(db, "table_transrepeat", "FieldCount", 0), 3);
    QVERIFY(ReadIniInteger(db, "version", "ver", 0) >= 2);
    // A balance table made from the old layout is rebuilt with the new one.
    TMoney t, ledger, bal;
    t.Open(u.UserFolder, "trans");
    ledger.Open(u.UserFolder, "shouzhi");
    bal.Open(u.UserFolder, "transbal");
    WriteTransBalances(bal, ComputeAccountBalances(t, ledger, AccountRule({"甲"}, {}), u.MyIni));
    QCOMPARE(bal.QueryText(SqlClause::Raw("select count(*) as c from pragma_table_info('transbal')"), "c"), QStringLiteral("8"));
}

namespace {
// A family of two accounts over three months, for the history and 对账.
struct ThreeMonths {
    StoreFixture fx;
    TMoney t, ledger;
    QString my;
    AccountRule rule{{"工资卡", "储蓄"}, {}};
    ThreeMonths()
    {
        t.Open(fx.folder, "trans");
        ledger.Open(fx.folder, "shouzhi");
        my = fx.folder + "my.ini";
        WriteIniFloat(my, "trans_firstmoney", "工资卡", 100);
        WriteIniFloat(my, "trans_firstmoney", "储蓄", 50);
        add("2026-10-05", "收入", "5000", "借记卡", "工资卡");
        add("2026-11-20", "支出", "38", "现金", "");
        add("2026-12-01", "支出", "2000", "借记卡", "工资卡");
        // A 1000 transfer from 工资卡 to 储蓄 with the note 存钱, on the same day as the 2000 expense.
        t.InsertValues({"2026-12-01", "工资卡", "储蓄", "1000", "存钱", {}, {}, "0", "0", {}, {}, {}});
    }
    void add(const QString &date, const QString &kind, const QString &money, const QString &pay, const QString &card)
    {
        ledger.InsertValues({date, kind, "其他", money, pay, card, "说明", {}, {}, "0", "0", {}, {}, {}, {}, {}, {}});
    }
    static QStringList lines(const QList<MonthBalance> &h)
    {
        QStringList out;
        for (const MonthBalance &m : h) out << m.monthEnd.toString("yyyy-MM-dd") + ' ' + m.balance.toPlainText();
        return out;
    }
};
} // namespace

void TestAccounts::balanceHistory()
{
    ThreeMonths f;
    const QDate today(2027, 1, 15);
    QCOMPARE(ThreeMonths::lines(MonthEndBalances(f.t, f.ledger, f.rule, f.my, "工资卡", today)),
             (QStringList{"2026-10-31 5100", "2026-11-30 5100", "2026-12-31 2100", "2027-01-15 2100"}));
    QCOMPARE(ThreeMonths::lines(MonthEndBalances(f.t, f.ledger, f.rule, f.my, "储蓄", today)),
             (QStringList{"2026-12-31 1050", "2027-01-15 1050"}));
    // Net worth: every row of the balance table; the transfer between two of them changes nothing.
    QCOMPARE(ThreeMonths::lines(MonthEndBalances(f.t, f.ledger, f.rule, f.my, QString(), today)),
             (QStringList{"2026-10-31 5150", "2026-11-30 5112", "2026-12-31 3112", "2027-01-15 3112"}));
    // The last point is the balance table's own figure.
    Amount all;
    for (const TransBalance &b : ComputeAccountBalances(f.t, f.ledger, f.rule, f.my)) all += b.total;
    QCOMPARE(all.toPlainText(), QStringLiteral("3112"));
    // An account with no records gives no points at all.
    QVERIFY(MonthEndBalances(f.t, f.ledger, f.rule, f.my, "没有记录的账户", today).isEmpty());
}

void TestAccounts::reconciliation()
{
    ThreeMonths f;
    const ReconcileCheck november{"工资卡", QDate(2026, 11, 30), Amount::fromFen(510000)};
    Reconciliation::Outcome o = Reconciliation::Compare(f.t, f.ledger, f.rule, f.my, november);
    // The stated 5,100.00 matches the ledger's own figure, so the difference is 0. There is no
    // earlier check, and the one movement is the 5000 income of October 5.
    QCOMPARE(o.own.toPlainText(), QStringLiteral("5100"));
    QCOMPARE(o.difference.toPlainText(), QStringLiteral("0"));
    QVERIFY(!o.since.isValid());
    QCOMPARE(o.movements.size(), 1);
    Reconciliation::Keep(f.my, november);
    // The bank says 2,000.00 at the end of December: 100 less than the ledger,
    // and the records since the November check are listed.
    const ReconcileCheck december{"工资卡", QDate(2026, 12, 31), Amount::fromFen(200000)};
    o = Reconciliation::Compare(f.t, f.ledger, f.rule, f.my, december);
    QCOMPARE(o.own.toPlainText(), QStringLiteral("2100"));
    // The difference is stated minus own: 2000 − 2100 = −100.
    QCOMPARE(o.difference.toPlainText(), QStringLiteral("-100"));
    QCOMPARE(o.since, QDate(2026, 11, 30));
    QStringList moves;
    for (const AccountMovement &m : o.movements) moves << m.date.toString("MM-dd") + ' ' + m.what + ' ' + m.amount.toPlainText();
    // Only 工资卡's movements after the November check: the rent and the transfer out, both shown as
    // negatives.
    QCOMPARE(moves, (QStringList{"12-01 支出 其他 -2000", "12-01 转出到 储蓄 -1000"}));
    Reconciliation::Keep(f.my, december);
    Reconciliation::Keep(f.my, {"工资卡", QDate(2026, 12, 31), Amount::fromFen(210000)}); // typed again: replaced
    Reconciliation::Keep(f.my, {"储蓄", QDate(2026, 12, 31), Amount::fromFen(105000)});
    const QList<ReconcileCheck> kept = Reconciliation::Checks(f.my, "工资卡");
    QCOMPARE(kept.size(), 2);
    // Keep replaced December's 2000 with the retyped 2100 instead of adding a third check.
    QCOMPARE(kept[1].stated.toPlainText(), QStringLiteral("2100"));
    QCOMPARE(Reconciliation::Checks(f.my, "储蓄").size(), 1);
}

QTEST_GUILESS_MAIN(TestAccounts)
#include "tst_accounts.moc"
