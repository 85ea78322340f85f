/*
 * Tests the ledger's CSV export end to end by driving the main window's export action, answering
 * the file dialog in advance, and then checking the bytes written, the message shown and the
 * export folder kept in the user's ini file. Each test builds a logged-in window from GuiFixture
 * and fills the ledger store through StoreFixture. The clock is pinned before each test and
 * released after it. Expected text is compared as GB18030, so the header and rows must match byte
 * for byte, including CR LF line ends and a trailing comma after every field.
 */
#include "GuiFixture.h"
#include "PlainTestView.h"
#include "StoreFixture.h"
#include "app/Clock.h"
#include "settings/IniFile.h"
#include "store/StoreGrid.h"
#include "views/ShouZhiView.h"
#include "widgets/StoreGridView.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

// The ledger to a CSV file: what spreadsheet programs get, from whatever
// view, with the range and search in force, and a refused folder.
class TestExport : public QObject {
    Q_OBJECT
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        // A file that cannot be opened yields an empty array, so a check against it fails instead
        // of stopping the test.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QString decoded(const QString &path)
    {
        // The export is expected in GB18030, so text checks decode with the same codec that the
        // expected bytes are encoded with.
        QStringDecoder d("GB18030");
        return d.decode(read(path));
    }
    static ShouZhiView *ledger(TfrmMain *w) { return static_cast<ShouZhiView *>(w->ViewFor(ViewShouZhi)); }
    static void exportTo(TfrmMain *w, const QString &file)
    {
        // The queued name answers the next file dialog, and an empty QString stands for the user
        // cancelling it.
        FileDialogs::setNextFileName(file);
        w->Action("actFuncExportCSV")->trigger();
    }
    static const QString &header()
    {
        // Built once on first use. Every caption is quoted and followed by a comma, including the
        // last, before CR LF.
        static const QString h = "\"序号\",\"日期\",\"类别\",\"子类\",\"金额\",\"支付方式\",\"卡种\",\"说明\",\"分配到\",\"来源\","
                                 "\"重复\",\"外币\",\"汇率\",\"外币金额\",\"交易号\",\"导入批次\",\"mark3\",\"mark4\",\r\n";
        return h;
    }

private slots:
    // Pinning the clock makes the suggested file name, which carries the day, predictable for
    // folderRemembered.
    void init() { Clock::set(QDateTime(QDate(2026, 12, 12), QTime(9, 0))); }
    void cleanup() { Clock::reset(); }
    void exactFileAndMessage();
    void folderRemembered();
    void fromAnotherViewWithSearchAndOrder();
    void unwritableFolder();
    void cancelledAndSuffix();
};

void TestExport::exactFileAndMessage()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    TMoney &s = w->ShouZhiStore;
    StoreFixture::addLedger(s, "2026-12-02", "支出", "餐饮", "1234.5", "和\"老王\"吃饭", "信用卡", "全家");
    StoreFixture::addLedger(s, "2026-12-01", "收入", "工资", "12000", "=1+1", "借记卡", "爸爸", "美元", "工资单");
    ledger(w.get())->ShowAll();
    QTemporaryDir out;
    const QString file = out.filePath("ledger.csv");
    exportTo(w.get(), file);
    QStringEncoder enc("GB18030");
    // Record 2 comes before record 1. A note starting with "=" gains a leading apostrophe, inner
    // quotes are doubled, and unset rate and foreign amount are written as "0".
    const QByteArray expected = enc.encode(
        header() +
        "\"2\",\"2026-12-01\",\"收入\",\"工资\",\"12000\",\"借记卡\",\"\",\"'=1+1\",\"爸爸\",\"工资单\",\"\",\"美元\",\"0\",\"0\",\"\",\"\",\"\",\"\",\r\n"
        "\"1\",\"2026-12-02\",\"支出\",\"餐饮\",\"1234.5\",\"信用卡\",\"\",\"和\"\"老王\"\"吃饭\",\"全家\",\"\",\"\",\"\",\"0\",\"0\",\"\",\"\",\"\",\"\",\r\n");
    QCOMPARE(read(file), expected);
    QCOMPARE(fx.texts(), QStringList{"收支数据导出成功。"});
    QCOMPARE(Messages::last().kind, Messages::Kind::Information);
    QVERIFY(Messages::last().onTop);
    // The folder is kept with native separators and no trailing separator.
    QCOMPARE(ReadIniString(w->User.MyIni, "Export", "ExportPath", ""), QDir::toNativeSeparators(QDir(out.path()).absolutePath()));
    QVERIFY(!ReadIniString(w->User.MyIni, "Export", "ExportPath", "").endsWith('/'));
}

void TestExport::folderRemembered()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    QTemporaryDir first, second;
    exportTo(w.get(), first.filePath("a.csv"));
    exportTo(w.get(), second.filePath("b.csv"));
    // Only the last two start paths belong to the two exports above.
    const QStringList starts = FileDialogs::startPaths().mid(FileDialogs::startPaths().size() - 2);
    // The first offers the program's folder, the next the folder of the one before.
    QCOMPARE(starts[0], QDir(w->Main.AppFolder).filePath("shouzhi_261212.csv"));
    QCOMPARE(starts[1], QDir(first.path()).filePath("shouzhi_261212.csv"));
    // The dialog still opens, but a cancelled export must not move the remembered folder.
    exportTo(w.get(), QString()); // cancelled: nothing changes
    QCOMPARE(FileDialogs::startPaths().last(), QDir(second.path()).filePath("shouzhi_261212.csv"));
}

void TestExport::fromAnotherViewWithSearchAndOrder()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    TMoney &s = w->ShouZhiStore;
    StoreFixture::addLedger(s, "2026-12-01", "支出", "餐饮", "30", "周末聚餐");
    StoreFixture::addLedger(s, "2026-12-02", "支出", "餐饮", "80", "聚餐加菜");
    StoreFixture::addLedger(s, "2026-12-03", "支出", "交通", "5", "公交");
    StoreFixture::addLedger(s, "2026-11-03", "支出", "餐饮", "99", "上月聚餐");
    ShouZhiView *v = ledger(w.get());
    // The month range drops the November record, and the keyword then drops the transport record,
    // which leaves two rows.
    v->QuickRange(1); // this month
    w->Action("actSearch")->trigger();
    auto *keyword = Find<QLineEdit>(w.get(), "txtSZSearchNoteKeyword");
    keyword->setText("聚餐");
    Find<QPushButton>(w.get(), "btnSZSearchNote")->click();
    // Ordered by amount, largest first, through the heading as a user does.
    StoreGridView *grid = v->grid();
    const int money = grid->grid()->columnIndex("money");
    // The header is clicked twice to reach largest-first order, which puts 80 before 30 in the
    // file.
    grid->horizontalHeader()->sectionClicked(money);
    grid->horizontalHeader()->sectionClicked(money);

    auto *other = new PlainTestView(*w, QStringLiteral("price"), w->pageMain);
    w->registerView(other);
    other->open(PlainTestView::Code);
    other->store()->InsertValues({"2026-12-01", "大米", "公斤", "5.98", "超市"});
    other->requery();
    // Even with another view current, the export still writes the ledger with its range, search
    // and order.
    QCOMPARE(w->Main.CurrentView, PlainTestView::Code);

    QTemporaryDir out;
    const QString file = out.filePath("found.csv");
    exportTo(w.get(), file);
    const QStringList lines = decoded(file).split("\r\n");
    QCOMPARE(lines.size(), 4); // captions, two records, and the empty text after the last CR LF
    QVERIFY(lines[0] + "\r\n" == header());
    QVERIFY(lines[1].contains("\"80\",") && lines[1].contains("聚餐加菜"));
    QVERIFY(lines[2].contains("\"30\",") && lines[2].contains("周末聚餐"));
    QCOMPARE(lines[3], QString());
    QVERIFY(!decoded(file).contains("大米"));
}

void TestExport::unwritableFolder()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    QTemporaryDir out;
    WriteIniString(w->User.MyIni, "Export", "ExportPath", out.path());
    // A plain file used as a folder in the path makes the write fail.
    const QString blocker = out.filePath("not-a-folder");
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    exportTo(w.get(), blocker + "/ledger.csv");
    QCOMPARE(fx.texts(), QStringList{"数据导出过程中发生错误。\r\n\r\n请检查导出路径是否可以写入，或者和作者联系。"});
    QCOMPARE(Messages::last().kind, Messages::Kind::Warning);
    QVERIFY(Messages::last().onTop);
    // A failed export keeps the earlier folder and leaves no partial or hidden file beside the
    // blocker.
    QCOMPARE(ReadIniString(w->User.MyIni, "Export", "ExportPath", ""), out.path());
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"not-a-folder"});
}

void TestExport::cancelledAndSuffix()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    exportTo(w.get(), QString());
    QVERIFY(fx.texts().isEmpty());
    // Cancelling shows nothing and never creates the ExportPath key.
    QVERIFY(!IniValueExists(w->User.MyIni, "Export", "ExportPath"));
    QTemporaryDir out;
    exportTo(w.get(), out.filePath("账本"));
    QVERIFY(QFileInfo::exists(out.filePath("账本.csv")));
    // A name without a suffix gets ".csv", and an empty ledger writes only the header.
    QCOMPARE(decoded(out.filePath("账本.csv")), header());
}

QTEST_MAIN(TestExport)
#include "tst_export.moc"
