/*
 * Opens the setup pages, the print preview, the toolbar dialog and the about box over a ledger of
 * five records. save first checks that each window draws more than one colour, then writes a PNG
 * when VELORA_SCREENSHOT_DIR is set. Facts gives the about box fixed system details.
 */
#include "GuiFixture.h"
#include "StoreFixture.h"
#include "about/TfrmAbout.h"
#include "app/Clock.h"
#include "dialogs/TfrmCustomToolbar.h"
#include "platform/SystemFacts.h"
#include "print/TfrmPrintPreview.h"
#include "setup/TfrmSetup.h"
#include "views/ShouZhiView.h"

#include <QAction>
#include <QDir>
#include <QButtonGroup>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

// The windows of the services draw their Chinese texts. With
// VELORA_SCREENSHOT_DIR set, the settings pages, a print preview, the toolbar
// dialog and the about box are saved there as PNG files to be looked at.
class TestScreensServices : public QObject {
    Q_OBJECT
    static void save(QWidget *w, const QString &name)
    {
        QTest::qWait(100); // let the layouts settle before the picture
        const QImage img = w->grab().toImage();
        // Something is drawn: not one colour all over.
        int ink = 0;
        // The background is taken two pixels in from the bottom-right corner. Every third pixel in
        // each direction is sampled, and more than 100 differing samples are required.
        const QRgb bg = img.pixel(img.width() - 2, img.height() - 2);
        for (int y = 0; y < img.height(); y += 3)
            for (int x = 0; x < img.width(); x += 3) ink += img.pixel(x, y) != bg;
        // The picture's name in the failure message shows which window drew nothing.
        QVERIFY2(ink > 100, qPrintable(name));
        const QString dir = qEnvironmentVariable("VELORA_SCREENSHOT_DIR");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        QVERIFY(img.save(dir + "/" + name + ".png"));
    }
    struct Facts : ISystemFactsSource {
        SystemFacts read() const override
        {
            // qint64(2) << 30 is 2,147,483,648.
            return {"Debian GNU/Linux", "12", "Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz", "2400", 2, qint64(2) << 30};
        }
    };
private slots:
    void servicesScreens();
};

void TestScreensServices::servicesScreens()
{
    GuiFixture fx;
    Clock::set(QDateTime(QDate(2026, 12, 12), QTime(9, 0)));
    auto w = fx.loggedIn();
    w->resize(1049, 692);
    TMoney &s = w->ShouZhiStore;
    StoreFixture::addLedger(s, "2026-12-01", "收入", "工资", "12000", "十二月工资", "借记卡", "全家");
    StoreFixture::addLedger(s, "2026-12-02", "支出", "买菜", "86.5", "菜市场", "现金", "全家");
    StoreFixture::addLedger(s, "2026-12-03", "支出", "孩子", "1280", "钢琴课学费", "信用卡", "孩子");
    StoreFixture::addLedger(s, "2026-12-08", "支出", "房租物业", "3500", "十二月房租", "借记卡", "全家", {}, "每月房租");
    StoreFixture::addLedger(s, "2026-12-10", "收入", "投资收益", "356.78", "基金分红", "借记卡", "妈妈");
    // Shows every ledger record in the view before the dialogs are opened.
    static_cast<ShouZhiView *>(w->ViewFor(ViewShouZhi))->ShowAll();

    OnModal<TfrmSetup>([&](TfrmSetup *d) {
        d->resize(600, 460);
        save(d, "setup-lists");
        d->listButtons->button(TfrmSetup::kAccountList)->click();
        save(d, "setup-lists-accounts");
        d->pageSetup->setCurrentIndex(1);
        save(d, "setup-ledger");
        d->pageSetup->setCurrentIndex(2);
        // A two-character password is shown only for the picture, then cleared before closing.
        d->txtPassword->setText("ab");
        save(d, "setup-user");
        d->txtPassword->clear();
        d->btnClose->click();
    });
    w->Action("actFuncSetup")->trigger();

    OnModal<TfrmPrintPreview>([&](TfrmPrintPreview *d) {
        d->resize(900, 700);
        d->fitWidth();
        save(d, "print-preview");
        d->findChild<QAction *>("actPreviewLandscape")->trigger();
        save(d, "print-preview-landscape");
        d->close();
    });
    w->Action("actFuncPrintPreview")->trigger();

    OnModal<TfrmCustomToolbar>([&](TfrmCustomToolbar *d) {
        // Item 6 is unticked and row 5 made current, so the picture shows both states.
        d->lstToolbarControls->item(6)->setCheckState(Qt::Unchecked);
        d->lstToolbarControls->setCurrentRow(5);
        save(d, "toolbar-dialog");
        d->close();
    });
    w->Action("actFuncCustomToolbar")->trigger();

    // The fixed Facts are installed before the about box opens.
    w->SetSystemFacts(std::make_unique<Facts>());
    OnModal<TfrmAbout>([&](TfrmAbout *d) {
        save(d, "about-version");
        d->pageAbout->setCurrentIndex(1);
        save(d, "about-contact");
        d->close();
    });
    w->Action("actFuncAbout")->trigger();
    Clock::reset();
}

QTEST_MAIN(TestScreensServices)
#include "tst_screens_services.moc"
