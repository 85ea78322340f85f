/*
 * Fills the transfer, budget and goods-price stores with sample rows, opens each view and its
 * entry dialog, checks a few counts and derived numbers, and takes pictures. Every slot builds its
 * own fixture and logged-in window, and init pins the clock to 2026-12-12. Each dialog is handled
 * by an OnModal callback registered before the action that opens it; the callback fills the
 * fields, saves a picture and closes the dialog without saving. Pictures are written only when
 * VELORA_SCREENSHOT_DIR is set.
 */
#include "GuiFixture.h"
#include "StoreFixture.h"
#include "app/Clock.h"
#include "dialogs/GoodsPricePanel.h"
#include "dialogs/TfrmBudgetInput.h"
#include "dialogs/TfrmShouZhiInput.h"
#include "dialogs/TfrmPriceInput.h"
#include "dialogs/TfrmTransInput.h"
#include "dialogs/TfrmTransInputFirstMoney.h"
#include "settings/IniFile.h"
#include "store/StoreGrid.h"
#include "views/BudgetView.h"
#include "views/PriceView.h"
#include "views/TransView.h"
#include "widgets/NumberBox.h"
#include "widgets/StoreGridView.h"

#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QToolButton>

// The transfers with their balances, the budgets and the goods prices as a
// family sees them, with rows. With VELORA_SCREENSHOT_DIR set, every window
// is saved there as a PNG file to be looked at (run under xvfb-run to have
// the whole screen taken as well).
class TestScreensAccounts : public QObject {
    Q_OBJECT
    static void save(QWidget *w, const QString &name)
    {
        // Without the variable only the assertions run and nothing is written.
        const QString dir = qEnvironmentVariable("VELORA_SCREENSHOT_DIR");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        QTest::qWait(150); // let the layouts settle before the picture
        QVERIFY(w->grab().save(dir + "/" + name + ".png"));
        // The whole screen too, floating panels and all, when there is one.
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            QProcess::execute("import", {"-window", "root", dir + "/" + name + "-screen.png"});
    }
private slots:
    // The fixed date keeps the month shown in the pictures and the month compared in budgets on
    // December 2026.
    void init() { Clock::set(QDateTime(QDate(2026, 12, 12), QTime(9, 0))); }
    void cleanup() { Clock::reset(); }
    void transfersAndBalances();
    void budgets();
    void prices();
    void pricePanel();
};

void TestScreensAccounts::transfersAndBalances()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    w->resize(1049, 692);
    // The transfer store is opened in the user's folder under the name "trans" before rows are
    // inserted into it.
    w->TransStore.Open(w->User.UserFolder, "trans");
    auto transfer = [&](const char *date, const char *from, const char *to, const char *money, const char *note) {
        // Twelve values per row: date, source, destination, amount and note, then fixed blanks and
        // zeros.
        w->TransStore.InsertValues({date, from, to, money, note, "", "", "0", "0", "", "", ""});
    };
    transfer("2026-12-01", "工商银行借记卡", "支付宝", "2000", "月初转入零花");
    transfer("2026-12-03", "支付宝", "微信零钱", "300", "");
    transfer("2026-12-05", "工商银行借记卡", "招商银行信用卡", "4580.66", "还信用卡");
    transfer("2026-12-08", "现金", "建设银行借记卡", "1000", "存钱");
    transfer("2026-12-10", "建设银行借记卡", "现金", "500", "取现");
    // Opening balances are written to the trans_firstmoney section, keyed by account name.
    WriteIniFloat(w->User.MyIni, "trans_firstmoney", "工商银行借记卡", 35000);
    WriteIniFloat(w->User.MyIni, "trans_firstmoney", "招商银行信用卡", -4580.66);
    WriteIniFloat(w->User.MyIni, "trans_firstmoney", "现金", 1200);
    w->Action("actFuncTrans")->trigger();
    // Five rows, one for each inserted transfer.
    QCOMPARE(static_cast<TransView *>(w->ViewFor(ViewTrans))->grid()->grid()->rowCount(), 5);
    save(w.get(), "transfers");
    Find<QAction>(w.get(), "actTransBal")->trigger();
    QCOMPARE(w->windowTitle(), QStringLiteral("Velora-理财账本-转账账户余额"));
    save(w.get(), "balances");
    Find<QAction>(w.get(), "actTransBal")->trigger();
    OnModal<TfrmTransInput>([&](TfrmTransInput *d) {
        d->cboFromKind->setCurrentIndex(1);
        d->cboToKind->setCurrentIndex(4);
        // A five-digit amount with decimals shows how wide numbers look in the dialog.
        d->txtMoney->setValue(99999.99);
        d->txtNote->setText("工资转存");
        save(d, "transfer-dialog");
        d->close();
    });
    w->actInsertRecord->trigger();
    OnModal<TfrmTransInputFirstMoney>([&](TfrmTransInputFirstMoney *d) {
        d->lstTransKind->setCurrentRow(3);
        save(d, "opening-balances-dialog");
        d->close();
    });
    Find<QAction>(w.get(), "actTransFirstMoney")->trigger();
}

void TestScreensAccounts::budgets()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    w->resize(1049, 692);
    TMoney &s = w->ShouZhiStore;
    StoreFixture::addLedger(s, "2026-12-02", "支出", "餐饮", "1588");
    StoreFixture::addLedger(s, "2026-12-03", "支出", "交通", "320");
    StoreFixture::addLedger(s, "2026-12-04", "支出", "服装", "1290");
    StoreFixture::addLedger(s, "2026-12-05", "支出", "医疗", "-45");
    StoreFixture::addLedger(s, "2026-12-06", "支出", "孩子", "2400");
    w->BudgetStore.Open(w->User.UserFolder, "budget");
    auto budget = [&](const char *sub, const char *money, const char *note) {
        // Thirteen values: year, month, sub-kind, budget amount, two zeros, note, then blanks.
        w->BudgetStore.InsertValues({"2026", "12", sub, money, "0", "0", note, "", "", "", "", "", ""});
    };
    budget("餐饮", "2000", "一家三口");
    budget("交通", "400", "");
    budget("服装", "1000", "冬衣");
    budget("医疗", "300", "");
    budget("孩子", "2400", "钢琴课");
    budget("旅游", "0", "今年不出门");
    w->Action("actFuncBudget")->trigger();
    // Six rows, one per budget, including the zero budget for 旅游.
    QCOMPARE(static_cast<BudgetView *>(w->ViewFor(ViewBudget))->grid()->grid()->rowCount(), 6);
    save(w.get(), "budgets");
    Find<QAction>(w.get(), "actBudgetDateRange")->trigger();
    QVERIFY(Find<QFrame>(w.get(), "panBudgetDateRange")->isVisible());
    save(w.get(), "budgets-month-panel");
    w->CloseRangePanels();
    OnModal<TfrmBudgetInput>([&](TfrmBudgetInput *d) {
        // The dialog is activated before the focus changes and typing below.
        QVERIFY(ActivateWindow(d));
        d->cboSubKind->setCurrentIndex(0);
        d->txtMoneyBudget->setFocus();
        d->txtMoneyBudget->setText("1800");
        d->txtNote->setFocus();
        d->txtNote->setText("过节多一点");
        // 88.22 matches the 1588 spent on 餐饮 against the new 1800 budget: 1588 / 1800 = 0.8822.
        // The check is made after focus has moved to the note.
        QCOMPARE(d->txtPercent->text(), QStringLiteral("88.22"));
        save(d, "budget-dialog");
        d->close();
    });
    w->actInsertRecord->trigger();
}

void TestScreensAccounts::prices()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    w->resize(1049, 692);
    auto price = [&](const char *date, const char *goods, const char *unit, const char *p, const char *note) {
        // Five values: date, goods name, unit, price and note.
        w->PriceStore.InsertValues({date, goods, unit, p, note});
    };
    price("2026-10-03", "鸡蛋", "斤", "4.2", "菜市场");
    price("2026-11-05", "鸡蛋", "斤", "4.5", "");
    price("2026-11-20", "大米", "袋", "59.9", "东北大米10斤");
    price("2026-12-01", "汽油", "升", "7.86", "92#");
    price("2026-12-02", "牛奶", "盒", "3.5", "");
    w->Action("actFuncPrice")->trigger();
    save(w.get(), "prices");
    Find<QAction>(w.get(), "actPriceSearchGoodsName")->trigger();
    Find<QLineEdit>(w.get(), "txtPriceGoodsName")->setText("蛋");
    QTest::keyClick(Find<QLineEdit>(w.get(), "txtPriceGoodsName"), Qt::Key_Return);
    // The search text "蛋" matches both 鸡蛋 rows and no other goods.
    QCOMPARE(static_cast<PriceView *>(w->ViewFor(ViewPrice))->grid()->grid()->rowCount(), 2);
    save(w.get(), "prices-search");
    OnModal<TfrmPriceInput>([&](TfrmPriceInput *d) {
        d->cboGoodsName->setEditText("鸡蛋");
        // setEditText does not emit activated, so the signal is emitted by hand, with -1 as there
        // is no list index.
        emit d->cboGoodsName->activated(-1);
        d->txtMoney->setValue(4.6);
        save(d, "price-dialog");
        d->close();
    });
    w->actInsertRecord->trigger();
}

void TestScreensAccounts::pricePanel()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    w->PriceStore.InsertValues({"2026-10-03", "鸡蛋", "斤", "4.2", ""});
    w->PriceStore.InsertValues({"2026-11-05", "鸡蛋", "斤", "4.5", ""});
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        QVERIFY(ActivateWindow(d));
        // Opens the goods price panel inside the entry dialog.
        d->btnPrincMode->click();
        GoodsPricePanel *p = d->PricePanel;
        p->cboGoodsName->setCurrentIndex(p->cboGoodsName->findText("鸡蛋"));
        // The signal is emitted with the found index, as when the user picks the item from the
        // list.
        emit p->cboGoodsName->activated(p->cboGoodsName->currentIndex());
        p->txtGoodsPrice->setFocus();
        QTest::keyClicks(p->txtGoodsPrice, "4.5");
        p->txtGoodsCount->setFocus();
        QTest::keyClicks(p->txtGoodsCount, "2");
        // Price 4.5 times count 2 gives 9.0 in the dialog's amount box.
        QCOMPARE(d->txtMoney->value(), 9.0);
        save(d, "entry-dialog-price-panel");
        p->ClosePanel();
        // A second picture after ClosePanel shows the dialog without the panel.
        save(d, "entry-dialog-after-price-panel");
        d->close();
    });
    w->actInsertRecord->trigger();
}

QTEST_MAIN(TestScreensAccounts)
#include "tst_screens_accounts.moc"
