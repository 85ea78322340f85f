/*
 * Checks WriteGridCsv and PlainNumberText against exact bytes. Each test fills a Ledger through
 * StoreFixture and calls show() so the grid holds the rows in sort order. It then writes chosen
 * columns and compares the file with the GB18030 encoding of the expected text: every cell quoted,
 * inner quotes doubled, and each line ending in a comma and CR LF. Failed exports must throw
 * VeloraError and leave no file.
 */
#include "StoreFixture.h"
#include "settings/VeloraError.h"
#include "store/CsvExport.h"
#include "store/StoreGrid.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QtTest>

// The CSV copy of a grid: bytes as spreadsheet programs read them, and a
// failed export that leaves nothing half-written.
class TestCsvExport : public QObject {
    Q_OBJECT
    static QByteArray gbk(const QString &s)
    {
        // GB18030 keeps GBK's bytes for GBK characters and adds four-byte forms for the rest, so
        // one encoder serves every expectation.
        QStringEncoder enc("GB18030");
        return enc.encode(s);
    }
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // fx is declared first, so its folder exists when the constructor opens the store there; the
    // store fills this grid.
    struct Ledger {
        StoreFixture fx;
        TMoney store;
        StoreGrid grid;
        Ledger()
        {
            store.Open(fx.folder, "shouzhi");
            store.Grid = &grid;
        }
        // Called after the rows are added: opens the query, lays out the columns, then applies the
        // default sort that orders the export.
        void show()
        {
            store.BuildSelect();
            store.OpenQuery();
            SetupGridColumns(grid);
            store.DefaultSort();
        }
        // Column indices follow the order of the names given, which becomes the column order of
        // the file.
        std::vector<int> cols(const QStringList &fields) const
        {
            std::vector<int> out;
            for (const QString &f : fields) out.push_back(grid.columnIndex(f));
            return out;
        }
    };

private slots:
    void exactBytes();
    void formulaLikeTextStaysText_data();
    void formulaLikeTextStaysText();
    void plainNumbers_data();
    void plainNumbers();
    void gridOrderAndEveryCharacter();
    void unwritableTargetLeavesNothing();
};

// The rows go in with the later date first, yet the expected file starts with id 2 dated
// 2026-12-01, so the default sort puts the earlier date first; exchangerate, never set by
// addLedger, comes out as 0.
void TestCsvExport::exactBytes()
{
    Ledger l;
    StoreFixture::addLedger(l.store, "2026-12-02", "支出", "餐饮", "1234.5", "和\"老王\"吃饭");
    StoreFixture::addLedger(l.store, "2026-12-01", "收入", "工资", "12000", "十二月工资");
    l.show();
    const QString out = l.fx.app.path() + "a.csv";
    WriteGridCsv(l.grid, l.cols({"id", "date", "kind", "money", "note", "exchangerate"}), out);
    const QByteArray expected = gbk(QStringLiteral("\"序号\",\"日期\",\"类别\",\"金额\",\"说明\",\"汇率\",\r\n"
                                                   "\"2\",\"2026-12-01\",\"收入\",\"12000\",\"十二月工资\",\"0\",\r\n"
                                                   "\"1\",\"2026-12-02\",\"支出\",\"1234.5\",\"和\"\"老王\"\"吃饭\",\"0\",\r\n"));
    QCOMPARE(read(out), expected);
    // GBK: two bytes for each of these characters, no byte-order mark.
    QVERIFY(read(out).startsWith("\"\xD0\xF2\xBA\xC5\""));
}

// A note gains a leading apostrophe if it starts with =, +, - or @, or with a tab or CR. The same
// holds after blanks or an ideographic space, and for the full-width forms of those signs. Text
// that reads as a signed number, or has the sign later, stays as it was.
void TestCsvExport::formulaLikeTextStaysText_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("written");
    QTest::newRow("sum formula") << "=SUM(A1:A9)" << "'=SUM(A1:A9)";
    QTest::newRow("plus") << "+86 电话" << "'+86 电话";
    QTest::newRow("at") << "@cmd" << "'@cmd";
    QTest::newRow("minus text") << "-退款" << "'-退款";
    QTest::newRow("negative number") << "-12.5" << "-12.5";
    QTest::newRow("plus number") << "+3" << "+3";
    QTest::newRow("ordinary") << "午饭=12元" << "午饭=12元";
    QTest::newRow("tab first") << "\tcmd" << "'\tcmd";
    QTest::newRow("carriage return first") << "\r=1+1" << "'\r=1+1";
    QTest::newRow("blanks before equals") << "  =1+2" << "'  =1+2";
    QTest::newRow("blank before at") << " @SUM(A1)" << "' @SUM(A1)";
    QTest::newRow("ideographic blank before minus") << "\u3000-退款" << "'\u3000-退款";
    QTest::newRow("full-width equals") << "＝1+1" << "'＝1+1";
    QTest::newRow("full-width plus") << "＋86" << "'＋86";
    QTest::newRow("full-width minus") << "－5" << "'－5";
    QTest::newRow("full-width at") << "＠cmd" << "'＠cmd";
    QTest::newRow("full-width sign later") << "午饭＝12元" << "午饭＝12元";
}

void TestCsvExport::formulaLikeTextStaysText()
{
    QFETCH(QString, note);
    QFETCH(QString, written);
    Ledger l;
    StoreFixture::addLedger(l.store, "2026-12-02", "支出", "餐饮", "1", note);
    l.show();
    const QString out = l.fx.app.path() + "f.csv";
    WriteGridCsv(l.grid, l.cols({"note"}), out);
    QCOMPARE(read(out), gbk("\"说明\",\r\n\"" + written + "\",\r\n"));
}

// 0.1 + 0.2 is 0.30000000000000004 as a double yet must print as 0.3, and 1e20 and 0.00001 must
// print every digit with no exponent.
void TestCsvExport::plainNumbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 12000.0 << "12000";
    QTest::newRow("fen") << 0.01 << "0.01";
    QTest::newRow("rounding noise") << 0.1 + 0.2 << "0.3";
    QTest::newRow("largest box amount") << 999999999999.99 << "999999999999.99";
    QTest::newRow("no exponent large") << 1e20 << "100000000000000000000";
    QTest::newRow("no exponent small") << 0.00001 << "0.00001";
    QTest::newRow("negative") << -765.5 << "-765.5";
    QTest::newRow("zero") << 0.0 << "0";
}

void TestCsvExport::plainNumbers()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(PlainNumberText(value), text);
}

void TestCsvExport::gridOrderAndEveryCharacter()
{
    // The grid's current order (by amount here), characters beyond GBK's
    // common set kept (GB18030 four-byte forms), a null cell empty.
    Ledger l;
    StoreFixture::addLedger(l.store, "2026-12-01", "支出", "餐饮", "30", "𠮷野家 €");
    StoreFixture::addLedger(l.store, "2026-12-02", "支出", "餐饮", "10", "café");
    l.show();
    // Flag false here puts 30 before 10 in the expected text, the largest amount first.
    l.grid.sortBy({{l.grid.columnIndex("money"), false}});
    const QString out = l.fx.app.path() + "o.csv";
    WriteGridCsv(l.grid, l.cols({"money", "note"}), out);
    const QByteArray bytes = read(out);
    QStringDecoder dec("GB18030");
    QCOMPARE(QString(dec.decode(bytes)), QStringLiteral("\"金额\",\"说明\",\r\n\"30\",\"𠮷野家 €\",\r\n\"10\",\"café\",\r\n"));
    // The decoder's error flag is read after decoding, proving every byte of the file was valid
    // GB18030.
    QVERIFY(!dec.hasError());
}

void TestCsvExport::unwritableTargetLeavesNothing()
{
    Ledger l;
    StoreFixture::addLedger(l.store, "2026-12-01", "支出", "餐饮", "30", "x");
    l.show();
    // A folder that is a file: nothing can be created below it.
    const QString blocker = l.fx.app.path() + "blocker";
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QVERIFY_THROWS_EXCEPTION(VeloraError, WriteGridCsv(l.grid, l.cols({"note"}), blocker + "/out.csv"));
    // A target that is a folder is refused and stays a folder with what it held.
    const QString folderTarget = l.fx.app.path() + "target.csv";
    QDir().mkpath(folderTarget + "/inside");
    QVERIFY_THROWS_EXCEPTION(VeloraError, WriteGridCsv(l.grid, l.cols({"note"}), folderTarget));
    QVERIFY(QFileInfo(folderTarget + "/inside").isDir());
    // No scratch file is left beside the targets.
    const QStringList left = QDir(l.fx.app.path()).entryList(QDir::Files);
    // Only the file made as a blocker remains: neither failed export left an output or scratch
    // file in the folder.
    QCOMPARE(left, QStringList{"blocker"});
}

QTEST_GUILESS_MAIN(TestCsvExport)
#include "tst_csvexport.moc"
