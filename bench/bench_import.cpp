// Times the bill import on generated bills of 10 000 and 100 000 lines:
//  - reading, mapping and showing a bill in the import window, as a ratio
//    against decoding and splitting the same bytes into lines (and in
//    milliseconds against the 2 s a user may wait for 100 000 lines);
//  - writing the lines into a ledger of 100 000 records, as a ratio against
//    inserting the same values through one prepared statement in one
//    transaction (target 1.5);
//  - the peak memory of reading a bill, as a ratio against the file's size
//    (target 20), and of reading hostile files: a workbook with one value in
//    column IV on each of 1 000 000 rows, a shared-string bomb, a 200 MB CSV
//    (VELORA_HOSTILE_SCALE=0.1 makes them a tenth as large).
#include "BenchData.h"

#include "app/TMain.h"
#include "import/BillImport.h"
#include "import/BillReader.h"
#include "import/TfrmImport.h"
#include "store/SqliteDb.h"
#include "store/TMoney.h"
#include "users/TUser.h"
#include "views/ViewHost.h"
#include "widgets/MessageService.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringEncoder>
#include <QTableView>
#include <QTemporaryDir>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>
#include <sqlite3.h>

#include <cstdio>

namespace {

// Prints one row: ms, its baseline, their ratio and the target, marked "ok" when ms/base does not
// exceed the target; e.g. 300 ms against a 2 ms base is 150x, under the 200x ceiling, so "ok". The
// flush puts each row out as soon as it is measured.
void report(const QString &op, int n, double ms, double base, double target)
{
    std::printf("%-40s %9d %10.2f %10.2f %7.2fx %6.1fx %s\n", qPrintable(op), n, ms, base, ms / base, target,
                ms / base <= target ? "ok" : "OVER");
    std::fflush(stdout);
}

// A WeChat Pay bill of n lines (UTF-8 with BOM) and an Alipay bill (GBK).
QByteArray wechatBill(int n)
{
    QString t = QStringLiteral("微信支付账单明细\n微信昵称：[测试]\n\n交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\n");
    const char *shops[] = {"早点铺子", "果蔬店", "城市出行", "网上书店", "便民超市", "好味小馆", "加油站", "药房"};
    // Row i is stamped 08:00 on 2020-01-01 plus i half-hours, so 48 rows make a day. Row 5 costs
    // ¥6.05, from 1 + 5 % 300 and 5 % 100 padded to two digits. Its trade number is "42" and its
    // merchant number "10", each followed by i padded to 20 digits and a tab.
    for (int i = 0; i < n; ++i) {
        const QDateTime at = QDateTime(QDate(2020, 1, 1), QTime(8, 0)).addSecs(qint64(i) * 1800);
        t += QStringLiteral("%1,商户消费,%2,商品%3,支出,¥%4.%5,零钱,支付成功,42%6\t,10%6\t,/\n")
                 .arg(at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), QString::fromUtf8(shops[i % 8]))
                 .arg(i % 97)
                 .arg(1 + i % 300)
                 .arg(i % 100, 2, 10, QLatin1Char('0'))
                 .arg(i, 20, 10, QLatin1Char('0'));
    }
    return QByteArray("\xEF\xBB\xBF") + t.toUtf8();
}

// Unlike the WeChat bill, lines end in CRLF, the header ends in a comma, and each field carries a
// space before its comma. The amount is (1 + i % 200).50, so row 0 is 1.50.
QByteArray alipayBill(int n)
{
    QString t = QStringLiteral("支付宝交易明细\r\n------------------------------------\r\n"
                               "交易时间,交易分类,交易对方,对方账号,商品说明,收/支,金额,收/付款方式,交易状态,交易订单号,商家订单号,备注,\r\n");
    for (int i = 0; i < n; ++i) {
        const QDateTime at = QDateTime(QDate(2020, 1, 1), QTime(8, 0)).addSecs(qint64(i) * 1800);
        t += QStringLiteral("%1 ,餐饮美食 ,好味小馆%2 ,a***@example.com ,午餐 ,支出 ,%3.50 ,交通银行信用卡(7449) ,交易成功 ,20%4\t,M%4\t, ,\r\n")
                 .arg(at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                 .arg(i % 50)
                 .arg(1 + i % 200)
                 .arg(i, 20, 10, QLatin1Char('0'));
    }
    // GB18030 is a superset of GBK, so every character written here has the same bytes as in GBK.
    QStringEncoder enc("GB18030");
    return enc.encode(t);
}

// The host the import window needs, for a user folder of the bench.
class BenchHost : public ViewHost {
public:
    TMain m_main;
    TUser m_user;
    QWidget frameWidget;
    TMain &app() override { return m_main; }
    TUser &user() override { return m_user; }
    QWidget *frame() override { return &frameWidget; }
    QAction *sharedAction(const QString &) override { return nullptr; }
    void activate(View *, int, const QString &) override {}
    void refreshPanes() override {}
    void closeRangePanels() override {}
    void editRecord() override {}
    // Runs the guarded action at once and reports success, so whatever the import window guards
    // always goes ahead during the bench.
    bool guard(const std::function<void()> &f) override
    {
        f();
        return true;
    }
    void showStatus(const QString &) override {}
};

void benchRead(const QString &folder, int n, bool alipay)
{
    const QByteArray bytes = alipay ? alipayBill(n) : wechatBill(n);
    // A fresh host and fresh stores for each call, over the same folder; both benchRead calls of
    // one size share its ledger.
    BenchHost host;
    host.m_user.UserFolder = folder;
    host.m_user.ListIni = folder + QStringLiteral("list.ini");
    TMoney ledger, trans;
    ledger.Open(folder, QStringLiteral("shouzhi"));
    trans.Open(folder, QStringLiteral("trans"));
    // Baseline: the bytes decoded and cut into lines, nothing more.
    const double base = MedianMs(3, [&] {
        const QString text = alipay ? QStringDecoder("GB18030").decode(bytes) : QString::fromUtf8(bytes);
        // The volatile store keeps the split and its count from being dropped as unused work.
        volatile qsizetype lines = text.split(u'\n').size();
        (void)lines;
    });
    // Each round builds a new window, reads the bill from the bytes and sets it, then shows the
    // window and paints its grid. Window creation, reading, mapping and the painting of the
    // visible rows are all inside the time.
    double ms = MedianMs(3, [&] {
        TfrmImport window(host, ledger, trans, nullptr);
        const Bill bill = ReadBill(bytes);
        // A read that fails or yields a different line count stops the bench, so a broken reader
        // cannot produce a fast time.
        if (!bill.ok() || bill.lines.size() != n) qFatal("bench bill not read: %s", qPrintable(bill.error));
        window.SetBill(bill, QStringLiteral("bench.csv"));
        window.show();
        QApplication::processEvents();
        window.grdImport->viewport()->repaint();
    });
    const QString what = alipay ? QStringLiteral("read+map+show alipay (GBK)") : QStringLiteral("read+map+show wechat");
    // A ceiling against slipping back; the user-facing target is the 2 s below.
    report(what + QStringLiteral(" vs decode+split"), n, ms, base, 200.0);
    std::printf("%-40s %9d %10.2f ms  (a user waits at most 2000 ms) %s\n", qPrintable(what), n, ms,
                ms <= 2000 ? "ok" : "OVER");
}

void benchWrite(const QString &root, int n)
{
    const QByteArray bytes = wechatBill(n);
    const Bill bill = ReadBill(bytes);
    // Two copies of a ledger of 100 000 records: one for the import, one for the baseline.
    const QString a = MakeLedger(root + QStringLiteral("/a%1").arg(n), 100000);
    const QString b = MakeLedger(root + QStringLiteral("/b%1").arg(n), 100000);
    TMoney ledger, trans;
    ledger.Open(a, QStringLiteral("shouzhi"));
    trans.Open(a, QStringLiteral("trans"));
    ImportLists lists = ImportLists::Read(a + QStringLiteral("list.ini"));
    // Mapping and duplicate marking happen before the clock starts, so the timed import sees rows
    // already prepared.
    QList<ImportRow> rows = MapBill(bill, {}, lists);
    MarkDuplicates(rows, ledger);

    TMoney other;
    other.Open(b, QStringLiteral("shouzhi"));
    sqlite3 *db = other.Connection().handle();
    QElapsedTimer t;
    t.start();
    // One immediate transaction around every insert, with the statement prepared once. Preparing,
    // binding and the commit all count toward the baseline.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO \"shouzhi\" (\"date\",\"kind\",\"subkind\",\"money\",\"paymode\",\"cartype\",\"note\","
                       "\"repeat\",\"currencymark\",\"exchangerate\",\"foreigncurrency\",\"applyto\",\"source\",\"mark1\","
                       "\"mark2\",\"mark3\",\"mark4\") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &st, nullptr);
    for (const ImportRow &r : rows) {
        sqlite3_reset(st);
        // The byte arrays must outlive the bind calls that point into them. Slot 8 is the fixed
        // stamp text bound to the mark2 column.
        const QByteArray texts[] = {r.date.toString(Qt::ISODate).toUtf8(), r.kind.toUtf8(), r.subkind.toUtf8(),
                                    r.paymode.toUtf8(), r.cartype.toUtf8(), r.note.toUtf8(), r.applyto.toUtf8(),
                                    r.mark.toUtf8(), QByteArray("导入 2024-04-02 09:00:00.000")};
        sqlite3_bind_text(st, 1, texts[0].constData(), int(texts[0].size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, texts[1].constData(), int(texts[1].size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, texts[2].constData(), int(texts[2].size()), SQLITE_TRANSIENT);
        // The amount is bound as a double at parameter 4. Parameters 8, 9, 13, 16 and 17 get empty
        // text, 10 and 11 get zero, and 12, 14 and 15 take applyto, mark and the stamp.
        sqlite3_bind_double(st, 4, r.money.toDouble());
        sqlite3_bind_text(st, 5, texts[3].constData(), int(texts[3].size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 6, texts[4].constData(), int(texts[4].size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 7, texts[5].constData(), int(texts[5].size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 8, "", 0, SQLITE_STATIC);
        sqlite3_bind_text(st, 9, "", 0, SQLITE_STATIC);
        sqlite3_bind_double(st, 10, 0);
        sqlite3_bind_double(st, 11, 0);
        sqlite3_bind_text(st, 12, texts[6].constData(), int(texts[6].size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 13, "", 0, SQLITE_STATIC);
        sqlite3_bind_text(st, 14, texts[7].constData(), int(texts[7].size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 15, texts[8].constData(), int(texts[8].size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 16, "", 0, SQLITE_STATIC);
        sqlite3_bind_text(st, 17, "", 0, SQLITE_STATIC);
        sqlite3_step(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double base = t.nsecsElapsed() / 1e6;

    t.restart();
    const ImportOutcome out = WriteImport(ledger, trans, rows, QStringLiteral("bench.csv"), bill.source, a);
    const double ms = t.nsecsElapsed() / 1e6;
    // The write must store every line of the bill; if it stores fewer, the run stops rather than
    // report a time for partial work.
    if (out.written() != n) qFatal("bench import wrote %d of %d", out.written(), n);
    report(QStringLiteral("import into 100k ledger vs prepared insert"), n, ms, base, 1.5);

    // The second import of the same bill finds every line (read, map, duplicates).
    t.restart();
    // The same bytes are read and mapped again, and every line is now in the ledger a. So the
    // timed path is the full duplicate check, and any line left to import means the check failed.
    QList<ImportRow> again = MapBill(ReadBill(bytes), {}, lists);
    MarkDuplicates(again, ledger);
    const double dup = t.nsecsElapsed() / 1e6;
    if (CountToImport(again) != 0) qFatal("duplicates not found");
    std::printf("%-40s %9d %10.2f ms\n", "second import: every line a duplicate", n, dup);
}

// Peak memory of reading `bytes` as a bill, above what the process held
// before (the bytes themselves included there), and the time it took.
struct ReadCost {
    double peakMb = 0, ms = 0;
    QString outcome;
};

ReadCost readCost(const QByteArray &bytes)
{
    ReadCost c;
    // Resets the peak, then records current residence, so the peak difference covers only what
    // reading adds above the bytes already held.
    ResetPeakResident();
    const long long before = ResidentBytes();
    QElapsedTimer t;
    t.start();
    {
        const Bill bill = ReadBill(bytes);
        c.ms = t.nsecsElapsed() / 1e6;
        // A bill that still needs its columns mapped reports its table rows; otherwise it reports
        // its lines. A failed read reports the first 40 characters of its error.
        c.outcome = bill.ok() ? QStringLiteral("%1 lines").arg(bill.needsMapping ? bill.table.size() : bill.lines.size())
                              : bill.error.left(40);
    }
    c.peakMb = double(PeakResidentBytes() - before) / (1024.0 * 1024.0);
    return c;
}

void benchMemory(int n)
{
    // Peak over file size must stay within 20; e.g. a 10 MB bill peaking at 150 MB is 15x, "ok".
    for (bool alipay : {false, true}) {
        const QByteArray bytes = alipay ? alipayBill(n) : wechatBill(n);
        const ReadCost c = readCost(bytes);
        const double fileMb = bytes.size() / (1024.0 * 1024.0);
        const QString what = alipay ? QStringLiteral("peak memory reading alipay vs file") : QStringLiteral("peak memory reading wechat vs file");
        std::printf("%-40s %9d %8.1f MB %7.1f MB %7.2fx %6.1fx %s\n", qPrintable(what), n, c.peakMb, fileMb,
                    c.peakMb / fileMb, 20.0, c.peakMb / fileMb <= 20.0 ? "ok" : "OVER");
        std::fflush(stdout);
    }
}

// A workbook of one sheet, its XML written in pieces by `sheet` and, when
// given, its shared strings by `shared`.
QByteArray hostileWorkbook(const std::function<void(QIODevice &)> &sheet,
                           const std::function<void(QIODevice &)> &shared = {})
{
    // The archive is built in memory through a buffer. Each part is deflated at the best
    // compression, so these repetitive sheets pack far smaller than they unpack.
    QByteArray out;
    QBuffer buffer(&out);
    QuaZip zip(&buffer);
    zip.open(QuaZip::mdCreate);
    auto part = [&](const QString &name, const std::function<void(QIODevice &)> &write) {
        QuaZipFile f(&zip);
        f.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, Z_DEFLATED, Z_BEST_COMPRESSION);
        write(f);
        f.close();
    };
    // The smallest workbook a reader can follow: one sheet with id rId1, which the relations part
    // points at worksheets/sheet1.xml. The shared strings go in before the sheet when given.
    part(QStringLiteral("xl/workbook.xml"), [](QIODevice &d) {
        d.write("<workbook><sheets><sheet name=\"s\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    });
    part(QStringLiteral("xl/_rels/workbook.xml.rels"), [](QIODevice &d) {
        d.write("<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
    });
    if (shared) part(QStringLiteral("xl/sharedStrings.xml"), shared);
    part(QStringLiteral("xl/worksheets/sheet1.xml"), sheet);
    zip.close();
    return out;
}

void benchHostile()
{
    const double scale = qEnvironmentVariableIsSet("VELORA_HOSTILE_SCALE")
                             ? qEnvironmentVariable("VELORA_HOSTILE_SCALE").toDouble()
                             : 1.0;
    auto report = [](const char *what, const QByteArray &bytes) {
        const ReadCost c = readCost(bytes);
        std::printf("%-40s %8.1f MB file %9.1f MB peak %9.0f ms  %s\n", what, bytes.size() / (1024.0 * 1024.0), c.peakMb,
                    c.ms, qPrintable(c.outcome));
        std::fflush(stdout);
    };
    // With VELORA_HOSTILE_SCALE=0.1 this is 100 000 filler rows.
    const int rows = int(1000000 * scale);
    {
        // A real bill's header and one line, then a value in column IV on every row.
        const QByteArray bytes = hostileWorkbook([&](QIODevice &d) {
            d.write("<worksheet><sheetData><row r=\"1\">");
            const char *heads[] = {"交易时间", "交易类型", "交易对方", "商品", "收/支", "金额(元)", "支付方式", "当前状态", "交易单号", "商户单号", "备注"};
            const char *line[] = {"2024-03-02 08:05:10", "商户消费", "早点铺子", "豆浆", "支出", "¥8.50", "零钱", "支付成功", "4200001", "/", "/"};
            // Pass 0 writes the header cells A1 to K1 and opens row 2; pass 1 writes the line into
            // A2 to K2 and closes it. 'A' + i runs from A to K over the 11 columns.
            for (int pass = 0; pass < 2; ++pass) {
                for (int i = 0; i < 11; ++i)
                    d.write(QByteArray("<c r=\"") + char('A' + i) + QByteArray::number(pass + 1) + "\" t=\"inlineStr\"><is><t>" +
                            (pass ? line[i] : heads[i]) + "</t></is></c>");
                d.write(pass ? "</row>" : "</row><row r=\"2\">");
            }
            // Rows 3 to rows + 2 each hold one cell in column IV, the 256th column. A reader that
            // filled every row out to its last cell would hold 256 cells per row.
            for (int r = 3; r < rows + 3; ++r) d.write("<row r=\"" + QByteArray::number(r) + "\"><c r=\"IV" + QByteArray::number(r) + "\"><v>1</v></c></row>");
            d.write("</sheetData></worksheet>");
        });
        report("xlsx, a value in column IV on each row", bytes);
    }
    {
        // 24 000 000 entries at full scale, written as 2 400 chunks of 10 000 identical entries.
        // The sheet refers only to entry 0, so nearly all of them are never used.
        const int strings = int(24000000 * scale);
        const QByteArray bytes = hostileWorkbook(
            [](QIODevice &d) { d.write("<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>"); },
            [&](QIODevice &d) {
                d.write("<sst>");
                QByteArray chunk;
                for (int i = 0; i < 10000; ++i) chunk += "<si><t>x</t></si>";
                for (int i = 0; i < strings / 10000; ++i) d.write(chunk);
                d.write("</sst>");
            });
        report("xlsx, shared-string bomb", bytes);
    }
    {
        // 1 330 000 Alipay lines at full scale, or 133 000 at a scale of 0.1.
        const QByteArray bytes = alipayBill(int(1330000 * scale));
        report("csv, large", bytes);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Messages::setScripted(true);
    const QList<int> sizes = BenchSizes(argc, argv, {10000, 100000});
    QTemporaryDir dir;
    std::printf("%-40s %9s %10s %10s %8s %7s\n", "operation", "lines", "ms", "baseline", "ratio", "target");
    for (int n : sizes) {
        // Each size gets its own user folder holding a ledger of 1 000 records, read into by both
        // benchRead calls. benchWrite builds its own two ledgers of 100 000 records under the same
        // root.
        const QString folder = MakeLedger(dir.path() + QStringLiteral("/r%1").arg(n), 1000);
        benchRead(folder, n, false);
        benchRead(folder, n, true);
        benchWrite(dir.path(), n);
        benchMemory(n);
    }
    std::printf("\nhostile files\n");
    // The hostile files are measured once, after all sizes, and their sizes depend only on the
    // scale.
    benchHostile();
    return 0;
}
