/*
 * Checks TrendTable. Statement builds one grouped SQL statement with its filters as bound values.
 * Compute runs that statement on a connection and gives 13 rows: the months 1月 to 12月, then 合计.
 * Its columns are month, then income, expense and balance for each year in the span. The tests
 * compare cells formatted as ",#0.00" against sums worked out by hand from a small ledger. They
 * also compare them against amount_total queries taken month by month over a large generated
 * ledger, and check that names containing quotes stay out of the SQL text.
 */
#include "StoreFixture.h"
#include "money/Amount.h"
#include "money/NumberFormat.h"
#include "store/ResultSet.h"
#include "store/SqliteDb.h"
#include "store/TrendTable.h"

#include <QtTest>

// Income, expense and balance per month across years, from one grouped
// statement: checked against sums worked out by hand and against a sum of
// each month taken on its own.
class TestTrend : public QObject {
    Q_OBJECT
private slots:
    void handWorked_data();
    void handWorked();
    void everyMonthAgainstItsOwnSum();
    void valuesAreBound();

private:
    // Adds the nine records listed above the definition of fill. Two of them fall outside
    // 2023–2025 and must never be counted.
    static void fill(TMoney &s);
    /// A cell as ",#0.00", or the text of a text cell.
    static QString cell(const ResultSet &rows, int row, const QString &column)
    {
        // A missing column returns a marker text, so QCOMPARE prints the column's name instead of
        // reading a bad index.
        const int c = rows.columnIndex(column);
        if (c < 0) return QStringLiteral("<no column %1>").arg(column);
        // The month column holds text such as "1月" or "合计", which is returned as it stands.
        if (rows.type(row, c) == ResultSet::Text) return rows.text(row, c);
        // Numbers go through Amount and the same format as the expected strings, so 7987.66 reads
        // 7,987.66.
        return FormatAmount(Amount::fromDouble(rows.number(row, c)), QStringLiteral(",#0.00"));
    }
};

//  2023-01-15 收入 工资 8000.00 全家
//  2023-01-20 支出 餐饮   12.34 孩子
//  2024-01-03 支出 餐饮    0.10 全家
//  2024-01-31 支出 餐饮    0.20 全家
//  2024-02-29 支出 交通   -3.30 全家 (a refund)
//  2024-12-31 收入 奖金  500.55 孩子
//  2025-01-01 支出 房租 3000.00 全家
//  2022-12-31 支出 餐饮  999.00 全家 (before the span)
//  2026-01-01 收入 工资  100.00 全家 (after the span)
void TestTrend::fill(TMoney &s)
{
    StoreFixture::addLedger(s, "2023-01-15", "收入", "工资", "8000", {}, "现金", "全家");
    StoreFixture::addLedger(s, "2023-01-20", "支出", "餐饮", "12.34", {}, "现金", "孩子");
    StoreFixture::addLedger(s, "2024-01-03", "支出", "餐饮", "0.1", {}, "现金", "全家");
    StoreFixture::addLedger(s, "2024-01-31", "支出", "餐饮", "0.2", {}, "现金", "全家");
    // A negative expense lowers the month's expense and raises its balance: February 2024 shows
    // -3.30 spent and a balance of 3.30.
    StoreFixture::addLedger(s, "2024-02-29", "支出", "交通", "-3.3", {}, "现金", "全家");
    StoreFixture::addLedger(s, "2024-12-31", "收入", "奖金", "500.55", {}, "现金", "孩子");
    StoreFixture::addLedger(s, "2025-01-01", "支出", "房租", "3000", {}, "现金", "全家");
    StoreFixture::addLedger(s, "2022-12-31", "支出", "餐饮", "999", {}, "现金", "全家");
    StoreFixture::addLedger(s, "2026-01-01", "收入", "工资", "100", {}, "现金", "全家");
}

void TestTrend::handWorked_data()
{
    QTest::addColumn<QString>("subkind");
    QTest::addColumn<QString>("applyto");
    QTest::addColumn<QStringList>("cells"); // "row column value"
    using L = QStringList;
    // Worked: January 2023 has income 8000 and expense 12.34, so its balance is 7,987.66. January
    // 2024 counts both the 3rd and the 31st: 0.10 + 0.20 = 0.30. The 2024 total row has expense
    // 0.30 - 3.30 = -3.00 and balance 500.55 + 3.00 = 503.55. Row 5, June, has no records and
    // shows 0.00.
    QTest::newRow("all") << "" << ""
                         << L{"0 month 1月", "0 shouru2023 8,000.00", "0 zhichu2023 12.34", "0 yue2023 7,987.66",
                              "0 zhichu2024 0.30", "0 yue2024 -0.30", "0 zhichu2025 3,000.00", "0 yue2025 -3,000.00",
                              "1 zhichu2024 -3.30", "1 yue2024 3.30", "11 shouru2024 500.55", "11 month 12月",
                              "12 month 合计", "12 shouru2023 8,000.00", "12 zhichu2024 -3.00", "12 yue2024 503.55",
                              "12 yue2025 -3,000.00", "5 zhichu2023 0.00"};
    // With sub-category 餐饮, no income is left and the 2025 rent drops out. The 2023 total balance
    // is 0 - 12.34.
    QTest::newRow("sub-category 餐饮") << "餐饮" << ""
                                       << L{"0 shouru2023 0.00", "0 zhichu2023 12.34", "0 zhichu2024 0.30",
                                            "12 zhichu2024 0.30", "12 zhichu2025 0.00", "12 yue2023 -12.34"};
    // With assignee 孩子, only the 12.34 expense and the 500.55 bonus remain.
    QTest::newRow("assignee 孩子") << "" << "孩子"
                                   << L{"0 zhichu2023 12.34", "0 shouru2023 0.00", "11 shouru2024 500.55",
                                        "12 yue2024 500.55", "12 zhichu2025 0.00"};
    // The filters combine: the only 2023 餐饮 record belongs to 孩子, so 全家 shows 0.00 there.
    QTest::newRow("both") << "餐饮" << "全家" << L{"0 zhichu2023 0.00", "0 zhichu2024 0.30", "12 zhichu2024 0.30"};
}

void TestTrend::handWorked()
{
    QFETCH(QString, subkind);
    QFETCH(QString, applyto);
    QFETCH(QStringList, cells);
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, QStringLiteral("shouzhi"));
    fill(s);
    // The fields are the first year, the last year, the sub-category and the assignee. As these
    // rows show, an empty filter means no filter.
    const auto rows = TrendTable::Compute(s.Connection(), {2023, 2025, subkind, applyto});
    QCOMPARE(rows->rowCount(), 13);
    // month, then 3 years of income, of expense, of balance.
    QCOMPARE(rows->columnCount(), 1 + 9);
    QCOMPARE(rows->columnNames(), (QStringList{"month", "shouru2023", "shouru2024", "shouru2025", "zhichu2023", "zhichu2024",
                                               "zhichu2025", "yue2023", "yue2024", "yue2025"}));
    for (const QString &c : cells) {
        // Each check splits into row, column and value on a blank, so no expected value may
        // contain a blank.
        const QStringList p = c.split(u' ');
        QCOMPARE(cell(*rows, p[0].toInt(), p[1]), p[2]);
    }
}

void TestTrend::everyMonthAgainstItsOwnSum()
{
    // A ledger of many records: every cell equals the sum of its month taken on its own.
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, QStringLiteral("shouzhi"));
    // One transaction wraps the 3000 inserts, which are committed together below.
    s.Connection().begin();
    for (int i = 0; i < 3000; ++i) {
        // Stepping 37 days modulo 2200 spreads dates from 2020 into 2026, so some fall outside
        // 2021–2024.
        const QDate d = QDate(2020, 1, 1).addDays((i * 37) % 2200);
        // Record i is income when i % 4 == 0 and 交通 when i % 3 == 0. Its amount is ((i*7919) %
        // 100000) / 100; for i = 1 that is 79.19.
        StoreFixture::addLedger(s, d.toString("yyyy-MM-dd"), i % 4 ? "支出" : "收入", i % 3 ? "餐饮" : "交通",
                                QString::number(((i * 7919) % 100000) / 100.0, 'f', 2));
    }
    s.Connection().commit();
    const auto rows = TrendTable::Compute(s.Connection(), {2021, 2024, {}, {}});
    for (int y = 2021; y <= 2024; ++y) {
        Amount yearIncome, yearExpense;
        for (int m = 1; m <= 12; ++m) {
            const QDate first(y, m, 1);
            auto sum = [&](const char *kind) {
                // amount_total returns integer units, which Amount::fromUnits turns back into an
                // amount.
                SqlClause q = SqlClause::Raw("SELECT amount_total(money) FROM shouzhi WHERE kind=");
                q.value(QString::fromUtf8(kind));
                q.raw(" AND date>=").value(first.toString("yyyy-MM-dd"));
                // The month's last day is the first day plus one month minus one day: 2024-02-01
                // gives 2024-02-29.
                q.raw(" AND date<=").value(first.addMonths(1).addDays(-1).toString("yyyy-MM-dd"));
                return Amount::fromUnits(s.Connection().scalar(q).toLongLong());
            };
            const Amount inc = sum("收入"), exp = sum("支出");
            yearIncome += inc;
            yearExpense += exp;
            const QString f = QStringLiteral(",#0.00");
            QCOMPARE(cell(*rows, m - 1, TrendTable::IncomeColumn(y)), FormatAmount(inc, f));
            QCOMPARE(cell(*rows, m - 1, TrendTable::ExpenseColumn(y)), FormatAmount(exp, f));
            QCOMPARE(cell(*rows, m - 1, TrendTable::BalanceColumn(y)), FormatAmount(inc - exp, f));
        }
        // Row 12, the total row, must equal the twelve months added up.
        QCOMPARE(cell(*rows, 12, TrendTable::IncomeColumn(y)), FormatAmount(yearIncome, ",#0.00"));
        QCOMPARE(cell(*rows, 12, TrendTable::ExpenseColumn(y)), FormatAmount(yearExpense, ",#0.00"));
        // This keeps the test from passing on a year with no expense at all.
        QVERIFY(yearExpense.units() > 0);
    }
}

void TestTrend::valuesAreBound()
{
    // A name with quotes and SQL in it is a value, never part of the statement.
    const QString odd = QStringLiteral("a\"b' OR 1=1 --");
    // Statement only builds the SQL and its binds, without running anything.
    const SqlClause s = TrendTable::Statement({2024, 2026, odd, odd});
    QVERIFY(!s.sql.contains(odd));
    QVERIFY(s.binds.contains(QVariant(odd)));
    QVERIFY(s.sql.contains(QStringLiteral("GROUP BY")));
    StoreFixture fx;
    TMoney t;
    t.Open(fx.folder, QStringLiteral("shouzhi"));
    fill(t);
    const auto rows = TrendTable::Compute(t.Connection(), {2023, 2025, odd, {}});
    // No record has this sub-category, so the total is 0.00. Compute also ran without error with
    // quotes in the filter.
    QCOMPARE(cell(*rows, 12, "zhichu2023"), QStringLiteral("0.00"));
}

QTEST_APPLESS_MAIN(TestTrend)
#include "tst_trend.moc"
