/*
 * Drives the ledger's main window and its TfrmShouZhiInput entry dialog end to end, then checks
 * grid cells, the status panes and the ini files. Each test builds its own GuiFixture and logs in
 * a fresh main window. It seeds records either straight into the store or through the dialog.
 * Modal dialogs are handled by registering an OnModal callback before triggering the action that
 * opens them: the callback's checks run while the dialog is open, and the checks after the trigger
 * run once it has closed. Messages records every message shown and hands out queued answers to
 * questions, one per question. Clock pins the current time for each test.
 */
#include "GuiFixture.h"
#include "StoreFixture.h"
#include "app/Clock.h"
#include "dialogs/QuickInputSlots.h"
#include "dialogs/TfrmShouZhiInput.h"
#include "money/SerialDate.h"
#include "settings/IniFile.h"
#include "settings/NumberedList.h"
#include "store/StoreGrid.h"
#include "views/ShouZhiView.h"
#include "widgets/FormHelpers.h"
#include "widgets/NumberBox.h"
#include "widgets/StoreGridView.h"
#include "widgets/ToolbarLayout.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QTabWidget>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>

// The ledger as a family uses it: records added, changed and deleted through
// the entry dialog, ranges, searches, panes and colours.
class TestLedger : public QObject {
    Q_OBJECT
private slots:
    // Every test starts at 2026-12-12 09:00, so the dialog's default date, the day strip's slider
    // value 12 and the "this month" range are fixed. A test that needs another date sets it before
    // calling loggedIn.
    void init() { Clock::set(QDateTime(QDate(2026, 12, 12), QTime(9, 0))); }
    // Restores the real clock so one test's date cannot reach the next.
    void cleanup() { Clock::reset(); }
    void addAndContinue();
    void foreignCurrencyRule();
    void zeroAmountQuestion();
    void newListEntryAndRefusedQuote();
    void changeRecordAndMirroredRecord();
    void deleteQuestions();
    void panesWithNegativeTotals();
    void quickRanges();
    void savedDefaultRangeRestoredAtNextLogin();
    void dailyStripOnLeapDay();
    void noteSearchWithQuoteAndPercent();
    void amountSearchBetweenRefusal();
    void rowColours();
    void quickInputSlot();
    void noteSuggestions();
    void toolbarLayoutKept();
    void budgetCheckAndWindowFlags();
    void doubleClickEdits();
    // Slots ending in _data are not run as tests; QTest calls each one before the slot of the same
    // name to fill its rows, so where they are declared does not matter.
    void escClosesPanels_data();
    void strayBlanksInChoiceBoxes_data();
    void enterInThePanelsConfirms();
    void strayBlanksInChoiceBoxes();
    void escClosesPanels();

private:
    static QString pane(TfrmMain *w, const char *name) { return Find<QLabel>(w, name)->text(); }
    // Returns "(none)" rather than dereferencing null when nothing has focus, so a failed focus
    // comparison still prints a readable value.
    static QString focusName()
    {
        QWidget *f = QApplication::focusWidget();
        return f ? f->objectName() : QStringLiteral("(none)");
    }
    static ShouZhiView *ledger(TfrmMain *w) { return static_cast<ShouZhiView *>(w->ViewFor(ViewShouZhi)); }
    // Overload for the unique_ptr that loggedIn returns, so tests can pass w directly.
    static ShouZhiView *ledger(const std::unique_ptr<TfrmMain> &w) { return ledger(w.get()); }
    // The ledger's StoreGridView wraps the StoreGrid whose rowCount, cellText and cellValue the
    // tests read.
    static StoreGrid *grid(TfrmMain *w) { return ledger(w)->grid()->grid(); }
    static void addLedger(TfrmMain *w, const QString &date, const QString &kind, const QString &money,
                          const QString &note = {}, const QString &source = {})
    {
        // Writes straight to the store without the dialog, so the grid shows these rows only after
        // a re-query; tests call OpenView or a range action after seeding. The sub-category is 工资
        // for 收入 and 餐饮 otherwise, with 现金 and 全家 fixed. A non-empty source such as "每月房租" makes a
        // mirrored record, which the edit and delete commands treat specially.
        StoreFixture::addLedger(w->ShouZhiStore, date, kind, kind == "收入" ? "工资" : "餐饮", money, note,
                                "现金", "全家", {}, source);
    }
};

void TestLedger::addAndContinue()
{
    // A new fixture per test, so the store starts empty.
    GuiFixture fx;
    auto w = fx.loggedIn();
    // With no records the label shows the whole range, and editing stays disabled because there is
    // no current row.
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("日期：全部"));
    QVERIFY(!w->actEditRecord->isEnabled());
    QStringList captions;
    // Registered before actInsertRecord is triggered at the end; the body runs while the modal
    // dialog is open.
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("Velora-理财账本-收支-增加记录"));
        QCOMPARE(d->btnSaveQuit->text(), QStringLiteral("增加后确认"));
        // A new record defaults to today's date from Clock.
        QCOMPARE(d->datDate->date(), QDate(2026, 12, 12));
        QCOMPARE(d->cboKind->currentText(), QStringLiteral("支出"));
        QCOMPARE(d->cboSubKind->currentText(), QStringLiteral("餐饮"));
        QVERIFY(d->cboCardType->isHidden()); // cash
        d->datDate->setDate(QDate(2026, 12, 1));
        SelectComboText(d->cboPaymode, "信用卡");
        // PaymodeRule is called directly after the selection, and only then is the card-type box
        // checked as visible with its first card chosen.
        d->PaymodeRule();
        QVERIFY(!d->cboCardType->isHidden());
        QCOMPARE(d->cboCardType->currentText(), QStringLiteral("招商银行信用卡"));
        SelectComboText(d->cboApplyTo, "孩子");
        // btnSaveRecord saves and keeps the dialog open. It clears only the amount and note and
        // keeps date, pay mode, card, apply-to and sub-category for the next entry. The caption
        // counts the record about to be entered, so after the first save it reads 第2.
        for (int i = 1; i <= 3; ++i) {
            d->txtMoney->setValue(10 * i);
            d->txtNote->setText(QStringLiteral("第%1笔").arg(i));
            d->btnSaveRecord->click();
            captions << d->windowTitle();
            QCOMPARE(d->txtMoney->value(), 0.0);
            QCOMPARE(d->txtNote->text(), QString());
            QCOMPARE(d->datDate->date(), QDate(2026, 12, 1));
            QCOMPARE(d->cboPaymode->currentText(), QStringLiteral("信用卡"));
            QCOMPARE(d->cboCardType->currentText(), QStringLiteral("招商银行信用卡"));
            QCOMPARE(d->cboApplyTo->currentText(), QStringLiteral("孩子"));
            QCOMPARE(d->cboSubKind->currentText(), QStringLiteral("餐饮"));
        }
        d->txtMoney->setValue(1234.5);
        // btnSaveQuit saves the fourth record and closes the dialog, which lets the checks below
        // run.
        d->btnSaveQuit->click();
    });
    w->actInsertRecord->trigger();
    // Three captions, one for each save-and-continue; the last save closes the dialog and adds no
    // caption.
    QCOMPARE(captions, (QStringList{"Velora-理财账本-收支-增加记录-输入第2记录", "Velora-理财账本-收支-增加记录-输入第3记录",
                                    "Velora-理财账本-收支-增加记录-输入第4记录"}));
    QCOMPARE(grid(w.get())->rowCount(), 4);
    // Row 3 holds the 1234.5 record; the amount column is shown with a thousands separator and two
    // decimals.
    QCOMPARE(grid(w.get())->cellText(3, 4), QStringLiteral("1,234.50"));
    QCOMPARE(grid(w.get())->cellText(0, 6), QStringLiteral("招商银行信用卡"));
    QCOMPARE(grid(w.get())->cellText(0, 12), QStringLiteral("孩子"));
    // 10 + 20 + 30 + 1234.5 = 1,294.50 spent with no income, so the balance is the negative of the
    // spending.
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 1,294.50"));
    QCOMPARE(pane(w.get(), "panShouru"), QStringLiteral("收入: 0.00"));
    QCOMPARE(pane(w.get(), "panYuE"), QStringLiteral("余额: -1,294.50"));
    // Rows now exist, so edit and delete are enabled.
    QVERIFY(w->actEditRecord->isEnabled());
    QVERIFY(w->actDeleteRecord->isEnabled());
}

void TestLedger::foreignCurrencyRule()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    QStringList shown;
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        // A foreign currency is chosen with no rate and no foreign amount, so the first save is
        // refused and the dialog stays open.
        SelectComboText(d->cboCurrencyMark, "美元");
        d->btnSaveQuit->click();
        shown << Messages::last().text;
        // With the rate in place the second save is refused for the missing foreign amount; the
        // third save succeeds.
        d->txtExchangeRate->setValue(6.8);
        d->btnSaveQuit->click();
        shown << Messages::last().text;
        d->txtForeignCurrency->setValue(10);
        d->btnSaveQuit->click();
    });
    w->actInsertRecord->trigger();
    // The two refusals are shown in order: rate first, then the foreign amount.
    QCOMPARE(shown, (QStringList{"您选择了外币种类，但是没有输入汇率，\r\n请输入汇率或者删除选择的外币种类。",
                                 "您选择了外币种类，但是没有输入外币金额，\r\n请输入外币金额，\r\n或者设置外币种类为空，取消外币输入。"}));
    StoreGrid *g = grid(w.get());
    QCOMPARE(g->rowCount(), 1);
    // txtMoney was never set, so the amount is derived as foreign amount × rate: 10 × 6.8 = 68.
    // Columns 9 to 11 hold the currency, rate and foreign amount.
    QCOMPARE(g->cellValue(0, 4).toDouble(), 68.0);
    QCOMPARE(g->cellValue(0, 9).toString(), QStringLiteral("美元"));
    QCOMPARE(g->cellValue(0, 10).toDouble(), 6.8);
    QCOMPARE(g->cellValue(0, 11).toDouble(), 10.0);
}

void TestLedger::zeroAmountQuestion()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    bool stillOpen = false;
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        // The amount is left at zero, so saving asks a question. Answer No keeps the dialog open
        // and writes nothing.
        Messages::setNextAnswer(false);
        d->btnSaveQuit->click();
        stillOpen = d->isVisible();
        QCOMPARE(w->ShouZhiStore.CountRows("shouzhi"), 0);
        // Answer Yes to the same question saves the zero record and closes the dialog.
        Messages::setNextAnswer(true);
        d->btnSaveQuit->click();
    });
    w->actInsertRecord->trigger();
    QVERIFY(stillOpen);
    QCOMPARE(Messages::last().text, QStringLiteral("请确认是否要输入一条金额为零的记录？"));
    QCOMPARE(Messages::last().kind, Messages::Kind::Question);
    QCOMPARE(grid(w.get())->rowCount(), 1);
}

void TestLedger::newListEntryAndRefusedQuote()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    // The numbered lists of choices live in the user's ListIni; the size is read first so the
    // growth can be measured.
    const QString list = w->User.ListIni;
    const int before = ReadList(list, "shouzhi", "zhichu").size();
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        QVERIFY(ActivateWindow(d));
        d->cboSubKind->setFocus();
        // A new sub-category is typed and focus moves away. The dialog is later closed without
        // saving, yet the list has grown, so the entry is written without any record being saved.
        d->cboSubKind->setEditText("宠物");
        d->txtMoney->setFocus();
        QCOMPARE(d->cboSubKind->currentText(), QStringLiteral("宠物"));
        d->txtNote->setFocus();
        // A note holding an apostrophe is refused when focus leaves it.
        d->txtNote->setText("Tom's");
        d->txtMoney->setFocus();
        // QTRY_ keeps processing events until the check passes or times out, so the refusal may
        // arrive after the focus change is delivered.
        QTRY_COMPARE(Messages::last().text, QStringLiteral("输入的内容中有不合法字符，请重新输入。"));
        QTRY_VERIFY(d->txtNote->hasFocus());
        // The focus goes back to the note with all of its text selected for retyping.
        QCOMPARE(d->txtNote->selectedText(), QStringLiteral("Tom's"));
        d->close();
    });
    w->actInsertRecord->trigger();
    const QStringList after = ReadList(list, "shouzhi", "zhichu");
    QCOMPARE(after.size(), before + 1);
    QCOMPARE(after.last(), QStringLiteral("宠物"));
    // The entries are numbered from s1, so with n entries before, the new one is written as
    // s(n+1); with 5 before it becomes s6.
    QCOMPARE(ReadIniString(list, "shouzhi_zhichu", QStringLiteral("s%1").arg(before + 1), ""), QStringLiteral("宠物"));
}

void TestLedger::changeRecordAndMirroredRecord()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    addLedger(w.get(), "2026-12-01", "支出", "25", "午饭");
    // A sub-category no longer in the list still shows and is kept.
    StoreFixture::addLedger(w->ShouZhiStore, "2026-12-02", "支出", "旧类别", "30", "买书", "现金", "全家");
    // The source argument makes this third row a mirrored record.
    addLedger(w.get(), "2026-12-03", "支出", "40", "方案", "每月房租");
    // Reloads the grid so the rows written straight to the store appear.
    ledger(w)->OpenView();
    StoreGrid *g = grid(w.get());
    // Rows follow the seeding order, so row 1 is the 旧类别 record.
    g->setCurrentRow(1);
    QString subShown;
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("Velora-理财账本-收支-修改记录"));
        QCOMPARE(d->btnSaveQuit->text(), QStringLiteral("修改后确认"));
        // In change mode save-and-continue is hidden, and the caption and confirm button say
        // change rather than add.
        QVERIFY(d->btnSaveRecord->isHidden());
        QCOMPARE(d->txtMoney->value(), 30.0);
        QCOMPARE(d->datDate->date(), QDate(2026, 12, 2));
        subShown = d->cboSubKind->currentText();
        d->txtNote->setText("买书和本子");
        d->btnSaveQuit->click();
    });
    // Saving a change updates the row in place: still three rows, the new note in column 7, and
    // the sub-category in column 3 untouched.
    w->actEditRecord->trigger();
    QCOMPARE(subShown, QStringLiteral("旧类别"));
    QCOMPARE(g->rowCount(), 3);
    QCOMPARE(g->cellText(1, 7), QStringLiteral("买书和本子"));
    QCOMPARE(g->cellText(1, 3), QStringLiteral("旧类别"));

    // The mirrored record refuses change: message, closed, nothing written.
    g->setCurrentRow(2);
    // Cleared so that last() reflects only this edit attempt.
    Messages::clear();
    w->actEditRecord->trigger();
    QCOMPARE(Messages::last().text, QStringLiteral("您选中的收支记录是通过\"收支方案\"功能\r\n自动在收支中增加的，请到\"收支方案\"中\r\n进行修改。修改后会在收支中同步修改的\r\n结果。 "));
    // The dialog object exists but is never shown for a mirrored row.
    QVERIFY(!ledger(w)->entryDialog()->isVisible());
    // The mirrored row's note is still 方案, so nothing was written.
    QCOMPARE(w->ShouZhiStore.CountWhere("shouzhi", "note", "方案"), 1);
}

void TestLedger::deleteQuestions()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    addLedger(w.get(), "2026-12-01", "支出", "25", "午饭");
    addLedger(w.get(), "2026-12-03", "支出", "40", "房租", "每月房租");
    ledger(w)->OpenView();
    StoreGrid *g = grid(w.get());
    // Row 1 is the mirrored record.
    g->setCurrentRow(1);
    Messages::setNextAnswer(false);
    w->actDeleteRecord->trigger();
    // Answering No to the first question stops the delete before any confirmation is asked.
    QCOMPARE(Messages::shown().size(), 1); // the mirrored-row question first; No ends it
    QVERIFY(Messages::last().text.startsWith("您选中的记录是通过\"收支方案\"功能增加后自动"));
    QVERIFY(Messages::last().onTop);
    Messages::clear();
    // Two answers are queued: Yes to the mirrored-row question, then No to the ordinary
    // confirmation, so nothing is deleted.
    Messages::setNextAnswer(true);
    Messages::setNextAnswer(false);
    w->actDeleteRecord->trigger();
    QCOMPARE(Messages::last().text, QStringLiteral("请确认是否要删除该记录？"));
    QCOMPARE(w->ShouZhiStore.CountRows("shouzhi"), 2);
    // Row 0 is an ordinary record, so one Yes answers the only question and the row is deleted.
    g->setCurrentRow(0);
    Messages::clear();
    Messages::setNextAnswer(true);
    w->actDeleteRecord->trigger();
    QCOMPARE(Messages::last().text, QStringLiteral("记录已经删除"));
    // The first seeded row's id, 1, is recorded as the last one deleted.
    QCOMPARE(w->ShouZhiStore.LastDeletedId, 1);
    QCOMPARE(g->rowCount(), 1);
    // The totals are recomputed from the remaining 40 record.
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 40.00"));
    g->setCurrentRow(0);
    Messages::setNextAnswer(true);
    // The remaining row is mirrored, so both questions need Yes.
    Messages::setNextAnswer(true);
    w->actDeleteRecord->trigger();
    QCOMPARE(g->rowCount(), 0);
    // An empty grid disables edit and delete again.
    QVERIFY(!w->actEditRecord->isEnabled());
    QVERIFY(!w->actDeleteRecord->isEnabled());
    QCOMPARE(pane(w.get(), "panYuE"), QStringLiteral("余额: 0.00"));
}

void TestLedger::panesWithNegativeTotals()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    addLedger(w.get(), "2026-12-01", "收入", "1234.5");
    addLedger(w.get(), "2026-12-02", "支出", "2000");
    ledger(w)->OpenView();
    QCOMPARE(pane(w.get(), "panShouru"), QStringLiteral("收入: 1,234.50"));
    // 1,234.50 − 2,000.00 = −765.50.
    QCOMPARE(pane(w.get(), "panYuE"), QStringLiteral("余额: -765.50"));
    // A refund entered as negative income shows its sign in the pane and
    // counts with it in the balance: -100.00 - 2,000.00.
    addLedger(w.get(), "2026-12-03", "收入", "-1334.5");
    // OpenView after each addition re-queries the rows, so the panes are recomputed.
    ledger(w)->OpenView();
    QCOMPARE(pane(w.get(), "panShouru"), QStringLiteral("收入: -100.00"));
    QCOMPARE(pane(w.get(), "panYuE"), QStringLiteral("余额: -2,100.00"));
    // Negative expense (a refund of an expense) raises the balance.
    addLedger(w.get(), "2026-12-04", "支出", "-2050");
    ledger(w)->OpenView();
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: -50.00"));
    // Income −100.00 minus expense −50.00 gives −50.00.
    QCOMPARE(pane(w.get(), "panYuE"), QStringLiteral("余额: -50.00"));
}

void TestLedger::quickRanges()
{
    GuiFixture fx;
    // Set before login so "this month" is January 2026 and "last month" crosses into December
    // 2025.
    Clock::set(QDateTime(QDate(2026, 1, 15), QTime(9, 0)));
    auto w = fx.loggedIn();
    // The amounts 1, 2, 4 and 8 make each total name its records: 5 = 1 + 4 (both in 2025), 10 = 2
    // + 8 (both in 2026), 15 = all four.
    addLedger(w.get(), "2025-12-31", "支出", "1");
    addLedger(w.get(), "2026-01-01", "支出", "2");
    addLedger(w.get(), "2025-03-10", "支出", "4");
    addLedger(w.get(), "2026-03-10", "支出", "8");
    auto *year = Find<QSpinBox>(w.get(), "spinShouzhiYear");
    auto *month = Find<QSpinBox>(w.get(), "spinShouzhiMonth");
    // Last month sets the spins to 2025/12 and shows only the 2025-12-31 record.
    w->Action("actShouZhiQueryLastMonth")->trigger();
    QCOMPARE(year->value(), 2025);
    QCOMPARE(month->value(), 12);
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("从2025-12-01到2025-12-31"));
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 1.00"));
    w->Action("actShouZhiQueryThisMonth")->trigger();
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 2.00"));
    // Last year sets the year spin to 2025 and takes both 2025 records: 1 + 4 = 5.
    Find<QAction>(w.get(), "mnuSZDateLastyear")->trigger();
    QCOMPARE(year->value(), 2025);
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 5.00"));
    // "三月" while the year spin shows last year: March of the current year.
    QAction *march = nullptr;
    for (QAction *a : Find<QMenu>(w.get(), "mnuShouZhiQueryMonth")->actions())
        if (a->property("tag").toInt() == 1003) march = a;
    QVERIFY(march);
    QCOMPARE(march->text(), QStringLiteral("三月(&3)"));
    march->trigger();
    QCOMPARE(year->value(), 2025);
    QCOMPARE(month->value(), 3);
    // The year spin still shows 2025, yet the range is March 2026: the month menu takes the
    // clock's year, not the spin's.
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("从2026-03-01到2026-03-31"));
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 8.00"));
    Find<QAction>(w.get(), "mnuSZDateThisyear")->trigger();
    // This year takes 2 + 8 = 10.
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 10.00"));
    w->Action("actShouZhiQueryAll")->trigger();
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("日期：全部"));
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 15.00"));
}

void TestLedger::savedDefaultRangeRestoredAtNextLogin()
{
    GuiFixture fx;
    // Set before the first login; the inner scope closes that window before the second login reads
    // the saved settings from the same fixture.
    Clock::set(QDateTime(QDate(2011, 6, 1), QTime(9, 0)));
    {
        auto w = fx.loggedIn();
        addLedger(w.get(), "2011-01-04", "支出", "1");
        addLedger(w.get(), "2011-01-05", "支出", "2");
        addLedger(w.get(), "2011-02-10", "支出", "4");
        w->Action("actShouZhiDateRange")->trigger();
        QVERIFY(Find<QWidget>(w.get(), "panShouZhiDateRange")->isVisible());
        Find<QDateEdit>(w.get(), "dateShouZhiBegin")->setDate(QDate(2011, 1, 5));
        Find<QDateEdit>(w.get(), "dateShouZhiEnd")->setDate(QDate(2011, 2, 10));
        // Saving the default writes the range to MyIni and closes the panel; the begin date is
        // stored as a serial date number.
        Find<QPushButton>(w.get(), "btnSZDR_SetDefault")->click();
        QCOMPARE(Messages::last().text, QStringLiteral("日期范围已经保存。"));
        QVERIFY(!Find<QWidget>(w.get(), "panShouZhiDateRange")->isVisible());
        QCOMPARE(ReadIniFloat(w->User.MyIni, "daterange", "begindate", 0), DateToSerial(QDate(2011, 1, 5)));
        w->close();
    }
    auto w = fx.loggedIn();
    // The next login restores the saved range. Both ends count: 2011-01-05 (2) + 2011-02-10 (4) =
    // 6, while 2011-01-04 falls outside.
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("从2011-01-05到2011-02-10"));
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 6.00"));
    QCOMPARE(w->ShouZhiStore.QueryKind, int(QueryRange));
    // "取消默认" clears it: all records again, and so at the next login.
    Find<QPushButton>(w.get(), "btnSZDR_CancelDefault")->click();
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("日期：全部"));
    QCOMPARE(ReadIniBool(w->User.MyIni, "daterange", "daterange", true), false);
    // The month spin holds the clock's month, 6, not the cancelled range's.
    QCOMPARE(Find<QSpinBox>(w.get(), "spinShouzhiMonth")->value(), 6);
}

void TestLedger::dailyStripOnLeapDay()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    addLedger(w.get(), "2024-02-29", "支出", "9");
    addLedger(w.get(), "2024-02-28", "支出", "1");
    // The day strip opens on today, so the slider is at 12 and the label shows 2026-12-12.
    w->Action("actShouZhiDay")->trigger();
    auto *track = Find<QSlider>(w.get(), "trackSZDay");
    QCOMPARE(track->value(), 12);
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("2026-12-12"));
    Find<QSpinBox>(w.get(), "spinSZDayYear")->setValue(2024);
    Find<QSpinBox>(w.get(), "spinSZDayMonth")->setValue(2);
    // Confirming February 2024 sets the slider's maximum to that month's day count, 29 in a leap
    // year, and moves to the last day.
    Find<QPushButton>(w.get(), "btnSZDayOk")->click();
    QCOMPARE(track->maximum(), 29);
    QCOMPARE(track->value(), 29);
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("2024-02-29"));
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 9.00"));
    // Moving the slider re-queries at once for the new day.
    track->setValue(28);
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("2024-02-28"));
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 1.00"));
    // "关闭" returns to the range of the date boxes.
    Find<QPushButton>(w.get(), "btnSZCDayClose")->click();
    // The range spins were never moved from the clock's December 2026, so that whole month comes
    // back.
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("从2026-12-01到2026-12-31"));
}

void TestLedger::noteSearchWithQuoteAndPercent()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    // The notes hold an apostrophe, a percent sign and double quotes, all characters that matter
    // inside SQL string literals and LIKE patterns.
    addLedger(w.get(), "2026-12-01", "支出", "10", "Tom's 50% off");
    addLedger(w.get(), "2026-12-02", "支出", "20", "Toms 50 off");
    addLedger(w.get(), "2026-12-03", "收入", "30", "say \"hi\"");
    w->Action("actSearch")->trigger();
    QVERIFY(Find<QWidget>(w.get(), "panShouZhiSearch")->isVisible());
    auto *key = Find<QLineEdit>(w.get(), "txtSZSearchNoteKeyword");
    key->setText("'s 50%");
    Find<QPushButton>(w.get(), "btnSZSearchNote")->click();
    // The keyword holding a quote and a percent sign finds its one note without breaking the
    // query.
    QCOMPARE(grid(w.get())->rowCount(), 1);
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 10.00"));
    // A note search brings no date range of its own.
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("日期：全部"));
    key->setText("\"hi\"");
    Find<QPushButton>(w.get(), "btnSZSearchNote")->click();
    QCOMPARE(grid(w.get())->rowCount(), 1);
    QCOMPARE(pane(w.get(), "panShouru"), QStringLiteral("收入: 30.00"));
    // The search holds across a quick range.
    w->Action("actShouZhiQueryThisMonth")->trigger();
    // The 2026-12-03 "hi" record lies within December 2026, so it still shows.
    QCOMPARE(grid(w.get())->rowCount(), 1);
    // A search that finds nothing says so in the status bar; the next one
    // that finds records takes the line away.
    key->setText("无此说明");
    Find<QPushButton>(w.get(), "btnSZSearchNote")->click();
    QCOMPARE(grid(w.get())->rowCount(), 0);
    QCOMPARE(pane(w.get(), "panMessage"), QStringLiteral("没有找到说明中含有“无此说明”的记录"));
    key->setText("hi");
    Find<QPushButton>(w.get(), "btnSZSearchNote")->click();
    QCOMPARE(grid(w.get())->rowCount(), 1);
    QCOMPARE(pane(w.get(), "panMessage"), QString());
    // An empty keyword shows every record in the current range, here all three.
    key->clear();
    Find<QPushButton>(w.get(), "btnSZSearchNote")->click();
    QCOMPARE(grid(w.get())->rowCount(), 3);
    Find<QPushButton>(w.get(), "btnSZSearchClose")->click();
    // Closing the strip ends the search.
    QVERIFY(!w->ShouZhiStore.SearchOn);
}

void TestLedger::amountSearchBetweenRefusal()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    addLedger(w.get(), "2026-12-01", "支出", "10");
    addLedger(w.get(), "2026-12-02", "支出", "100");
    addLedger(w.get(), "2026-12-03", "支出", "1000");
    w->Action("actSearch")->trigger();
    auto *a = Find<NumberBox>(w.get(), "txtSZSearchMoney1");
    auto *b = Find<NumberBox>(w.get(), "txtSZSearchMoney2");
    auto *choice = Find<QComboBox>(w.get(), "cboSZSearchMoney");
    a->setValue(100);
    // The default choice uses only the first box and builds money >= "100", which keeps 100 and
    // 1000.
    Find<QPushButton>(w.get(), "btnSZSearchMoney")->click();
    QCOMPARE(w->ShouZhiStore.SearchClause.text, QStringLiteral("money >= \"100\""));
    QCOMPARE(grid(w.get())->rowCount(), 2);
    // Index 3 is the between choice; it shows the second box.
    choice->setCurrentIndex(3);
    QVERIFY(!b->isHidden());
    b->setValue(50);
    // 100 is not below 50, so a warning is shown and the previous clause and rows stay.
    Find<QPushButton>(w.get(), "btnSZSearchMoney")->click();
    QCOMPARE(Messages::last().text, QStringLiteral("选择\"介于\"搜索方式，前面的金额必须小于后面的金额。"));
    QCOMPARE(Messages::last().kind, Messages::Kind::Warning);
    QCOMPARE(w->ShouZhiStore.SearchClause.text, QStringLiteral("money >= \"100\""));
    QCOMPARE(grid(w.get())->rowCount(), 2);
    a->setValue(10);
    b->setValue(100);
    Find<QPushButton>(w.get(), "btnSZSearchMoney")->click();
    // Both ends count: 10 + 100 = 110, and 1000 is outside.
    QCOMPARE(w->ShouZhiStore.SearchClause.text, QStringLiteral("money >= \"10\" and money<= \"100\""));
    QCOMPARE(grid(w.get())->rowCount(), 2);
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 110.00"));
    QCOMPARE(pane(w.get(), "panMessage"), QString());
    a->setValue(2000);
    b->setValue(3000);
    Find<QPushButton>(w.get(), "btnSZSearchMoney")->click();
    // Nothing between 2000 and 3000, so the status pane says so.
    QCOMPARE(grid(w.get())->rowCount(), 0);
    QCOMPARE(pane(w.get(), "panMessage"), QStringLiteral("没有找到金额符合条件的记录"));
}

void TestLedger::rowColours()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    addLedger(w.get(), "2026-12-01", "收入", "5000");
    addLedger(w.get(), "2026-12-02", "支出", "1000");
    addLedger(w.get(), "2026-12-03", "支出", "999.99");
    addLedger(w.get(), "2026-12-04", "支出", "20", "", "每月房租");
    ledger(w)->OpenView();
    ShouZhiView *v = ledger(w);
    // Painted first because the colours are read at repaint time.
    v->grid()->viewport()->repaint();
    // Row 0 is income; rows 1 to 3 are expenses.
    QCOMPARE(v->RowColour(0, 3), QColor(0xC0, 0xDC, 0xC0));
    QCOMPARE(v->RowColour(1, 3), QColor(0xFF, 0x98, 0xD0)); // exactly showbig
    // 999.99 is just below the 1000 of row 1, so it gets the plain expense colour.
    QCOMPARE(v->RowColour(2, 3), QColor(0xFF, 0xE4, 0xD0));
    QCOMPARE(v->RowColour(3, 0), QColor(0xFF, 0xFF, 0x90));
    // Row 3 is mirrored: column 0 and column 5 take colours of their own, unlike the plain expense
    // row.
    QCOMPARE(v->RowColour(3, 5), QColor(0xFF, 0xEA, 0xEA));
    // The setting is read at the next repaint.
    WriteIniBool(w->User.MyIni, "shouzhi", "showbigcolor", false);
    v->grid()->viewport()->repaint();
    // With showbigcolor off, the 1000 row falls back to the plain expense colour.
    QCOMPARE(v->RowColour(1, 3), QColor(0xFF, 0xE4, 0xD0));
    const QModelIndex i = v->grid()->model()->index(0, 2);
    // The model's BackgroundRole gives the same colour for another column, so the colour covers
    // the whole row.
    QCOMPARE(v->grid()->model()->data(i, Qt::BackgroundRole).value<QColor>(), QColor(0xC0, 0xDC, 0xC0));
}

void TestLedger::quickInputSlot()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    QString value, label;
    QString cardAfter, subAfter;
    bool cardHidden = false;
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        auto *radio0 = Find<QRadioButton>(d, "radSlot0");
        QCOMPARE(radio0->text(), QStringLiteral("#0 可以使用"));
        // Slot 0 starts free and unchecked.
        QVERIFY(!radio0->isChecked());
        SelectComboText(d->cboSubKind, "餐饮");
        SelectComboText(d->cboApplyTo, "全家");
        // Saving without a note is refused and asks for one; at this point no slot is checked
        // either.
        Find<QPushButton>(d, "btnSZFastInputSave")->click();
        QCOMPARE(Messages::last().text, QStringLiteral("请输入\"说明\"内容，\r\n作为快速输入编号的说明内容，\r\n帮助记忆。"));
        radio0->setChecked(true);
        Find<QLineEdit>(d, "txtSZFastInputNote")->setText("午饭");
        Find<QPushButton>(d, "btnSZFastInputSave")->click();
        QCOMPARE(Messages::last().text, QStringLiteral("收支快速输入已经保存。"));
        // The slot is stored in MyIni as kind, sub-category, pay mode, card, apply-to and note,
        // joined by commas; the empty card is written as a single space.
        value = ReadIniString(d->MyIni(), "szfastinput", "slot0", "");
        label = Find<QLabel>(d, "lblSlot0")->text();
        QCOMPARE(radio0->text(), QStringLiteral("#0 已使用"));
        // Overwriting asks; No changes nothing.
        Messages::setNextAnswer(false);
        Find<QLineEdit>(d, "txtSZFastInputNote")->setText("别的");
        Find<QPushButton>(d, "btnSZFastInputSave")->click();
        QCOMPARE(ReadIniString(d->MyIni(), "szfastinput", "slot0", ""), value);
        // Apply after changing the choices.
        SelectComboText(d->cboKind, "收入");
        d->KindRule();
        SelectComboText(d->cboPaymode, "信用卡");
        d->PaymodeRule();
        QVERIFY(ActivateWindow(d));
        QTest::keyClick(d->txtNote, Qt::Key_3, Qt::ControlModifier); // a free number: nothing
        QCOMPARE(d->cboKind->currentText(), QStringLiteral("收入"));
        // Ctrl+0 applies slot 0: kind 支出, sub-category 餐饮 and pay mode 现金 return, the card box
        // hides again for cash, and apply-to is 全家.
        QTest::keyClick(d->txtNote, Qt::Key_0, Qt::ControlModifier);
        subAfter = d->cboKind->currentText() + "/" + d->cboSubKind->currentText() + "/" + d->cboPaymode->currentText();
        cardHidden = d->cboCardType->isHidden();
        cardAfter = d->cboApplyTo->currentText();
        d->close();
    });
    w->actInsertRecord->trigger();
    QCOMPARE(value, QStringLiteral("支出,餐饮,现金, ,全家,午饭"));
    // One slot in use, so the count is 1.
    QCOMPARE(ReadIniInteger(w->User.MyIni, "szfastinput", "count", 0), 1);
    QCOMPARE(label, QStringLiteral("午饭"));
    QCOMPARE(subAfter, QStringLiteral("支出/餐饮/现金"));
    QVERIFY(cardHidden);
    QCOMPARE(cardAfter, QStringLiteral("全家"));
    // A comma inside a field does not shift the others.
    const QStringList fields{"支出", "餐饮,外卖", "现金", "", "", "a,b%"};
    // Joining and splitting round-trip fields that contain commas and fields that are empty.
    QCOMPARE(QuickInputSlots::SplitValue(QuickInputSlots::JoinValue(fields)), fields);
    // The single-space field in a stored value is read back as an empty string.
    QCOMPARE(QuickInputSlots::SplitValue("支出,餐饮,现金, ,全家,午饭"), (QStringList{"支出", "餐饮", "现金", "", "全家", "午饭"}));
}

void TestLedger::noteSuggestions()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    addLedger(w.get(), "2026-12-01", "支出", "10", "午饭");
    addLedger(w.get(), "2026-12-02", "支出", "10", "晚饭");
    addLedger(w.get(), "2026-12-03", "支出", "10", "早饭");
    addLedger(w.get(), "2026-12-04", "支出", "10", "打车");
    QStringList items;
    int height = -1;
    bool hiddenAfterDelete = false;
    QString taken;
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        QVERIFY(ActivateWindow(d));
        d->txtNote->setFocus();
        d->txtNote->setText("饭");
        // The End key press is what makes the match list appear for the typed text.
        QTest::keyClick(d->txtNote, Qt::Key_End);
        for (int i = 0; i < d->lstNoteMatch->count(); ++i) items << d->lstNoteMatch->item(i)->text();
        // Three entries: three rows at the font's real row height, no scroll bar.
        height = d->lstNoteMatch->height() - (3 * d->lstNoteMatch->sizeHintForRow(0) + 2 * d->lstNoteMatch->frameWidth());
        QVERIFY(d->lstNoteMatch->isVisible());
        // Down moves focus from the note into the list; Return copies the current item, the first
        // one, into the note.
        QTest::keyClick(d->txtNote, Qt::Key_Down);
        QVERIFY(d->lstNoteMatch->hasFocus());
        QTest::keyClick(d->lstNoteMatch, Qt::Key_Return);
        taken = d->txtNote->text();
        d->txtNote->setFocus();
        d->txtNote->clear();
        // Backspace on an empty note hides the list.
        QTest::keyClick(d->txtNote, Qt::Key_Backspace);
        hiddenAfterDelete = d->lstNoteMatch->isHidden();
        d->close();
    });
    w->actInsertRecord->trigger();
    // The three notes with 饭 come back in the reverse of their dates (12-03, 12-02, 12-01); 打车 is
    // left out.
    QCOMPARE(items, (QStringList{"早饭", "晚饭", "午饭"}));
    QCOMPARE(height, 0);
    QCOMPARE(taken, QStringLiteral("早饭"));
    QVERIFY(hiddenAfterDelete);
}

void TestLedger::toolbarLayoutKept()
{
    GuiFixture fx;
    {
        auto w = fx.loggedIn();
        auto *bar = Find<QToolBar>(w.get(), "toolbarShouZhi");
        // The shouzhi toolbar holds 12 actions.
        QCOMPARE(bar->actions().size(), 12);
        for (QAction *a : bar->actions())
            if (bar->widgetForAction(a)->objectName() == "btnShouZhiSort") a->setVisible(false);
        ToolbarLayout::Save(bar, w->User.MyIni);
        // A hidden control is saved with a "##" prefix under its position key, here Control6.
        QCOMPARE(ReadIniString(w->User.MyIni, "toolbarShouZhi", "Control6", ""), QStringLiteral("##btnShouZhiSort"));
        // Move the search button to the front in the stored layout.
        WriteIniString(w->User.MyIni, "toolbarShouZhi", "Control0", "btnSearch");
        WriteIniString(w->User.MyIni, "toolbarShouZhi", "Control5", "btnInsertRecord");
        // TextOptions 0 is read back at the next login as icon-only buttons.
        WriteIniInteger(w->User.MyIni, "toolbarShouZhi", "TextOptions", 0);
        w->close();
    }
    auto w = fx.loggedIn();
    auto *bar = Find<QToolBar>(w.get(), "toolbarShouZhi");
    // The next login rebuilds the toolbar from the stored layout, so btnSearch comes first and the
    // sort button stays hidden.
    QCOMPARE(bar->widgetForAction(bar->actions()[0])->objectName(), QStringLiteral("btnSearch"));
    QVERIFY(Find<QToolButton>(w.get(), "btnShouZhiSort")->isHidden());
    QCOMPARE(Find<QToolButton>(w.get(), "btnSearch")->toolButtonStyle(), Qt::ToolButtonIconOnly);
}

void TestLedger::budgetCheckAndWindowFlags()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    bool shownWithoutTable = true;
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        // There is no budget table yet, so the budget button is hidden.
        shownWithoutTable = !d->btnBudget->isHidden();
        QVERIFY(d->groupForeignCurrency->isVisible());
        // The advanced toggle hides the foreign-currency group and sets the height to 374; the
        // extend button shows the page and sets the width to 725.
        d->btnShowAdvancedInput->click();
        QVERIFY(!d->groupForeignCurrency->isVisible());
        QCOMPARE(d->height(), 374);
        d->btnExtendWin->click();
        QVERIFY(d->pageShouzhi->isVisible());
        QCOMPARE(d->width(), 725);
        d->close();
    });
    w->actInsertRecord->trigger();
    QVERIFY(!shownWithoutTable);
    // Each flag is read with the opposite default, so neither check can pass on a missing key.
    QCOMPARE(ReadIniBool(w->User.MyIni, "shouzhi", "showadvancedinput", true), false);
    QCOMPARE(ReadIniBool(w->User.MyIni, "shouzhi", "showextendwin", false), true);

    TMoney budget;
    budget.Open(w->User.UserFolder, "budget");
    // The budget row goes into a new budget table, which makes the budget button visible the next
    // time the dialog opens.
    budget.InsertValues({"2026", "12", "餐饮", "800.5", "0", "0", "", "", "", "", "", "", ""});
    addLedger(w.get(), "2026-12-02", "支出", "100");
    addLedger(w.get(), "2026-12-03", "收入", "50"); // counts too: only the sub-category is looked at
    // Income filed under 餐饮; together with the 100 expense under 餐饮 it makes the actual 150.
    StoreFixture::addLedger(w->ShouZhiStore, "2026-12-03", "收入", "餐饮", "50", "", "现金", "");
    QStringList shown;
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        QVERIFY(!d->btnBudget->isHidden());
        // The advanced flag saved in the first dialog still applies.
        QVERIFY(!d->groupForeignCurrency->isVisible()); // the flag was kept
        SelectComboText(d->cboSubKind, "餐饮");
        d->btnBudget->click();
        QVERIFY(d->panBudget->isVisible());
        shown << d->lblMoneyBudget->text() << d->lblMoneyReal->text() << d->lblBudgetPercent->text();
        // A second click hides the budget panel again.
        d->btnBudget->click();
        QVERIFY(!d->panBudget->isVisible());
        SelectComboText(d->cboSubKind, "交通");
        d->btnBudget->click();
        // 交通 has no budget row, so every figure is zero.
        shown << d->lblMoneyBudget->text() << d->lblMoneyReal->text() << d->lblBudgetPercent->text();
        d->close();
    });
    w->actInsertRecord->trigger();
    // The budget is taken as a whole number, a half to the even one (800.5 is
    // 800); actual 150 of it is 18.75 %.
    QCOMPARE(shown, (QStringList{"800.00", "150.00", "18.75%", "0.00", "0.00", "0.00%"}));
}

void TestLedger::doubleClickEdits()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    addLedger(w.get(), "2026-12-01", "支出", "25", "午饭");
    ledger(w)->OpenView();
    QString caption;
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        caption = d->windowTitle();
        d->close();
    });
    StoreGridView *g = ledger(w)->grid();
    // The signal is emitted without any mouse event; a double-click opens the change dialog for
    // that row.
    emit g->cellDoubleClicked(0, 3);
    QCOMPARE(caption, QStringLiteral("Velora-理财账本-收支-修改记录"));
    // The store stays in change mode after the dialog closes.
    QCOMPARE(w->ShouZhiStore.EditMode, int(EditChange));
}

void TestLedger::escClosesPanels_data()
{
    QTest::addColumn<QString>("command"); // the command that shows the panel
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("focusIn"); // the control that takes the keys when it opens
    QTest::addColumn<QString>("label");   // the range shown after Esc
    QTest::addColumn<int>("rows");
    // The range panel changes nothing before Esc, so the all-records view keeps both rows.
    QTest::newRow("range panel") << "actShouZhiDateRange" << "panShouZhiDateRange" << "spinShouzhiYear"
                                 << "日期：全部" << 2;
    // The day view put the ledger into range mode: closing returns to the month of the range boxes.
    QTest::newRow("day strip") << "actShouZhiDay" << "panShouZhiDay" << "trackSZDay" << "从2026-12-01到2026-12-31" << 1;
    // The typed search is ended by Esc, so both rows come back.
    QTest::newRow("search strip") << "actSearch" << "panShouZhiSearch" << "txtSZSearchNoteKeyword" << "日期：全部" << 2;
}

void TestLedger::escClosesPanels()
{
    QFETCH(QString, command);
    QFETCH(QString, panel);
    QFETCH(QString, focusIn);
    QFETCH(QString, label);
    QFETCH(int, rows);
    GuiFixture fx;
    auto w = fx.loggedIn();
    // Two records in different months: 38 on 2026-12-12 and 5 on 2026-11-02. The all-records query
    // shows both.
    addLedger(w.get(), "2026-12-12", "支出", "38");
    addLedger(w.get(), "2026-11-02", "支出", "5");
    w->Action("actShouZhiQueryAll")->trigger();
    QVERIFY(ActivateWindow(w.get()));
    auto *grd = ledger(w)->grid();
    // The grid holds the focus before the panel opens; after Esc it must have it back.
    grd->setFocus();
    QTRY_VERIFY(grd->hasFocus());
    auto *pan = Find<QWidget>(w.get(), qPrintable(panel));
    w->Action(command)->trigger();
    QVERIFY(pan->isVisible());
    QCOMPARE(focusName(), focusIn);
    // A key or two in the panel, then Esc from wherever the focus is in it.
    if (focusIn == "txtSZSearchNoteKeyword") {
        // Typing and Return runs a search that finds nothing, so the later row count shows Esc
        // ended it.
        QTest::keyClicks(QApplication::focusWidget(), "zz");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(grid(w.get())->rowCount(), 0);
    } else if (focusIn == "spinShouzhiYear") {
        // Tab moves the focus off the first control, so Esc is sent from elsewhere in the panel.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(focusName(), QStringLiteral("spinShouzhiMonth"));
    }
    // Esc goes to whichever widget has the focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!pan->isVisible());
    QVERIFY2(grd->hasFocus(), qPrintable(focusName()));
    // Closed as by its "关闭": the strips give back the range in force and end the search.
    QCOMPARE(pane(w.get(), "lblDateRange"), label);
    // The day strip returns to December 2026, which holds only the 38 record.
    QCOMPARE(grid(w.get())->rowCount(), rows);
    QVERIFY(!w->ShouZhiStore.SearchOn);
    QVERIFY(w->isVisible()); // Esc closes the panel, nothing more
}

void TestLedger::strayBlanksInChoiceBoxes_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("list");   // the numbered list the box grows
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("added");      // entries the list gains
    QTest::addColumn<bool>("leave");     // the focus leaves the box before saving
    // A new value with surrounding blanks is stored and listed trimmed, and the list grows by one.
    QTest::newRow("new sub-category") << "cboSubKind" << " 宠物 " << "zhichu" << "subkind" << "宠物" << 1 << true;
    // A known value plus a trailing blank matches the existing entry, so nothing is added.
    QTest::newRow("known sub-category") << "cboSubKind" << "餐饮 " << "zhichu" << "subkind" << "餐饮" << 0 << true;
    // Blanks alone store an empty value and add nothing.
    QTest::newRow("blanks only") << "cboApplyTo" << "   " << "applyto" << "applyto" << "" << 0 << true;
    // Saved without leaving the box, so the trimming has to happen at save time too.
    QTest::newRow("saved at once") << "cboApplyTo" << "全家  " << "applyto" << "applyto" << "全家" << 0 << false;
}

void TestLedger::strayBlanksInChoiceBoxes()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, list);
    QFETCH(QString, column);
    QFETCH(QString, stored);
    QFETCH(int, added);
    QFETCH(bool, leave);
    GuiFixture fx;
    auto w = fx.loggedIn();
    const QString ini = w->User.ListIni;
    const QStringList before = ReadList(ini, "shouzhi", list);
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        QVERIFY(ActivateWindow(d));
        auto *c = d->findChild<QComboBox *>(box);
        c->setFocus();
        c->setEditText(typed);
        if (leave) {
            d->txtMoney->setFocus();
            QCOMPARE(c->currentText(), stored);
        }
        // A non-zero amount keeps the zero-amount question from appearing.
        d->txtMoney->setValue(12);
        d->btnSaveQuit->click();
    });
    w->actInsertRecord->trigger();
    const QStringList after = ReadList(ini, "shouzhi", list);
    QCOMPARE(after.size(), before.size() + added);
    // No entry in the list keeps a leading or trailing blank.
    for (const QString &e : after) QCOMPARE(e, e.trimmed());
    QCOMPARE(w->ShouZhiStore.CountRows("shouzhi"), 1);
    SqlClause q = SqlClause::Raw("SELECT " + column + " as v FROM shouzhi");
    // The raw query reads the one stored row's column, which must hold the trimmed text.
    QCOMPARE(w->ShouZhiStore.QueryText(q, "v"), stored);
}

void TestLedger::enterInThePanelsConfirms()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    addLedger(w.get(), "2026-03-05", "支出", "7");
    addLedger(w.get(), "2026-12-12", "支出", "38");
    // Both records show before the range panel is opened.
    w->Action("actShouZhiQueryAll")->trigger();
    QVERIFY(ActivateWindow(w.get()));
    auto *grd = ledger(w)->grid();
    // The range panel: year kept, month typed, Enter.
    w->Action("actShouZhiDateRange")->trigger();
    QCOMPARE(focusName(), QStringLiteral("spinShouzhiYear"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focusName(), QStringLiteral("spinShouzhiMonth"));
    Find<QSpinBox>(w.get(), "spinShouzhiMonth")->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), "3");
    // Enter in the month spin applies the range with the year kept (2026) and month 3, closes the
    // panel and gives the focus back to the grid.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(!Find<QWidget>(w.get(), "panShouZhiDateRange")->isVisible());
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("从2026-03-01到2026-03-31"));
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 7.00"));
    QVERIFY2(grd->hasFocus(), qPrintable(focusName()));
    // The day strip: a month typed and Enter shows its last day.
    w->Action("actShouZhiDay")->trigger();
    // The day strip opens with the focus on its slider.
    QCOMPARE(focusName(), QStringLiteral("trackSZDay"));
    auto *month = Find<QSpinBox>(w.get(), "spinSZDayMonth");
    month->setFocus();
    month->selectAll();
    QTest::keyClicks(month, "2");
    QTest::keyClick(month, Qt::Key_Return);
    // 2026 is not a leap year, so Enter on month 2 goes to its last day, the 28th, and the slider
    // follows.
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("2026-02-28"));
    QCOMPARE(Find<QSlider>(w.get(), "trackSZDay")->value(), 28);
}

// Creates the application and runs the slots in declaration order; the moc include is needed
// because the Q_OBJECT class is defined in this file.
QTEST_MAIN(TestLedger)
#include "tst_ledger.moc"
