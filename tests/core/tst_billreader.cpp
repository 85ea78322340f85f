// Reading bills that are hostile or oversized (memory stays with what is
// imported: cells counted against the limits, cells right of the columns
// looked at dropped, the header looked for among the first rows, a bank
// table kept as far as its mapping reads; cancel while reading), and bank
// statements laid out as banks export them (a direction column, date
// orders, dates without a year, currency codes and parentheses, a status
// column, no header row, English headers, .xls). Every fixture is written
// here and every name in it invented; the layouts follow the banks' public
// descriptions of their exports.
#include "StoreFixture.h"
#include "app/Clock.h"
#include "import/BillImport.h"
#include "import/BillReader.h"
#include "import/BillText.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <QBuffer>
#include <QStringEncoder>
#include <QtTest>

using namespace billtext;

namespace {

const QString kWeChatHeader =
    QStringLiteral("交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注");

QString wechatLine(int i)
{
    return QStringLiteral("2024-03-02 08:05:10,商户消费,早点铺子,豆浆,支出,¥%1.50,零钱,支付成功,42%2,/,/")
        .arg(1 + i % 90)
        .arg(i, 8, 10, QLatin1Char('0'));
}

// A WeChat Pay CSV bill of `n` lines.
QByteArray wechatCsv(int n)
{
    QString t = kWeChatHeader + u'\n';
    for (int i = 0; i < n; ++i) t += wechatLine(i) + u'\n';
    return t.toUtf8();
}

QString columnName(int i)
{
    QString s;
    for (++i; i > 0; i = (i - 1) / 26) s.prepend(QChar(u'A' + (i - 1) % 26));
    return s;
}

// A workbook whose first sheet holds `sheetRows` (the XML of its rows) and,
// when given, the shared strings `shared` (the XML inside <sst>).
QByteArray workbook(const QByteArray &sheetRows, const QByteArray &shared = {})
{
    QByteArray out;
    QBuffer buffer(&out);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate)) qFatal("no zip");
    auto part = [&](const QString &name, const QByteArray &data) {
        QuaZipFile f(&zip);
        if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(name))) qFatal("no zip part");
        f.write(data);
        f.close();
    };
    part(QStringLiteral("xl/workbook.xml"), "<workbook><sheets><sheet name=\"s\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    part(QStringLiteral("xl/_rels/workbook.xml.rels"),
         "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
    if (!shared.isEmpty()) part(QStringLiteral("xl/sharedStrings.xml"), "<sst>" + shared + "</sst>");
    part(QStringLiteral("xl/worksheets/sheet1.xml"), "<worksheet><sheetData>" + sheetRows + "</sheetData></worksheet>");
    zip.close();
    return out;
}

// One sheet row of inline strings.
QByteArray sheetRow(int r, const QStringList &cells)
{
    QByteArray x = "<row r=\"" + QByteArray::number(r) + "\">";
    for (int i = 0; i < cells.size(); ++i)
        x += "<c r=\"" + columnName(i).toLatin1() + QByteArray::number(r) + "\" t=\"inlineStr\"><is><t>" +
             cells[i].toHtmlEscaped().toUtf8() + "</t></is></c>";
    return x + "</row>";
}

// A WeChat Pay bill in a workbook: header, `lines` lines, and a value in
// column IV (the 256th) on each of `padded` rows below them.
QByteArray wideWorkbook(int lines, int padded)
{
    QByteArray rows = sheetRow(1, kWeChatHeader.split(u','));
    for (int i = 0; i < lines; ++i) rows += sheetRow(2 + i, wechatLine(i).split(u','));
    for (int r = 2 + lines; r < 2 + lines + padded; ++r)
        rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"IV" + QByteArray::number(r) + "\"><v>1</v></c></row>";
    return workbook(rows);
}

BillReadOptions withLimits(const std::function<void(BillLimits &)> &change)
{
    BillReadOptions o;
    change(o.limits);
    return o;
}

QByteArray gbk(const QString &text) { return QStringEncoder("GB18030").encode(text); }

} // namespace

Q_DECLARE_METATYPE(BillReadOptions)

class TestBillReader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Clock::set(QDateTime(QDate(2024, 4, 2), QTime(9, 0))); }
    void cleanupTestCase() { Clock::reset(); }

    // --- Hostile and oversized bills -------------------------------------

    // A limit passed stops the reading with "账单太大：…" and no line.
    void limitsStopTheReading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<BillReadOptions>("options");
        QTest::addColumn<QString>("words");
        QTest::newRow("cells") << wechatCsv(200) << withLimits([](BillLimits &l) { l.maxCells = 1000; })
                               << QStringLiteral("单元格");
        QTest::newRow("lines") << wechatCsv(200) << withLimits([](BillLimits &l) { l.maxLines = 150; })
                               << QStringLiteral("超过 150 行");
        QTest::newRow("file size") << wechatCsv(200) << withLimits([](BillLimits &l) { l.maxFileBytes = 1000; })
                                   << QStringLiteral("文件超过");
        // One long text, named by every cell: counted each time it is kept.
        QByteArray rows = sheetRow(1, kWeChatHeader.split(u','));
        for (int r = 2; r < 200; ++r) {
            rows += "<row r=\"" + QByteArray::number(r) + "\">";
            for (int c = 0; c < 11; ++c)
                rows += "<c r=\"" + columnName(c).toLatin1() + QByteArray::number(r) + "\" t=\"s\"><v>0</v></c>";
            rows += "</row>";
        }
        QTest::newRow("text named by every cell")
            << workbook(rows, "<si><t>" + QByteArray(20000, 'x') + "</t></si>")
            << withLimits([](BillLimits &l) { l.maxCellBytes = 4 * 1024 * 1024; }) << QStringLiteral("MB 文字");
        // Shared strings: many empty ones cost their entries too (24 bytes
        // each, 720 KB in all) ...
        QByteArray many;
        for (int i = 0; i < 30000; ++i) many += "<si><t/></si>";
        QTest::newRow("shared strings") << workbook(sheetRow(1, kWeChatHeader.split(u',')), many)
                                        << withLimits([](BillLimits &l) { l.maxSharedStringBytes = 512 * 1024; })
                                        << QStringLiteral("共享文本");
        // ... and a one-letter string holds a heap block of 32 bytes besides
        // its entry: 10 000 of them take about 560 KB, not the 20 KB of their letters.
        QByteArray letters;
        for (int i = 0; i < 10000; ++i) letters += "<si><t>x</t></si>";
        QTest::newRow("short shared strings") << workbook(sheetRow(1, kWeChatHeader.split(u',')), letters)
                                              << withLimits([](BillLimits &l) { l.maxSharedStringBytes = 512 * 1024; })
                                              << QStringLiteral("共享文本");
        QTest::newRow("workbook part") << wideWorkbook(1, 20000)
                                       << withLimits([](BillLimits &l) { l.maxPartBytes = 256 * 1024; })
                                       << QStringLiteral("解压后超过");
    }
    void limitsStopTheReading()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(BillReadOptions, options);
        QFETCH(QString, words);
        const Bill bill = ReadBill(bytes, options);
        QVERIFY2(bill.error.startsWith(QStringLiteral("账单太大：")), qPrintable(bill.error));
        QVERIFY2(bill.error.contains(words), qPrintable(bill.error));
        QVERIFY(bill.lines.isEmpty());
        QVERIFY(bill.table.isEmpty());
        // The same bill within the limits reads.
        QVERIFY2(ReadBill(bytes).ok(), qPrintable(ReadBill(bytes).error));
    }

    // Rows padded to column IV (the 256th) keep nothing of it: the lines
    // read, the header is the bill's own, and a cell count of a few cells
    // per line is enough for them.
    void farColumnsDropped()
    {
        const QByteArray bytes = wideWorkbook(3, 5000);
        BillReadOptions o;
        o.limits.maxCells = 3 * 11; // the three lines' cells, nothing more
        const Bill bill = ReadBill(bytes, o);
        QVERIFY2(bill.ok(), qPrintable(bill.error));
        QCOMPARE(bill.format, BillFormat::WeChatXlsx);
        QCOMPARE(bill.lines.size(), 3);
        QCOMPARE(bill.header.size(), 11);
        // In a CSV: a row of many thousand fields keeps the columns looked at.
        const QByteArray csv = wechatCsv(2) + "x" + QByteArray(50000, ',') + "y\n";
        const Bill wide = ReadBill(csv, o);
        QVERIFY2(wide.ok(), qPrintable(wide.error));
        QCOMPARE(wide.lines.size(), 3);
        QCOMPARE(wide.lines[2].timeText, QStringLiteral("x"));
        QVERIFY(wide.lines[2].problem.contains(QStringLiteral("无法识别")));
    }

    // The header is looked for among the first rows holding anything.
    void headerAmongFirstRows()
    {
        QString text;
        for (int i = 0; i < 30; ++i) text += QStringLiteral("说明第%1行\n").arg(i);
        const QByteArray late = (text + QString::fromUtf8(wechatCsv(2))).toUtf8();
        QVERIFY(ReadBill(late).ok());
        BillReadOptions o;
        o.limits.headerRows = 20;
        const Bill bill = ReadBill(late, o);
        QVERIFY2(bill.error.contains(QStringLiteral("没有找到")), qPrintable(bill.error));
    }

    // A bank table without its mapping keeps its first rows only, for the
    // mapping to be chosen; read with the mapping, it keeps no table and
    // every line.
    void bankTableKeepsWhatItsMappingReads()
    {
        QString text = QStringLiteral("交易日期,摘要,收入金额,支出金额,余额,对方户名,流水号,网点,渠道,备用一,备用二\n");
        for (int i = 0; i < 500; ++i)
            text += QStringLiteral("2024-03-%1,消费,,%2.00,100.00,好味小馆,B%3,城东支行,手机银行,甲,乙\n")
                        .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                        .arg(1 + i % 40)
                        .arg(i);
        const QByteArray bytes = gbk(text);
        BillReadOptions o;
        o.limits.previewRows = 50;
        const Bill preview = ReadBill(bytes, o);
        QVERIFY2(preview.ok(), qPrintable(preview.error));
        QVERIFY(preview.needsMapping);
        QVERIFY(preview.tableIsPreview);
        QCOMPARE(preview.table.size(), 50);
        const BankMapping m = GuessBankMapping(preview);
        QCOMPARE(m.date, 0);
        QCOMPARE(m.expense, 3);
        o.mapping = &m;
        // 500 lines of 5 mapped cells fit where the whole table would not.
        o.limits.maxCells = 500 * 5;
        const Bill whole = ReadBill(bytes, o);
        QVERIFY2(whole.ok(), qPrintable(whole.error));
        QVERIFY(!whole.needsMapping);
        QVERIFY(whole.table.isEmpty());
        QCOMPARE(whole.lines.size(), 500);
        QCOMPARE(whole.lines[499].number, QStringLiteral("B499"));
        QCOMPARE(whole.lines[499].amount, Amount::fromFen(2000));
        QCOMPARE(whole.source, m.name);
    }

    // The progress callback sees the reading go on and can cancel it:
    // no line, no error box wanted (the bill says it was cancelled).
    void cancelWhileReading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("csv") << wechatCsv(5000);
        QTest::newRow("xlsx") << wideWorkbook(2000, 20000);
    }
    void cancelWhileReading()
    {
        QFETCH(QByteArray, bytes);
        int calls = 0;
        qint64 last = -1;
        BillReadOptions o;
        bool rising = true;
        o.progress = [&](qint64 done, qint64 total) {
            rising = rising && done > last && done <= total;
            last = done;
            return ++calls < 3;
        };
        const Bill bill = ReadBill(bytes, o);
        QCOMPARE(calls, 3);
        QVERIFY(rising);
        QVERIFY(bill.cancelled);
        QVERIFY(!bill.ok());
        QVERIFY(bill.lines.isEmpty());
        // Not cancelled, the same bill reads whole.
        o.progress = [](qint64, qint64) { return true; };
        const Bill whole = ReadBill(bytes, o);
        QVERIFY2(whole.ok(), qPrintable(whole.error));
        QVERIFY(!whole.cancelled);
    }

    // --- Bank statements as banks export them ----------------------------

    void amountsAsBanksWriteThem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("fen");
        QTest::newRow("code before") << "CNY 123.18" << true << qint64(12318);
        QTest::newRow("code joined") << "RMB1,234.50" << true << qint64(123450);
        QTest::newRow("code after") << "123.18 CNY" << true << qint64(12318);
        QTest::newRow("code and minus") << "CNY -5.00" << true << qint64(-500);
        QTest::newRow("人民币") << "人民币 8.00" << true << qint64(800);
        QTest::newRow("parentheses") << "(12.00)" << true << qint64(-1200);
        QTest::newRow("full-width parentheses") << "（1,000.00）" << true << qint64(-100000);
        QTest::newRow("code in parentheses") << "(CNY 3.50)" << false << qint64(0);
        QTest::newRow("another currency") << "USD 12.00" << false << qint64(0);
        QTest::newRow("letters") << "abc" << false << qint64(0);
    }
    void amountsAsBanksWriteThem()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, fen);
        Amount a;
        QCOMPARE(ParseAmount(text, a), ok);
        if (ok) QCOMPARE(a, Amount::fromFen(fen));
    }

    void dateOrders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("order");
        QTest::addColumn<QDate>("statement");
        QTest::addColumn<QDateTime>("expected");
        const QDate none;
        const QDate jan(2025, 1, 5);
        QTest::newRow("年月日") << "2024年3月5日" << int(DateOrder::YearFirst) << none << QDateTime(QDate(2024, 3, 5), QTime(0, 0));
        QTest::newRow("yyyymmdd") << "20240305" << int(DateOrder::DayFirst) << none << QDateTime(QDate(2024, 3, 5), QTime(0, 0));
        QTest::newRow("year first in any order") << "2024/03/05" << int(DateOrder::MonthFirst) << none
                                                 << QDateTime(QDate(2024, 3, 5), QTime(0, 0));
        QTest::newRow("日/月/年") << "05/03/2024" << int(DateOrder::DayFirst) << none << QDateTime(QDate(2024, 3, 5), QTime(0, 0));
        QTest::newRow("日.月.年 with time") << "05.03.2024 14:30" << int(DateOrder::DayFirst) << none
                                          << QDateTime(QDate(2024, 3, 5), QTime(14, 30));
        QTest::newRow("月/日/年") << "03/05/2024" << int(DateOrder::MonthFirst) << none << QDateTime(QDate(2024, 3, 5), QTime(0, 0));
        QTest::newRow("月/日/两位年") << "03/05/24" << int(DateOrder::MonthFirst) << none << QDateTime(QDate(2024, 3, 5), QTime(0, 0));
        QTest::newRow("no such day") << "31/02/2024" << int(DateOrder::DayFirst) << none << QDateTime();
        QTest::newRow("day first, not year first") << "05/03/2024" << int(DateOrder::YearFirst) << none << QDateTime();
        // Without a year: the statement's year, or the year before for the
        // December lines of a January statement.
        QTest::newRow("no year, January line") << "01/03" << int(DateOrder::MonthFirst) << jan << QDateTime(QDate(2025, 1, 3), QTime(0, 0));
        QTest::newRow("no year, December line") << "12/28" << int(DateOrder::MonthFirst) << jan << QDateTime(QDate(2024, 12, 28), QTime(0, 0));
        QTest::newRow("no year, 月日") << "12月28日" << int(DateOrder::YearFirst) << jan << QDateTime(QDate(2024, 12, 28), QTime(0, 0));
        QTest::newRow("no year, day first") << "28/12" << int(DateOrder::DayFirst) << jan << QDateTime(QDate(2024, 12, 28), QTime(0, 0));
        QTest::newRow("no year, no statement date: today's") << "03-05" << int(DateOrder::YearFirst) << none
                                                             << QDateTime(QDate(2024, 3, 5), QTime(0, 0));
    }
    void dateOrders()
    {
        QFETCH(QString, text);
        QFETCH(int, order);
        QFETCH(QDate, statement);
        QFETCH(QDateTime, expected);
        QCOMPARE(ParseDateOrdered(text, DateOrder(order), statement), expected);
    }

    // Statements in the layouts banks export, read through the mapping the
    // program guesses (and the user confirms): line by line, the date, the
    // direction, the amount and whether the line is skipped.
    void bankLayouts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("expensePositive");
        QTest::addColumn<QStringList>("expected");
        // A debit card's history with one signed amount column and a 借贷
        // (debit/credit) flag, as many Chinese banks export it, GBK, with the
        // account and period above the table and a status column.
        QTest::newRow("direction 借/贷 and status")
            << gbk(QStringLiteral("账户明细查询\n账号：6217000000000001\n起止日期：20240301-20240331\n"
                                  "交易日期,交易时间,摘要,借贷标志,交易金额,账户余额,对方户名,交易状态\n"
                                  "20240302,083010,消费,借,35.50,9964.50,好味小馆,成功\n"
                                  "20240305,120000,工资,贷,8000.00,17964.50,测试公司,成功\n"
                                  "20240306,090000,转账,借,500.00,17464.50,测试用户乙,交易失败\n"))
            << false
            << QStringList{"2024-03-02 支出 35.50 新记录", "2024-03-05 收入 8000.00 新记录", "2024-03-06 支出 500.00 跳过"};
        // 收/支 written out, amounts with their currency code.
        QTest::newRow("direction 收/支, CNY amounts")
            << QStringLiteral("交易日期,收/支,金额,币种,交易摘要\n"
                              "2024-03-02,支出,CNY 12.00,人民币,早餐\n2024-03-03,收入,CNY 1000.00,人民币,结息\n")
                   .toUtf8()
            << false << QStringList{"2024-03-02 支出 12.00 新记录", "2024-03-03 收入 1000.00 新记录"};
        // A credit card statement: dates without a year across New Year, the
        // period above the table, purchases positive and repayments in
        // parentheses.
        QTest::newRow("credit card without years")
            << gbk(QStringLiteral("信用卡对账单\n账单周期：2024/12/06-2025/01/05\n到期还款日：2025/01/25\n"
                                  "交易日,记账日,交易摘要,人民币金额,卡号末四位\n"
                                  "12/28,12/29,超市购物,CNY 256.30,1234\n"
                                  "01/03,01/03,返现,(20.00),1234\n"))
            << true << QStringList{"2024-12-28 支出 256.30 新记录", "2025-01-03 收入 20.00 新记录"};
        // English headers, day-first dates, Debit and Credit columns.
        QTest::newRow("English headers, day first")
            << QStringLiteral("Statement of account\nTransaction Date,Description,Debit,Credit,Balance\n"
                              "15/03/2024,SUPERMARKET,45.10,,954.90\n16/03/2024,SALARY,,3000.00,3954.90\n")
                   .toUtf8()
            << false << QStringList{"2024-03-15 支出 45.10 新记录", "2024-03-16 收入 3000.00 新记录"};
        // English, month-first dates, a signed amount and Dr/Cr.
        QTest::newRow("English Dr/Cr, month first")
            << QStringLiteral("Date,Details,Amount,Dr/Cr,Status\n03/15/2024,Coffee,4.50,DR,Posted\n"
                              "03/16/2024,Refund,4.50,CR,Posted\n03/17/2024,Card payment,9.00,DR,Declined\n")
                   .toUtf8()
            << false
            << QStringList{"2024-03-15 支出 4.50 新记录", "2024-03-16 收入 4.50 新记录", "2024-03-17 支出 9.00 跳过"};
        // No header row at all: columns by number, guessed from what they hold.
        QTest::newRow("no header row")
            << QStringLiteral("2024-03-05,支,12.50,早点铺子\n2024-03-06,收,8000.00,工资\n2024-03-07,支,3.00,公交\n").toUtf8()
            << false
            << QStringList{"2024-03-05 支出 12.50 新记录", "2024-03-06 收入 8000.00 新记录", "2024-03-07 支出 3.00 新记录"};
    }
    void bankLayouts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, expensePositive);
        QFETCH(QStringList, expected);
        const Bill preview = ReadBill(bytes);
        QVERIFY2(preview.ok(), qPrintable(preview.error));
        QVERIFY(preview.needsMapping);
        BankMapping m = GuessBankMapping(preview);
        m.expenseIsPositive = expensePositive;
        QVERIFY2(m.problem().isEmpty(), qPrintable(m.problem()));
        BillReadOptions o;
        o.mapping = &m;
        const Bill bill = ReadBill(bytes, o);
        QVERIFY2(bill.ok(), qPrintable(bill.error));
        TempAppFolder app;
        const QList<ImportRow> rows = MapBill(bill, {}, ImportLists::Read(app.config() + QStringLiteral("list.ini")));
        QStringList got;
        for (const ImportRow &r : rows)
            got << QStringLiteral("%1 %2 %3 %4")
                       .arg(r.line.time.date().toString(Qt::ISODate), r.line.direction, QString::number(r.line.amount.toDouble(), 'f', 2),
                            LineStatusText(r.status));
        QCOMPARE(got, expected);
    }

    // The mapping of a table without a header, and of one with a direction
    // column, is remembered with what it needs to read the next file alike.
    void newMappingPartsRemembered()
    {
        StoreFixture fx;
        const QByteArray bytes =
            QStringLiteral("15/03/2024,支,12.50,早点铺子,失败\n16/03/2024,收,8000.00,工资,成功\n").toUtf8();
        const Bill bill = ReadBill(bytes);
        QVERIFY2(bill.ok(), qPrintable(bill.error));
        QVERIFY(bill.noHeader);
        QCOMPARE(bill.header, QStringList({"第1列", "第2列", "第3列", "第4列", "第5列"}));
        BankMapping m = GuessBankMapping(bill);
        QCOMPARE(m.dateOrder, DateOrder::DayFirst);
        QCOMPARE(m.direction, 1);
        QCOMPARE(m.amount, 2);
        m.status = 4;
        RememberBankMapping(fx.folder, bill.header, m);
        BankMapping found;
        QVERIFY(FindBankMapping(fx.folder, bill.header, found));
        QCOMPARE(found, m);
    }

    // Excel 97-2003 workbooks, web pages saved as .xls and PDF statements
    // are told for what they are, with what to do; never "another encoding".
    void otherKindsOfFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("words");
        QTest::newRow("xls") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\x00\x00\x00\x00", 12) + QByteArray(500, '\0')
                             << QStringLiteral("Excel 97-2003");
        QTest::newRow("web page saved as xls")
            << QByteArray("<html xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><body><table><tr><td>1</td></tr></table>")
            << QStringLiteral("网页");
        QTest::newRow("pdf") << QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n") << QStringLiteral("PDF");
    }
    void otherKindsOfFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, words);
        const Bill bill = ReadBill(bytes);
        QVERIFY2(bill.error.contains(words), qPrintable(bill.error));
        QVERIFY2(!bill.error.contains(QStringLiteral("编码")), qPrintable(bill.error));
        if (words != QStringLiteral("PDF")) QVERIFY2(bill.error.contains(QStringLiteral("另存为")), qPrintable(bill.error));
    }
};

QTEST_MAIN(TestBillReader)
#include "tst_billreader.moc"
