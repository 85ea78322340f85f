// Bill import: decoding, CSV quirks, the three services' formats and bank
// tables, rules, statuses, duplicates, the import as one transaction and its
// undo, against real files and a real SQLite ledger.
#include "StoreFixture.h"
#include "app/Clock.h"
#include "import/BillImport.h"
#include "import/BillReader.h"
#include "import/BillStates.h"
#include "import/BillText.h"
#include "import/ImportRules.h"
#include "import/XlsxSheet.h"
#include "store/AccountRule.h"
#include "settings/IniFile.h"
#include "settings/VeloraError.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QtTest>

using namespace billtext;

namespace {

// Reads one file of the import test data whole. A missing or unreadable file stops the entire run
// through qFatal instead of failing a single test, because no test that needs those bytes could
// mean anything without them.
QByteArray fixture(const QString &name)
{
    // VELORA_TEST_DATA is a string literal joined at compile time with "/import/", so name must be
    // a bare file name such as "alipay.csv".
    QFile f(QStringLiteral(VELORA_TEST_DATA "/import/") + name);
    if (!f.open(QIODevice::ReadOnly)) qFatal("fixture %s missing", qPrintable(name));
    return f.readAll();
}

// Every test that maps a bill takes its category, card and account lists from the list.ini in the
// temporary app folder's config directory. Expected sub-kinds such as 餐饮 or 其他支出 therefore depend
// on that stock file, not on anything in the test.
ImportLists defaultLists(const TempAppFolder &app) { return ImportLists::Read(app.config() + QStringLiteral("list.ini")); }

// Every record of a table with the exact type and value of every column.
QStringList snapshot(TMoney &store, const QString &table)
{
    QStringList out;
    sqlite3_stmt *st = nullptr;
    // The table name is pasted into the SQL inside double quotes because SQLite cannot bind
    // identifiers. Callers pass only the fixed names "shouzhi" and "trans".
    const QByteArray sql = QStringLiteral("SELECT * FROM \"%1\" ORDER BY id").arg(table).toUtf8();
    // The raw sqlite3 handle is used because only sqlite3_column_type reports the per-column
    // storage type the comparison needs.
    sqlite3_prepare_v2(store.Connection().handle(), sql.constData(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        QStringList cols;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            // The length comes from sqlite3_column_bytes, so bytes past an embedded zero are kept.
            // A NULL column gives a null pointer and length 0, which is an empty array.
            const QByteArray v(reinterpret_cast<const char *>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
            // Worked example: an INTEGER 5 is read as the text "5" and becomes "1:35", while the
            // TEXT "5" would become "3:35", so the two differ in the snapshot.
            cols << QString::number(sqlite3_column_type(st, c)) + u':' + QString::fromLatin1(v.toHex());
        }
        out << cols.join(u',');
    }
    sqlite3_finalize(st);
    return out;
}

// Returns the first column of any scalar query as an int. Tests use it for count(*) and for a sum
// rounded to fen. A NULL result, such as a sum over no rows, reads as 0 through QVariant::toInt.
int count(TMoney &store, const QString &sql)
{
    return store.Connection().scalar(SqlClause::Raw(sql)).toInt();
}

// Linear search by the bill line's trade number. It returns the first match only, and a pointer
// into the list it was given, or nullptr when no row has that number.
const ImportRow *rowByNumber(const QList<ImportRow> &rows, const QString &number)
{
    for (const ImportRow &r : rows)
        if (r.line.number == number) return &r;
    return nullptr;
}

// An Alipay bill of the given lines (its header as the service writes it).
QByteArray alipayBill(const QString &lines)
{
    // The header ends with a comma, as the service writes it, which gives an empty last column.
    // The given lines are appended unchanged, so each must end with its own "\n" and carry the
    // same trailing commas. The result is UTF-8 without a BOM, unlike the GBK fixture.
    return (QStringLiteral("交易时间,交易分类,交易对方,对方账号,商品说明,收/支,金额,收/付款方式,交易状态,交易订单号,商家订单号,备注,\n") +
            lines).toUtf8();
}

// A WeChat Pay bill of the given lines.
QByteArray wechatBill(const QString &lines)
{
    // Eleven columns with no trailing comma. The lines are appended as given and the result is
    // UTF-8 without a BOM, so the reader has to recognise the layout from the header alone.
    return (QStringLiteral("交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\n") + lines).toUtf8();
}

// Two stores opened in one fixture folder under the names shouzhi and trans. The tests count rows
// of both the shouzhi and the trans tables through shouzhi's connection, so both tables can be
// reached from it.
struct Ledger {
    StoreFixture fx;
    TMoney shouzhi, trans;
    Ledger()
    {
        shouzhi.Open(fx.folder, QStringLiteral("shouzhi"));
        trans.Open(fx.folder, QStringLiteral("trans"));
    }
    // Takes the same path a window would: MapBill proposes rows from the bill, the rules and the
    // stock lists, then MarkDuplicates checks them against what shouzhi already holds. Calling it
    // again after write is how the tests see what a second import would find.
    QList<ImportRow> map(const Bill &bill, const ImportRules &rules = {})
    {
        QList<ImportRow> rows = MapBill(bill, rules, defaultLists(fx.app));
        MarkDuplicates(rows, shouzhi);
        return rows;
    }
    // Writes the included rows into both stores, labelled "bill" and the bill's source. The
    // outcome's batch id is the handle that ListImports and UndoImport take later.
    ImportOutcome write(const QList<ImportRow> &rows, const Bill &bill)
    {
        return WriteImport(shouzhi, trans, rows, QStringLiteral("bill"), bill.source, fx.folder);
    }
};

} // namespace

// QtTest runs the private slots in declaration order, and each data function feeds the test slot
// of the same name without its suffix, one run per newRow.
class TestImport : public QObject {
    Q_OBJECT
private slots:
    // Fixes the time for everything that reads Clock. undoLeavesRecordsIdentical moves it one
    // second forward to get two distinct batches, then sets it back to this same moment.
    void initTestCase() { Clock::set(QDateTime(QDate(2024, 4, 2), QTime(9, 0))); }
    // Restores the real clock so nothing after this test object sees the fixed time.
    void cleanupTestCase() { Clock::reset(); }

    // --- Text level -----------------------------------------------------
    void decode_data()
    {
        // The rows treat the ints as Encoding values: 0 asks for detection, 1 is UTF-8, 2 GBK and
        // 3 UTF-16. "wanted" is what the caller asks for and "encoding" is what Decode must
        // report.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("wanted");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        // The GBK bytes are produced at run time with the GB18030 encoder, so the source file
        // itself stays UTF-8. For these characters GB18030 and GBK give the same bytes.
        const QByteArray gbk = QStringEncoder("GB18030").encode(QStringLiteral("交易时间,金额\r\n"));
        QTest::newRow("utf8 with bom") << QByteArray("\xEF\xBB\xBF") + QStringLiteral("微信").toUtf8() << 0 << 1 << "微信" << true;
        QTest::newRow("utf8 without bom") << QStringLiteral("微信").toUtf8() << 0 << 1 << "微信" << true;
        QTest::newRow("gbk detected") << gbk << 0 << 2 << "交易时间,金额\r\n" << true;
        // Forcing UTF-8 on GBK bytes must fail instead of returning replacement characters, and
        // the reported encoding stays the one that was asked for.
        QTest::newRow("gbk read as utf8 refused") << gbk << 1 << 1 << "" << false;
        // A NUL byte makes the input binary. Detection still reports UTF-8 (1) together with the
        // error.
        QTest::newRow("binary refused") << QByteArray("ab\0cd", 5) << 0 << 1 << "" << false;
        // Asking for GBK explicitly does not make invalid bytes pass: a lead byte followed by
        // bytes that cannot complete a character is refused.
        QTest::newRow("broken gbk refused") << QByteArray("\xB5\x20\x21") << 2 << 2 << "" << false;
        // The FF FE mark means UTF-16 little-endian. "a\0b\0" is two code units, so the text is
        // "ab" and the mark itself is dropped.
        QTest::newRow("utf16 bom") << QByteArray("\xFF\xFE" "a\0b\0", 6) << 0 << 3 << "ab" << true;
    }
    // On failure only the reported encoding and a non-empty error are checked. The text of a
    // refused decode is not compared.
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, wanted);
        QFETCH(int, encoding);
        QFETCH(QString, text);
        QFETCH(bool, ok);
        const Decoded d = Decode(bytes, Encoding(wanted));
        QCOMPARE(d.ok(), ok);
        QCOMPARE(int(d.encoding), encoding);
        if (ok) QCOMPARE(d.text, text);
        else QVERIFY(!d.error.isEmpty());
    }

    // The rows cover the loose quoting the services write. A quote opens a quoted field only at
    // the very start of a field; anywhere else it is plain text, and quotes are doubled only
    // inside a quoted field.
    void splitCsv_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("quoted comma") << "a,\"b,c\",d\r\n" << QStringList{"a", "b,c", "d"};
        QTest::newRow("doubled quote") << "\"say \"\"hi\"\"\",x\n" << QStringList{"say \"hi\"", "x"};
        // The quotes stand inside the field, so they are literal, and the comma after the field
        // still splits.
        QTest::newRow("unquoted quote inside") << "5斤\"红富士\"苹果,x\n" << QStringList{"5斤\"红富士\"苹果", "x"};
        // The field starts with a quote, but text follows the closing quote, so the whole field is
        // kept literally, quotes included, instead of being cut to 特价.
        QTest::newRow("quote then text is literal") << "\"特价\"商品,x\n" << QStringList{"\"特价\"商品", "x"};
        // A trailing comma yields one more empty field: three fields, not two.
        QTest::newRow("trailing comma") << "a,b,\r\n" << QStringList{"a", "b", ""};
        // Spaces between a closing quote and the next comma are dropped, not added to the field.
        QTest::newRow("padding after quote") << "\"a,b\"   ,c\n" << QStringList{"a,b", "c"};
        QTest::newRow("line break inside quotes") << "\"a\nb\",c\n" << QStringList{"a\nb", "c"};
        // An opening quote that is never closed does not swallow the following lines. The first
        // record ends at the first newline, with the quote kept as text, giving "\"abc" and "d".
        QTest::newRow("stray quote stays on its line") << "\"abc,d\ne,f\n" << QStringList{"\"abc", "d"};
    }
    // Only the first record is compared. Every row's text ends with a line break, so endsWithBreak
    // must be true in each case.
    void splitCsv()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, fields);
        const CsvTable t = SplitCsv(text);
        QVERIFY(!t.rows.isEmpty());
        QCOMPARE(t.rows.first().fields, fields);
        QVERIFY(t.endsWithBreak);
    }

    void splitCsvCutAndLines()
    {
        const CsvTable t = SplitCsv(QStringLiteral("h1,h2\r\n\r\nx,y\r\n\"a\r\nb\",c\r\nlast,cut"));
        QCOMPARE(t.rows.size(), 4);
        QCOMPARE(t.rows[1].line, 3);   // the blank line gives no record but counts
        QCOMPARE(t.rows[3].line, 6);   // after a field spanning two lines
        QVERIFY(!t.endsWithBreak);
    }

    // The fen column is in hundredths of a yuan. The test compares a.units() with fen * 100, so an
    // Amount counts in hundredths of a fen: "35.50" gives 3550 fen, which is 355000 units.
    void amounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("fen");
        QTest::newRow("plain") << "35.50" << true << qint64(3550);
        QTest::newRow("yen sign") << "¥28.16" << true << qint64(2816);
        // Both the full-width yen sign and the thousands comma are stripped: "￥1,234.50" gives
        // 123450 fen.
        QTest::newRow("full-width yen, thousands") << "￥1,234.50" << true << qint64(123450);
        QTest::newRow("minus") << "-3.2" << true << qint64(-320);
        QTest::newRow("plus") << "+3.20" << true << qint64(320);
        // Parentheses mean a negative amount: "(12.00)" gives -1200 fen.
        QTest::newRow("parentheses") << "(12.00)" << true << qint64(-1200);
        // Surrounding spaces, a tab and a trailing 元 are all ignored.
        QTest::newRow("padded, yuan") << " 28.16元\t" << true << qint64(2816);
        // Any stray letter fails the whole amount rather than reading the digits before it. The
        // Alipay fixture's error line, with "12.3x", depends on this.
        QTest::newRow("letters") << "12.3x" << false << qint64(0);
        QTest::newRow("empty") << "" << false << qint64(0);
        QTest::newRow("two points") << "1.2.3" << false << qint64(0);
    }
    // On failure the contents of a are not checked, only the false return.
    void amounts()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, fen);
        Amount a;
        QCOMPARE(ParseAmount(text, a), ok);
        if (ok) QCOMPARE(a.units(), fen * 100);
    }

    // "serial" allows a spreadsheet day number as a date. In the formats tests only the xlsx bill
    // needs it.
    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("serial");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("iso time") << "2024-01-05 12:30:45" << false << QDateTime(QDate(2024, 1, 5), QTime(12, 30, 45));
        QTest::newRow("slashes, short") << "2024/1/5 8:03" << false << QDateTime(QDate(2024, 1, 5), QTime(8, 3));
        QTest::newRow("date only") << "2024-01-05" << false << QDateTime(QDate(2024, 1, 5), QTime(0, 0));
        QTest::newRow("compact") << "20240105" << false << QDateTime(QDate(2024, 1, 5), QTime(0, 0));
        QTest::newRow("chinese") << "2024年1月5日" << false << QDateTime(QDate(2024, 1, 5), QTime(0, 0));
        // The fraction .5 is half a day, hence 12:00 on the date the day count gives.
        QTest::newRow("serial") << "45354.5" << true << QDateTime(QDate(2024, 3, 3), QTime(12, 0));
        // Without permission, the same numeric text gives an invalid QDateTime instead of being
        // read as a date.
        QTest::newRow("serial not allowed") << "45354.5" << false << QDateTime();
        // A day that does not exist gives an invalid result instead of rolling over into March.
        QTest::newRow("no such day") << "2024-02-30" << false << QDateTime();
        // Plain words give an invalid QDateTime. This is the case of a statement's total line,
        // which bankTable shows is not taken as a transaction.
        QTest::newRow("words") << "合计" << false << QDateTime();
    }
    // An invalid expected value compares equal to an invalid result, so the refused rows need no
    // separate check.
    void dates()
    {
        QFETCH(QString, text);
        QFETCH(bool, serial);
        QFETCH(QDateTime, expected);
        QCOMPARE(ParseDateTime(text, serial), expected);
    }

    // --- Formats --------------------------------------------------------
    void alipay()
    {
        // The Alipay fixture is GBK with export details before the header. Format, encoding and
        // the source name 支付宝 are all taken from the bytes, with no options passed.
        const Bill bill = ReadBill(fixture(QStringLiteral("alipay.csv")));
        QVERIFY2(bill.ok(), qPrintable(bill.error));
        QCOMPARE(bill.format, BillFormat::Alipay);
        QCOMPARE(bill.encoding, Encoding::Gbk);
        QCOMPARE(bill.source, QStringLiteral("支付宝"));
        QCOMPARE(bill.lines.size(), 9);
        QVERIFY(bill.preamble.join(u'\n').contains(QStringLiteral("导出信息")));
        const BillLine &first = bill.lines[0];
        QCOMPARE(first.time, QDateTime(QDate(2024, 3, 2), QTime(12, 1, 2)));
        // Fields lose their padding spaces.
        QCOMPARE(first.category, QStringLiteral("餐饮美食"));   // padding gone
        // The bill writes a tab after each trade number (see the "\t," in alipayBill lines), and
        // the reader removes it.
        QCOMPARE(first.number, QStringLiteral("2024030222001400000001")); // tab gone
        // 3550 fen is the file's 35.50.
        QCOMPARE(first.amount, Amount::fromFen(3550));
        QCOMPARE(first.payMethod, QStringLiteral("交通银行信用卡(7449)"));
        // A quoted field with a comma inside stays one field.
        QCOMPARE(bill.lines[1].item, QStringLiteral("纸巾,牙膏"));
        QCOMPARE(bill.lines[4].direction, QStringLiteral("不计收支"));
        // The last line's amount did not parse, but the line is kept with amountOk false so it can
        // be corrected. lineNo 27 is its physical line in the file, with the preamble counted.
        QVERIFY(!bill.lines[8].amountOk);
        QCOMPARE(bill.lines[8].lineNo, 27);
    }

    void wechatCsv()
    {
        const QByteArray bytes = fixture(QStringLiteral("wechat.csv"));
        // The fixture begins with the three-byte UTF-8 BOM, checked here so the no-BOM case below
        // really removes it.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const Bill bill = ReadBill(bytes);
        QVERIFY2(bill.ok(), qPrintable(bill.error));
        QCOMPARE(bill.format, BillFormat::WeChatCsv);
        QCOMPARE(bill.source, QStringLiteral("微信支付"));
        QCOMPARE(bill.lines.size(), 9);
        // The unquoted inner quotes from the splitCsv cases survive the whole reader.
        QCOMPARE(bill.lines[1].item, QStringLiteral("5斤\"红富士\"苹果"));
        QCOMPARE(bill.lines[1].amount, Amount::fromFen(2816));
        QCOMPARE(bill.lines[2].counterparty, QStringLiteral("小吃,饮品"));
        // The bill writes "/" for an empty cell. The reader turns it into an empty string, for the
        // item and the direction alike.
        QCOMPARE(bill.lines[2].item, QString());       // "/" is empty
        QCOMPARE(bill.lines[3].direction, QString());  // "/" neutral
        QCOMPARE(bill.lines[0].number, QStringLiteral("4200000001202403020000000001"));
        // The same bill without its byte-order mark reads the same.
        const Bill noBom = ReadBill(bytes.mid(3));
        QVERIFY(noBom.ok());
        QCOMPARE(noBom.lines.size(), bill.lines.size());
        QCOMPARE(noBom.lines[1].item, bill.lines[1].item);
    }

    // The count a bill states is checked wherever it stands: in the preamble,
    // or in the notes after the table's closing dashed line.
    void statedCount_data()
    {
        // stated is -1 when the bill gives no count. ok and the line count stay the same in every
        // row, because a stated count never refuses a file.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("stated");
        QTest::addColumn<bool>("ok");
        const QString head = QStringLiteral("交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\n");
        const QString two = QStringLiteral("2024-04-01 10:00:00,商户消费,果蔬店,香蕉,支出,¥9.90,零钱,支付成功,T1,/,/\n"
                                           "2024-04-02 10:00:00,商户消费,果蔬店,苹果,支出,¥5.00,零钱,支付成功,T2,/,/\n");
        // This row's count stands directly in the preamble and equals the two lines the file
        // holds.
        QTest::newRow("preamble matches") << QStringLiteral("微信支付账单明细\n共2笔记录\n") + head + two << 2 << true;
        // Fewer lines than stated (rows deleted before importing, or a file
        // cut exactly at a line end): read as they are; the window asks.
        QTest::newRow("preamble more") << QStringLiteral("共 3 笔记录,,,\n") + head + two << 3 << true;
        // A count smaller than the lines present is accepted too. Both numbers are only reported.
        QTest::newRow("preamble fewer") << QStringLiteral("共 1 笔记录,,,\n") + head + two << 1 << true;
        QTest::newRow("footer matches")
            << head + two + QStringLiteral("------------------------------------\n共2笔记录\n已收入:0笔,0.00元\n") << 2 << true;
        QTest::newRow("footer more") << head + two + QStringLiteral("-----------------\n共12笔记录\n") << 12 << true;
        QTest::newRow("none stated") << head + two << -1 << true;
    }
    // LineCountStatus is empty when no count is stated and otherwise names both numbers.
    // FewerLinesQuestion has text only when the stated count is larger than the 2 lines held, so
    // the "matches" and "fewer" rows give no question.
    void statedCount()
    {
        QFETCH(QString, text);
        QFETCH(int, stated);
        QFETCH(bool, ok);
        const Bill bill = ReadBill(text.toUtf8());
        QCOMPARE(bill.statedCount, stated);
        QCOMPARE(bill.ok(), ok);
        QCOMPARE(bill.lines.size(), ok ? 2 : 0);
        // Both numbers for the window's status line, and the question only
        // when the file holds fewer lines than the bill states.
        const QString status = LineCountStatus(bill);
        if (stated < 0) {
            QVERIFY(status.isEmpty());
        } else {
            QVERIFY2(status.contains(QStringLiteral("共 %1 笔记录").arg(stated)), qPrintable(status));
            QVERIFY2(status.contains(QStringLiteral("文件中有 2 笔")), qPrintable(status));
        }
        const QString question = FewerLinesQuestion(bill);
        if (stated > 2)
            QCOMPARE(question, QStringLiteral("账单注明共 %1 笔记录，文件中有 2 笔。只导入文件中的这 2 笔吗？").arg(stated));
        else
            QVERIFY(question.isEmpty());
    }

    // The real shape of a bill a family deleted rows from: 66 stated, 5 kept.
    void fewerLinesThanStated()
    {
        // The count of 66 stands in the preamble before the header, while the file holds only five
        // lines.
        QString text = QStringLiteral("微信支付账单明细\n共66笔记录\n"
                                      "交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\n");
        // Five lines dated 2024-04-01 to 2024-04-05 with numbers T1 to T5. The "0%1" in the date
        // only works while i stays below 10.
        for (int i = 1; i <= 5; ++i)
            text += QStringLiteral("2024-04-0%1 10:00:00,商户消费,果蔬店,香蕉,支出,¥9.90,零钱,支付成功,T%1,/,/\n").arg(i);
        const Bill bill = ReadBill(text.toUtf8());
        QVERIFY2(bill.ok(), qPrintable(bill.error));
        QCOMPARE(bill.lines.size(), 5);
        QCOMPARE(FewerLinesQuestion(bill), QStringLiteral("账单注明共 66 笔记录，文件中有 5 笔。只导入文件中的这 5 笔吗？"));
        // Fixture bills cut exactly at a line end read the lines before the cut.
        const QByteArray alipay = fixture(QStringLiteral("alipay.csv"));
        // The cut falls just before the ninth line's date, so it lies right after a line break.
        // The date is ASCII and has the same bytes in GBK, so indexOf finds it in the GBK file.
        // Eight lines read, and the count of 9 in the kept part makes the question.
        const Bill cut = ReadBill(alipay.left(alipay.indexOf("2024-03-11 13:00:00")));
        QVERIFY2(cut.ok(), qPrintable(cut.error));
        QCOMPARE(cut.lines.size(), 8);
        QVERIFY(FewerLinesQuestion(cut).contains(QStringLiteral("共 9 笔记录，文件中有 8 笔")));
    }

    void wechatXlsx()
    {
        const QByteArray bytes = fixture(QStringLiteral("wechat.xlsx"));
        // The xlsx file goes through the same ReadBill as the CSV files, and its format is
        // recognised from the bytes.
        const Bill bill = ReadBill(bytes);
        QVERIFY2(bill.ok(), qPrintable(bill.error));
        QCOMPARE(bill.format, BillFormat::WeChatXlsx);
        QCOMPARE(bill.lines.size(), 3);
        QCOMPARE(bill.lines[0].amount, Amount::fromFen(850));
        QCOMPARE(bill.lines[0].item, QStringLiteral("豆浆油条")); // inline string
        // This time cell is a day serial number, read the same way as the "serial" date row:
        // 2024-03-03 12:00.
        QCOMPARE(bill.lines[1].time, QDateTime(QDate(2024, 3, 3), QTime(12, 0))); // serial number
        // The XML escapes for '&', '<' and '>' come out as plain characters.
        QCOMPARE(bill.lines[1].counterparty, QStringLiteral("果蔬店 & 小卖部"));
        QCOMPARE(bill.lines[1].item, QStringLiteral("苹果<特价>"));
        QCOMPARE(bill.lines[2].direction, QString());
        // lineNo here is the sheet row, 9, not a count of lines read.
        QCOMPARE(bill.lines[2].lineNo, 9);
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QString>("words");
        const QByteArray alipay = fixture(QStringLiteral("alipay.csv"));
        const QByteArray xlsx = fixture(QStringLiteral("wechat.xlsx"));
        // Dropping the last 40 bytes leaves the final line unfinished, which must be refused as
        // incomplete (不完整) rather than read short.
        QTest::newRow("alipay cut mid-line") << alipay.left(alipay.size() - 40) << 0 << "不完整";
        QTest::newRow("wechat cut inside a quoted field")
            << fixture(QStringLiteral("wechat.csv")).left(fixture(QStringLiteral("wechat.csv")).indexOf("\"小吃") + 4) << 0 << "不完整";
        // Half an xlsx file is a broken archive, refused as damaged (损坏).
        QTest::newRow("xlsx cut") << xlsx.left(xlsx.size() / 2) << 0 << "损坏";
        QByteArray flipped = xlsx;
        // One byte 60 bytes past the first place the sheet's name appears in the archive is
        // overwritten with 'Z'. A full-size file with changed content must also be refused as
        // damaged.
        flipped[flipped.indexOf("xl/worksheets/bill.xml") + 60] = 'Z';
        QTest::newRow("xlsx damaged") << flipped << 0 << "损坏";
        // Valid UTF-8 text matching no known header is refused as unrecognised (无法识别).
        QTest::newRow("unknown layout") << QStringLiteral("亲爱的用户：\n感谢使用。\n祝好\n").toUtf8() << 0 << "无法识别";
        // Control bytes and NULs are refused as binary (二进制).
        QTest::newRow("binary") << QByteArray("\x01\x02\x00\x7F\x00 abc", 9) << 0 << "二进制";
        // Cut in the middle of a character: the file was cut, not written in
        // another encoding.
        const QByteArray wechat = fixture(QStringLiteral("wechat.csv"));
        QTest::newRow("wechat cut inside a character")
            << wechat.left(wechat.indexOf(QStringLiteral("豆浆").toUtf8()) + 1) << 0 << "截断";
        QTest::newRow("wechat without BOM cut inside a character")
            << wechat.mid(3, wechat.indexOf(QStringLiteral("豆浆").toUtf8()) - 1) << 0 << "截断";
        QTest::newRow("alipay cut inside a character")
            << alipay.left(alipay.indexOf(QByteArray(QStringEncoder("GB18030").encode(QStringLiteral("午餐套餐")))) + 1) << 0 << "截断";
        // bank.csv is GBK. Forcing UTF-8 must give an error that names UTF-8.
        QTest::newRow("gbk bank read as utf8") << fixture(QStringLiteral("bank.csv")) << 1 << "UTF-8";
        // Only line breaks and spaces: refused as empty (空).
        QTest::newRow("empty") << QByteArray("\r\n  \r\n") << 0 << "空";
    }
    void refused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, encoding);
        QFETCH(QString, words);
        // Only the encoding is set on the options. Every other field keeps its default.
        BillReadOptions o;
        o.encoding = Encoding(encoding);
        const Bill bill = ReadBill(bytes, o);
        QVERIFY2(!bill.ok(), "a bad file must be refused");
        QVERIFY2(bill.error.contains(words), qPrintable(bill.error));
        // A refused bill carries no lines at all, never a partial set.
        QVERIFY(bill.lines.isEmpty());
    }

    void bankTable()
    {
        const QByteArray bytes = fixture(QStringLiteral("bank.csv"));
        Bill bill = ReadBill(bytes);
        QVERIFY2(bill.ok(), qPrintable(bill.error));
        QCOMPARE(bill.format, BillFormat::Bank);
        QVERIFY(bill.needsMapping);
        QCOMPARE(bill.encoding, Encoding::Gbk);
        QCOMPARE(bill.header.first(), QStringLiteral("交易日期"));
        QCOMPARE(bill.headerLine, 4);
        const BankMapping guess = GuessBankMapping(bill.header);
        QCOMPARE(guess.date, 0);
        QCOMPARE(guess.note, 1);
        QCOMPARE(guess.income, 2);
        QCOMPARE(guess.expense, 3);
        QCOMPARE(guess.counterparty, 5);
        QCOMPARE(guess.number, 6);
        QCOMPARE(guess.amount, -1);
        BankMapping m = guess;
        m.name = QStringLiteral("测试银行借记卡");
        // The mapping reads the lines and sets the bill's source to the mapping's name, so the
        // same call has to be repeated after the name changes.
        MapBankTable(bill, m);
        QVERIFY(bill.ok());
        QCOMPARE(bill.source, m.name);
        // Five lines: the statement's total row is no transaction.
        QCOMPARE(bill.lines.size(), 5); // the total is no transaction
        QCOMPARE(bill.lines[0].direction, QStringLiteral("收入"));
        // 800000 fen, read from the income column, is 8000.00. The next line's 6600 fen comes from
        // the expense column.
        QCOMPARE(bill.lines[0].amount, Amount::fromFen(800000));
        QCOMPARE(bill.lines[1].direction, QStringLiteral("支出"));
        QCOMPARE(bill.lines[1].amount, Amount::fromFen(6600));
        QVERIFY(!bill.lines[4].amountOk);
        // Without a card column every line was paid with the card the
        // statement is of: proposed as that card, and a rule can name it.
        QCOMPARE(bill.lines[1].payMethod, m.name);
        TempAppFolder app;
        // MapBill turns that name into the debit-card paymode and keeps the whole name as the
        // card, cartype.
        const QList<ImportRow> rows = MapBill(bill, {}, defaultLists(app));
        QCOMPARE(rows[1].paymode, QStringLiteral("借记卡"));
        QCOMPARE(rows[1].cartype, QStringLiteral("测试银行借记卡"));
        m.name = QStringLiteral("银行卡"); // the name the dialog starts with
        // Mapping again replaces the lines, so the card follows the new name even when the name
        // carries no card kind.
        MapBankTable(bill, m);
        QCOMPARE(MapBill(bill, {}, defaultLists(app))[1].cartype, QStringLiteral("银行卡"));

        // A signed amount column, expenses negative.
        Bill signedBill = ReadBill(QStringLiteral("日期,金额,说明\n2024-03-01,-12.50,午饭\n2024-03-02,100,退货\n").toUtf8());
        BankMapping s;
        s.date = 0;
        s.amount = 1;
        s.note = 2;
        MapBankTable(signedBill, s);
        QCOMPARE(signedBill.lines.size(), 2);
        // The sign decides the direction: -12.50 is an expense and 100 is an income.
        QCOMPARE(signedBill.lines[0].direction, QStringLiteral("支出"));
        QCOMPARE(signedBill.lines[1].direction, QStringLiteral("收入"));
        // A mapping without a date column cannot read lines.
        s.date = -1;
        MapBankTable(signedBill, s);
        QVERIFY(!signedBill.ok());
    }

    // A mapping is remembered under the statement's exact header in import.ini in the given
    // folder. The name holds a '|', which must come back from the file unchanged.
    void bankMappingRemembered()
    {
        StoreFixture fx;
        const Bill bill = ReadBill(fixture(QStringLiteral("bank.csv")));
        BankMapping m = GuessBankMapping(bill.header);
        m.name = QStringLiteral("测试银行|借记卡");
        m.encoding = Encoding::Gbk;
        BankMapping found;
        // Nothing is found before RememberBankMapping has run.
        QVERIFY(!FindBankMapping(fx.folder, bill.header, found));
        RememberBankMapping(fx.folder, bill.header, m);
        QVERIFY(FindBankMapping(fx.folder, bill.header, found));
        // The whole mapping, its name and encoding included, must come back equal.
        QCOMPARE(found, m);
        // The file is GB18030 like the other settings.
        QFile f(fx.folder + QStringLiteral("import.ini"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file is searched for the GB18030 bytes of part of the name, which shows it was not
        // written as UTF-8.
        const QByteArray gbk = QStringEncoder("GB18030").encode(QStringLiteral("测试银行"));
        QVERIFY(f.readAll().contains(gbk));
        // Read with the remembered mapping, the bill needs no question.
        BillReadOptions o;
        // The options take a pointer to the mapping. ReadBill applies it directly, so needsMapping
        // is false and the five lines are there.
        o.mapping = &found;
        const Bill again = ReadBill(fixture(QStringLiteral("bank.csv")), o);
        QVERIFY(!again.needsMapping);
        QCOMPARE(again.lines.size(), 5);
        // Another header is not taken for it.
        QStringList other = bill.header;
        // Renaming a single header cell is enough for the lookup to fail: the key is the whole
        // header.
        other[1] = QStringLiteral("用途");
        QVERIFY(!FindBankMapping(fx.folder, other, found));
    }

    // --- Rules and statuses ------------------------------------------------
    void statusesAlipay()
    {
        // Mapped with no rules. The expected list runs index by index over the fixture's nine
        // lines.
        TempAppFolder app;
        const Bill bill = ReadBill(fixture(QStringLiteral("alipay.csv")));
        const QList<ImportRow> rows = MapBill(bill, {}, defaultLists(app));
        // The closed taxi order (no refund in the bill) is shown unticked.
        const QList<LineStatus> expected{LineStatus::New, LineStatus::New, LineStatus::New, LineStatus::New,
                                         LineStatus::Refund, LineStatus::Neutral, LineStatus::Neutral, LineStatus::New,
                                         LineStatus::Error};
        for (int i = 0; i < rows.size(); ++i) QCOMPARE(rows[i].status, expected[i]);
        // The bill's own category is mapped onto the list's sub-category.
        QCOMPARE(rows[0].subkind, QStringLiteral("餐饮"));          // the bill's own category
        QCOMPARE(rows[0].paymode, QStringLiteral("信用卡"));
        QCOMPARE(rows[0].cartype, QStringLiteral("交通银行信用卡"));
        // The mark is the source, a colon and the trade number. importAndDuplicates finds records
        // by this value in mark1.
        QCOMPARE(rows[0].mark, QStringLiteral("支付宝:2024030222001400000001"));
        // applyto takes the first entry of its list.
        QCOMPARE(rows[0].applyto, QStringLiteral("全家"));          // first entry, as the entry dialog
        QCOMPARE(rows[3].subkind, QStringLiteral("服装"));
        QCOMPARE(rows[4].refundOf, 3);
        // refundOf 3 is a 0-based index, and the reason shows it 1-based, "本表第 4 行", with the
        // purchase's date, the way the window numbers rows.
        QVERIFY2(rows[4].reason.contains(QStringLiteral("本表第 4 行，2024-03-05")), qPrintable(rows[4].reason));
        QCOMPARE(rows[4].kind, QStringLiteral("支出"));
        QCOMPARE(rows[4].subkind, QStringLiteral("服装"));          // of the purchase it refunds
        // The refund is an expense of -128.00 in the purchase's sub-kind, so the purchase and its
        // refund net to zero within one sub-category.
        QCOMPARE(rows[4].money, -Amount::fromFen(12800));
        QCOMPARE(rows[5].from, QStringLiteral("招商银行借记卡"));
        // The neutral line moves money from a card to a wallet, so it becomes from and to instead
        // of a record.
        QCOMPARE(rows[5].to, QStringLiteral("余额宝"));
        // Paid from 余额宝: stored value, the wallet as card.
        QCOMPARE(rows[1].paymode, QStringLiteral("消费卡"));
        QCOMPARE(rows[1].cartype, QStringLiteral("余额宝"));
        // The repayment goes to the card's account.
        QCOMPARE(rows[6].from, QStringLiteral("余额宝"));
        QCOMPARE(rows[6].to, QStringLiteral("交通银行信用卡"));
        // The closed order is New yet left unticked, and its reason names its state, 交易关闭.
        QVERIFY2(rows[2].reason.contains(QStringLiteral("交易关闭")), qPrintable(rows[2].reason));
        QCOMPARE(rows[7].kind, QStringLiteral("收入"));
        QCOMPARE(rows[7].subkind, QStringLiteral("工资"));
        QVERIFY(!rows[8].include);
        QVERIFY(!rows[2].include);
        // A neutral line is written as a transfer, as asTransfer shows.
        QVERIFY(rows[5].include && rows[5].asTransfer());
    }

    void statusesWeChat()
    {
        TempAppFolder app;
        const Bill bill = ReadBill(fixture(QStringLiteral("wechat.csv")));
        const QList<ImportRow> rows = MapBill(bill, {}, defaultLists(app));
        // The top-up's from is the same card name as row 1's cartype, so a purchase and a transfer
        // that share a card count for one account.
        QCOMPARE(rows[3].status, LineStatus::Neutral);                 // 零钱充值
        QCOMPARE(rows[3].from, QStringLiteral("招商银行借记卡"));   // as the card of row 1
        QCOMPARE(rows[1].cartype, QStringLiteral("招商银行借记卡"));
        QCOMPARE(rows[3].to, QStringLiteral("微信零钱"));
        QCOMPARE(rows[4].status, LineStatus::Neutral);                 // 零钱提现
        QCOMPARE(rows[4].from, QStringLiteral("微信零钱"));
        QCOMPARE(rows[4].to, QStringLiteral("招商银行借记卡"));
        // ¥100.10 with 备注 "服务费¥0.10": 100.00 reached the bank, and the
        // fee is an expense of its own right after it, paid from the change
        // (not from the bank card the bill names), with a number of its own.
        QCOMPARE(rows[4].line.amountText, QStringLiteral("¥100.10"));
        // Fee split, worked: ¥100.10 is 10010 fen, and the 10 fen fee from 备注 leaves 10000 fen for
        // the withdrawal.
        QCOMPARE(rows[4].money, Amount::fromFen(10000));
        // Nine bill lines give ten rows: the fee row is inserted right after its withdrawal.
        QCOMPARE(rows.size(), 10);
        // The fee row shares its withdrawal's file line, so both point at the same place in the
        // bill.
        QCOMPARE(rows[5].line.lineNo, rows[4].line.lineNo);
        QCOMPARE(rows[5].status, LineStatus::New);
        QCOMPARE(rows[5].kind, QStringLiteral("支出"));
        QCOMPARE(rows[5].money, Amount::fromFen(10));
        QCOMPARE(rows[5].paymode, QStringLiteral("消费卡"));           // from the change (零钱)
        QCOMPARE(rows[5].cartype, QStringLiteral("微信零钱"));
        // The mark adds "-服务费" to the trade number, so the fee and the withdrawal are found as
        // separate records on a later import.
        QCOMPARE(rows[5].mark, QStringLiteral("微信支付:4200000005202403060000000005-服务费"));
        QVERIFY2(rows[5].note.contains(QStringLiteral("零钱提现服务费")), qPrintable(rows[5].note));
        QVERIFY(rows[5].include);
        QCOMPARE(rows[6].kind, QStringLiteral("收入"));
        QCOMPARE(rows[6].subkind, QStringLiteral("红包礼金"));
        QCOMPARE(rows[7].status, LineStatus::New);                     // the purchase stays
        QCOMPARE(rows[8].status, LineStatus::Refund);
        // The refund points at row 7, which stays New. The purchase is kept and the refund nets it
        // out.
        QCOMPARE(rows[8].refundOf, 7);
        QCOMPARE(rows[8].money, -Amount::fromFen(10000));
        QCOMPARE(rows[8].paymode, QStringLiteral("信用卡"));
        // The card name is the list's entry for that bank, not the text the bill gives.
        QCOMPARE(rows[8].cartype, QStringLiteral("招商银行信用卡"));    // the list's entry for that bank
        QCOMPARE(rows[9].status, LineStatus::Skipped);                 // 支付失败
        QCOMPARE(rows[0].paymode, QStringLiteral("消费卡"));           // change (零钱)
        QCOMPARE(rows[0].cartype, QStringLiteral("微信零钱"));
        QCOMPARE(rows[1].paymode, QStringLiteral("借记卡"));
    }

    // Every state either service writes, decided by one table: money that
    // left is an expense, even while the goods are awaited; only states in
    // which no money moved are skipped; a closed order the bill cannot tell
    // about is shown unticked with its reason.
    void billStates_data()
    {
        // status holds a LineStatus as an int. The reason column is a substring to find, and an
        // empty one always matches.
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("included");
        QTest::addColumn<QString>("reason");
        // Each entry becomes one data row, with the C strings read as UTF-8.
        auto row = [](const char *name, const char *state, const char *dir, LineStatus st, bool inc, const char *why) {
            QTest::newRow(name) << QString::fromUtf8(state) << QString::fromUtf8(dir) << int(st) << inc << QString::fromUtf8(why);
        };
        row("success", "交易成功", "支出", LineStatus::New, true, "");
        row("paid", "支付成功", "支出", LineStatus::New, true, "");
        // States after payment, while the goods are still awaited, are ticked expenses, with the
        // reason that the money has left.
        row("awaiting receipt", "等待确认收货", "支出", LineStatus::New, true, "钱已经付出");
        row("awaiting shipment", "等待发货", "支出", LineStatus::New, true, "钱已经付出");
        row("seller shipped", "卖家已发货，等待买家确认", "支出", LineStatus::New, true, "钱已经付出");
        row("other wait after payment", "等待退款确认", "支出", LineStatus::New, true, "钱已经付出");
        row("awaiting payment", "等待付款", "支出", LineStatus::Skipped, false, "尚未付款");
        row("unpaid", "未付款", "支出", LineStatus::Skipped, false, "尚未付款");
        row("payment failed", "支付失败", "支出", LineStatus::Skipped, false, "失败");
        // "/" as the direction reads as empty, as in wechatCsv.
        row("withdrawal failed", "提现失败", "/", LineStatus::Skipped, false, "失败");
        row("cancelled", "已撤销", "支出", LineStatus::Skipped, false, "撤销");
        row("timed out", "超时关闭", "支出", LineStatus::Skipped, false, "超时");
        // The same state 交易关闭 is decided by the direction. 不计收支 means no money moved, so the line
        // is skipped.
        row("closed unpaid", "交易关闭", "不计收支", LineStatus::Skipped, false, "未付款");
        // With 支出 the bill cannot tell whether money moved: the line is New but unticked, and the
        // reason says so.
        row("closed unclear", "交易关闭", "支出", LineStatus::New, false, "看不出是否付过款");
        row("in the change", "已存入零钱", "收入", LineStatus::New, true, "");
        row("friend received", "朋友已收钱", "支出", LineStatus::New, true, "");
        // A fully refunded purchase stays a ticked expense. The reason points to the other line,
        // which carries the refund.
        row("fully refunded purchase", "已全额退款", "支出", LineStatus::New, true, "另一行");
        row("refund", "退款成功", "不计收支", LineStatus::Refund, true, "退款");
        // A state with the refunded amount in parentheses is still a refund.
        row("partial refund", "已退款(￥10.00)", "收入", LineStatus::Refund, true, "退款");
        row("top-up", "充值完成", "/", LineStatus::Neutral, true, "");
        row("withdrawn", "提现已到账", "/", LineStatus::Neutral, true, "");
        row("repaid", "还款成功", "不计收支", LineStatus::Neutral, true, "");
    }
    // One WeChat line per row. arg(direction, state) fills %1 with the direction and %2 with the
    // state.
    void billStates()
    {
        QFETCH(QString, state);
        QFETCH(QString, direction);
        QFETCH(int, status);
        QFETCH(bool, included);
        QFETCH(QString, reason);
        TempAppFolder app;
        const Bill bill = ReadBill(wechatBill(QStringLiteral("2024-04-01 10:00:00,商户消费,果蔬店,香蕉,%1,¥9.90,零钱,%2,T20240401000001,/,/\n")
                                                  .arg(direction, state)));
        QVERIFY2(bill.ok(), qPrintable(bill.error));
        const QList<ImportRow> rows = MapBill(bill, {}, defaultLists(app));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(int(rows[0].status), status);
        QCOMPARE(rows[0].include, included);
        QVERIFY2(rows[0].reason.contains(reason), qPrintable(rows[0].reason));
    }

    // The table itself: every state has its line of why, none twice.
    void billStateTable()
    {
        // Walks the whole table: every entry must have a why, and no state may appear twice.
        QSet<QString> states;
        for (const BillState &s : BillStates()) {
            QVERIFY2(!s.why.isEmpty(), qPrintable(s.state));
            QVERIFY2(!states.contains(s.state), qPrintable(s.state));
            states.insert(s.state);
        }
        // FindBillState looks a state up by its text and returns a pointer into the table. An
        // unknown state gives null.
        QVERIFY(FindBillState(QStringLiteral("等待付款"))->effect == StateEffect::Skip);
        QVERIFY(FindBillState(QStringLiteral("等待确认收货"))->effect == StateEffect::Expense);
        QVERIFY(!FindBillState(QStringLiteral("某种新状态")));
    }

    // A refund without its purchase in the bill is never tied to another
    // order of the same shop: it lands as a negative expense in the bill's
    // own category and says so; the unrelated closed order stays unticked.
    void refundNeverTiedByCounterparty()
    {
        // The refund's trade number begins with a different trade than the closed order's, though
        // the shop and the amount are the same, so it must not be tied to that order.
        TempAppFolder app;
        const Bill bill = ReadBill(alipayBill(QStringLiteral(
            "2024-03-05 20:00:00,服饰装扮,衣衫小铺,,外套,支出,45.00,花呗,交易关闭,2024030522001400000011\t,M11\t,,\n"
            "2024-03-06 10:00:00,服饰装扮,衣衫小铺,,退款-帽子,不计收支,45.00,花呗,退款成功,2024021022001400000099_R1\t,M99\t,,\n")));
        QVERIFY2(bill.ok(), qPrintable(bill.error));
        const QList<ImportRow> rows = MapBill(bill, {}, defaultLists(app));
        QCOMPARE(rows[1].refundOf, -1);
        QCOMPARE(rows[1].status, LineStatus::Refund);
        QVERIFY(rows[1].include);
        // With no purchase found it stays ticked as a -45.00 expense in the sub-category mapped
        // from the bill's own category.
        QCOMPARE(rows[1].money, Amount::fromFen(-4500));
        QCOMPARE(rows[1].subkind, QStringLiteral("服装"));
        QVERIFY2(rows[1].reason.contains(QStringLiteral("没有找到原交易")), qPrintable(rows[1].reason));
        QCOMPARE(rows[0].status, LineStatus::New);
        QVERIFY(!rows[0].include);
        // Only the refund counts: the closed order is unticked.
        QCOMPARE(CountToImport(rows), 1);
    }

    // Two bills: a mid-month one with the purchase paid, then the whole
    // month with the same order closed and refunded. The refund brings the
    // money back in the purchase's sub-category; nothing is counted twice.
    void refundOfPurchaseImportedEarlier()
    {
        Ledger l;
        const Bill mid = ReadBill(alipayBill(QStringLiteral(
            "2024-03-05 20:00:00,服饰装扮,衣衫小铺,,衬衫,支出,128.00,花呗,等待确认收货,2024030522001400000004\t,M4\t,,\n")));
        QList<ImportRow> first = l.map(mid);
        QCOMPARE(first[0].status, LineStatus::New);
        QVERIFY(first[0].include);
        // The family files it under 孩子; the refund follows the ledger.
        first[0].subkind = QStringLiteral("孩子");
        first[0].edited |= 1u << ColSubkind;
        l.write(first, mid);
        const Bill month = ReadBill(alipayBill(QStringLiteral(
            "2024-03-05 20:00:00,服饰装扮,衣衫小铺,,衬衫,支出,128.00,花呗,交易关闭,2024030522001400000004\t,M4\t,,\n"
            "2024-03-20 10:00:00,退款,衣衫小铺,,退款-衬衫,不计收支,128.00,花呗,退款成功,2024030522001400000004_R1\t,M4\t,,\n")));
        // The whole month shows the purchase as closed, but its mark is in the ledger, so it is a
        // duplicate. The refund's number is the purchase's number plus "_R1".
        QList<ImportRow> rows = l.map(month);
        QCOMPARE(rows[0].status, LineStatus::Duplicate);
        QCOMPARE(rows[1].status, LineStatus::Refund);
        QVERIFY(rows[1].include);
        QCOMPARE(rows[1].money, Amount::fromFen(-12800));
        QCOMPARE(CountToImport(rows), 1);
        l.write(rows, month);
        // The written money sums to 128.00 + (-128.00) = 0. Rounding the sum times 100 keeps
        // floating error out of the comparison.
        QCOMPARE(count(l.shouzhi, QStringLiteral("SELECT round(sum(money)*100) FROM shouzhi")), 0);
        // The whole month again: nothing new.
        QCOMPARE(CountToImport(l.map(month)), 0);
        // The same whole month into a ledger without the mid-month import:
        // the order was paid and paid back, neither line counts.
        Ledger fresh;
        const QList<ImportRow> alone = fresh.map(month);
        // Without the earlier import the pair is a closed order with its refund, and both are
        // skipped, as in refundOfClosedTradeSkipped.
        QCOMPARE(alone[0].status, LineStatus::Skipped);
        QCOMPARE(alone[1].status, LineStatus::Skipped);
        QCOMPARE(CountToImport(alone), 0);
    }

    // A refund in April for an order of a March bill imported before: found
    // by the trade number it begins with, in the purchase's sub-category.
    void refundOfLastMonthsOrder()
    {
        Ledger l;
        // Two purchases with different trade numbers. Only the first is re-filed under 孩子.
        const Bill march = ReadBill(alipayBill(QStringLiteral(
            "2024-03-28 20:00:00,服饰装扮,衣衫小铺,,衬衫,支出,128.00,花呗,交易成功,2024032822001400000004\t,M4\t,,\n"
            "2024-03-29 20:00:00,服饰装扮,衣衫小铺,,裤子,支出,99.00,花呗,交易成功,2024032922001400000005\t,M5\t,,\n")));
        QList<ImportRow> first = l.map(march);
        first[0].subkind = QStringLiteral("孩子");
        first[0].edited |= 1u << ColSubkind;
        l.write(first, march);
        const Bill april = ReadBill(alipayBill(QStringLiteral(
            "2024-04-02 10:00:00,退款,衣衫小铺,,退款-衬衫,不计收支,128.00,花呗,退款成功,2024032822001400000004_R1\t,R77\t,,\n")));
        // The April refund's merchant order R77 differs from the purchase's M4. It is matched by
        // the trade number before "_R1" in the ledger's marks, and takes the ledger's sub-kind and
        // date.
        const QList<ImportRow> rows = l.map(april);
        QCOMPARE(rows[0].status, LineStatus::Refund);
        QCOMPARE(rows[0].subkind, QStringLiteral("孩子"));
        QCOMPARE(rows[0].money, Amount::fromFen(-12800));
        QVERIFY2(rows[0].reason.contains(QStringLiteral("2024-03-28")), qPrintable(rows[0].reason));
    }

    // Moves between the family's own accounts: bill text → from, to, amount.
    void neutralLines_data()
    {
        // Each row is one bill line that must come out as a neutral transfer with these accounts
        // and this amount in fen.
        QTest::addColumn<QByteArray>("bill");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<qint64>("fen");
        auto alipay = [](const char *name, const char *line, const char *from, const char *to, qint64 fen) {
            QTest::newRow(name) << alipayBill(QString::fromUtf8(line) + u'\n') << QString::fromUtf8(from) << QString::fromUtf8(to) << fen;
        };
        auto wechat = [](const char *name, const char *line, const char *from, const char *to, qint64 fen) {
            QTest::newRow(name) << wechatBill(QString::fromUtf8(line) + u'\n') << QString::fromUtf8(from) << QString::fromUtf8(to) << fen;
        };
        // A fund sold into a wallet: the fund company is the from account.
        alipay("fund sold into 余额宝",
               "2024-03-09 10:00:00,投资理财,博时基金管理有限公司,,卖出至余额宝-博时现金宝,不计收支,300.00,,交易成功,2024030922001400000021\t,,,",
               "博时基金管理有限公司", "余额宝", 30000);
        // A savings card "储蓄卡(1234)" is named as the bank's debit card, the same name a plain
        // "(1234)" card gets.
        alipay("into 余额宝 from a card",
               "2024-03-07 08:00:00,投资理财,余额宝,,余额宝-自动转入,不计收支,1000.00,招商银行储蓄卡(1234),交易成功,2024030722001400000006\t,,,",
               "招商银行借记卡", "余额宝", 100000);
        alipay("card repaid from a debit card",
               "2024-03-12 09:00:00,信用借还,建设银行,,信用卡还款,不计收支,500.00,招商银行储蓄卡(1234),还款成功,2024031222001400000022\t,,,",
               "招商银行借记卡", "建设银行信用卡", 50000);
        // The balance "余额" is named 支付宝 as an account.
        alipay("balance withdrawn",
               "2024-03-15 09:00:00,提现,招商银行,,余额提现,不计收支,100.00,余额,提现成功,2024031522001400000023\t,,,",
               "支付宝", "招商银行借记卡", 10000);
        alipay("balance topped up",
               "2024-03-16 09:00:00,充值,支付宝,,充值-普通充值,不计收支,200.00,招商银行储蓄卡(1234),充值成功,2024031622001400000024\t,,,",
               "招商银行借记卡", "支付宝", 20000);
        wechat("card repaid from the change",
               "2024-03-12 09:00:00,信用卡还款,建设银行信用卡还款,/,/,¥500.00,零钱,支付成功,4200000022202403120000000022\t,/,/",
               "微信零钱", "建设银行信用卡", 50000);
        wechat("change into 零钱通",
               "2024-03-13 09:00:00,转入零钱通-来自零钱,/,/,/,¥200.00,零钱,支付成功,4200000023202403130000000023\t,/,/",
               "微信零钱", "零钱通", 20000);
        wechat("零钱通 back to the change",
               "2024-03-14 09:00:00,零钱通转出-到零钱,/,/,/,¥50.00,零钱通,支付成功,4200000024202403140000000024\t,/,/",
               "零钱通", "微信零钱", 5000);
        // The target bank is read from the category text, since the counterparty is "/".
        wechat("零钱通 to a bank",
               "2024-03-14 10:00:00,零钱通转出-到工商银行(1234),/,/,/,¥80.00,零钱通,支付成功,4200000025202403140000000025\t,/,/",
               "零钱通", "工商银行借记卡", 8000);
        // The fee comes off the withdrawal: ¥1001.10 less the ¥1.00 fee is 1000.10, 100010 fen, as
        // in the statusesWeChat trace.
        wechat("withdrawal with its fee",
               "2024-03-06 10:00:00,零钱提现,招商银行(1234),/,/,¥1001.10,招商银行(1234),提现已到账,4200000005202403060000000005\t,/,服务费¥1.00",
               "微信零钱", "招商银行借记卡", 100010);
        wechat("change topped up",
               "2024-03-05 09:00:00,零钱充值,招商银行(1234),/,/,¥500.00,招商银行(1234),充值完成,4200000004202403050000000004\t,/,/",
               "招商银行借记卡", "微信零钱", 50000);
    }
    // Only row 0 is checked. On the withdrawal line the fee becomes a row of its own after it.
    void neutralLines()
    {
        QFETCH(QByteArray, bill);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(qint64, fen);
        TempAppFolder app;
        const Bill b = ReadBill(bill);
        QVERIFY2(b.ok(), qPrintable(b.error));
        const QList<ImportRow> rows = MapBill(b, {}, defaultLists(app));
        QVERIFY(!rows.isEmpty());
        QCOMPARE(rows[0].status, LineStatus::Neutral);
        QVERIFY(rows[0].asTransfer());
        QCOMPARE(rows[0].from, from);
        QCOMPARE(rows[0].to, to);
        QCOMPARE(rows[0].money, Amount::fromFen(fen));
    }

    // Interest paid into 余额宝 is money earned: an income, not a transfer.
    void yieldIsIncome()
    {
        TempAppFolder app;
        const Bill bill = ReadBill(alipayBill(QStringLiteral(
            "2024-03-10 04:00:00,投资理财,余额宝,,余额宝-2024.03.09-收益发放,不计收支,1.23,余额宝,交易成功,2024031020001400000031\t,,,\n")));
        ImportLists lists = defaultLists(app);
        QList<ImportRow> rows = MapBill(bill, {}, lists);
        QCOMPARE(rows[0].status, LineStatus::New);
        QVERIFY(!rows[0].asTransfer());
        QCOMPARE(rows[0].kind, QStringLiteral("收入"));
        // The list has no 理财收益, so the income falls back to 投资收益.
        QCOMPARE(rows[0].subkind, QStringLiteral("投资收益")); // the list has no 理财收益
        QCOMPARE(rows[0].money, Amount::fromFen(123));
        QCOMPARE(rows[0].paymode, QStringLiteral("消费卡"));
        QCOMPARE(rows[0].cartype, QStringLiteral("余额宝"));
        // Adding the sub-category to the in-memory lists changes the result, which shows the lists
        // are read at map time.
        lists.shouru << QStringLiteral("理财收益");
        rows = MapBill(bill, {}, lists);
        QCOMPARE(rows[0].subkind, QStringLiteral("理财收益"));
    }

    // Paid from a wallet: 消费卡 with the wallet as card, never 现金; 花呗
    // stays a credit card. The wallets join the card and account lists.
    void walletPayments_data()
    {
        QTest::addColumn<QByteArray>("bill");
        QTest::addColumn<QString>("paymode");
        QTest::addColumn<QString>("card");
        // One line each for Alipay and WeChat, with the payment method left as %1 for each row.
        const char *alipayLine = "2024-03-02 12:00:00,餐饮美食,好味小馆,,午餐,支出,35.50,%1,交易成功,2024030222001400000041\t,,,\n";
        const char *wechatLine = "2024-03-02 12:00:00,商户消费,早点铺子,豆浆,支出,¥8.50,%1,支付成功,4200000041202403020000000041\t,/,/\n";
        auto row = [](const char *name, const QByteArray &bill, const char *mode, const char *card) {
            QTest::newRow(name) << bill << QString::fromUtf8(mode) << QString::fromUtf8(card);
        };
        row("alipay balance", alipayBill(QString::fromUtf8(alipayLine).arg(QStringLiteral("余额"))), "消费卡", "支付宝");
        row("余额宝", alipayBill(QString::fromUtf8(alipayLine).arg(QStringLiteral("余额宝"))), "消费卡", "余额宝");
        // The credit product keeps the credit card mode, with its own name as the card.
        row("花呗", alipayBill(QString::fromUtf8(alipayLine).arg(QStringLiteral("花呗"))), "信用卡", "花呗");
        row("wechat change", wechatBill(QString::fromUtf8(wechatLine).arg(QStringLiteral("零钱"))), "消费卡", "微信零钱");
        row("零钱通", wechatBill(QString::fromUtf8(wechatLine).arg(QStringLiteral("零钱通"))), "消费卡", "零钱通");
        row("debit card", wechatBill(QString::fromUtf8(wechatLine).arg(QStringLiteral("工商银行(1234)"))), "借记卡", "工商银行借记卡");
    }
    void walletPayments()
    {
        QFETCH(QByteArray, bill);
        QFETCH(QString, paymode);
        QFETCH(QString, card);
        Ledger l;
        // list.ini is copied into the ledger folder so AddAccountsToLists changes a copy and the
        // app folder's stock file stays as it was.
        const QString listIni = l.fx.folder + QStringLiteral("list.ini");
        QVERIFY(QFile::copy(l.fx.app.config() + QStringLiteral("list.ini"), listIni));
        const Bill b = ReadBill(bill);
        QVERIFY2(b.ok(), qPrintable(b.error));
        ImportLists lists = ImportLists::Read(listIni);
        QList<ImportRow> rows = MapBill(b, {}, lists);
        MarkDuplicates(rows, l.shouzhi);
        QCOMPARE(rows[0].paymode, paymode);
        QCOMPARE(rows[0].cartype, card);
        l.write(rows, b);
        // Whether the card was listed before has to be taken before the lists are changed, to
        // check what the call reports as added.
        const bool known = lists.accounts.contains(card) && lists.cardsFor(paymode).contains(card);
        const QStringList added = AddAccountsToLists(rows, listIni, lists);
        const ImportLists after = ImportLists::Read(listIni);
        // The card joins its mode's list and the accounts, once.
        QVERIFY(after.cardsFor(paymode).contains(card));
        QCOMPARE(after.accounts.count(card), 1);
        // The returned list names a card only if it was new. A second call adds nothing, and the
        // card appears exactly once in accounts.
        QCOMPARE(added.contains(card), !known);
        QVERIFY(AddAccountsToLists(rows, listIni, lists).isEmpty());
        // Only stored-value wallets go into the prepaid-card list.
        if (paymode != QStringLiteral("消费卡")) QVERIFY(!after.prepaycard.contains(card));
    }

    // One bank card paid with and topped up from: the card of the purchase
    // and the account of the top-up are one name, which joins the lists, so
    // that the record and the transfer count for the same account.
    void cardAndAccountAreOne_data()
    {
        QTest::addColumn<QString>("pay");
        QTest::addColumn<QString>("name");
        QTest::newRow("bank without a kind") << "招商银行(1234)" << "招商银行借记卡";
        QTest::newRow("savings card") << "招商银行储蓄卡(1234)" << "招商银行借记卡";
        QTest::newRow("a card of the list") << "工商银行(5678)" << "工商银行借记卡";
        QTest::newRow("credit card") << "交通银行信用卡(7449)" << "交通银行信用卡";
    }
    void cardAndAccountAreOne()
    {
        QFETCH(QString, pay);
        QFETCH(QString, name);
        Ledger l;
        const QString listIni = l.fx.folder + QStringLiteral("list.ini");
        QVERIFY(QFile::copy(l.fx.app.config() + QStringLiteral("list.ini"), listIni));
        // arg replaces every %1, so the purchase's payment method, the top-up's counterparty and
        // its payment method all get the same card text.
        const Bill b = ReadBill(wechatBill(QStringLiteral(
            "2024-03-03 12:30:00,商户消费,果蔬店,苹果,支出,¥28.16,%1,支付成功,4200000002202403030000000002\t,/,/\n"
            "2024-03-05 09:00:00,零钱充值,%1,/,/,¥500.00,%1,充值完成,4200000004202403050000000004\t,/,/\n").arg(pay)));
        QVERIFY2(b.ok(), qPrintable(b.error));
        ImportLists lists = ImportLists::Read(listIni);
        QList<ImportRow> rows = MapBill(b, {}, lists);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].cartype, name);
        QVERIFY(rows[1].asTransfer());
        QCOMPARE(rows[1].from, name);
        l.write(rows, b);
        AddAccountsToLists(rows, listIni, lists);
        const ImportLists after = ImportLists::Read(listIni);
        QCOMPARE(after.accounts.count(name), 1);
        QVERIFY(after.cardsFor(rows[0].paymode).contains(name));
        // The purchase belongs to the account the top-up left.
        const AccountRule rule = AccountRule::ForUser(l.fx.folder + QStringLiteral("my.ini"), listIni);
        QCOMPARE(rule.AccountOf(rows[0].paymode, rows[0].cartype), name);
    }

    // A family whose list names the Alipay balance 支付宝余额 gets that name.
    void alipayBalanceName()
    {
        TempAppFolder app;
        ImportLists lists = defaultLists(app);
        // The name is added to the accounts in memory only. MapBill then uses it for the balance
        // payment "账户余额" instead of 支付宝.
        lists.accounts << QStringLiteral("支付宝余额");
        const Bill b = ReadBill(alipayBill(QStringLiteral(
            "2024-03-02 12:00:00,餐饮美食,好味小馆,,午餐,支出,35.50,账户余额,交易成功,2024030222001400000041\t,,,\n")));
        QCOMPARE(MapBill(b, {}, lists)[0].cartype, QStringLiteral("支付宝余额"));
    }

    // A purchase paid by card through WeChat is in the WeChat bill and in the
    // card's statement: whichever comes second is flagged on the amount and
    // a date within a day, whatever the texts say; unticked, with the reason,
    // and the user can tick it back.
    void sameCardPaymentInTwoBills()
    {
        // Builds the same UTF-8 statement for both halves, mapped with the guessed columns under
        // the debit card's name. Numbers C0001 to C0004 keep the lines apart from each other.
        auto bankBill = [] {
            Bill bank = ReadBill(QStringLiteral(
                "交易日期,摘要,收入金额,支出金额,余额,对方户名,流水号\n"
                "2024-03-04,快捷支付,,28.16,900.00,财付通支付科技有限公司,C0001\n"   // the apples, a day later
                "2024-03-04,快捷支付,,8.50,891.50,财付通支付科技有限公司,C0002\n"    // breakfast was paid from the change
                "2024-03-09,快捷支付,,28.16,863.34,财付通支付科技有限公司,C0003\n"   // five days later: another purchase
                "2024-03-05,快捷支付,,500.00,363.34,财付通支付科技有限公司,C0004\n") // the top-up, a transfer
                                     .toUtf8());
            BankMapping m = GuessBankMapping(bank.header);
            m.name = QStringLiteral("招商银行借记卡");
            MapBankTable(bank, m);
            return bank;
        };
        const Bill wechat = ReadBill(fixture(QStringLiteral("wechat.csv")));
        {
            Ledger l;
            // The WeChat bill goes in first, as the window would write it.
            l.write(l.map(wechat), wechat);
            const Bill bank = bankBill();
            QVERIFY2(bank.ok(), qPrintable(bank.error));
            QList<ImportRow> rows = l.map(bank);
            // Same amount, one day later and the same card: flagged as a possible duplicate with
            // the other bill's source in the reason, and unticked.
            QCOMPARE(rows[0].status, LineStatus::Duplicate);
            QVERIFY(rows[0].possibleDuplicate);
            QVERIFY(!rows[0].include);
            QVERIFY2(rows[0].reason.contains(QStringLiteral("微信支付")), qPrintable(rows[0].reason));
            // 8.50 equals breakfast, but breakfast was paid from the change, not from this card,
            // so the line is new.
            QCOMPARE(rows[1].status, LineStatus::New);   // 零钱 is not the card
            QCOMPARE(rows[2].status, LineStatus::New);   // not within a day
            // The 500.00 line matches the top-up the WeChat bill wrote as a transfer, and its
            // reason says 转账.
            QCOMPARE(rows[3].status, LineStatus::Duplicate); // the top-up imported as a transfer
            QVERIFY2(rows[3].reason.contains(QStringLiteral("转账")), qPrintable(rows[3].reason));
            // Ticked back, it is imported.
            rows[0].include = true;
            // ColInclude marks the tick as the user's own. With rows 0, 1 and 2 ticked and the
            // top-up still out, three lines count.
            rows[0].edited |= 1u << ColInclude;
            QCOMPARE(CountToImport(rows), 3);
        }
        {
            // The other way round: the statement first, then the WeChat bill.
            Ledger l;
            const Bill bank = bankBill();
            l.write(l.map(bank), bank);
            const QList<ImportRow> rows = l.map(wechat);
            // Written the other way round, the WeChat apples, paid by card, match the statement's
            // line, while the line paid from the change does not.
            QCOMPARE(rows[1].status, LineStatus::Duplicate); // apples paid by 招商银行(1234)
            QVERIFY(rows[1].possibleDuplicate);
            QVERIFY(!rows[1].include);
            QCOMPARE(rows[0].status, LineStatus::New);       // paid from the change
            QCOMPARE(rows[3].status, LineStatus::Duplicate); // the top-up
        }
    }

    // Utilities paid under 充值缴费 get the utility sub-category; the phone
    // stays 通讯.
    void utilityHint_data()
    {
        QTest::addColumn<QString>("counterparty");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("subkind");
        QTest::newRow("electricity") << QStringLiteral("国网某省电力公司") << QStringLiteral("电费-户号1234") << QStringLiteral("水电燃气");
        QTest::newRow("water") << QStringLiteral("某市自来水公司") << QStringLiteral("水费缴纳") << QStringLiteral("水电燃气");
        QTest::newRow("gas") << QStringLiteral("某市燃气集团") << QStringLiteral("燃气费") << QStringLiteral("水电燃气");
        QTest::newRow("phone") << QStringLiteral("中国移动") << QStringLiteral("话费充值") << QStringLiteral("通讯");
    }
    void utilityHint()
    {
        QFETCH(QString, counterparty);
        QFETCH(QString, item);
        QFETCH(QString, subkind);
        TempAppFolder app;
        // Every row goes under 充值缴费. Only the counterparty and the item tell utilities from the
        // phone.
        const Bill bill = ReadBill(alipayBill(QStringLiteral(
            "2024-03-10 09:00:00,充值缴费,%1,,%2,支出,120.00,招商银行储蓄卡(1234),交易成功,2024031022001400000051\t,,,\n")
                                                  .arg(counterparty, item)));
        QVERIFY2(bill.ok(), qPrintable(bill.error));
        QCOMPARE(MapBill(bill, {}, defaultLists(app))[0].subkind, subkind);
    }

    void rulesFileRoundTrip()
    {
        StoreFixture fx;
        // The rules file's name comes from ImportRules::FileName, placed in the fixture folder.
        const QString file = fx.folder + ImportRules::FileName();
        ImportRules rules;
        ImportRule a;
        a.field = RuleField::Counterparty;
        // The text holds '|', '%' and a space, which the file's format must keep as written.
        a.text = QStringLiteral("好味|小馆 50%");
        a.kind = QStringLiteral("支出");
        a.subkind = QStringLiteral("餐饮");
        a.applyto = QStringLiteral("爸爸");
        ImportRule b;
        b.field = RuleField::PayMethod;
        b.text = QStringLiteral("交通银行信用卡(7449)");
        b.paymode = QStringLiteral("信用卡");
        b.cartype = QStringLiteral("交通银行信用卡");
        b.account = QStringLiteral("交通银行信用卡");
        ImportRule c;
        c.field = RuleField::Item;
        // Leading and trailing spaces are kept: the loaded rule must equal c exactly.
        c.text = QStringLiteral("  停车 ");
        c.action = RuleAction::Skip;
        rules.add(a);
        rules.add(b);
        rules.add(c);
        rules.save(file);
        ImportRules back;
        back.load(file);
        QCOMPARE(back.rules.size(), 3);
        QCOMPARE(back.rules[0], a);
        QCOMPARE(back.rules[1], b);
        QCOMPARE(back.rules[2], c);
        // Adding a rule on the same text replaces the older one; removing works.
        a.subkind = QStringLiteral("买菜");
        // add with the same field and text replaces the older rule. The count stays 3 and the new
        // one is last.
        back.add(a);
        QCOMPARE(back.rules.size(), 3);
        QCOMPARE(back.rules.last().subkind, QStringLiteral("买菜"));
        // Removing the first rule and reloading leaves 2, so removeAt takes effect in the file
        // after save.
        back.removeAt(0);
        back.save(file);
        back.load(file);
        QCOMPARE(back.rules.size(), 2);
    }

    void rulesPrecedence()
    {
        TempAppFolder app;
        const Bill bill = ReadBill(fixture(QStringLiteral("alipay.csv")));
        ImportRules rules;
        ImportRule pay;
        pay.field = RuleField::PayMethod;
        pay.text = QStringLiteral("交通银行信用卡");
        pay.subkind = QStringLiteral("其他支出");
        pay.applyto = QStringLiteral("妈妈");
        ImportRule party;
        party.field = RuleField::Counterparty;
        party.text = QStringLiteral("好味");
        // party and later have different texts, so add keeps both.
        party.subkind = QStringLiteral("娱乐");
        ImportRule later = party;
        later.subkind = QStringLiteral("孩子");
        later.text = QStringLiteral("小馆");
        ImportRule incomeOnly;
        incomeOnly.field = RuleField::Counterparty;
        incomeOnly.text = QStringLiteral("好味");
        // A rule with kind 收入 does not apply to this expense, though its counterparty text
        // matches.
        incomeOnly.kind = QStringLiteral("收入");
        incomeOnly.subkind = QStringLiteral("兼职");
        rules.add(pay);
        rules.add(party);
        rules.add(later);
        rules.add(incomeOnly);
        const QList<ImportRow> rows = MapBill(bill, rules, defaultLists(app));
        // rows[0] is the 好味小馆 meal paid by credit card. The counterparty rules beat the payment
        // rule, and of the two matching texts the one added later sets 孩子.
        QCOMPARE(rows[0].subkind, QStringLiteral("孩子"));  // counterparty beats payment; the later one wins
        // Fields merge across rules: applyto comes from the payment rule because neither
        // counterparty rule sets it.
        QCOMPARE(rows[0].applyto, QStringLiteral("妈妈"));  // only the payment rule sets it
        QCOMPARE(rows[1].subkind, QStringLiteral("日用品")); // no rule: the bill's category
        ImportRule skip;
        skip.field = RuleField::Category;
        skip.text = QStringLiteral("日用百货");
        skip.action = RuleAction::Skip;
        rules.add(skip);
        // A skip rule on the bill's category skips rows[1], which before had only its category's
        // sub-kind.
        QCOMPARE(MapBill(bill, rules, defaultLists(app))[1].status, LineStatus::Skipped);
    }

    // Rules that combine conditions: a shop within an amount range, a
    // counterparty only when money came in; kept in the file and read back.
    void combinedRules()
    {
        TempAppFolder app;
        // Two shop lines at 15.00 and 88.00, money in and money out from one friend.
        const Bill bill = ReadBill(wechatBill(QStringLiteral(
            "2024-04-01 08:00:00,商户消费,便利店,早餐,支出,¥15.00,零钱,支付成功,T20240401000001,/,/\n"
            "2024-04-01 20:00:00,商户消费,便利店,纸巾 洗衣液,支出,¥88.00,零钱,支付成功,T20240401000002,/,/\n"
            "2024-04-02 10:00:00,转账,测试好友丁,/,收入,¥300.00,/,已收钱,T20240402000003,/,/\n"
            "2024-04-02 11:00:00,转账,测试好友丁,/,支出,¥50.00,零钱,对方已收钱,T20240402000004,/,/\n")));
        QVERIFY2(bill.ok(), qPrintable(bill.error));
        ImportRules rules;
        ImportRule shop;
        shop.field = RuleField::Counterparty;
        shop.text = QStringLiteral("便利店");
        shop.subkind = QStringLiteral("日用品");
        ImportRule breakfast = shop;
        breakfast.subkind = QStringLiteral("餐饮");
        breakfast.minFen = 0;
        // The range is in fen: 0 to 2000 is 0.00 to 20.00, as describe() shows.
        breakfast.maxFen = 2000;
        ImportRule fromFriend;
        fromFriend.field = RuleField::Counterparty;
        fromFriend.text = QStringLiteral("测试好友丁");
        fromFriend.direction = QStringLiteral("收入");
        fromFriend.also << RuleCondition{RuleField::Category, QStringLiteral("转账")};
        fromFriend.action = RuleAction::Transfer;
        rules.add(breakfast);
        rules.add(shop); // a plain rule on the same text does not replace the combined one
        rules.add(fromFriend);
        QCOMPARE(rules.rules.size(), 3);
        // describe() gives the range in yuan with two decimals.
        QVERIFY2(breakfast.describe().contains(QStringLiteral("且金额在 0.00 至 20.00 之间")), qPrintable(breakfast.describe()));
        QVERIFY2(fromFriend.describe().contains(QStringLiteral("且收/支为 收入")), qPrintable(fromFriend.describe()));

        StoreFixture fx;
        const QString file = fx.folder + ImportRules::FileName();
        rules.save(file);
        ImportRules loaded;
        loaded.load(file);
        // Every field of every rule, the extra conditions included, survives saving and loading.
        QCOMPARE(loaded.rules, rules.rules);
        const QList<ImportRow> rows = MapBill(bill, loaded, defaultLists(app));
        // 15.00 lies in the range. The combined rule wins though the plain rule was added after
        // it.
        QCOMPARE(rows[0].subkind, QStringLiteral("餐饮"));   // within the range: the combined rule is the more telling
        QCOMPARE(rows[1].subkind, QStringLiteral("日用品")); // above it
        QCOMPARE(rows[2].status, LineStatus::Neutral);       // money in from the friend: a transfer
        // The 支出 line fails the direction condition, so the rule leaves it New.
        QCOMPARE(rows[3].status, LineStatus::New);           // money out: not this rule's
        // A text holding the separators reads back as it was.
        ImportRule odd = fromFriend;
        // The text holds '|' and the literal characters %7C, which is how '|' looks
        // percent-encoded. The encode and decode round trip must keep both as written.
        odd.also = {RuleCondition{RuleField::Item, QStringLiteral("a|b%7C")}};
        ImportRule back;
        QVERIFY(ImportRule::decode(odd.encode(), back));
        QCOMPARE(back, odd);
    }

    void correctionKeptAsRule()
    {
        TempAppFolder app;
        const ImportLists lists = defaultLists(app);
        const Bill bill = ReadBill(fixture(QStringLiteral("wechat.csv")));
        QList<ImportRow> rows = MapBill(bill, {}, lists);
        // rows[1] is the apples line, which maps to 其他支出 without rules.
        ImportRow &apples = rows[1];
        QCOMPARE(apples.subkind, QStringLiteral("其他支出"));
        apples.subkind = QStringLiteral("买菜");
        apples.edited |= 1u << ColSubkind;
        apples.cartype = QStringLiteral("建设银行借记卡");
        apples.edited |= 1u << ColCartype;
        const QList<ImportRule> kept = RulesFromCorrection(apples);
        // One rule per corrected concern: the sub-kind on the counterparty, the card on the
        // payment method.
        QCOMPARE(kept.size(), 2);
        QCOMPARE(kept[0].field, RuleField::Counterparty);
        QCOMPARE(kept[0].text, QStringLiteral("果蔬店"));
        QCOMPARE(kept[0].subkind, QStringLiteral("买菜"));
        QCOMPARE(kept[1].field, RuleField::PayMethod);
        QCOMPARE(kept[1].cartype, QStringLiteral("建设银行借记卡"));
        // A row with no edited bits gives no rules.
        QVERIFY(RulesFromCorrection(rows[0]).isEmpty()); // nothing corrected

        StoreFixture fx;
        const QString file = fx.folder + ImportRules::FileName();
        ImportRules rules;
        for (const ImportRule &r : kept) rules.add(r);
        rules.save(file);
        ImportRules loaded;
        loaded.load(file);
        // The next bill from the same shop gets the corrected values.
        const Bill next = ReadBill(QStringLiteral("交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\n"
                                                  "2024-04-01 10:00:00,商户消费,果蔬店,香蕉,支出,¥9.90,招商银行(1234),支付成功,T1,/,/\n")
                                       .toUtf8());
        // The next bill's line has the same shop and payment text, so the loaded rules give it
        // both corrected values.
        const QList<ImportRow> nextRows = MapBill(next, loaded, lists);
        QCOMPARE(nextRows[0].subkind, QStringLiteral("买菜"));
        QCOMPARE(nextRows[0].cartype, QStringLiteral("建设银行借记卡"));
    }

    void errorLineCorrected()
    {
        TempAppFolder app;
        const Bill bill = ReadBill(fixture(QStringLiteral("alipay.csv")));
        QList<ImportRow> rows = MapBill(bill, {}, defaultLists(app));
        // rows[8] is the line whose amount "12.3x" did not read, and its reason quotes that text.
        ImportRow &bad = rows[8];
        QCOMPARE(bad.status, LineStatus::Error);
        QVERIFY(bad.reason.contains(QStringLiteral("12.3x")));
        bad.money = Amount::fromFen(1230);
        bad.edited |= 1u << ColMoney;
        // RefreshRowStatus must run after setting the money and its edited bit, or the row stays
        // an error and unticked.
        RefreshRowStatus(bad);
        QCOMPARE(bad.status, LineStatus::New);
        QVERIFY(bad.include);
    }

    // A line whose amount did not read, corrected and imported: the same bill
    // again finds it by its number, even though it still does not read, and
    // correcting it again does not let it in twice.
    void correctedErrorLineFoundAgain()
    {
        Ledger l;
        const Bill bill = ReadBill(fixture(QStringLiteral("alipay.csv")));
        QList<ImportRow> rows = l.map(bill);
        rows[8].money = Amount::fromFen(1230);
        rows[8].edited |= 1u << ColMoney;
        RefreshRowStatus(rows[8]);
        QVERIFY(rows[8].include);
        l.write(rows, bill);
        // 1230 fen is stored as money 12.3.
        QCOMPARE(count(l.shouzhi, QStringLiteral("SELECT count(*) FROM shouzhi WHERE money=12.3")), 1);
        // Mapped again, the line is found by its trade number although its amount still does not
        // read.
        QList<ImportRow> again = l.map(bill);
        QCOMPARE(again[8].status, LineStatus::Duplicate);
        QVERIFY(!again[8].include);
        again[8].money = Amount::fromFen(1230);
        again[8].edited |= 1u << ColMoney;
        // Correcting the same line again keeps it a duplicate and unticked.
        RefreshRowStatus(again[8]);
        QCOMPARE(again[8].status, LineStatus::Duplicate);
        QVERIFY(!again[8].include);
        QCOMPARE(CountToImport(again), 0);
        // Ticked on purpose while its amount still does not read: not written.
        QList<ImportRow> third = l.map(bill);
        third[8].include = true;
        third[8].edited |= 1u << ColInclude;
        // Even when ticked on purpose, a line whose amount still does not read is not counted.
        QCOMPARE(CountToImport(third), 0);
    }

    // --- Into the ledger ----------------------------------------------------
    void importAndDuplicates()
    {
        Ledger l;
        // A hand-entered record before the import, to show it is neither touched nor taken as a
        // duplicate.
        StoreFixture::addLedger(l.shouzhi, QStringLiteral("2024-02-01"), QStringLiteral("支出"), QStringLiteral("餐饮"),
                                QStringLiteral("20"), QStringLiteral("手记的一条"));
        const Bill bill = ReadBill(fixture(QStringLiteral("alipay.csv")));
        QList<ImportRow> rows = l.map(bill);
        // 4 new lines plus the refund plus 2 neutral lines make 7.
        QCOMPARE(CountToImport(rows), 7); // 4 new + refund + 2 neutral
        const ImportOutcome out = l.write(rows, bill);
        QCOMPARE(out.batch.records, 5);
        QCOMPARE(out.batch.transfers, 2);
        // The 5 records land in shouzhi next to the hand record, 6 in all, and the 2 transfers
        // land in trans.
        QCOMPARE(count(l.shouzhi, QStringLiteral("SELECT count(*) FROM shouzhi")), 6);
        QCOMPARE(count(l.shouzhi, QStringLiteral("SELECT count(*) FROM trans")), 2);
        // Exact values: amount, sign of the refund, the card, the marks.
        QCOMPARE(l.shouzhi.Connection().scalar(SqlClause::Raw(QStringLiteral(
                     "SELECT money FROM shouzhi WHERE mark1='支付宝:2024030522001400000004_R1'"))).toDouble(), -128.0);
        QCOMPARE(l.shouzhi.Connection().scalar(SqlClause::Raw(QStringLiteral(
                     "SELECT cartype FROM shouzhi WHERE mark1='支付宝:2024030222001400000001'"))).toString(),
                 QStringLiteral("交通银行信用卡"));
        QCOMPARE(l.shouzhi.Connection().scalar(SqlClause::Raw(QStringLiteral(
                     "SELECT money FROM shouzhi WHERE mark1='支付宝:2024030222001400000001'"))).toDouble(), 35.5);
        QCOMPARE(count(l.shouzhi, QStringLiteral("SELECT count(*) FROM shouzhi WHERE source<>''")), 0);
        // All non-empty mark2 values are one and the same value.
        QCOMPARE(count(l.shouzhi, QStringLiteral("SELECT count(DISTINCT mark2) FROM shouzhi WHERE mark2<>''")), 1);

        // The same bill again: every line that was imported is a duplicate.
        QList<ImportRow> again = l.map(bill);
        int duplicates = 0;
        // again[i] is paired with rows[i] by index, since the same bill maps to the same rows in
        // the same order.
        for (int i = 0; i < again.size(); ++i) {
            if (rows[i].include) {
                QCOMPARE(again[i].status, LineStatus::Duplicate);
                QVERIFY(!again[i].include);
                // These are exact matches by mark, so possibleDuplicate, the flag of the loose
                // match, stays false.
                QVERIFY(!again[i].possibleDuplicate);
                ++duplicates;
            }
        }
        QCOMPARE(duplicates, 7);
        QCOMPARE(CountToImport(again), 0);

        // An overlapping bill: old lines are duplicates, the new one is new.
        QByteArray overlap = fixture(QStringLiteral("alipay.csv"));
        // The added line is GBK and ends in CRLF like the fixture, with a trade number not seen
        // before.
        overlap += QByteArray(QStringEncoder("GB18030").encode(QStringLiteral(
            "2024-03-12 12:00:00,餐饮美食,好味小馆,,午餐,支出,18.00,余额,交易成功,2024031222001400000010\t,,,\r\n")));
        const QList<ImportRow> third = l.map(ReadBill(overlap));
        QCOMPARE(CountToImport(third), 1);
        QCOMPARE(third.last().status, LineStatus::New);
        // An old neutral line is a duplicate by its number as well.
        QVERIFY(rowByNumber(third, QStringLiteral("2024030722001400000006"))->status == LineStatus::Duplicate);
    }

    void duplicateOfNeutralLineStaysTransfer()
    {
        Ledger l;
        const Bill bill = ReadBill(fixture(QStringLiteral("alipay.csv")));
        l.write(l.map(bill), bill);
        // The first import wrote the fixture's two neutral lines as transfers.
        QCOMPARE(count(l.shouzhi, QStringLiteral("SELECT count(*) FROM trans")), 2);
        QList<ImportRow> again = l.map(bill);
        // Ticked again on purpose, the top-up is a transfer as the first time,
        // never an expense of 1000.
        for (ImportRow &r : again) {
            // Only the top-up line is ticked back. Every other row stays a duplicate and unticked.
            if (r.line.number != QStringLiteral("2024030722001400000006")) continue;
            QCOMPARE(r.status, LineStatus::Duplicate);
            QVERIFY(r.asTransfer());
            r.include = true;
            r.edited |= 1u << ColInclude;
        }
        const ImportOutcome out = l.write(again, bill);
        QCOMPARE(out.batch.transfers, 1);
        QCOMPARE(out.batch.records, 0);
        QCOMPARE(count(l.shouzhi, QStringLiteral("SELECT count(*) FROM trans")), 3);
        // It is written as a transfer again, the third in trans, and no 1000 expense appears.
        QCOMPARE(count(l.shouzhi, QStringLiteral("SELECT count(*) FROM shouzhi WHERE money=1000")), 0);
    }

    void linesNewAgainAfterUndo()
    {
        Ledger l;
        const Bill bill = ReadBill(fixture(QStringLiteral("alipay.csv")));
        // A rule makes the salary a transfer: after the undo it is one again.
        ImportRules rules;
        ImportRule toSavings;
        toSavings.field = RuleField::Counterparty;
        toSavings.text = QStringLiteral("测试公司财务");
        toSavings.action = RuleAction::Transfer;
        rules.add(toSavings);
        QList<ImportRow> rows = l.map(bill, rules);
        // salary points into rows, and later reads go through it after each MarkDuplicates on
        // rows.
        const ImportRow *salary = rowByNumber(rows, QStringLiteral("2024031022001400000008"));
        QCOMPARE(salary->status, LineStatus::Neutral);
        const ImportOutcome out = l.write(rows, bill);
        // Marking the same rows after the write, without mapping again, turns every written line
        // into a duplicate.
        MarkDuplicates(rows, l.shouzhi);
        QCOMPARE(CountToImport(rows), 0);
        // The window's list of imports undoes it while the bill is shown:
        // every line is new again, and ticked as it was at first.
        UndoImport(l.shouzhi, out.batch.id, l.fx.folder);
        // After the undo, marking again restores each row's first status and tick: 7 to import,
        // the salary still neutral under its rule.
        MarkDuplicates(rows, l.shouzhi);
        QCOMPARE(CountToImport(rows), 7);
        QCOMPARE(salary->status, LineStatus::Neutral);
        QCOMPARE(rowByNumber(rows, QStringLiteral("2024030222001400000001"))->status, LineStatus::New);
        QCOMPARE(rowByNumber(rows, QStringLiteral("2024030522001400000004_R1"))->status, LineStatus::Refund);
    }

    void refundOfClosedTradeSkipped()
    {
        TempAppFolder app;
        // Money back for a trade that closed: without its purchase it would be
        // 128 received from nowhere.
        const QByteArray bytes = QStringLiteral(
            "交易时间,交易分类,交易对方,对方账号,商品说明,收/支,金额,收/付款方式,交易状态,交易订单号,商家订单号,备注,\n"
            "2024-03-05 20:00:00,服饰装扮,衣衫小铺,,衬衫,支出,128.00,花呗,交易关闭,T4\t,M4\t,,\n"
            "2024-03-06 10:00:00,退款,衣衫小铺,,退款-衬衫,不计收支,128.00,花呗,退款成功,T4_R1\t,M4\t,,\n"
            "2024-03-07 10:00:00,服饰装扮,衣衫小铺,,裤子,支出,99.00,花呗,交易成功,T5\t,M5\t,,\n"
            "2024-03-08 10:00:00,退款,衣衫小铺,,退款-裤子,不计收支,99.00,花呗,退款成功,T5_R1\t,M5\t,,\n").toUtf8();
        const Bill bill = ReadBill(bytes);
        QVERIFY2(bill.ok(), qPrintable(bill.error));
        QList<ImportRow> rows = MapBill(bill, {}, defaultLists(app));
        // The closed order and its refund make a pair in which no money stays moved, so both are
        // skipped.
        QCOMPARE(rows[0].status, LineStatus::Skipped);
        QCOMPARE(rows[1].status, LineStatus::Skipped);
        QVERIFY(!rows[1].include);
        // The purchase named as the window shows it: its row there and its date.
        QVERIFY2(rows[1].reason.contains(QStringLiteral("本表第 1 行，2024-03-05")), qPrintable(rows[1].reason));
        QVERIFY2(rows[0].reason.contains(QStringLiteral("本表第 2 行，2024-03-06")), qPrintable(rows[0].reason));
        QCOMPARE(rows[3].status, LineStatus::Refund);
        QVERIFY(rows[3].money == Amount::fromFen(-9900));
        // The purchase that succeeded and its -99.00 refund both count: 2.
        QCOMPARE(CountToImport(rows), 2);
        // Proposed again (a rule kept or removed): still skipped.
        for (ImportRow &r : rows) ProposeRow(r, bill.source, {}, defaultLists(app));
        FollowRefunds(rows);
        QCOMPARE(rows[1].status, LineStatus::Skipped);
        QCOMPARE(CountToImport(rows), 2);
    }

    void importDoneWhenItsListCannotBeWritten()
    {
        Ledger l;
        const Bill bill = ReadBill(fixture(QStringLiteral("alipay.csv")));
        const QList<ImportRow> rows = l.map(bill);
        // import.ini cannot be read or written (a folder stands in its place):
        // the records are in, so the import is no failure to repeat.
        QVERIFY(QDir().mkpath(l.fx.folder + ImportRules::FileName()));
        ImportOutcome out;
        try {
            out = l.write(rows, bill);
        } catch (const VeloraError &e) {
            QFAIL(qPrintable(QStringLiteral("the import was done but reported as failed: ") + e.message()));
        }
        // written() counts 5 records and 2 transfers. The write must not throw, because the
        // records are in.
        QCOMPARE(out.written(), 7);
        QCOMPARE(count(l.shouzhi, QStringLiteral("SELECT count(*) FROM shouzhi")), 5);
        const QList<ImportBatch> batches = ListImports(l.shouzhi, l.fx.folder);
        // The batch is still listed with its 5 records, and undo removes all 7 and leaves shouzhi
        // empty.
        QCOMPARE(batches.size(), 1);
        QCOMPARE(batches[0].records, 5);
        QCOMPARE(UndoImport(l.shouzhi, out.batch.id, l.fx.folder), 7);
        QCOMPARE(count(l.shouzhi, QStringLiteral("SELECT count(*) FROM shouzhi")), 0);
    }

    void duplicateNumberInOneBill()
    {
        Ledger l;
        const QByteArray twice = QStringLiteral(
            "交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\n"
            "2024-04-01 10:00:00,商户消费,果蔬店,香蕉,支出,¥9.90,零钱,支付成功,T1,/,/\n"
            "2024-04-01 10:00:00,商户消费,果蔬店,香蕉,支出,¥9.90,零钱,支付成功,T1,/,/\n").toUtf8();
        // Even with an empty ledger, the second line with the same number is a duplicate of the
        // first in the same bill.
        const QList<ImportRow> rows = l.map(ReadBill(twice));
        QCOMPARE(rows[0].status, LineStatus::New);
        QCOMPARE(rows[1].status, LineStatus::Duplicate);
    }

    void numberlessLines()
    {
        Ledger l;
        Bill bill = ReadBill(fixture(QStringLiteral("bank.csv")));
        BankMapping m = GuessBankMapping(bill.header);
        m.name = QStringLiteral("测试银行借记卡");
        MapBankTable(bill, m);
        // A hand-entered record of the same day and amount naming the shop.
        StoreFixture::addLedger(l.shouzhi, QStringLiteral("2024-03-02"), QStringLiteral("支出"), QStringLiteral("餐饮"),
                                QStringLiteral("66"), QStringLiteral("好味小馆 晚饭"));
        QList<ImportRow> rows = l.map(bill);
        // Matched loosely against the hand record: possibleDuplicate is set and the line is
        // unticked.
        QCOMPARE(rows[1].status, LineStatus::Duplicate);
        QVERIFY(rows[1].possibleDuplicate);
        QVERIFY(!rows[1].include);
        // Two equal purchases on one day without numbers stay two.
        QCOMPARE(rows[2].status, LineStatus::New);
        QCOMPARE(rows[3].status, LineStatus::New);
        // Two equal purchases on one day get different marks, so they are written, and found
        // later, as two.
        QVERIFY(rows[2].mark != rows[3].mark);
        QCOMPARE(rows[4].status, LineStatus::Error);
        l.write(rows, bill);
        const QList<ImportRow> again = l.map(bill);
        // After the write, the second mapping finds row 2 as a possible duplicate and row 0 as an
        // exact one.
        QCOMPARE(again[2].status, LineStatus::Duplicate);
        QVERIFY(again[2].possibleDuplicate);
        QCOMPARE(again[3].status, LineStatus::Duplicate);
        QCOMPARE(again[0].status, LineStatus::Duplicate);
        QVERIFY(!again[0].possibleDuplicate);
    }

    void undoLeavesRecordsIdentical()
    {
        Ledger l;
        StoreFixture::addLedger(l.shouzhi, QStringLiteral("2024-02-01"), QStringLiteral("支出"), QStringLiteral("餐饮"),
                                QStringLiteral("20.05"), QStringLiteral("手记"));
        StoreFixture::addLedger(l.shouzhi, QStringLiteral("2024-02-02"), QStringLiteral("收入"), QStringLiteral("工资"),
                                QStringLiteral("9999.99"), QStringLiteral("二月"));
        // Byte-level snapshots of both tables, taken before any import.
        const QStringList ledgerBefore = snapshot(l.shouzhi, QStringLiteral("shouzhi"));
        const QStringList transBefore = snapshot(l.shouzhi, QStringLiteral("trans"));
        const Bill alipay = ReadBill(fixture(QStringLiteral("alipay.csv")));
        const ImportOutcome first = l.write(l.map(alipay), alipay);
        // One second later than the first import, so the two batches get different ids. The clock
        // is set back right after.
        Clock::set(QDateTime(QDate(2024, 4, 2), QTime(9, 0, 1)));
        const Bill wechat = ReadBill(fixture(QStringLiteral("wechat.csv")));
        const ImportOutcome second = l.write(l.map(wechat), wechat);
        Clock::set(QDateTime(QDate(2024, 4, 2), QTime(9, 0)));
        QVERIFY(first.batch.id != second.batch.id);

        QList<ImportBatch> batches = ListImports(l.shouzhi, l.fx.folder);
        QCOMPARE(batches.size(), 2);
        // ListImports puts the newest first. batches[1] is the Alipay import with its 2 transfers.
        QCOMPARE(batches[0].id, second.batch.id); // newest first
        QCOMPARE(batches[0].source, QStringLiteral("微信支付"));
        QCOMPARE(batches[0].records, second.batch.records);
        QCOMPARE(batches[1].transfers, 2);

        // Each undo returns the same count its import wrote, so undo removes exactly what that
        // batch added.
        QCOMPARE(UndoImport(l.shouzhi, second.batch.id, l.fx.folder), second.written());
        QCOMPARE(UndoImport(l.shouzhi, first.batch.id, l.fx.folder), first.written());
        // Both tables must match the snapshots byte for byte, types included.
        QCOMPARE(snapshot(l.shouzhi, QStringLiteral("shouzhi")), ledgerBefore);
        QCOMPARE(snapshot(l.shouzhi, QStringLiteral("trans")), transBefore);
        QVERIFY(ListImports(l.shouzhi, l.fx.folder).isEmpty());
        // Undone, the lines are new again.
        QCOMPARE(CountToImport(l.map(alipay)), 7);
    }

    void cancelledImportWritesNothing()
    {
        Ledger l;
        const Bill bill = ReadBill(fixture(QStringLiteral("wechat.csv")));
        const QList<ImportRow> rows = l.map(bill);
        // A cancel is the user's choice, not an error: it says so in the
        // outcome, rolls everything back and lists no import.
        const ImportOutcome out = WriteImport(l.shouzhi, l.trans, rows, QStringLiteral("x"), bill.source, l.fx.folder,
                                              [](int done, int total) { return done < total; });
        QVERIFY(out.cancelled);
        QCOMPARE(out.written(), 0);
        QCOMPARE(count(l.shouzhi, QStringLiteral("SELECT count(*) FROM shouzhi")), 0);
        QCOMPARE(count(l.shouzhi, QStringLiteral("SELECT count(*) FROM trans")), 0);
        QVERIFY(ListImports(l.shouzhi, l.fx.folder).isEmpty());
        // The next import goes through as usual.
        QVERIFY(!l.write(rows, bill).cancelled);
        // The 2 neutral lines go to trans, so shouzhi holds 2 fewer than CountToImport.
        QCOMPARE(count(l.shouzhi, QStringLiteral("SELECT count(*) FROM shouzhi")), CountToImport(rows) - 2);
    }

    void feeLineImportedAndFoundAgain()
    {
        Ledger l;
        const Bill bill = ReadBill(fixture(QStringLiteral("wechat.csv")));
        QList<ImportRow> rows = l.map(bill);
        l.write(rows, bill);
        // The fee is a 0.10 expense whose mark ends in "-服务费".
        QCOMPARE(count(l.shouzhi, QStringLiteral("SELECT count(*) FROM shouzhi WHERE money=0.1 AND kind='支出' "
                                                 "AND mark1 LIKE '微信支付:%-服务费'")), 1);
        // The transfer holds the 100.00 that reached the bank, and its note keeps the fee text.
        QCOMPARE(count(l.shouzhi, QStringLiteral("SELECT count(*) FROM trans WHERE money=100 AND note LIKE '%服务费¥0.10%'")), 1);
        // A second import finds the fee as well.
        rows = l.map(bill);
        QCOMPARE(rows[5].status, LineStatus::Duplicate);
        QCOMPARE(CountToImport(rows), 0);
        // A fee noted on an expense is part of what was paid: no second line;
        // nor a failed withdrawal's.
        const Bill other = ReadBill(QStringLiteral(
            "交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\n"
            "2024-04-01 10:00:00,商户消费,快递,寄件,支出,¥12.00,零钱,支付成功,T1,/,服务费¥1.00\n"
            "2024-04-02 10:00:00,零钱提现,招商银行(1234),/,/,¥50.00,零钱,提现失败,T2,/,服务费¥0.10\n").toUtf8());
        const QList<ImportRow> otherRows = l.map(other);
        // Two lines give 3 rows: the expense's fee is not split off, but the failed withdrawal's
        // is.
        QCOMPARE(otherRows.size(), 3);
        QCOMPARE(otherRows[1].status, LineStatus::Skipped);
        QCOMPARE(otherRows[2].status, LineStatus::Skipped);
        // The failed withdrawal and its 10-fen fee row are both skipped.
        QCOMPARE(otherRows[2].money, Amount::fromFen(10));
    }

    // "以后都作为转账" and "以后都跳过此交易对方": rules made from a line, kept in
    // the rules file, and what the next bill's lines become.
    void actionRulesFromALine()
    {
        TempAppFolder app;
        const ImportLists lists = defaultLists(app);
        const Bill bill = ReadBill(fixture(QStringLiteral("wechat.csv")));
        const QList<ImportRow> rows = MapBill(bill, {}, lists);
        ImportRule transfer, kind, skip, none;
        // rows[6] is the red packet received.
        QVERIFY(RuleForAction(rows[6], RuleAction::Transfer, RuleField::Counterparty, transfer)); // 微信红包 from a friend
        QCOMPARE(transfer.field, RuleField::Counterparty);
        QCOMPARE(transfer.text, QStringLiteral("测试好友丙"));
        QCOMPARE(transfer.action, RuleAction::Transfer);
        QVERIFY(RuleForAction(rows[0], RuleAction::Transfer, RuleField::Category, kind));
        QCOMPARE(kind.field, RuleField::Category);
        QCOMPARE(kind.text, QStringLiteral("商户消费"));
        QVERIFY(RuleForAction(rows[0], RuleAction::Skip, RuleField::Counterparty, skip));
        QCOMPARE(skip.text, QStringLiteral("早点铺子"));
        ImportRow bare = rows[0];
        bare.line.counterparty.clear();
        // With an empty counterparty the rule falls back to the item.
        QVERIFY(RuleForAction(bare, RuleAction::Skip, RuleField::Counterparty, none));
        QCOMPARE(none.field, RuleField::Item); // no counterparty: its item
        bare.line.item.clear();
        // With both the counterparty and the item empty no rule can be made, and false is
        // returned.
        QVERIFY(!RuleForAction(bare, RuleAction::Skip, RuleField::Counterparty, none));

        StoreFixture fx;
        const QString file = fx.folder + ImportRules::FileName();
        ImportRules rules;
        ImportRule values; // a correction kept earlier on the same counterparty stays beside the action
        values.field = RuleField::Counterparty;
        values.text = QStringLiteral("早点铺子");
        values.applyto = QStringLiteral("爸爸");
        // A values rule and a skip rule on the same counterparty text are both kept, 3 rules in
        // all, since add replaces only a rule of the same kind.
        rules.add(values);
        rules.add(transfer);
        rules.add(skip);
        rules.save(file);
        ImportRules loaded;
        loaded.load(file);
        QCOMPARE(loaded.rules.size(), 3);
        const QList<ImportRow> next = MapBill(bill, loaded, lists);
        QCOMPARE(next[0].status, LineStatus::Skipped);
        QVERIFY(!next[0].include);
        // A skipped line's reason is exactly "规则：跳过", yet the values rule still sets applyto.
        QCOMPARE(next[0].reason, QStringLiteral("规则：跳过"));
        QCOMPARE(next[0].applyto, QStringLiteral("爸爸"));
        QCOMPARE(next[6].status, LineStatus::Neutral);
        QVERIFY(next[6].asTransfer());
        // Money received: from the friend into the change.
        QCOMPARE(next[6].from, QStringLiteral("测试好友丙"));
        // Money received becomes a transfer from the counterparty into the change.
        QCOMPARE(next[6].to, QStringLiteral("微信零钱"));
        QCOMPARE(next[1].status, LineStatus::New); // other shops untouched
    }
};

// QTEST_GUILESS_MAIN gives a main with a QCoreApplication, no GUI. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestImport)
#include "tst_import.moc"
