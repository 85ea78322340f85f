#include "StoreFixture.h"
#include "money/NumberFormat.h"

#include <QtTest>

// The figures of every analysis kind and every statistic, against a small
// ledger whose sums, counts and averages are worked out by hand below, with
// and without the ledger's date range: a wrong aggregate, a lost condition
// or a wrong grouping changes a number here.
class TestAnalysisFigures : public QObject {
    Q_OBJECT
private slots:
    void analysis_data();
    void analysis();
    void ledgerAndAnnualStatistics();

private:
    static void fill(TMoney &s);
};

// The ledger (September 2011 is the range):
//  1 2011-08-31 收入 工资   100.00 借记卡 工行  全家
//  2 2011-09-01 支出 餐饮    10.10 现金         全家
//  3 2011-09-01 支出 餐饮    20.20 现金         孩子 美元
//  4 2011-09-02 支出 交通     5.00 信用卡 招行  全家
//  5 2011-09-03 收入 工资  8000.00 借记卡 工行  全家
//  6 2011-09-03 收入 奖金     0.10 现金         孩子
//  7 2011-09-03 收入 奖金     0.20 现金         孩子
//  8 2011-09-30 支出 交通    -3.30 现金         全家 欧元 (a refund)
//  9 2011-10-01 支出 餐饮    99.00 现金         孩子 美元
void TestAnalysisFigures::fill(TMoney &s)
{
    auto add = [&](const char *date, const char *kind, const char *sub, const char *money, const char *pay,
                   const char *card, const char *applyto, const char *currency) {
        s.InsertValues({date, kind, sub, money, pay, card, "", "", currency, "0", "0", applyto, "", "", "", "", ""});
    };
    add("2011-08-31", "收入", "工资", "100", "借记卡", "工行", "全家", "");
    add("2011-09-01", "支出", "餐饮", "10.1", "现金", "", "全家", "");
    add("2011-09-01", "支出", "餐饮", "20.2", "现金", "", "孩子", "美元");
    add("2011-09-02", "支出", "交通", "5", "信用卡", "招行", "全家", "");
    add("2011-09-03", "收入", "工资", "8000", "借记卡", "工行", "全家", "");
    add("2011-09-03", "收入", "奖金", "0.1", "现金", "", "孩子", "");
    add("2011-09-03", "收入", "奖金", "0.2", "现金", "", "孩子", "");
    add("2011-09-30", "支出", "交通", "-3.3", "现金", "", "全家", "欧元");
    add("2011-10-01", "支出", "餐饮", "99", "现金", "", "孩子", "美元");
}

void TestAnalysisFigures::analysis_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("ranged");
    QTest::addColumn<QStringList>("rows");  // every column, rows in column order
    QTest::addColumn<int>("stat");
    QTest::addColumn<QString>("total");     // the statistic, ",#0.00"
    using L = QStringList;
    // Daily expense and income.
    QTest::newRow("2100 range") << 2100 << true << L{"2011-09-01,支出,30.3", "2011-09-02,支出,5", "2011-09-30,支出,-3.3"} << 6002 << "32.00";
    QTest::newRow("2100 all") << 2100 << false << L{"2011-09-01,支出,30.3", "2011-09-02,支出,5", "2011-09-30,支出,-3.3", "2011-10-01,支出,99"} << 6002 << "131.00";
    QTest::newRow("2101 range") << 2101 << true << L{"2011-09-03,收入,8000.3"} << 6003 << "8,000.30";
    QTest::newRow("2101 all") << 2101 << false << L{"2011-08-31,收入,100", "2011-09-03,收入,8000.3"} << 6003 << "8,100.30";
    // Categories with count and average.
    QTest::newRow("2102 range") << 2102 << true << L{"收入,奖金,0.3,2,0.15", "收入,工资,8000,1,8000"} << 6000 << "8,000.30";
    QTest::newRow("2102 all") << 2102 << false << L{"收入,奖金,0.3,2,0.15", "收入,工资,8100,2,4050"} << 6000 << "8,100.30";
    QTest::newRow("2103 range") << 2103 << true << L{"支出,交通,1.7,2,0.85", "支出,餐饮,30.3,2,15.15"} << 6001 << "32.00";
    QTest::newRow("2103 all") << 2103 << false << L{"支出,交通,1.7,2,0.85", "支出,餐饮,129.3,3,43.1"} << 6001 << "131.00";
    // Payment modes and cards.
    QTest::newRow("2104 range") << 2104 << true << L{"支出,信用卡,招行,5", "支出,现金,,27"} << 6004 << "32.00";
    QTest::newRow("2104 all") << 2104 << false << L{"支出,信用卡,招行,5", "支出,现金,,126"} << 6004 << "131.00";
    QTest::newRow("2105 range") << 2105 << true << L{"收入,借记卡,工行,8000", "收入,现金,,0.3"} << 6005 << "8,000.30";
    QTest::newRow("2105 all") << 2105 << false << L{"收入,借记卡,工行,8100", "收入,现金,,0.3"} << 6005 << "8,100.30";
    // Assignee and category.
    QTest::newRow("2106 range") << 2106 << true << L{"全家,支出,交通,1.7", "全家,支出,餐饮,10.1", "孩子,支出,餐饮,20.2"} << 6006 << "32.00";
    QTest::newRow("2106 all") << 2106 << false << L{"全家,支出,交通,1.7", "全家,支出,餐饮,10.1", "孩子,支出,餐饮,119.2"} << 6006 << "131.00";
    QTest::newRow("2107 range") << 2107 << true << L{"全家,收入,工资,8000", "孩子,收入,奖金,0.3"} << 6007 << "8,000.30";
    QTest::newRow("2107 all") << 2107 << false << L{"全家,收入,工资,8100", "孩子,收入,奖金,0.3"} << 6007 << "8,100.30";
    // Foreign currencies: records without a currency stay out.
    QTest::newRow("2108 range") << 2108 << true << L{"欧元,支出,交通,-3.3", "美元,支出,餐饮,20.2"} << 6010 << "16.90";
    QTest::newRow("2108 all") << 2108 << false << L{"欧元,支出,交通,-3.3", "美元,支出,餐饮,119.2"} << 6010 << "115.90";
    // Assignee alone.
    QTest::newRow("2110 range") << 2110 << true << L{"全家,支出,11.8", "孩子,支出,20.2"} << 6008 << "32.00";
    QTest::newRow("2110 all") << 2110 << false << L{"全家,支出,11.8", "孩子,支出,119.2"} << 6008 << "131.00";
    QTest::newRow("2111 range") << 2111 << true << L{"全家,收入,8000", "孩子,收入,0.3"} << 6009 << "8,000.30";
    QTest::newRow("2111 all") << 2111 << false << L{"全家,收入,8100", "孩子,收入,0.3"} << 6009 << "8,100.30";
    // One assignee ("孩子") by category.
    QTest::newRow("2112 range") << 2112 << true << L{"孩子,支出,餐饮,20.2"} << 6006 << "20.20";
    QTest::newRow("2112 all") << 2112 << false << L{"孩子,支出,餐饮,119.2"} << 6006 << "119.20";
    QTest::newRow("2113 range") << 2113 << true << L{"孩子,收入,奖金,0.3"} << 6007 << "0.30";
    QTest::newRow("2113 all") << 2113 << false << L{"孩子,收入,奖金,0.3"} << 6007 << "0.30";
}

void TestAnalysisFigures::analysis()
{
    QFETCH(int, kind);
    QFETCH(bool, ranged);
    QFETCH(QStringList, rows);
    QFETCH(int, stat);
    QFETCH(QString, total);
    static const QHash<int, QString> tables{
        {2100, "szkday"}, {2101, "szkday"}, {2102, "szkshouru"}, {2103, "szkzhichu"}, {2104, "szkpaymode"},
        {2105, "szkpaymode"}, {2106, "szkapplyto"}, {2107, "szkapplyto"}, {2108, "szkcurrency"},
        {2110, "szkapplyto0"}, {2111, "szkapplyto0"}, {2112, "szkapplyto"}, {2113, "szkapplyto"}};
    StoreFixture fx;
    TMoney ledger;
    ledger.Open(fx.folder, "shouzhi");
    fill(ledger);

    TMoney a;
    a.Open(fx.folder, tables.value(kind), true);
    a.QueryKind = kind;
    a.AnalysisRangeOn = ranged;
    a.AnalysisBegin = "2011-09-01";
    a.AnalysisEnd = "2011-09-30";
    a.ApplyToFilter = "孩子";
    a.PrepareAnalysis();
    a.RunAnalysis();

    QStringList columns;
    for (int n = 0; n < a.FieldCount; ++n) columns << a.FieldDefs[size_t(n)].Name;
    QStringList got;
    a.QueryRows(SqlClause::Raw("SELECT * FROM " + a.TableName + " ORDER BY 1,2,3"), columns.join(u','), got);
    QCOMPARE(got, rows);

    a.StatKind = stat;
    a.ComputeStat();
    QCOMPARE(FormatAmount(a.StatAmount, ",#0.00"), total);
}

void TestAnalysisFigures::ledgerAndAnnualStatistics()
{
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "shouzhi");
    fill(s);
    auto stat = [&](int kind) {
        s.StatKind = kind;
        s.ComputeStat();
        return FormatAmount(s.StatAmount, ",#0.00");
    };
    // The ledger's panes: all records, then September.
    s.QueryKind = QueryAll;
    QCOMPARE(stat(5000), QStringLiteral("8,100.30"));
    QCOMPARE(stat(5001), QStringLiteral("131.00"));
    s.QueryKind = QueryRange;
    s.BeginDate = QDate(2011, 9, 1);
    s.EndDate = QDate(2011, 9, 30);
    s.SetDateClause();
    QCOMPARE(stat(5000), QStringLiteral("8,000.30"));
    QCOMPARE(stat(5001), QStringLiteral("32.00"));
    // A range without records: sum of nothing is 0.
    s.BeginDate = s.EndDate = QDate(2011, 7, 1);
    s.SetDateClause();
    QCOMPARE(stat(5001), QStringLiteral("0.00"));
    // The annual analysis: the year's condition.
    s.QueryKind = QueryAnnual;
    s.WhereClause = SqlClause::DateRange("2011-01-01", "2011-12-31");
    QCOMPARE(stat(6012), QStringLiteral("131.00"));
    QCOMPARE(stat(6013), QStringLiteral("8,100.30"));
    s.WhereClause = SqlClause::DateRange("2012-01-01", "2012-12-31");
    QCOMPARE(stat(6012), QStringLiteral("0.00"));
}

QTEST_GUILESS_MAIN(TestAnalysisFigures)
#include "tst_analysis_figures.moc"
