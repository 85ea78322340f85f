/*
 * Checks the category analyses that RunSZKindAnalysis runs against a ten-record ledger whose
 * figures are worked out by hand. Each test builds its own Ledger, limits it to September 2011 or
 * clears the date limit with SetDateClause, and then runs one analysis kind into a second TMoney.
 * It compares the shown rows, with cells joined by "|", and the statistic from ComputeStat. The
 * other tests cover a note search on the ledger, half-to-even averages, kinds that find nothing,
 * and the mapping from tags to rows.
 */
#include "StoreFixture.h"
#include "app/rSZKind.h"
#include "store/ResultSet.h"
#include "store/StoreGrid.h"

#include <QtTest>

// The category analyses against a small ledger whose figures are worked out
// by hand: every kind over September 2011 and over all records.
class TestAnalysis : public QObject {
    Q_OBJECT
private slots:
    void figures_data();
    void figures();
    void searchDoesNotRestrict();
    void averageRoundsHalfToEven_data();
    void averageRoundsHalfToEven();
    void emptyResult();
    void rowsForTags();

private:
    // fx is declared before store, so it is built first and the constructor can open the store
    // inside fx.folder. The store is destroyed before the folder.
    struct Ledger {
        StoreFixture fx;
        TMoney store;
        Ledger();
        void add(const QString &date, const QString &kind, const QString &subkind, const QString &money,
                 const QString &paymode, const QString &cartype, const QString &applyto,
                 const QString &currency = {}, const QString &note = {})
        {
            // The positional list puts note seventh, currency ninth and applyto twelfth. The two
            // "0" fields and the empty trailing fields are the same for every record.
            store.InsertValues({date, kind, subkind, money, paymode, cartype, note, QString(), currency,
                                QStringLiteral("0"), QStringLiteral("0"), applyto, QString(), {}, {}, {}, {}});
        }
        void september()
        {
            store.QueryKind = QueryRange;
            store.BeginDate = QDate(2011, 9, 1);
            store.EndDate = QDate(2011, 9, 30);
            // SetDateClause must run after QueryKind and both dates are set, so that the where
            // clause picks up the 2011-09-01 to 2011-09-30 bounds that figures looks for.
            store.SetDateClause();
        }
        void all()
        {
            store.QueryKind = QueryAll;
            // With QueryAll the clause carries no date at all, which figures checks by requiring
            // that "date" does not appear.
            store.SetDateClause();
        }
    };
    /// The shown rows, one line each, cells joined by "|".
    static QStringList lines(const TMoney &a)
    {
        QStringList out;
        // Cells are read as displayed text, so amounts compare in their shown form, such as 30.3
        // rather than 30.30.
        const ResultSet &r = *a.Rows();
        for (int row = 0; row < r.rowCount(); ++row) {
            QStringList cells;
            for (int c = 0; c < r.columnCount(); ++c) cells << r.text(row, c);
            out << cells.join(u'|');
        }
        return out;
    }
    static double stat(TMoney &a)
    {
        // The statistic to compute comes from the kind's figures for the QueryKind that
        // RunSZKindAnalysis left on the result store.
        a.StatKind = SZKindFiguresFor(a.QueryKind).StatKind;
        a.ComputeStat();
        return a.StatValue;
    }
};

TestAnalysis::Ledger::Ledger()
{
    store.Open(fx.folder, QStringLiteral("shouzhi"));
    // The August and October records fall outside September, so the range and all cases differ.
    // Sept expense is 10.1+20.2+5+12.35+12.36 = 60.01, and Sept income is 8000+12.34+12.35 =
    // 8024.69.
    add("2011-08-31", "收入", "工资", "7000", "借记卡", "工商银行借记卡", "全家");
    add("2011-09-01", "支出", "餐饮", "10.1", "现金", "", "全家");
    add("2011-09-01", "支出", "餐饮", "20.2", "信用卡", "招商银行信用卡", "孩子", "美元");
    add("2011-09-02", "支出", "交通", "5", "现金", "", "全家");
    add("2011-09-03", "收入", "工资", "8000", "借记卡", "工商银行借记卡", "全家");
    add("2011-09-05", "收入", "奖金", "12.34", "现金", "", "爸爸");
    add("2011-09-05", "收入", "奖金", "12.35", "现金", "", "爸爸");
    add("2011-09-06", "支出", "通讯", "12.35", "现金", "", "全家");
    add("2011-09-30", "支出", "通讯", "12.36", "现金", "", "全家");
    add("2011-10-01", "支出", "餐饮", "99", "现金", "", "孩子", "美元");
}

void TestAnalysis::figures_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("range");
    QTest::addColumn<QString>("applyTo");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<double>("total");
    auto add = [](const char *name, int row, bool range, const QString &applyTo, const QStringList &rows, double total) {
        QTest::newRow(name) << row << range << applyTo << rows << total;
    };
    // Daily rows sum by date and sort by amount: 2011-09-01 is 10.1 + 20.2 = 30.3. The all case
    // adds October's 99, giving 159.01.
    add("1 day expense, Sept", 1, true, {}, {"2011-09-02|支出|5", "2011-09-06|支出|12.35", "2011-09-30|支出|12.36", "2011-09-01|支出|30.3"}, 60.01);
    add("1 day expense, all", 1, false, {}, {"2011-09-02|支出|5", "2011-09-06|支出|12.35", "2011-09-30|支出|12.36", "2011-09-01|支出|30.3", "2011-10-01|支出|99"}, 159.01);
    add("8 day income, Sept", 8, true, {}, {"2011-09-05|收入|24.69", "2011-09-03|收入|8000"}, 8024.69);
    add("8 day income, all", 8, false, {}, {"2011-09-05|收入|24.69", "2011-08-31|收入|7000", "2011-09-03|收入|8000"}, 15024.69);
    // Category rows are kind|subkind|sum|count|avg. 奖金 sums to 24.69 over 2 records, and the
    // average 12.345 is shown as 12.34, the even neighbour.
    add("2 income kinds, Sept", 2, true, {}, {"收入|奖金|24.69|2|12.34", "收入|工资|8000|1|8000"}, 8024.69);
    add("2 income kinds, all", 2, false, {}, {"收入|奖金|24.69|2|12.34", "收入|工资|15000|2|7500"}, 15024.69);
    add("3 expense kinds, Sept", 3, true, {}, {"支出|交通|5|1|5", "支出|通讯|24.71|2|12.36", "支出|餐饮|30.3|2|15.15"}, 60.01);
    add("3 expense kinds, all", 3, false, {}, {"支出|交通|5|1|5", "支出|通讯|24.71|2|12.36", "支出|餐饮|129.3|3|43.1"}, 159.01);
    add("4 expense pay modes, Sept", 4, true, {}, {"支出|信用卡|招商银行信用卡|20.2", "支出|现金||39.81"}, 60.01);
    add("4 expense pay modes, all", 4, false, {}, {"支出|信用卡|招商银行信用卡|20.2", "支出|现金||138.81"}, 159.01);
    add("5 income pay modes, Sept", 5, true, {}, {"收入|现金||24.69", "收入|借记卡|工商银行借记卡|8000"}, 8024.69);
    add("5 income pay modes, all", 5, false, {}, {"收入|现金||24.69", "收入|借记卡|工商银行借记卡|15000"}, 15024.69);
    add("6 expense assignee kinds, Sept", 6, true, {}, {"全家|支出|交通|5", "全家|支出|餐饮|10.1", "孩子|支出|餐饮|20.2", "全家|支出|通讯|24.71"}, 60.01);
    add("6 expense assignee kinds, all", 6, false, {}, {"全家|支出|交通|5", "全家|支出|餐饮|10.1", "全家|支出|通讯|24.71", "孩子|支出|餐饮|119.2"}, 159.01);
    add("7 income assignee kinds, Sept", 7, true, {}, {"爸爸|收入|奖金|24.69", "全家|收入|工资|8000"}, 8024.69);
    add("7 income assignee kinds, all", 7, false, {}, {"爸爸|收入|奖金|24.69", "全家|收入|工资|15000"}, 15024.69);
    // Only expenses that carry a currency.
    add("9 currency, Sept", 9, true, {}, {"美元|支出|餐饮|20.2"}, 20.2);
    add("9 currency, all", 9, false, {}, {"美元|支出|餐饮|119.2"}, 119.2);
    add("11 expense assignees, Sept", 11, true, {}, {"孩子|支出|20.2", "全家|支出|39.81"}, 60.01);
    // Rows follow amount order, so the two assignees swap places once October's 99 lifts 孩子 to
    // 119.2 above 全家's 39.81.
    add("11 expense assignees, all", 11, false, {}, {"全家|支出|39.81", "孩子|支出|119.2"}, 159.01);
    add("12 income assignees, Sept", 12, true, {}, {"爸爸|收入|24.69", "全家|收入|8000"}, 8024.69);
    add("12 income assignees, all", 12, false, {}, {"爸爸|收入|24.69", "全家|收入|15000"}, 15024.69);
    add("13 expense of 孩子, Sept", 13, true, QStringLiteral("孩子"), {"孩子|支出|餐饮|20.2"}, 20.2);
    add("13 expense of 孩子, all", 13, false, QStringLiteral("孩子"), {"孩子|支出|餐饮|119.2"}, 119.2);
    add("14 income of 爸爸, all", 14, false, QStringLiteral("爸爸"), {"爸爸|收入|奖金|24.69"}, 24.69);
    // An assignee with no income leaves the table empty and the total at 0.
    add("14 income of 孩子: none", 14, false, QStringLiteral("孩子"), {}, 0.0);
}

void TestAnalysis::figures()
{
    QFETCH(int, row);
    QFETCH(bool, range);
    QFETCH(QString, applyTo);
    QFETCH(QStringList, expected);
    QFETCH(double, total);
    Ledger l;
    if (range) l.september();
    else l.all();
    TMoney a;
    // Row 10 has no kind (see rowsForTags), which is why the data table skips it.
    const rSZKind *kind = FindSZKind(row);
    QVERIFY(kind);
    RunSZKindAnalysis(a, l.store, l.fx.folder, *kind, applyTo);
    QCOMPARE(a.TableName, kind->TableName);
    QCOMPARE(a.QueryKind, kind->QueryKind);
    // The date limit is the ledger's range, or none while it shows everything.
    QCOMPARE(a.WhereClause.text.contains(QStringLiteral(" and date>=\"2011-09-01\" and date<=\"2011-09-30\"")), range);
    // Together these lines require the exact September bounds in the range case and no date
    // condition at all when everything is shown.
    QCOMPARE(a.WhereClause.text.contains(QStringLiteral("date")), range);
    // The whole result table, ordered by amount.
    QVERIFY2(a.SqlText.startsWith(QStringLiteral("select ")) &&
                 a.SqlText.endsWith(QStringLiteral(" from ") + kind->TableName + QStringLiteral(" order by money")),
             qPrintable(a.SqlText));
    QCOMPARE(lines(a), expected);
    QCOMPARE(stat(a), total);
    // Run again: the result table starts empty every time.
    RunSZKindAnalysis(a, l.store, l.fx.folder, *kind, applyTo);
    QCOMPARE(lines(a), expected);
}

void TestAnalysis::searchDoesNotRestrict()
{
    // A note search in the ledger, with and without a range: the analysis
    // still counts every record of the range.
    Ledger l;
    l.september();
    l.store.SearchOn = true;
    l.store.SearchClause = SqlClause::Contains(QStringLiteral("note"), QStringLiteral("没有这样的说明"));
    l.store.BuildSelect();
    l.store.OpenQuery();
    // The search matches no note, so the ledger itself shows zero rows. The totals below must
    // still be 60.01 and then 159.01, because the analysis builds its own select from the date
    // clause and not from the search.
    QCOMPARE(l.store.Rows()->rowCount(), 0);
    TMoney a;
    RunSZKindAnalysis(a, l.store, l.fx.folder, *FindSZKind(1));
    QCOMPARE(stat(a), 60.01);
    l.all();
    RunSZKindAnalysis(a, l.store, l.fx.folder, *FindSZKind(1));
    QCOMPARE(stat(a), 159.01);
    QVERIFY(!a.SqlText.contains(QStringLiteral("note")));
}

void TestAnalysis::averageRoundsHalfToEven_data()
{
    QTest::addColumn<QStringList>("amounts");
    QTest::addColumn<QString>("shown");
    // Each amount becomes a 餐饮 expense on one day. The single row's avg is then read, so 24.69 / 2
    // = 12.345 shows as 12.34, while 24.71 / 2 = 12.355 shows as 12.36.
    QTest::newRow("12.345 down") << QStringList{"12.34", "12.35"} << "12.34";
    QTest::newRow("12.355 up") << QStringList{"12.35", "12.36"} << "12.36";
    QTest::newRow("0.125 to even") << QStringList{"0.12", "0.13"} << "0.12";
    QTest::newRow("0.135 to even") << QStringList{"0.13", "0.14"} << "0.14";
    // 4 / 3 is not a tie and simply rounds to two places. The negative pair mirrors the first
    // case, so -12.345 becomes -12.34.
    QTest::newRow("not a half") << QStringList{"1", "1", "2"} << "1.33";
    QTest::newRow("negative") << QStringList{"-12.34", "-12.35"} << "-12.34";
}

void TestAnalysis::averageRoundsHalfToEven()
{
    QFETCH(QStringList, amounts);
    QFETCH(QString, shown);
    StoreFixture fx;
    TMoney ledger;
    ledger.Open(fx.folder, QStringLiteral("shouzhi"));
    for (const QString &m : amounts) StoreFixture::addLedger(ledger, "2011-09-01", "支出", "餐饮", m);
    TMoney a;
    StoreGrid grid;
    // The grid is attached before the run and laid out afterwards. The average must read the same
    // in the grid cell and in the result rows.
    a.Grid = &grid;
    RunSZKindAnalysis(a, ledger, fx.folder, *FindSZKind(3));
    SetupGridColumns(grid);
    const int avg = grid.columnIndex(QStringLiteral("avg"));
    QCOMPARE(grid.rowCount(), 1);
    QCOMPARE(grid.cellText(0, avg), shown);
    QCOMPARE(a.Rows()->text(0, avg), shown);
}

void TestAnalysis::emptyResult()
{
    StoreFixture fx;
    TMoney ledger;
    ledger.Open(fx.folder, QStringLiteral("shouzhi"));
    StoreFixture::addLedger(ledger, "2011-09-01", "收入", "工资", "100");
    ledger.QueryKind = QueryRange;
    ledger.BeginDate = ledger.EndDate = QDate(2011, 9, 1);
    ledger.SetDateClause();
    // Every kind runs against the same one-day range with 全家 as assignee. Each kind not skipped
    // must return an empty table and a zero statistic.
    for (const rSZKind &k : SZKindTable()) {
        if (k.QueryKind == 2101 || k.QueryKind == 2102 || k.QueryKind == 2105 || k.QueryKind == 2107 ||
            k.QueryKind == 2111)
            continue; // income kinds find the one record
        TMoney a;
        RunSZKindAnalysis(a, ledger, fx.folder, k, QStringLiteral("全家"));
        QCOMPARE(a.Rows()->rowCount(), 0);
        QCOMPARE(stat(a), 0.0);
    }
}

void TestAnalysis::rowsForTags()
{
    // Tags 301 and 399 both map to row 13 and 401 maps to row 14, while 400 and 11 map to no row
    // and give 0.
    QCOMPARE(SZKindRowForTag(301), 13);
    QCOMPARE(SZKindRowForTag(399), 13);
    QCOMPARE(SZKindRowForTag(401), 14);
    QCOMPARE(SZKindRowForTag(400), 0);
    QCOMPARE(SZKindRowForTag(11), 0);
    QCOMPARE(FindSZKind(10), nullptr);
    QCOMPARE(FindSZKind(9)->Caption, QStringLiteral("按照外币-支出归类"));
}

// QTEST_GUILESS_MAIN starts a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(TestAnalysis)
#include "tst_analysis.moc"
