/*
 * Drives the unit-price view and its TfrmPriceInput entry dialog through a logged-in main window
 * built by GuiFixture. The tests check titles, grid contents, search filtering, the dialog's
 * keyboard flow, validation messages and accessible names. Each slot builds its own fixture, seeds
 * rows straight into PriceStore with the price helper, then opens the view by triggering
 * actFuncPrice. Dialog checks are handed to OnModal before the action that opens the dialog is
 * triggered, so they run while that dialog is modal. init pins Clock to 2026-12-12 09:00 so that
 * default dates are known in advance.
 */
#include "AccessibleNames.h"
#include "GuiFixture.h"
#include "StoreFixture.h"
#include "app/Clock.h"
#include "dialogs/TfrmPriceInput.h"
#include "settings/NumberedList.h"
#include "store/StoreGrid.h"
#include "views/PriceView.h"
#include "widgets/FormHelpers.h"
#include "widgets/NumberBox.h"
#include "widgets/StoreGridView.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

// The unit prices of everyday goods: the view opened at login, the search
// strip, the entry dialog.
class TestPrice : public QObject {
    Q_OBJECT
private slots:
    // Fixes the time before every slot, so the dialog's default date and any date stamped from
    // Clock are predictable; addDialog expects 2026-12-12 in datDate.
    void init() { Clock::set(QDateTime(QDate(2026, 12, 12), QTime(9, 0))); }
    // Undoes the fixed time after each slot so that no test depends on another's clock.
    void cleanup() { Clock::reset(); }
    void openedAtLoginBeforeTheLedger();
    void openingKeepsThePanes();
    void searchStrip();
    void addDialog();
    void changeDialog();
    void emptyGoodsRefused_data();
    void emptyGoodsRefused();
    void rowColoursAndNames();

public:
    // Unchecked cast: the view registered under ViewPrice is taken to be the PriceView.
    static PriceView *view(TfrmMain *w) { return static_cast<PriceView *>(w->ViewFor(ViewPrice)); }
    // The view's StoreGridView wraps a StoreGrid, and the tests read cells and headings from that
    // inner grid.
    static StoreGrid *grid(TfrmMain *w) { return view(w)->grid()->grid(); }
    static QString pane(TfrmMain *w, const char *name) { return Find<QLabel>(w, name)->text(); }
    static void price(TfrmMain *w, const QString &date, const QString &goods, const QString &unit, const QString &p)
    {
        // Writes a row straight to the store without the dialog, as date, goods, unit, price and
        // an empty note; the view picks it up when opened or requeried.
        w->PriceStore.InsertValues({date, goods, unit, p, QString()});
    }
    static QStringList goods(TfrmMain *w)
    {
        QStringList out;
        StoreGrid *g = grid(w);
        // Column 2 holds the goods name (the third heading checked in openingKeepsThePanes), so
        // this lists the shown goods in grid order.
        for (int r = 0; r < g->rowCount(); ++r) out << g->cellText(r, 2);
        return out;
    }
    static QStringList panes(TfrmMain *w)
    {
        // The three ledger totals and the date-range label; tests compare these before and after
        // switching views or searching, to show that the price view leaves them untouched.
        return {pane(w, "panShouru"), pane(w, "panZhichu"), pane(w, "panYuE"), pane(w, "lblDateRange")};
    }
};

void TestPrice::openedAtLoginBeforeTheLedger()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    // The price table exists after the first login and its store is ready for
    // the ledger's price panel; the ledger is the view shown.
    QVERIFY(w->PriceStore.TableExists("price"));
    QCOMPARE(w->PriceStore.TableName, QStringLiteral("price"));
    QCOMPARE(w->PriceStore.FieldCount, 6);
    QCOMPARE(w->Main.CurrentView, 1);
    QCOMPARE(w->windowTitle(), QStringLiteral("Velora-理财账本-收支"));
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("日期：全部"));
    // Registered before the ledger, so prepared before it.
    QVERIFY(w->Views().indexOf(view(w.get())) < w->Views().indexOf(w->ViewFor(ViewShouZhi)));
    QVERIFY(w->Action("actFuncPrice")->isEnabled());
}

void TestPrice::openingKeepsThePanes()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    // 1234.5 income and 2000 expense this month give the balance 1234.5 − 2000 = −765.50 checked
    // below; the price view must not disturb this pane.
    StoreFixture::addLedger(w->ShouZhiStore, "2026-12-01", "收入", "工资", "1234.5");
    StoreFixture::addLedger(w->ShouZhiStore, "2026-12-02", "支出", "餐饮", "2000");
    w->Action("actShouZhiQueryThisMonth")->trigger();
    const QStringList before = panes(w.get());
    QCOMPARE(before[2], QStringLiteral("余额: -765.50"));
    price(w.get(), "2026-12-01", "鸡蛋", "斤", "4.5");
    // Opening the price view changes the title and the current view, but the next checks show that
    // the ledger panes keep their text.
    w->Action("actFuncPrice")->trigger();
    QCOMPARE(w->windowTitle(), QStringLiteral("Velora-理财账本-物品单价"));
    QCOMPARE(w->Main.CurrentView, 6);
    QCOMPARE(panes(w.get()), before);
    StoreGrid *g = grid(w.get());
    QStringList headings;
    for (int c = 0; c < g->columnCount(); ++c) headings << g->column(c).heading;
    QCOMPARE(headings, (QStringList{"序号", "日期", "物品名称", "单位", "物品单价", "说明"}));
    // The row inserted as 4.5 is shown with two decimals.
    QCOMPARE(g->cellText(0, 4), QStringLiteral("4.50"));
    QVERIFY(w->actEditRecord->isEnabled());
    auto *bar = Find<QToolBar>(w.get(), "toolbarPrice");
    QStringList names;
    // Lists only the toolbar's own buttons; children whose object name starts with qt_ are Qt's
    // internal widgets and are skipped, so the order check sees just the named buttons.
    for (QToolButton *b : bar->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
        if (!b->objectName().startsWith("qt_")) names << b->objectName();
    QCOMPARE(names, (QStringList{"RzToolButton20", "RzToolButton21", "RzToolButton22", "RzToolButton18", "RzToolButton19",
                                 "btnPriceSearch"}));
    QCOMPARE(Find<QAction>(w.get(), "actPriceSearchGoodsName")->text(), QStringLiteral("搜索"));
}

void TestPrice::searchStrip()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    price(w.get(), "2026-12-01", "鸡蛋", "斤", "4.5");
    price(w.get(), "2026-12-02", "土鸡蛋", "个", "1.2");
    price(w.get(), "2026-12-03", "牛奶", "盒", "3");
    price(w.get(), "2026-12-04", "100%果汁", "升", "12");
    price(w.get(), "2026-12-05", "蛋糕", "个", "25");
    w->Action("actFuncPrice")->trigger();
    const QStringList before = panes(w.get());
    auto *strip = Find<QFrame>(w.get(), "panPriceSearch");
    auto *keyword = Find<QLineEdit>(w.get(), "txtPriceGoodsName");
    // The search strip starts hidden, and the keyword box accepts at most 30 characters.
    QVERIFY(strip->isHidden());
    QCOMPARE(keyword->maxLength(), 30);
    // The focus checks below need an active window; without one, hasFocus stays false.
    QVERIFY(ActivateWindow(w.get()));
    QAction *search = Find<QAction>(w.get(), "actPriceSearchGoodsName");
    // The search action toggles the strip: this call shows it, and a later call hides it again.
    search->trigger();
    QVERIFY(strip->isVisible());
    // QTRY_ waits because focus may only arrive through later events.
    QTRY_VERIFY(keyword->hasFocus());
    // A part of the name finds it wherever it stands; Enter searches.
    keyword->setText("蛋");
    QTest::keyClick(keyword, Qt::Key_Return);
    // Substring match at any position: 鸡蛋, 土鸡蛋 and 蛋糕 contain 蛋, while 牛奶 and 100%果汁 drop out; the
    // seeded order is kept.
    QCOMPARE(goods(w.get()), (QStringList{"鸡蛋", "土鸡蛋", "蛋糕"}));
    QCOMPARE(grid(w.get())->column(4).heading, QStringLiteral("物品单价"));
    QCOMPARE(panes(w.get()), before);
    // "%" is a character like any other.
    keyword->setText("%");
    Find<QPushButton>(w.get(), "btnPriceGoodsSearch")->click();
    // Only 100%果汁 matches, so % is matched literally and does not act as a wildcard matching every
    // name.
    QCOMPARE(goods(w.get()), QStringList{"100%果汁"});
    // An empty keyword changes nothing, also with a search in force.
    keyword->clear();
    Find<QPushButton>(w.get(), "btnPriceGoodsSearch")->click();
    // The previous filter stays in force after the empty search.
    QCOMPARE(goods(w.get()), QStringList{"100%果汁"});
    // Hiding the strip with "搜索" keeps the found goods, and so does opening
    // the view again through the group bar.
    keyword->setText("鸡");
    // Key_Enter from the keypad searches just as Key_Return did above.
    QTest::keyClick(keyword, Qt::Key_Enter);
    search->trigger();
    QVERIFY(strip->isHidden());
    QCOMPARE(goods(w.get()), (QStringList{"鸡蛋", "土鸡蛋"}));
    // Switching to the ledger and back does not rerun an unfiltered query.
    w->Action("actFuncShouZhi")->trigger();
    w->Action("actFuncPrice")->trigger();
    QCOMPARE(goods(w.get()), (QStringList{"鸡蛋", "土鸡蛋"}));
    // A price added while the search is on shows if it matches.
    OnModal<TfrmPriceInput>([&](TfrmPriceInput *d) {
        d->cboGoodsName->setEditText("鸡腿");
        d->txtMoney->setValue(15);
        d->btnSaveQuit->click();
    });
    // The OnModal handler above is armed before this action, because the action blocks inside the
    // modal dialog; 鸡腿 contains 鸡, so it joins the filtered list.
    w->actInsertRecord->trigger();
    QCOMPARE(goods(w.get()), (QStringList{"鸡蛋", "土鸡蛋", "鸡腿"}));
    // "关闭" shows all goods again; the panes stay.
    search->trigger();
    Find<QPushButton>(w.get(), "btnPriceSearchClose")->click();
    QVERIFY(strip->isHidden());
    // Five seeded rows plus 鸡腿 make six once the filter is dropped.
    QCOMPARE(grid(w.get())->rowCount(), 6);
    QCOMPARE(panes(w.get()), before);
    // Closing the strip also clears the store's search flag.
    QVERIFY(!w->PriceStore.SearchOn);
}

void TestPrice::addDialog()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    price(w.get(), "2026-11-01", "鸡蛋", "斤", "4.2");
    w->Action("actFuncPrice")->trigger();
    // Path of the user's list file; ReadList reads goods and unit names straight from it, to see
    // what the dialog has saved there.
    const QString list = w->User.ListIni;
    QStringList captions;
    OnModal<TfrmPriceInput>([&](TfrmPriceInput *d) {
        QVERIFY(ActivateWindow(d));
        QCOMPARE(d->windowTitle(), QStringLiteral("Velora-理财账本-物品单价-增加记录"));
        QCOMPARE(d->btnSaveQuit->text(), QStringLiteral("增加后确认"));
        QCOMPARE(d->datDate->date(), QDate(2026, 12, 12));
        // The lists are offered, the boxes start empty.
        QCOMPARE(d->cboGoodsName->count(), 7);
        QCOMPARE(d->cboGoodsName->currentText(), QString());
        QCOMPARE(d->cboUnitName->currentText(), QString());
        QCOMPARE(d->txtMoney->value(), 0.0);
        // Focus starts on the date box, the first stop of the Enter chain tested below.
        QCOMPARE(d->focusWidget(), d->datDate);
        // Choosing a goods priced before brings its unit.
        d->cboGoodsName->setCurrentIndex(d->cboGoodsName->findText("鸡蛋"));
        // setCurrentIndex does not emit activated, which Qt raises only for user choices, so the
        // test emits it itself to run the dialog's lookup of the goods' unit.
        emit d->cboGoodsName->activated(d->cboGoodsName->currentIndex());
        // 斤 comes from the seeded 2026-11-01 row for 鸡蛋.
        QCOMPARE(d->cboUnitName->currentText(), QStringLiteral("斤"));
        // A goods never priced leaves the unit alone.
        d->cboUnitName->setCurrentIndex(d->cboUnitName->findText("盒"));
        d->cboGoodsName->setCurrentIndex(d->cboGoodsName->findText("牛奶"));
        emit d->cboGoodsName->activated(d->cboGoodsName->currentIndex());
        QCOMPARE(d->cboUnitName->currentText(), QStringLiteral("盒"));
        // Enter: date, goods, price, unit, note, then 增加后确认.
        d->datDate->setFocus();
        QTest::keyClick(d->datDate, Qt::Key_Return);
        QVERIFY(d->cboGoodsName->hasFocus());
        d->cboGoodsName->setEditText(" 有机菜 "); // a new goods, with stray blanks
        // Enter in the goods box trims the blanks, appends the name to the goods list file at
        // once, and moves on to the price box.
        QTest::keyClick(d->cboGoodsName, Qt::Key_Return);
        QCOMPARE(d->focusWidget(), d->txtMoney);
        QCOMPARE(ReadList(list, "goods", "goodsname").last(), QStringLiteral("有机菜"));
        QCOMPARE(d->cboGoodsName->findText("有机菜"), -1); // offered from the next opening on
        QCOMPARE(d->cboGoodsName->currentText(), QStringLiteral("有机菜"));
        // Typed as keystrokes so the NumberBox receives real input.
        QTest::keyClicks(d->txtMoney, "8.8");
        QTest::keyClick(d->txtMoney, Qt::Key_Return);
        QVERIFY(d->cboUnitName->hasFocus());
        d->cboUnitName->setEditText("把");
        QTest::keyClick(d->cboUnitName, Qt::Key_Return);
        // A new unit joins the unit list file the same way a new goods does.
        QCOMPARE(ReadList(list, "goods", "unitname").last(), QStringLiteral("把"));
        QCOMPARE(d->focusWidget(), d->txtNote);
        QTest::keyClick(d->txtNote, Qt::Key_Return);
        QCOMPARE(d->focusWidget(), d->btnSaveQuit);
        // Tab moves from the confirm button to the next button, and Enter there saves while
        // keeping the dialog open. The title gains the 输入第2记录 suffix, the price resets to 0, goods
        // and unit carry over, and focus returns to the date.
        QTest::keyClick(d->btnSaveQuit, Qt::Key_Tab);
        QTest::keyClick(d->focusWidget(), Qt::Key_Return);
        captions << d->windowTitle();
        QCOMPARE(d->txtMoney->value(), 0.0);
        QCOMPARE(d->cboGoodsName->currentText(), QStringLiteral("有机菜"));
        QCOMPARE(d->cboUnitName->currentText(), QStringLiteral("把"));
        QCOMPARE(d->focusWidget(), d->datDate);
        // A zero price asks first; No leaves it unsaved.
        Messages::setNextAnswer(false);
        // The answer No is set for the next question; the zero price left by the reset above is
        // what triggers that question.
        d->btnSaveRecord->click();
        QCOMPARE(Messages::last().text, QStringLiteral("请确认是否要输入一条金额为零的记录？"));
        QCOMPARE(d->focusWidget(), d->txtMoney);
        // Still two rows: the seeded 鸡蛋 and the 有机菜 saved by the Tab and Enter above.
        QCOMPARE(grid(w.get())->rowCount(), 2);
        // A quote in a name is refused on leaving and when saving.
        d->cboGoodsName->setFocus();
        d->cboGoodsName->setEditText("Tom's");
        // Moving focus off the goods box runs the check. The message and the refocus come through
        // events, hence QTRY_, and the bad name never reaches the list file.
        d->txtNote->setFocus();
        QTRY_COMPARE(Messages::last().text, QStringLiteral("输入的内容中有不合法字符，请重新输入。"));
        QTRY_VERIFY(d->cboGoodsName->hasFocus());
        QVERIFY(!ReadList(list, "goods", "goodsname").contains("Tom's"));
        d->txtMoney->setValue(99999.99);
        // Cleared so that the next compare proves the save button raised the message itself.
        Messages::clear();
        d->btnSaveQuit->click();
        QCOMPARE(Messages::last().text, QStringLiteral("输入的内容中有不合法字符，请重新输入。"));
        // With a valid name, the same click saves and closes, taking the price 99999.99 with it.
        d->cboGoodsName->setEditText("大米");
        d->btnSaveQuit->click();
    });
    w->actInsertRecord->trigger();
    // Only one title was captured: the one read after the Tab-and-Enter save.
    QCOMPARE(captions, QStringList{"Velora-理财账本-物品单价-增加记录-输入第2记录"});
    QCOMPARE(goods(w.get()), (QStringList{"鸡蛋", "有机菜", "大米"}));
    // Shown with a thousands separator and two decimals; row 1 is 有机菜, whose 8.8 shows as 8.80.
    QCOMPARE(grid(w.get())->cellText(2, 4), QStringLiteral("99,999.99"));
    QCOMPARE(grid(w.get())->cellText(1, 3), QStringLiteral("把"));
    QCOMPARE(grid(w.get())->cellText(1, 4), QStringLiteral("8.80"));
    // The new goods is offered the next time.
    OnModal<TfrmPriceInput>([&](TfrmPriceInput *d) {
        // Reopened, the dialog rebuilds its lists from the file, so the names added last time are
        // now offered.
        QVERIFY(d->cboGoodsName->findText("有机菜") >= 0);
        QVERIFY(d->cboUnitName->findText("把") >= 0);
        d->close();
    });
    w->actInsertRecord->trigger();
}

void TestPrice::emptyGoodsRefused_data()
{
    QTest::addColumn<QString>("goods");
    QTest::addColumn<bool>("ctrlEnter"); // saved by Ctrl+Enter (继续增加) instead of the button
    // Three cases must be refused; the named row shows that Ctrl+Enter does save a valid entry.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blanks") << "   " << false;
    QTest::newRow("empty, Ctrl+Enter") << "" << true;
    QTest::newRow("named, Ctrl+Enter") << "苹果" << true;
}

void TestPrice::emptyGoodsRefused()
{
    // A price of nothing in particular can never be found again: refused.
    QFETCH(QString, goods);
    QFETCH(bool, ctrlEnter);
    GuiFixture fx;
    auto w = fx.loggedIn();
    w->Action("actFuncPrice")->trigger();
    // A name of blanks only counts as empty, matching the blanks row.
    const bool named = !goods.trimmed().isEmpty();
    QString caption;
    OnModal<TfrmPriceInput>([&](TfrmPriceInput *d) {
        QVERIFY(ActivateWindow(d));
        d->cboGoodsName->setEditText(goods);
        d->cboUnitName->setEditText("斤");
        d->txtMoney->setValue(6.5);
        d->txtMoney->setFocus();
        // Ctrl+Enter in the price box is the keyboard route to the save that keeps adding.
        if (ctrlEnter) QTest::keyClick(d->txtMoney, Qt::Key_Return, Qt::ControlModifier);
        else d->btnSaveQuit->click();
        // Named case: QTRY_ waits for the one saved row, and the dialog stays shown with the price
        // reset for the next entry.
        if (named) {
            // 继续增加: saved, the dialog open for the next price.
            QTRY_COMPARE(grid(w.get())->rowCount(), 1);
            QVERIFY(d->isVisible());
            QCOMPARE(d->txtMoney->value(), 0.0);
            caption = d->windowTitle();
            d->close();
            return;
        }
        // The refusal names the missing goods and puts focus back on that box, leaving the dialog
        // open.
        QTRY_COMPARE(Messages::last().text, QStringLiteral("请输入物品名称。"));
        QTRY_VERIFY(d->cboGoodsName->hasFocus());
        QVERIFY(d->isVisible());
        d->close();
    });
    w->actInsertRecord->trigger();
    // Counted in the table itself, independent of what the grid shows.
    QCOMPARE(w->PriceStore.CountRows("price"), named ? 1 : 0);
    // After the one save, the title's record number moves to 2.
    if (named) QCOMPARE(caption, QStringLiteral("Velora-理财账本-物品单价-增加记录-输入第2记录"));
}

void TestPrice::changeDialog()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    price(w.get(), "2026-11-01", "土鸡蛋", "盘", "36");
    price(w.get(), "2026-11-02", "牛奶", "盒", "3");
    w->Action("actFuncPrice")->trigger();
    // The current row decides which record actEditRecord loads.
    grid(w.get())->setCurrentRow(0);
    OnModal<TfrmPriceInput>([&](TfrmPriceInput *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("Velora-理财账本-物品单价-修改记录"));
        QCOMPARE(d->btnSaveQuit->text(), QStringLiteral("修改后确认"));
        // Edit mode hides the continue button, so only the confirm button saves.
        QVERIFY(d->btnSaveRecord->isHidden());
        // Date, goods, unit and price are loaded from row 0, the 2026-11-01 row.
        QCOMPARE(d->datDate->date(), QDate(2026, 11, 1));
        // Names that are in no list still show.
        QCOMPARE(d->cboGoodsName->currentText(), QStringLiteral("土鸡蛋"));
        QCOMPARE(d->cboUnitName->currentText(), QStringLiteral("盘"));
        QCOMPARE(d->txtMoney->value(), 36.0);
        d->txtMoney->setValue(38.5);
        d->btnSaveQuit->click();
    });
    w->actEditRecord->trigger();
    // Still two rows: the edit updated row 0 in place and changed only its price.
    QCOMPARE(grid(w.get())->rowCount(), 2);
    QCOMPARE(grid(w.get())->cellText(0, 4), QStringLiteral("38.50"));
    QCOMPARE(grid(w.get())->cellText(0, 2), QStringLiteral("土鸡蛋"));
    QCOMPARE(grid(w.get())->cellText(0, 3), QStringLiteral("盘"));
    // Delete asks and deletes.
    grid(w.get())->setCurrentRow(1);
    // Answers Yes to the question the delete action asks.
    Messages::setNextAnswer(true);
    w->actDeleteRecord->trigger();
    QCOMPARE(Messages::last().text, QStringLiteral("记录已经删除"));
    QCOMPARE(goods(w.get()), QStringList{"土鸡蛋"});
}

void TestPrice::rowColoursAndNames()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    // Three rows, dated 2026-12-01 to 2026-12-03.
    for (int i = 1; i <= 3; ++i) price(w.get(), QStringLiteral("2026-12-0%1").arg(i), "米", "斤", "2");
    w->Action("actFuncPrice")->trigger();
    auto *model = view(w.get())->grid()->model();
    // Rows 0 and 2 carry this background and row 1 has none, so the shading alternates by row and
    // covers columns 0 and 2 alike.
    const QColor green(0xC0, 0xDC, 0xC0);
    QCOMPARE(model->index(0, 2).data(Qt::BackgroundRole).value<QColor>(), green);
    QVERIFY(!model->index(1, 2).data(Qt::BackgroundRole).isValid());
    QCOMPARE(model->index(2, 0).data(Qt::BackgroundRole).value<QColor>(), green);
    // The largest price shows whole, not cut by the column's width.
    price(w.get(), "2026-12-04", "金条", "克", "99999999.99");
    // The row inserted after opening shows up as row 3 once the view is requeried.
    view(w.get())->requery();
    StoreGridView *gv = view(w.get())->grid();
    QCOMPARE(grid(w.get())->cellText(3, 4), QStringLiteral("99,999,999.99"));
    // The price column must be at least the text's pixel width plus 10, so that the grouped value
    // is not cut short.
    QVERIFY(gv->horizontalHeader()->sectionSize(4) >= gv->fontMetrics().horizontalAdvance("99,999,999.99") + 10);
    // UnnamedInputs lists input widgets that have no accessible name; the list is printed as the
    // failure message.
    QVERIFY2(UnnamedInputs(view(w.get())).isEmpty(), qPrintable(UnnamedInputs(view(w.get())).join("\n")));
    OnModal<TfrmPriceInput>([&](TfrmPriceInput *d) {
        QVERIFY2(UnnamedInputs(d).isEmpty(), qPrintable(UnnamedInputs(d).join("\n")));
        QCOMPARE(d->txtMoney->accessibleName(), QStringLiteral("单价"));
        QCOMPARE(d->cboUnitName->accessibleName(), QStringLiteral("每"));
        QCOMPARE(d->cboGoodsName->accessibleName(), QStringLiteral("物品名称"));
        d->close();
    });
    w->actInsertRecord->trigger();
}

QTEST_MAIN(TestPrice)
#include "tst_price.moc"
