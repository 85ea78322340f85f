/*
 * Runs the fund entry dialog inside a logged-in main window, against FundFixture's loopback fund
 * server. Each test builds its own fixture and opens the fund view through fundWindow. It then
 * works inside the modal dialog through inDialog, which hands over the dialog once it is active
 * and closes it afterwards if it is still open. Outcomes are read back from the fund table (rows),
 * from the user's list file (ReadList), from the messages shown (GuiFixture, Messages) and from
 * the server's request log. init pins the clock to 2026-12-13 09:00, so the opening date and every
 * NAV request date are fixed; cleanup undoes that after each test.
 */
#include "AccessibleNames.h"
#include "FundFixture.h"
#include "app/Clock.h"
#include "dialogs/TfrmFundInput.h"
#include "funds/FundNumberBox.h"
#include "settings/NumberedList.h"
#include "store/StoreGrid.h"
#include "views/FundView.h"
#include "widgets/FormHelpers.h"
#include "widgets/StoreGridView.h"

#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

// The fund entry dialog: both modes, the fee arithmetic of its calculators
// and what is saved, their refusals in order, the code box's name lookup,
// NAV query and list growth, the search panel, "继续增加", change mode,
// the zero question, the number boxes and the accessible names.
class TestFundInput : public QObject {
    Q_OBJECT

    static void save(QWidget *w, const QString &name)
    {
        // Screenshots are taken only when VELORA_SCREENSHOT_DIR is set; otherwise save returns at
        // once and a normal run writes no files.
        const QString dir = qEnvironmentVariable("VELORA_SCREENSHOT_DIR");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        // Lets pending paint events run first, so the grab shows the widget as it has settled
        // rather than half-drawn.
        QTest::qWait(100);
        // A failing QVERIFY inside this helper records the failure and returns from save only; the
        // calling test keeps running.
        QVERIFY(w->grab().save(dir + "/" + name + ".png"));
    }
    // A logged-in window showing the fund view (the fund data downloaded).
    static std::unique_ptr<TfrmMain> fundWindow(FundFixture &fx)
    {
        // Logging in and opening the fund view can show messages and send requests. Both logs are
        // cleared so each test counts only what its own steps cause, which several of them need:
        // they assert that no request or exactly one request was made.
        auto w = fx.loggedIn();
        w->Action("actFuncFund")->trigger();
        Messages::clear();
        fx.web.clearRequests();
        return w;
    }
    // Runs `action` in the add (or change) dialog.
    static void inDialog(TfrmMain *w, bool change, std::function<void(TfrmFundInput *)> action)
    {
        // The handler must be registered before the action is triggered, because the dialog runs
        // modally and the trigger call does not return until the dialog closes.
        OnModal<TfrmFundInput>([action](TfrmFundInput *d) {
            // Focus moves (and a number box shows its thousands marks on
            // leaving) only in the active window: a busy machine may grant
            // that a moment after the dialog appears.
            if (!QTest::qWaitForWindowActive(d)) qWarning("the fund dialog never became active");
            // Every QVERIFY inside the action returns from this lambda only, so the dialog is
            // still closed below and the trigger can return.
            action(d);
            // A save that quits has already hidden the dialog; closing it again is skipped.
            // Otherwise this close is what ends the modal run.
            if (d->isVisible()) d->close();
        });
        (change ? w->actEditRecord : w->actInsertRecord)->trigger();
    }
    // The saved rows: the named columns joined by ",", in id order.
    static QStringList rows(TfrmMain *w, const QString &columns)
    {
        QStringList out;
        // "order by id" keeps the rows in insertion order, so several saved records can be
        // compared as one list.
        w->FundStore.QueryRows(SqlClause::Raw("select " + columns + " from fund order by id"), columns, out);
        return out;
    }
    // Fails the calling test when the text is not an item of the box, instead of going on with
    // whatever was chosen before.
    static void choose(QComboBox *box, const QString &text) { QVERIFY(SelectComboText(box, text)); }
    // Gives an empty string when nothing in the dialog holds the focus, so a comparison against a
    // box's object name then fails plainly.
    static QString focused(QDialog *d) { return d->focusWidget() ? d->focusWidget()->objectName() : QString(); }

private slots:
    // "Now" is Sunday 2026-12-13 for every test: the date box opens on it, the calendar's 今天
    // returns to it, and NAV queries send date=2026-12-13.
    void init() { Clock::set(QDateTime(QDate(2026, 12, 13), QTime(9, 0))); }
    void cleanup() { Clock::reset(); }
    void openingInAddMode();
    void feeArithmeticSaved_data();
    void feeArithmeticSaved();
    void shareCalculatorRefusals();
    void moneyCalculatorRefusals();
    void continueAddingThreeTimes();
    void codeBoxLookupNavQueryAndNewEntry();
    void failedNavQueryKeepsTheBox();
    void quoteRefused();
    void navOfAnotherDayIsSaid();
    void savingChecksRatioAndNav_data();
    void savingChecksRatioAndNav();
    void quoteCheckedBeforeEverySave_data();
    void quoteCheckedBeforeEverySave();
    void searchPanel();
    void changeModeKeepsWhatIsStored();
    void zeroAmountQuestion();
    void numberBoxes();
    void keyboardOnlyPurchase();
    void accessibleNames();
};

void TestFundInput::openingInAddMode()
{
    FundFixture fx;
    auto w = fundWindow(fx);
    inDialog(w.get(), false, [&](TfrmFundInput *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("Velora-理财账本-基金-增加记录"));
        QCOMPARE(d->btnSaveQuit->text(), QStringLiteral("增加后确认"));
        QCOMPARE(d->btnSaveRecord->text(), QStringLiteral("继续增加"));
        QVERIFY(!d->btnSaveRecord->isHidden());
        // The trade date starts at the pinned day.
        QCOMPARE(d->datDate->date(), QDate(2026, 12, 13));
        QCOMPARE(focused(d), QStringLiteral("datDate"));
        QCOMPARE(d->cboFundKind->currentText(), QStringLiteral("开放式基金"));
        // Only two operations are offered when adding. A stored 分红 record still shows its
        // operation in change mode (see changeModeKeepsWhatIsStored).
        QCOMPARE(d->cboOpKind->count(), 2);
        QCOMPARE(d->cboOpKind->currentText(), QStringLiteral("认/申购"));
        QCOMPARE(d->cboQianHouDuan->currentText(), QStringLiteral("前端"));
        QCOMPARE(d->cboBonusKind->currentIndex(), -1);
        QVERIFY(!d->cboBonusKind->isEnabled());
        // The "0" here is edit text, not a chosen item: the index below stays -1 even though the
        // list holds four ratios.
        QCOMPARE(d->cboFundRatio->currentText(), QStringLiteral("0"));
        QCOMPARE(d->cboFundRatio->count(), 4); // 0, 0.6, 1.2, 1.5
        QCOMPARE(d->cboFundRatio->currentIndex(), -1);
        QCOMPARE(d->cboFundCode->currentText(), QString());
        QCOMPARE(d->txtFundNet->text(), QStringLiteral("0"));
        QVERIFY(!d->btnCalFundShare->isHidden());
        QVERIFY(d->btnCalFundMoney->isHidden());
        QVERIFY(d->txtVLR->isHidden());
        QVERIFY(d->lblVLR->isHidden());
        // The name is only filled in by lookup. With ClickFocus, Tab passes over the name box, so
        // keyboard entry never stops there.
        QVERIFY(d->txtFundName->isReadOnly());
        QCOMPARE(d->txtFundName->focusPolicy(), Qt::ClickFocus);
        // The redemption rule swaps the calculators.
        choose(d->cboOpKind, "赎回");
        // Picking the operation is followed by an explicit OperationRules call, as in every test
        // here that switches to 赎回, before the test relies on which calculator is shown.
        d->OperationRules();
        QVERIFY(d->btnCalFundShare->isHidden());
        QVERIFY(!d->btnCalFundMoney->isHidden());
        QVERIFY(d->txtFundMoney->isEnabled() && d->txtFundShare->isEnabled() && d->cboFundRatio->isEnabled());
        QCOMPARE(d->pageFundHelp->tabText(0), QStringLiteral("开放式基金-认/申购"));
        QCOMPARE(d->pageFundHelp->tabText(1), QStringLiteral("开放式基金-赎回"));
        QCOMPARE(d->panFundNameShort->title(), QStringLiteral("基金代码名称搜索"));
        // The calendar's "今天".
        d->datDate->setDate(QDate(2026, 1, 2));
        Find<QPushButton>(d->datDate->calendarWidget(), "btnCalendarToday")->click();
        QCOMPARE(d->datDate->date(), QDate(2026, 12, 13));
    });
}

void TestFundInput::feeArithmeticSaved_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("ratio");
    QTest::addColumn<QString>("input"); // the amount (purchase) or the shares (redemption)
    QTest::addColumn<QString>("nav");
    // Computed values are shown with thousands marks, while the database keeps plain numbers; the
    // two columns hold both forms.
    QTest::addColumn<QString>("shown"); // the computed box as shown
    QTest::addColumn<QString>("saved"); // fundmoney,fundshare,vlr
    // The expected shares match 10000 / 1.015 = 9852.22, then / 1.2345 = 7,980.73. The fee is
    // taken out of the amount before it is divided by the NAV.
    QTest::newRow("front-end 1.5") << "认/申购" << "前端" << "1.5" << "10000" << "1.2345" << "7,980.73"
                                   << "10000,7980.73,88.67";
    // 10000 / 1.2345 = 8,100.45: in back-end mode the purchase shares take no fee off, whatever
    // the ratio.
    QTest::newRow("back-end") << "认/申购" << "后端" << "1.5" << "10000" << "1.2345" << "8,100.45" << "10000,8100.45,0";
    // With ratio 0 the shares equal the back-end figure, while the vlr saved differs from the
    // other rows.
    QTest::newRow("front-end ratio 0") << "认/申购" << "前端" << "0" << "10000" << "1.2345" << "8,100.45"
                                       << "10000,8100.45,-60";
    // 10000 / 1.006 = 9940.36, and / 1.2345 = 8,052.13.
    QTest::newRow("front-end ratio 0.6") << "认/申购" << "前端" << "0.6" << "10000" << "1.2345" << "8,052.13"
                                         << "10000,8052.13,0";
    // 5000 shares × 1.3 = 6500, less 0.5 % = 6,467.5. The two redemption rows expect the same
    // figure in either fee mode.
    QTest::newRow("redemption front-end") << "赎回" << "前端" << "0.5" << "5000" << "1.3" << "6,467.5"
                                          << "6467.5,5000,0";
    QTest::newRow("redemption back-end") << "赎回" << "后端" << "0.5" << "5000" << "1.3" << "6,467.5"
                                         << "6467.5,5000,0";
}

void TestFundInput::feeArithmeticSaved()
{
    QFETCH(QString, op);
    QFETCH(QString, mode);
    QFETCH(QString, ratio);
    QFETCH(QString, input);
    QFETCH(QString, nav);
    QFETCH(QString, shown);
    QFETCH(QString, saved);
    FundFixture fx;
    auto w = fundWindow(fx);
    // For a purchase the amount is the input and the share calculator fills the shares; for a
    // redemption the shares are the input and the money calculator fills the amount.
    const bool buy = op == "认/申购";
    inDialog(w.get(), false, [&](TfrmFundInput *d) {
        choose(d->cboOpKind, op);
        d->OperationRules();
        choose(d->cboQianHouDuan, mode);
        d->cboFundRatio->setEditText(ratio);
        d->txtFundNet->setText(nav);
        (buy ? d->txtFundMoney : d->txtFundShare)->setText(input);
        (buy ? d->btnCalFundShare : d->btnCalFundMoney)->click();
        // No message means the calculation passed every check.
        QVERIFY(Messages::shown().isEmpty());
        QCOMPARE((buy ? d->txtFundShare : d->txtFundMoney)->text(), shown);
        d->btnSaveQuit->click();
        QVERIFY(!d->isVisible());
    });
    // The saved row holds plain numbers without thousands marks, whatever the boxes showed.
    QCOMPARE(rows(w.get(), "fundmoney,fundshare,vlr"), QStringList{saved});
    QCOMPARE(rows(w.get(), "fundop,fundqianhou,fundratio,fundkind"),
             QStringList{op + "," + mode + "," + ratio + ",开放式基金"});
}

void TestFundInput::shareCalculatorRefusals()
{
    FundFixture fx;
    auto w = fundWindow(fx);
    inDialog(w.get(), false, [&](TfrmFundInput *d) {
        // Each press must give exactly one message, put the focus on the box at fault and leave
        // both results at 0.
        auto press = [&](const QString &message, const QString &focus) {
            Messages::clear();
            d->btnCalFundShare->click();
            QCOMPARE(GuiFixture::texts(), QStringList{message});
            QCOMPARE(focused(d), focus);
            QCOMPARE(d->txtFundShare->text(), QStringLiteral("0")); // nothing computed
            QCOMPARE(d->txtVLR->text(), QStringLiteral("0"));
        };
        // Clearing the fee-mode choice makes the first check, which looks at front/back mode, fail
        // before anything else is looked at.
        d->cboQianHouDuan->setCurrentIndex(-1);
        press("请选择前端后端方式。", "cboQianHouDuan");
        choose(d->cboQianHouDuan, "前端");
        // The amount is checked next, then the NAV, then the ratio's form and its range, and the
        // NAV's sign last. Each message here appears only once the box before it is valid.
        press("没有输入金额，请重新输入。", "txtFundMoney");
        d->txtFundMoney->setText("10000");
        press("没有输入净值，请重新输入。", "txtFundNet");
        d->txtFundNet->setText("1.2345");
        d->cboFundRatio->setEditText("1.5%");
        // The ratio is a bare percent figure: a trailing % makes it no number at all.
        press("费率“1.5%”不是有效的数字，请重新输入。", "cboFundRatio");
        d->cboFundRatio->setEditText("");
        // An empty ratio stops the calculator, though saving with no ratio is accepted (row "no
        // ratio" of savingChecksRatioAndNav).
        press("费率“”不是有效的数字，请重新输入。", "cboFundRatio");
        d->cboFundRatio->setEditText("-100");
        // Values below 0 and above 100 get their own range message, distinct from the not-a-number
        // one.
        press("费率“-100”不在 0 到 100 之间，请重新输入。", "cboFundRatio");
        d->cboFundRatio->setEditText("150");
        press("费率“150”不在 0 到 100 之间，请重新输入。", "cboFundRatio");
        d->cboFundRatio->setEditText("1.5");
        d->txtFundNet->setText("-1.2345");
        press("净值不能是负数，请重新输入。", "txtFundNet");
        d->txtFundNet->setText("1.2345");
        // The other operation's calculator does nothing.
        d->cboFundRatio->setEditText("1.5");
        Messages::clear();
        // In purchase mode the money calculator shows nothing and leaves the amount as it was; it
        // now reads with its thousands mark.
        d->CalculateMoney();
        QVERIFY(Messages::shown().isEmpty());
        QCOMPARE(d->txtFundMoney->text(), QStringLiteral("10,000"));
        d->btnCalFundShare->click();
        // With every input valid, the share calculator gives the same 7,980.73 as the front-end
        // 1.5 row of feeArithmeticSaved.
        QCOMPARE(d->txtFundShare->text(), QStringLiteral("7,980.73"));
    });
}

void TestFundInput::moneyCalculatorRefusals()
{
    FundFixture fx;
    auto w = fundWindow(fx);
    inDialog(w.get(), false, [&](TfrmFundInput *d) {
        choose(d->cboOpKind, "赎回");
        d->OperationRules();
        auto press = [&](const QString &message, const QString &focus) {
            Messages::clear();
            d->btnCalFundMoney->click();
            QCOMPARE(GuiFixture::texts(), QStringList{message});
            QCOMPARE(focused(d), focus);
            QCOMPARE(d->txtFundMoney->text(), QStringLiteral("0"));
        };
        // The fee mode is cleared first here, yet its message comes third: the money calculator
        // checks shares and NAV before the front/back mode.
        d->cboQianHouDuan->setCurrentIndex(-1);
        press("没有输入份额，请重新输入。", "txtFundShare");
        d->txtFundShare->setText("5000");
        press("没有输入净值，请重新输入。", "txtFundNet");
        d->txtFundNet->setText("1.3");
        press("没有选择前后端方式，请重新输入。", "cboQianHouDuan");
        choose(d->cboQianHouDuan, "后端");
        d->cboFundRatio->setEditText("abc");
        press("费率“abc”不是有效的数字，请重新输入。", "cboFundRatio");
        // A fee of 150 % would pay out less than nothing.
        d->cboFundRatio->setEditText("150");
        press("费率“150”不在 0 到 100 之间，请重新输入。", "cboFundRatio");
        d->cboFundRatio->setEditText("0.5");
        d->txtFundNet->setText("-1.3");
        press("净值不能是负数，请重新输入。", "txtFundNet");
        Messages::clear();
        d->CalculateShares(); // the purchase calculator does nothing here
        QVERIFY(Messages::shown().isEmpty());
        // The shares keep the value typed earlier, now shown with its mark.
        QCOMPARE(d->txtFundShare->text(), QStringLiteral("5,000"));
    });
}

void TestFundInput::continueAddingThreeTimes()
{
    FundFixture fx;
    auto w = fundWindow(fx);
    QStringList captions;
    inDialog(w.get(), false, [&](TfrmFundInput *d) {
        // Set once: each "继续增加" below keeps the trade date while it clears the other fields.
        d->datDate->setDate(QDate(2026, 12, 2));
        choose(d->cboOpKind, "赎回");
        d->OperationRules();
        for (int i = 1; i <= 3; ++i) {
            d->cboFundCode->setEditText(QStringLiteral("99000%1").arg(i));
            d->txtFundName->setText("名称");
            d->txtFundNet->setText("1.5");
            d->cboFundRatio->setEditText("0.5");
            choose(d->cboQianHouDuan, "后端");
            d->txtFundMoney->setText(QString::number(100 * i));
            d->txtFundShare->setText("10");
            d->txtNote->setText("第" + QString::number(i) + "笔");
            // Saves the record and resets the form for the next one, leaving the dialog open.
            d->btnSaveRecord->click();
            // Read after each save, so the titles below carry the number of the record to come.
            captions << d->windowTitle();
            QCOMPARE(focused(d), QStringLiteral("datDate"));
            QCOMPARE(d->datDate->date(), QDate(2026, 12, 2));
            QCOMPARE(d->cboFundCode->currentText(), QString());
            QCOMPARE(d->txtFundName->text(), QString());
            QCOMPARE(d->txtFundNet->text(), QStringLiteral("0"));
            QCOMPARE(d->cboFundRatio->currentText(), QString());
            QCOMPARE(d->cboFundRatio->currentIndex(), -1);
            QCOMPARE(d->txtFundMoney->text(), QStringLiteral("0"));
            QCOMPARE(d->txtFundShare->text(), QStringLiteral("0"));
            QCOMPARE(d->txtNote->text(), QString());
            // The fee mode goes back to 前端, while the fund kind and operation keep what was
            // chosen.
            QCOMPARE(d->cboQianHouDuan->currentText(), QStringLiteral("前端"));
            QCOMPARE(d->cboOpKind->currentText(), QStringLiteral("赎回")); // kind and operation stay
            // Starts at 1 and grows by one with each record saved in this opening.
            QCOMPARE(d->EntryCounter(), i + 1);
        }
        // The grid behind the dialog shows each record as it is saved.
        QCOMPARE(static_cast<FundView *>(w->ViewFor(ViewFund))->grid()->grid()->rowCount(), 3);
    });
    // After the first save the title asks for the second record, and so on up to 第4条 after three
    // saves.
    QCOMPARE(captions, (QStringList{"Velora-理财账本-基金-增加记录-输入第2条记录",
                                    "Velora-理财账本-基金-增加记录-输入第3条记录",
                                    "Velora-理财账本-基金-增加记录-输入第4条记录"}));
    // Three rows in id order, each with its own code, amount and note, and the shared date and
    // operation.
    QCOMPARE(rows(w.get(), "date,fundop,fundcode,fundmoney,fundnote"),
             (QStringList{"2026-12-02,赎回,990001,100,第1笔", "2026-12-02,赎回,990002,200,第2笔",
                          "2026-12-02,赎回,990003,300,第3笔"}));
    // Opened again after "继续增加": a fresh first record, the ratio at 0 as on the first opening.
    inDialog(w.get(), false, [&](TfrmFundInput *d) {
        // A new opening forgets the earlier session: plain title, counter 1, ratio text 0,
        // purchase operation and the pinned day.
        QCOMPARE(d->windowTitle(), QStringLiteral("Velora-理财账本-基金-增加记录"));
        QCOMPARE(d->EntryCounter(), 1);
        QCOMPARE(d->cboFundRatio->currentText(), QStringLiteral("0"));
        QCOMPARE(d->cboOpKind->currentText(), QStringLiteral("认/申购"));
        QCOMPARE(d->datDate->date(), QDate(2026, 12, 13));
        QVERIFY(!d->btnCalFundShare->isHidden());
        QVERIFY(d->btnCalFundMoney->isHidden());
    });
    // The grid after the dialog closed: the same columns, the hidden ones still left out.
    const StoreGrid *g = static_cast<FundView *>(w->ViewFor(ViewFund))->grid()->grid();
    QStringList headings;
    // Reads every column heading of the grid, to show that saving through the dialog did not bring
    // back columns the grid leaves out.
    for (int c = 0; c < g->columnCount(); ++c) headings << g->column(c).heading;
    QCOMPARE(headings, (QStringList{"序号", "日期", "基金种类", "基金操作", "基金代码", "基金名称", "净值", "费率",
                                    "前端后端", "分红方式", "投入金额", "份额", "备注"}));
}

void TestFundInput::codeBoxLookupNavQueryAndNewEntry()
{
    FundFixture fx;
    auto w = fundWindow(fx);
    // The user's list file, where codes and ratios entered in the dialog are kept for later
    // openings.
    const QString list = w->User.ListIni;
    inDialog(w.get(), false, [&](TfrmFundInput *d) {
        QVERIFY(ActivateWindow(d));
        // Keyboard only: Enter moves on from the date, the kind and the operation.
        for (int i = 0; i < 3; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(focused(d), QStringLiteral("cboFundCode"));
        // Seven digits are typed and only the first six are taken.
        QTest::keyClicks(d->cboFundCode, "9900055"); // the box takes six characters
        QCOMPARE(d->cboFundCode->currentText(), QStringLiteral("990005"));
        QTest::keyClick(d->cboFundCode, Qt::Key_Tab);
        // Leaving the box starts the name lookup and a NAV query to the server; the wait, up to 5
        // s, covers both before the name, NAV and request are checked.
        QVERIFY(QTest::qWaitFor([&] { return focused(d) == "cboFundRatio"; }, 5000));
        QCOMPARE(d->txtFundName->text(), QStringLiteral("示例云帆科技创新股票"));
        QCOMPARE(d->txtFundNet->text(), QStringLiteral("1.4255"));
        // Exactly one request, the NAV query: the name came from the downloaded list without a
        // request of its own.
        QCOMPARE(fx.web.requests().size(), 1);
        QCOMPARE(fx.web.requests().first().body, QByteArray("symbol=990005&date=2026-12-13"));
        // Added to the user's list, offered from now on, the text unchanged.
        QCOMPARE(ReadList(list, "fund", "fundcode"), QStringList{"990005"});
        QCOMPARE(d->cboFundCode->count(), 1);
        // The code is now an item of the box, but it is not selected as the current one, and the
        // text stays as typed.
        QCOMPARE(d->cboFundCode->currentIndex(), -1);
        QCOMPARE(d->cboFundCode->currentText(), QStringLiteral("990005"));
        // A new ratio typed is added when the box is left.
        QVERIFY(ActivateWindow(d));
        d->cboFundRatio->setEditText("0.8");
        QTest::keyClick(d->cboFundRatio, Qt::Key_Return);
        // The opening offered four ratios, so the new 0.8 makes five, added at the end.
        QVERIFY(QTest::qWaitFor([&] { return ReadList(list, "fund", "fundratio").size() == 5; }, 3000));
        QCOMPARE(ReadList(list, "fund", "fundratio").last(), QStringLiteral("0.8"));
        // Leaving the code box again with a known code adds nothing; an empty
        // code asks the server nothing.
        QVERIFY(ActivateWindow(d));
        d->cboFundCode->setFocus();
        QTest::keyClick(d->cboFundCode, Qt::Key_Tab);
        // Leaving with the same code again sends a second NAV query, but the list keeps the single
        // entry: no duplicate is added.
        QVERIFY(QTest::qWaitFor([&] { return fx.web.requests().size() == 2; }, 5000));
        QCOMPARE(ReadList(list, "fund", "fundcode"), QStringList{"990005"});
        QVERIFY(ActivateWindow(d));
        d->cboFundCode->setFocus();
        d->cboFundCode->setEditText("");
        QTest::keyClick(d->cboFundCode, Qt::Key_Tab);
        // A moment for any query to start; none does for an empty code, and the name is cleared.
        QTest::qWait(200);
        QCOMPARE(fx.web.requests().size(), 2);
        QCOMPARE(d->txtFundName->text(), QString());
    });
    inDialog(w.get(), false, [&](TfrmFundInput *d) {
        // A later opening offers the saved code as its first item, with the box text empty.
        QCOMPARE(d->cboFundCode->itemText(0), QStringLiteral("990005"));
        QCOMPARE(d->cboFundCode->currentText(), QString());
    });
}

void TestFundInput::failedNavQueryKeepsTheBox()
{
    FundFixture fx;
    auto w = fundWindow(fx);
    inDialog(w.get(), false, [&](TfrmFundInput *d) {
        d->cboFundCode->setEditText("990001");
        d->btnSearchFundNet->click(); // a successful query first: LatestNet holds its NAV
        QCOMPARE(d->txtFundNet->text(), QStringLiteral("1.3083"));
        d->cboFundCode->setEditText("990002");
        d->txtFundNet->setText("1.1111");
        // The reply is cut mid-body, which gives the connection-lost message and then the general
        // one.
        fx.web.setFault(FundFixture::kNav, LoopbackHttpServer::Fault::DropMidBody);
        Messages::clear();
        d->btnSearchFundNet->click();
        QCOMPARE(GuiFixture::texts(), (QStringList{"检测到互联网连接中断，请稍后再试。", "网络连接故障，请稍后再试。"}));
        // 1 means the waiting window stayed open after the failure and had to be closed by the
        // fixture.
        QCOMPARE(fx.closedAfterFailure, 1);
        // Not the NAV of the earlier query (of another fund): the box keeps its value.
        QCOMPARE(d->txtFundNet->text(), QStringLiteral("1.1111"));
        // The focus still moves on to the ratio after a failed query.
        QCOMPARE(focused(d), QStringLiteral("cboFundRatio"));
        // A fund the server has no NAV of on that date: its reason, the box unchanged.
        fx.web.clearFaults();
        Messages::clear();
        // A date for which the server sends no NAV of this fund: one message, naming the FUND0
        // element, and the NAV box untouched.
        d->datDate->setDate(QDate(2026, 1, 5));
        d->btnSearchFundNet->click();
        QCOMPARE(GuiFixture::texts().size(), 1);
        QVERIFY(GuiFixture::texts().first().contains("FUND0"));
        QCOMPARE(d->txtFundNet->text(), QStringLiteral("1.1111"));
    });
}

void TestFundInput::quoteRefused()
{
    FundFixture fx;
    auto w = fundWindow(fx);
    const QString list = w->User.ListIni;
    inDialog(w.get(), false, [&](TfrmFundInput *d) {
        QVERIFY(ActivateWindow(d));
        d->cboFundCode->setFocus();
        // The single quote is typed into the code box.
        QTest::keyClicks(d->cboFundCode, "99'01");
        QTest::keyClick(d->cboFundCode, Qt::Key_Tab);
        QVERIFY(QTest::qWaitFor([&] { return !Messages::shown().isEmpty(); }, 3000));
        QCOMPARE(GuiFixture::texts(), QStringList{"输入的内容中有不合法字符，请重新输入。"});
        QVERIFY(QTest::qWaitFor([&] { return focused(d) == "cboFundCode"; }, 3000));
        // The whole text is selected on return, so the next typing replaces it.
        QCOMPARE(d->cboFundCode->lineEdit()->selectedText(), QStringLiteral("99'01"));
        QTest::qWait(100);
        QVERIFY(fx.web.requests().isEmpty()); // no lookup, no query
        // Nor is the refused code added to the user's list.
        QVERIFY(ReadList(list, "fund", "fundcode").isEmpty());
        // Refused again each time the box is left until the quote is gone.
        d->cboFundCode->setEditText("");
        // The note box too.
        Messages::clear();
        d->txtNote->setFocus();
        // The note box refuses a quote the same way when it is left, and takes the focus back.
        d->txtNote->setText("it's");
        QTest::keyClick(d->txtNote, Qt::Key_Tab);
        QVERIFY(QTest::qWaitFor([&] { return focused(d) == "txtNote"; }, 3000));
        QCOMPARE(GuiFixture::texts(), QStringList{"输入的内容中有不合法字符，请重新输入。"});
    });
}

void TestFundInput::navOfAnotherDayIsSaid()
{
    FundFixture fx;
    auto w = fundWindow(fx);
    inDialog(w.get(), false, [&](TfrmFundInput *d) {
        // The label shows only after a query whose reply names a day other than the trade date.
        QVERIFY(d->lblFundNetDate->isHidden());
        // A Sunday: the server sends Friday's NAV and says so.
        d->cboFundCode->setEditText("990001");
        d->btnSearchFundNet->click();
        QCOMPARE(d->txtFundNet->text(), QStringLiteral("1.3083"));
        QVERIFY(!d->lblFundNetDate->isHidden());
        // The NAV with four decimals and the day it belongs to.
        QCOMPARE(d->lblFundNetDate->text(), QStringLiteral("1.3083（2026-12-11 的净值）"));
        // Another trade date: the label no longer holds.
        d->datDate->setDate(QDate(2026, 12, 11));
        // Changing the trade date hides the label at once, before any new query.
        QVERIFY(d->lblFundNetDate->isHidden());
        // The NAV of the trade date itself needs no word.
        d->btnSearchFundNet->click();
        QCOMPARE(d->txtFundNet->text(), QStringLiteral("1.3083"));
        QVERIFY(d->lblFundNetDate->isHidden());
        // A reply without the date: as before, the NAV alone.
        d->datDate->setDate(QDate(2026, 12, 13));
        // Replaces the server's answer with a reply that has the NAV but no NETDATE element.
        fx.web.setHandler(FundFixture::kNav, [](const HttpRequest &) {
            return HttpResponse::ok("<r><FUND0><LATESTNET>1.5</LATESTNET></FUND0></r>", "text/xml");
        });
        d->btnSearchFundNet->click();
        // The NAV is shown with four decimals even when the reply gives one.
        QCOMPARE(d->txtFundNet->text(), QStringLiteral("1.5000"));
        QVERIFY(d->lblFundNetDate->isHidden());
        // "继续增加" clears it with the NAV.
        d->datDate->setDate(QDate(2026, 12, 13));
        fx.web.setHandler(FundFixture::kNav, [](const HttpRequest &) {
            return HttpResponse::ok("<r><FUND0><NETDATE>2026-12-10</NETDATE><LATESTNET>1.5</LATESTNET></FUND0></r>",
                                    "text/xml");
        });
        d->btnSearchFundNet->click();
        QCOMPARE(d->lblFundNetDate->text(), QStringLiteral("1.5000（2026-12-10 的净值）"));
        // A non-zero amount lets "继续增加" save without the zero-amount question stopping it.
        d->txtFundMoney->setText("100");
        d->btnSaveRecord->click();
        QVERIFY(d->lblFundNetDate->isHidden());
    });
}

void TestFundInput::savingChecksRatioAndNav_data()
{
    QTest::addColumn<QString>("ratio");
    QTest::addColumn<QString>("nav");
    // An empty message means the record must be saved; focus is then unused.
    QTest::addColumn<QString>("message"); // empty: saved
    QTest::addColumn<QString>("focus");
    QTest::newRow("150 %") << "150" << "1.2" << "费率“150”不在 0 到 100 之间，请重新输入。" << "cboFundRatio";
    QTest::newRow("negative ratio") << "-0.5" << "1.2" << "费率“-0.5”不在 0 到 100 之间，请重新输入。" << "cboFundRatio";
    QTest::newRow("ratio not a number") << "1.5%" << "1.2" << "费率“1.5%”不是有效的数字，请重新输入。" << "cboFundRatio";
    QTest::newRow("negative NAV") << "1.5" << "-1.2" << "净值不能是负数，请重新输入。" << "txtFundNet";
    // 100 is the top of the allowed range and is saved.
    QTest::newRow("100 %") << "100" << "1.2" << "" << "";
    QTest::newRow("no ratio") << "" << "1.2" << "" << "";
    // A NAV of 0, meaning none entered or queried yet, does not stop a save.
    QTest::newRow("no NAV yet") << "1.5" << "0" << "" << "";
}

void TestFundInput::savingChecksRatioAndNav()
{
    QFETCH(QString, ratio);
    QFETCH(QString, nav);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    FundFixture fx;
    auto w = fundWindow(fx);
    // The same window opens the dialog once for each button, so an accepted row is saved twice.
    for (const char *button : {"btnSaveRecord", "btnSaveQuit"}) {
        inDialog(w.get(), false, [&](TfrmFundInput *d) {
            d->cboFundCode->setEditText("990001");
            d->cboFundRatio->setEditText(ratio);
            d->txtFundNet->setText(nav);
            // Set so that the zero-amount question never comes up.
            d->txtFundMoney->setText("1000");
            Messages::clear();
            Find<QPushButton>(d, button)->click();
            if (message.isEmpty()) {
                QCOMPARE(GuiFixture::texts(), QStringList());
            } else {
                QCOMPARE(GuiFixture::texts(), QStringList{message});
                QCOMPARE(focused(d), focus);
                QVERIFY(d->isVisible());
                QCOMPARE(d->cboFundRatio->currentText(), ratio); // nothing cleared
            }
        });
    }
    // Either both saves went through or neither did.
    QCOMPARE(rows(w.get(), "fundratio").size(), message.isEmpty() ? 2 : 0);
}

void TestFundInput::quoteCheckedBeforeEverySave_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("click"); // a mouse click (the box loses the focus), or the save run at once
    // Eight rows: two boxes × two buttons × mouse click or a direct Save call.
    for (const char *box : {"txtNote", "cboFundCode"})
        for (const char *button : {"btnSaveRecord", "btnSaveQuit"})
            for (bool click : {true, false})
                QTest::addRow("%s, %s, %s", box, button, click ? "clicked" : "at once") << box << button << click;
}

void TestFundInput::quoteCheckedBeforeEverySave()
{
    QFETCH(QString, box);
    QFETCH(QString, button);
    QFETCH(bool, click);
    FundFixture fx;
    auto w = fundWindow(fx);
    inDialog(w.get(), false, [&](TfrmFundInput *d) {
        QVERIFY(ActivateWindow(d));
        const QString title = d->windowTitle();
        d->txtFundMoney->setText("1000");
        QWidget *target = Find<QWidget>(d, box);
        // The focus is put into the box first, so a mouse click on a button also makes the box
        // lose it. That gives both the leave check and the save check a chance to fire, and the
        // test expects a single message.
        target->setFocus();
        if (auto *c = qobject_cast<QComboBox *>(target)) c->setEditText("a'b");
        else static_cast<QLineEdit *>(target)->setText("a'b");
        Messages::clear();
        auto *b = Find<QPushButton>(d, button);
        if (click) QTest::mouseClick(b, Qt::LeftButton);
        else button == "btnSaveQuit" ? d->Save(true) : d->Save(false);
        QVERIFY(QTest::qWaitFor([&] { return !Messages::shown().isEmpty(); }, 3000));
        // An extra pause, so a second message would already have shown before the count is
        // checked.
        QTest::qWait(100);
        // One refusal, over the form as it was: nothing saved, nothing cleared.
        QCOMPARE(GuiFixture::texts(), QStringList{"输入的内容中有不合法字符，请重新输入。"});
        QVERIFY(d->isVisible());
        // An unchanged title also means no record was counted.
        QCOMPARE(d->windowTitle(), title);
        QCOMPARE(d->txtFundMoney->text(), QStringLiteral("1000"));
        QVERIFY(QTest::qWaitFor([&] { return focused(d) == box; }, 3000));
    });
    // Nothing reached the table in any of the eight cases.
    QCOMPARE(rows(w.get(), "fundnote").size(), 0);
}

void TestFundInput::searchPanel()
{
    FundFixture fx;
    auto w = fundWindow(fx);
    w->resize(1049, 692);
    inDialog(w.get(), false, [&](TfrmFundInput *d) {
        QVERIFY(ActivateWindow(d));
        d->txtSearchFund->setFocus();
        // Enter in the empty search box gives the prompt and keeps the focus there.
        QTest::keyClick(d->txtSearchFund, Qt::Key_Return);
        QCOMPARE(GuiFixture::texts(), QStringList{"请输入基金代码或者基金名称，再点击“搜索”按钮进行搜索。"});
        QCOMPARE(focused(d), QStringLiteral("txtSearchFund"));
        d->txtSearchFund->setText("晨光");
        QTest::keyClick(d->txtSearchFund, Qt::Key_Return);
        // A part of a name finds the one fund whose name holds it, listed as "code,name".
        QCOMPARE(d->lstFundCodeName->count(), 1);
        QCOMPARE(d->lstFundCodeName->item(0)->text(), QStringLiteral("990001,示例晨光成长股票"));
        // Nothing found: the list keeps its lines.
        d->txtSearchFund->setText("没有这只基金");
        d->btnSearchFund->click();
        QCOMPARE(d->lstFundCodeName->count(), 1);
        d->txtSearchFund->setText("99001");
        // A part of a code lists every fund whose code begins with it.
        d->btnSearchFund->click();
        QCOMPARE(d->lstFundCodeName->count(), 10); // 990010 … 990019
        save(d, "fund-entry-search");
        // Down to the second line, Enter: code and name filled, no NAV query.
        d->lstFundCodeName->setFocus();
        // Choosing a line fills the code and name from the list itself; the short wait shows no
        // NAV query follows.
        QTest::keyClick(d->lstFundCodeName, Qt::Key_Down);
        QTest::keyClick(d->lstFundCodeName, Qt::Key_Return);
        QCOMPARE(d->cboFundCode->currentText(), QStringLiteral("990011"));
        QCOMPARE(d->txtFundName->text(), QStringLiteral("示例鹿鸣稳进混合"));
        QTest::qWait(100);
        QVERIFY(fx.web.requests().isEmpty());
        // The code button looks the name up again.
        d->txtFundName->clear();
        // The code button looks the name up again from the code box's text.
        d->btnSearchFundCode->click();
        QCOMPARE(d->txtFundName->text(), QStringLiteral("示例鹿鸣稳进混合"));
    });
    // Opened again: the search box and its list are empty.
    inDialog(w.get(), false, [&](TfrmFundInput *d) {
        // The search text and its results do not carry over to the next opening.
        QCOMPARE(d->txtSearchFund->text(), QString());
        QCOMPARE(d->lstFundCodeName->count(), 0);
    });
}

void TestFundInput::changeModeKeepsWhatIsStored()
{
    FundFixture fx;
    auto w = fundWindow(fx);
    TMoney &s = w->FundStore;
    // The first 13 values follow the order of the columns read into before: date, kind, operation,
    // code, name, NAV, ratio, fee mode, bonus kind, amount, shares, note, vlr.
    QStringList v{"2026-12-05", "开放式基金", "分红", "123456", "外部基金", "1.2345", "2.5", "后端", "红利再投资",
                  "120", "0", "分红到账", "12.5"};
    while (v.size() < 26) v << (v.size() < 21 ? "0" : "");
    s.InsertValues(v);
    // Opened after the insert, so the grid lists the stored row.
    w->Action("actFuncFund")->trigger();
    const QStringList before = rows(w.get(), "date,fundkind,fundop,fundcode,fundname,fundvalue,fundratio,fundqianhou,"
                                             "fundbonuskind,fundmoney,fundshare,fundnote,vlr");
    // Row 0 is the current row, so change mode edits it.
    static_cast<FundView *>(w->ViewFor(ViewFund))->grid()->grid()->setCurrentRow(0);
    inDialog(w.get(), true, [&](TfrmFundInput *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("Velora-理财账本-基金-修改记录"));
        QCOMPARE(d->btnSaveQuit->text(), QStringLiteral("修改后确认"));
        QVERIFY(d->btnSaveRecord->isHidden());
        // Kind and operation are locked in change mode; the other fields stay open.
        QVERIFY(!d->cboFundKind->isEnabled());
        QVERIFY(!d->cboOpKind->isEnabled());
        QCOMPARE(d->cboOpKind->currentText(), QStringLiteral("分红"));
        QCOMPARE(d->cboFundCode->currentText(), QStringLiteral("123456"));
        QCOMPARE(d->cboFundRatio->currentText(), QStringLiteral("2.5"));
        QCOMPARE(d->cboQianHouDuan->currentText(), QStringLiteral("后端"));
        QCOMPARE(d->cboBonusKind->currentText(), QStringLiteral("红利再投资"));
        QCOMPARE(d->txtFundNet->text(), QStringLiteral("1.2345"));
        QCOMPARE(d->txtFundMoney->text(), QStringLiteral("120"));
        QCOMPARE(d->txtVLR->text(), QStringLiteral("12.5"));
        // Neither calculator for an operation of its own kind.
        QVERIFY(d->btnCalFundShare->isHidden() && d->btnCalFundMoney->isHidden());
        d->btnSaveQuit->click();
        QVERIFY(!d->isVisible());
    });
    // Saving without changes leaves every stored column as it was, including the name 外部基金, the
    // bonus kind and vlr.
    QCOMPARE(rows(w.get(), "date,fundkind,fundop,fundcode,fundname,fundvalue,fundratio,fundqianhou,fundbonuskind,"
                           "fundmoney,fundshare,fundnote,vlr"),
             before);
    // A purchase changed: its amount, the rest kept.
    inDialog(w.get(), false, [&](TfrmFundInput *d) {
        // A purchase is added first and then opened in change mode as row 1.
        d->cboFundCode->setEditText("990001");
        d->txtFundMoney->setText("1000");
        d->btnSaveQuit->click();
    });
    static_cast<FundView *>(w->ViewFor(ViewFund))->grid()->grid()->setCurrentRow(1);
    inDialog(w.get(), true, [&](TfrmFundInput *d) {
        QCOMPARE(d->cboOpKind->currentText(), QStringLiteral("认/申购"));
        QVERIFY(!d->btnCalFundShare->isHidden());
        d->txtFundMoney->setText("2000");
        d->btnSaveQuit->click();
    });
    // Only the amount changed; the code and the rest are kept.
    QCOMPARE(rows(w.get(), "fundcode,fundmoney").last(), QStringLiteral("990001,2000"));
}

void TestFundInput::zeroAmountQuestion()
{
    FundFixture fx;
    auto w = fundWindow(fx);
    inDialog(w.get(), false, [&](TfrmFundInput *d) {
        d->cboFundCode->setEditText("990001");
        // The next question is answered no: the dialog stays open and the focus goes to the
        // amount.
        Messages::setNextAnswer(false);
        d->btnSaveQuit->click();
        QCOMPARE(Messages::last().text, QStringLiteral("请确认是否要输入一条金额为零的记录？"));
        QCOMPARE(Messages::last().kind, Messages::Kind::Question);
        QVERIFY(d->isVisible());
        QCOMPARE(focused(d), QStringLiteral("txtFundMoney"));
        // Answered yes, the record is saved with amount 0 and the dialog closes.
        Messages::setNextAnswer(true);
        d->btnSaveQuit->click();
        QVERIFY(!d->isVisible());
    });
    QCOMPARE(rows(w.get(), "fundcode,fundmoney"), QStringList{"990001,0"});
}

void TestFundInput::numberBoxes()
{
    FundFixture fx;
    auto w = fundWindow(fx);
    inDialog(w.get(), false, [&](TfrmFundInput *d) {
        QVERIFY(ActivateWindow(d));
        d->txtFundMoney->setFocus();
        d->txtFundMoney->selectAll();
        QTest::keyClicks(d->txtFundMoney, "9999999999999"); // 13 digits: the box takes 12
        QCOMPARE(d->txtFundMoney->text(), QStringLiteral("999999999999"));
        QTest::keyClick(d->txtFundMoney, Qt::Key_Tab);
        QCOMPARE(d->txtFundMoney->text(), QStringLiteral("999,999,999,999")); // shown whole, not cut
        d->txtFundNet->setFocus();
        d->txtFundNet->selectAll();
        QTest::keyClicks(d->txtFundNet, "1000"); // past the maximum 999.0001
        // The fourth digit is refused because 1000 would pass the maximum.
        QCOMPARE(d->txtFundNet->text(), QStringLiteral("100"));
        d->txtFundNet->selectAll();
        QTest::keyClicks(d->txtFundNet, "999.00019");
        // Four decimals at most: the ninth character is refused.
        QCOMPARE(d->txtFundNet->text(), QStringLiteral("999.0001"));
        d->txtFundNet->selectAll();
        QTest::keyClicks(d->txtFundNet, "1.23456");
        QTest::keyClick(d->txtFundNet, Qt::Key_Tab);
        QCOMPARE(d->txtFundNet->text(), QStringLiteral("1.2346")); // four decimals held
        d->txtFundShare->setText("1.005");
        d->txtFundShare->setFocus();
        QTest::keyClick(d->txtFundShare, Qt::Key_Tab);
        QCOMPARE(d->txtFundShare->text(), QStringLiteral("1.01")); // two, halves away from zero
        d->btnSaveQuit->click();
    });
    // Stored as plain numbers, each rounded as the box showed it.
    QCOMPARE(rows(w.get(), "fundmoney,fundvalue,fundshare"), QStringList{"999999999999,1.2346,1.01"});
}

void TestFundInput::keyboardOnlyPurchase()
{
    FundFixture fx;
    auto w = fundWindow(fx);
    const QString list = w->User.ListIni;
    // Sends Return to whatever widget holds the focus, as a user at the keyboard would.
    auto enter = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); };
    inDialog(w.get(), false, [&](TfrmFundInput *d) {
        QVERIFY(ActivateWindow(d));
        for (int i = 0; i < 3; ++i) enter();
        QCOMPARE(focused(d), QStringLiteral("cboFundCode"));
        // A blank typed by mistake is dropped: it takes none of the six places.
        QTest::keyClicks(d->cboFundCode, " 990005");
        QCOMPARE(d->cboFundCode->currentText(), QStringLiteral("990005"));
        enter();
        QVERIFY(QTest::qWaitFor([&] { return focused(d) == "cboFundRatio"; }, 5000));
        QCOMPARE(d->txtFundName->text(), QStringLiteral("示例云帆科技创新股票"));
        QCOMPARE(d->txtFundNet->text(), QStringLiteral("1.4255"));
        QCOMPARE(fx.web.requests().first().body, QByteArray("symbol=990005&date=2026-12-13"));
        QCOMPARE(ReadList(list, "fund", "fundcode"), QStringList{"990005"});
        QVERIFY(ActivateWindow(d));
        // The ratio comes chosen whole: what is typed replaces the 0.
        QCOMPARE(d->cboFundRatio->lineEdit()->selectedText(), QStringLiteral("0"));
        QTest::keyClicks(d->cboFundRatio, "1.5");
        QCOMPARE(d->cboFundRatio->currentText(), QStringLiteral("1.5"));
        enter(); // on to the fee mode
        QCOMPARE(focused(d), QStringLiteral("cboQianHouDuan"));
        enter(); // on to the amount
        QCOMPARE(focused(d), QStringLiteral("txtFundMoney"));
        d->txtFundMoney->selectAll();
        QTest::keyClicks(d->txtFundMoney, "10000");
        enter();
        QCOMPARE(focused(d), QStringLiteral("txtFundShare"));
        enter();
        // Enter in the share box moves the focus onto the share calculator.
        QCOMPARE(focused(d), QStringLiteral("btnCalFundShare"));
        // Enter on a button presses it.
        enter();
        // 10000 / 1.015 = 9852.22, then / 1.4255 = 6,911.41.
        QCOMPARE(d->txtFundShare->text(), QStringLiteral("6,911.41"));
        // Pressing the button does not move the focus away from it.
        QCOMPARE(focused(d), QStringLiteral("btnCalFundShare"));
        d->btnSaveQuit->setFocus();
        enter();
        QVERIFY(!d->isVisible());
    });
    // The name and NAV came from lookup and query, the ratio and amount from the keyboard.
    QCOMPARE(rows(w.get(), "fundcode,fundname,fundvalue,fundratio,fundmoney,fundshare"),
             QStringList{"990005,示例云帆科技创新股票,1.4255,1.5,10000,6911.41"});
    // Enter on "关闭" closes without saving; on "继续增加" it saves and stays.
    inDialog(w.get(), false, [&](TfrmFundInput *d) {
        QVERIFY(ActivateWindow(d));
        d->txtFundMoney->setText("200");
        d->btnSaveRecord->setFocus();
        enter();
        QVERIFY(d->isVisible());
        // "继续增加" saved the 200 and moved on to the second record.
        QCOMPARE(d->EntryCounter(), 2);
        d->btnClose->setFocus();
        enter();
        QVERIFY(!d->isVisible());
    });
    // The first session's record and the 200; closing with "关闭" added nothing more.
    QCOMPARE(rows(w.get(), "fundmoney"), (QStringList{"10000", "200"}));
}

void TestFundInput::accessibleNames()
{
    FundFixture fx;
    auto w = fundWindow(fx);
    inDialog(w.get(), false, [&](TfrmFundInput *d) {
        // Whatever UnnamedInputs returns is printed, one per line, when the check fails.
        const QStringList unnamed = UnnamedInputs(d);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join("\n")));
        QCOMPARE(d->cboFundRatio->accessibleName(), QStringLiteral("费率"));
        // The savings box has a full sentence as its accessible name, not a short label.
        QCOMPARE(d->txtVLR->accessibleName(), QStringLiteral("如果使用Velora可以节约手续费"));
    });
}

QTEST_MAIN(TestFundInput)
#include "tst_fundinput.moc"
