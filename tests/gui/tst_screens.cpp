#include "GuiFixture.h"
#include "StoreFixture.h"
#include "app/Clock.h"
#include "dialogs/TfrmShouZhiInput.h"
#include "views/ShouZhiView.h"
#include "views/View.h"

#include <QAction>
#include <QTimer>
#include <QHeaderView>
#include <QScrollBar>
#include "store/SqliteDb.h"
#include "store/StoreGrid.h"
#include "widgets/StoreGridView.h"
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include "widgets/NumberBox.h"

// The installation has a font for the Chinese texts, and the windows draw
// them. With VELORA_SCREENSHOT_DIR set, the ledger, its range panel and the
// entry dialog are saved there as PNG files to be looked at.
class TestScreens : public QObject {
    Q_OBJECT
    static void save(QWidget *w, const QString &name)
    {
        const QString dir = qEnvironmentVariable("VELORA_SCREENSHOT_DIR");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        QTest::qWait(100); // let the layouts settle before the picture
        QVERIFY(w->grab().save(dir + "/" + name + ".png"));
    }
private slots:
    void chineseFontInstalled();
    void ledgerScreens();
    void windowFont_data();
    void windowFont();
    void noteTakesSpareWidth();
    void noteShownWhenTheLedgerOpensWithRecords_data();
    void noteShownWhenTheLedgerOpensWithRecords();
    void longRecordNumbersShownWhole();
    void everyViewFitsASmallScreen();
};

void TestScreens::chineseFontInstalled()
{
    QVERIFY2(!QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty(),
             "no font for simplified Chinese is installed");
    // The glyphs of a label are drawn: its image is not all background.
    QLabel label(QStringLiteral("收入: 1,234.50"));
    label.resize(200, 30);
    const QImage img = label.grab().toImage();
    const QRgb bg = img.pixel(0, 0);
    int ink = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) ink += img.pixel(x, y) != bg;
    QVERIFY(ink > 50);
}

void TestScreens::ledgerScreens()
{
    GuiFixture fx;
    Clock::set(QDateTime(QDate(2026, 12, 12), QTime(9, 0)));
    auto w = fx.loggedIn();
    w->resize(1049, 692);
    TMoney &s = w->ShouZhiStore;
    StoreFixture::addLedger(s, "2026-12-01", "收入", "工资", "12000", "十二月工资", "借记卡", "全家");
    StoreFixture::addLedger(s, "2026-12-02", "支出", "买菜", "86.5", "菜市场", "现金", "全家");
    StoreFixture::addLedger(s, "2026-12-03", "支出", "孩子", "1280", "钢琴课学费", "信用卡", "孩子");
    StoreFixture::addLedger(s, "2026-12-05", "支出", "餐饮", "238", "周末和爸妈吃饭", "信用卡", "孝敬长辈");
    StoreFixture::addLedger(s, "2026-12-06", "支出", "交通", "300", "加油", "借记卡", "爸爸");
    StoreFixture::addLedger(s, "2026-12-08", "支出", "房租物业", "3500", "十二月房租", "借记卡", "全家", {}, "每月房租");
    StoreFixture::addLedger(s, "2026-12-10", "收入", "投资收益", "356.78", "基金分红", "借记卡", "妈妈");
    w->Action("actShouZhiQueryThisMonth")->trigger();
    QCOMPARE(Find<QLabel>(w.get(), "panYuE")->text(), QStringLiteral("余额: 6,952.28"));
    save(w.get(), "ledger");
    w->Action("actShouZhiDateRange")->trigger();
    QVERIFY(Find<QWidget>(w.get(), "panShouZhiDateRange")->isVisible());
    save(w.get(), "ledger-range-panel");
    w->CloseRangePanels();
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        d->txtMoney->setValue(45.5);
        d->txtNote->setText("午饭");
        QTest::qWait(50);
        save(d, "entry-dialog");
        d->close();
    });
    w->actInsertRecord->trigger();
    Clock::reset();
}

void TestScreens::windowFont_data()
{
    // The windows follow the desktop's font size where the user chose a
    // larger one; 宋体 where it is installed; never below 9 pt.
    QTest::addColumn<QStringList>("families");
    QTest::addColumn<double>("desktop");
    QTest::addColumn<QString>("family");
    QTest::addColumn<double>("points");
    QTest::newRow("宋体, 9 pt desktop") << QStringList{"Arial", "宋体"} << 9.0 << "宋体" << 9.0;
    QTest::newRow("宋体, 14 pt desktop") << QStringList{"宋体"} << 14.0 << "宋体" << 14.0;
    QTest::newRow("SimSun, 12 pt desktop") << QStringList{"SimSun"} << 12.0 << "SimSun" << 12.0;
    QTest::newRow("no 宋体, 16 pt desktop") << QStringList{"Arial"} << 16.0 << "Desktop Sans" << 16.0;
    QTest::newRow("tiny desktop font") << QStringList{"宋体"} << 7.0 << "宋体" << 9.0;
}

void TestScreens::windowFont()
{
    QFETCH(QStringList, families);
    QFETCH(double, desktop);
    QFETCH(QString, family);
    QFETCH(double, points);
    QFont d(QStringLiteral("Desktop Sans"));
    d.setPointSizeF(desktop);
    const QFont f = TfrmMain::WindowFont(families, d);
    QCOMPARE(f.family(), family);
    QCOMPARE(f.pointSizeF(), points);
}

void TestScreens::noteTakesSpareWidth()
{
    // At 1920×1080 the ledger leaves no third of its width blank: 说明 takes it.
    GuiFixture fx;
    Clock::set(QDateTime(QDate(2026, 12, 12), QTime(9, 0)));
    auto w = fx.loggedIn();
    StoreFixture::addLedger(w->ShouZhiStore, "2026-12-01", "支出", "餐饮", "20", "午饭");
    w->Action("actShouZhiQueryThisMonth")->trigger();
    StoreGridView *grid = w->ViewFor(ViewShouZhi)->gridView();
    const int note = grid->grid()->columnIndex("note");
    QVERIFY(note >= 0);
    auto used = [&] {
        int sum = 0;
        for (int c = 0; c < grid->horizontalHeader()->count(); ++c)
            if (!grid->isColumnHidden(c)) sum += grid->columnWidth(c);
        return sum;
    };
    w->resize(1000, 700);
    QApplication::processEvents();
    const int natural = grid->columnWidth(note);
    QVERIFY(natural < 400);
    w->resize(1920, 1040);
    QTRY_VERIFY(grid->viewport()->width() > 1500);
    QTRY_VERIFY2(used() >= grid->viewport()->width() - 1,
                 qPrintable(QStringLiteral("%1 of %2 px used").arg(used()).arg(grid->viewport()->width())));
    QVERIFY(grid->columnWidth(note) > natural);
    QCOMPARE(grid->horizontalScrollBar()->maximum(), 0);
    save(w.get(), "ledger-1920");
    // Back in a small window the note keeps its own width; the grid scrolls.
    w->resize(1000, 700);
    QTRY_COMPARE(grid->columnWidth(note), natural);
    // A new query keeps the rule.
    w->resize(1920, 1040);
    w->Action("actShouZhiQueryThisMonth")->trigger();
    QTRY_VERIFY(used() >= grid->viewport()->width() - 1);
    Clock::reset();
}

void TestScreens::noteShownWhenTheLedgerOpensWithRecords_data()
{
    QTest::addColumn<QSize>("window");
    QTest::newRow("1024×768") << QSize(1024, 740);
    QTest::newRow("1280×800") << QSize(1280, 770);
    QTest::newRow("1920×1080") << QSize(1920, 1040);
}

void TestScreens::noteShownWhenTheLedgerOpensWithRecords()
{
    // A family's second evening: the ledger opens at login with the records
    // of the first, and 说明 is among its columns, wide enough for its text.
    QFETCH(QSize, window);
    GuiFixture fx;
    const QString text = QStringLiteral("和同事一起吃午饭");
    {
        auto first = fx.loggedIn();
        StoreFixture::addLedger(first->ShouZhiStore, "2026-12-01", "支出", "餐饮", "20", text);
    }
    auto w = fx.loggedIn();
    w->resize(window);
    StoreGridView *grid = w->ViewFor(ViewShouZhi)->gridView();
    QTRY_COMPARE(grid->grid()->rowCount(), 1);
    const int note = grid->grid()->columnIndex("note");
    QVERIFY(note >= 0);
    QVERIFY(!grid->isColumnHidden(note));
    const int need = QFontMetrics(grid->font()).horizontalAdvance(text);
    QTRY_VERIFY2(grid->columnWidth(note) >= need,
                 qPrintable(QStringLiteral("说明 %1 px wide, its text %2 px").arg(grid->columnWidth(note)).arg(need)));
}

void TestScreens::longRecordNumbersShownWhole()
{
    // A computer that joined a shared ledger numbers its records with ten digits.
    GuiFixture fx;
    auto w = fx.loggedIn();
    StoreFixture::addLedger(w->ShouZhiStore, "2026-12-01", "支出", "餐饮", "20", "午饭");
    QCOMPARE(w->ShouZhiStore.Connection().exec(SqlClause::Raw("UPDATE shouzhi SET id=1353048320 WHERE id=1")), 1);
    w->Action("actShouZhiQueryAll")->trigger();
    StoreGridView *grid = w->ViewFor(ViewShouZhi)->gridView();
    const int id = grid->grid()->columnIndex("id");
    QVERIFY(id >= 0);
    QVERIFY(grid->grid()->rowCount() >= 1);
    QVERIFY2(grid->columnWidth(id) >= grid->fontMetrics().horizontalAdvance("1353048320"),
             qPrintable(QStringLiteral("序号 is %1 px").arg(grid->columnWidth(id))));
}

void TestScreens::everyViewFitsASmallScreen()
{
    // At 1024×768 every view of the main window still fits: the window's
    // smallest size stays within the screen whatever view is shown.
    GuiFixture fx;
    auto w = fx.loggedIn();
    w->resize(1024, 740);
    // A view that asks something on opening is answered by closing the question.
    QTimer closer;
    connect(&closer, &QTimer::timeout, [] {
        if (QWidget *m = QApplication::activeModalWidget()) {
            qWarning("closing %s", qPrintable(m->objectName()));
            m->close();
        }
    });
    closer.start(200);
    // The views of the household's records (the fund views fetch from the fund server first).
    for (const char *command : {"actFuncShouZhi", "actFuncSZKind", "actFuncMAK", "actFuncTrend", "actFuncTrans",
                                "actFuncBudget", "actFuncPrice"}) {
        const QString open = QString::fromLatin1(command);
        bool registered = false;
        for (View *v : w->Views()) registered |= v->openCommand() == open;
        if (!registered) continue;
        w->Action(open)->trigger();
        QApplication::processEvents();
        const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
        QVERIFY2(least.width() <= 1024 && least.height() <= 740,
                 qPrintable(QStringLiteral("%1 needs %2×%3").arg(open).arg(least.width()).arg(least.height())));
    }
}

QTEST_MAIN(TestScreens)
#include "tst_screens.moc"
