/*
 * Tests how StoreGrid shows a TMoney table once it is bound to it: column headings and widths,
 * number formatting, sorting and exact sums. Each test opens a store, points its Grid at a local
 * StoreGrid, runs BuildSelect and OpenQuery, then calls SetupGridColumns. The grid is then read
 * through its display order, its cell text and its values.
 */
#include "StoreFixture.h"
#include "store/ResultSet.h"
#include "store/StoreGrid.h"

#include <QtTest>

class TestStoreGrid : public QObject {
    Q_OBJECT
private slots:
    void ledgerHeadingsAndPositions();
    void analysisGridKeepsApplytoFirst();
    void formatsShowTextButKeepNumbers();
    void defaultSortByDateThenId();
    void clickSortAndCurrentRowFollows();
    void columnSumIsExact();
};

// Rows go in with notes b, a, c, d, so before sorting row 1 is "a" (1234.5) and row 3 is "d" (-3);
// later tests rely on these positions.
static void openLedger(StoreFixture &fx, TMoney &s, StoreGrid &grid)
{
    s.Open(fx.folder, "shouzhi");
    s.Grid = &grid;
    StoreFixture::addLedger(s, "2011-09-02", "支出", "餐饮", "0.1", "b");
    StoreFixture::addLedger(s, "2011-09-01", "收入", "工资", "1234.5", "a");
    StoreFixture::addLedger(s, "2011-09-02", "支出", "交通", "0.2", "c");
    StoreFixture::addLedger(s, "2011-08-30", "支出", "餐饮", "-3", "d");
    s.BuildSelect();
    s.OpenQuery();
    SetupGridColumns(grid);
}

void TestStoreGrid::ledgerHeadingsAndPositions()
{
    StoreFixture fx;
    TMoney s;
    StoreGrid grid;
    openLedger(fx, s, grid);
    QStringList shown;
    for (int c : grid.displayOrder()) shown << grid.column(c).heading;
    QCOMPARE(shown, (QStringList{"序号", "日期", "类别", "子类", "金额", "支付方式", "卡种", "说明", "分配到", "来源",
                                 "重复", "外币", "汇率", "外币金额", "交易号", "导入批次", "mark3", "mark4"}));
    QCOMPARE(grid.column(0).width, 45);
    QCOMPARE(grid.column(7).width, 140);
    QCOMPARE(grid.column(14).width, -1);
    QVERIFY(grid.column(4).sumInGroups);
}

void TestStoreGrid::analysisGridKeepsApplytoFirst()
{
    StoreFixture fx;
    TMoney s;
    StoreGrid grid;
    // Opened with true, szkapplyto keeps display order equal to column order, with 分配到 at column
    // 0.
    s.Open(fx.folder, "szkapplyto", true);
    s.Grid = &grid;
    s.BuildSelect();
    s.OpenQuery();
    SetupGridColumns(grid);
    QCOMPARE(grid.displayOrder(), (std::vector<int>{0, 1, 2, 3}));
    QCOMPARE(grid.column(0).heading, QStringLiteral("分配到"));
}

void TestStoreGrid::formatsShowTextButKeepNumbers()
{
    StoreFixture fx;
    TMoney s;
    StoreGrid grid;
    openLedger(fx, s, grid);
    // The text gets a thousands separator and two decimals, while cellValue still returns the
    // plain 1234.5.
    QCOMPARE(grid.cellText(1, 4), QStringLiteral("1,234.50"));
    QCOMPARE(grid.cellText(3, 4), QStringLiteral("-3.00"));
    QCOMPARE(grid.cellValue(1, 4).toDouble(), 1234.5);
    QCOMPARE(grid.cellText(1, 10), QStringLiteral("0")); // exchangerate has no format

    TMoney b;
    StoreGrid bg;
    b.Open(fx.folder, "budget");
    b.Grid = &bg;
    b.InsertValues({"2011", "9", "餐饮", "1000", "876", "87.6", "", "", "", "", "", "", ""});
    // Columns are hidden before OpenQuery, so the grid set up afterwards has 8 columns and 完成百分比
    // sits at index 6.
    b.HideColumns("kind,applyto,source,mark1,mark2,mark3");
    b.OpenQuery();
    SetupGridColumns(bg);
    QCOMPARE(bg.columnCount(), 8);
    QCOMPARE(bg.column(6).heading, QStringLiteral("完成百分比"));
    QCOMPARE(bg.cellText(0, 6), QStringLiteral("87.60%"));
}

void TestStoreGrid::defaultSortByDateThenId()
{
    StoreFixture fx;
    TMoney s;
    StoreGrid grid;
    openLedger(fx, s, grid);
    s.DefaultSort();
    QStringList notes;
    for (int r = 0; r < grid.rowCount(); ++r) notes << grid.cellText(r, 7);
    // Date first, then id: 08-30 gives d and 09-01 gives a; b and c share 09-02, and b was added
    // first, so it comes before c.
    QCOMPARE(notes, (QStringList{"d", "a", "b", "c"}));
}

void TestStoreGrid::clickSortAndCurrentRowFollows()
{
    StoreFixture fx;
    TMoney s;
    StoreGrid grid;
    openLedger(fx, s, grid);
    grid.setCurrentRow(1); // note "a"
    // Descending money gives 1234.5, 0.2, 0.1, -3, so "a" moves from row 1 to row 0 and the
    // current row moves with it.
    grid.sortBy({{4, false}}); // money, descending
    QCOMPARE(grid.cellText(0, 7), QStringLiteral("a"));
    QCOMPARE(grid.currentRow(), 0);
    s.ReadCurrentRow();
    QCOMPARE(s.FieldDefs[7].Value.toString(), QStringLiteral("a"));
    QCOMPARE(s.FieldDefs[4].Value.toDouble(), 1234.5);
}

void TestStoreGrid::columnSumIsExact()
{
    StoreFixture fx;
    TMoney s;
    StoreGrid grid;
    openLedger(fx, s, grid);
    // 0.1 + 1234.5 + 0.2 - 3 = 1231.8, and units() counts ten-thousandths, giving 12318000;
    // because the comparison is on an integer, any rounding error would fail it.
    QCOMPARE(grid.columnSum(4).units(), qint64(12318000));
}

QTEST_GUILESS_MAIN(TestStoreGrid)
#include "tst_storegrid.moc"
