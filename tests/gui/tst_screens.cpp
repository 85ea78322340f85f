#include "GuiFixture.h"
#include "StoreFixture.h"
#include "app/Clock.h"
#include "dialogs/TfrmShouZhiInput.h"
#include "views/ShouZhiView.h"

#include <QAction>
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

QTEST_MAIN(TestScreens)
#include "tst_screens.moc"
