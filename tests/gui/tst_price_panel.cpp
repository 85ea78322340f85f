/*
 * Exercises the goods price panel that the ledger's TfrmShouZhiInput dialog shows and hides with
 * btnPrincMode. As the user types, the panel multiplies price by quantity into the dialog's amount
 * box, and it offers the chosen goods' price history newest first. When closed with goods, unit,
 * price and quantity, it replaces the dialog's note with (goods quantityunit). It also writes a
 * price row to PriceStore unless the same goods, unit and price value is already stored. Each slot
 * seeds PriceStore directly, arms OnModal before triggering actInsertRecord, and drives the panel
 * by keys, emitted signals, or direct calls such as ClosePanel and TakeHistoryLine.
 */
#include "AccessibleNames.h"
#include "GuiFixture.h"
#include "StoreFixture.h"
#include "app/Clock.h"
#include "dialogs/GoodsPricePanel.h"
#include "dialogs/TfrmShouZhiInput.h"
#include "settings/NumberedList.h"
#include "store/StoreGrid.h"
#include "views/ShouZhiView.h"
#include "widgets/FormHelpers.h"
#include "widgets/NumberBox.h"
#include "widgets/StoreGridView.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

// The goods price panel of the ledger's entry dialog: price × quantity into
// the amount, the note, and the price kept for next time.
class TestPricePanel : public QObject {
    Q_OBJECT
private slots:
    // Fixes the time so that price rows written by the panel carry the known date 2026-12-12.
    void init() { Clock::set(QDateTime(QDate(2026, 12, 12), QTime(9, 0))); }
    // Releases the fixed time after each slot.
    void cleanup() { Clock::reset(); }
    void eggsByKeyboard();
    void samePriceStoredOnce_data();
    void samePriceStoredOnce();
    void historyAndRecomputation();
    void incompleteOrToggledWritesNothing();
    void tabbingThroughEmptyBoxesWritesNothing();
    void newGoodsTyped();
    void panelAndDialogLifecycle();
    void amountRoundedToTheFen_data();
    void amountRoundedToTheFen();
    void tabOrderAndHistoryByArrows();

public:
    // Seeds a price row directly with an empty note, the same table whose rows prices counts.
    static void price(TfrmMain *w, const QString &date, const QString &goods, const QString &unit, const QString &p)
    {
        w->PriceStore.InsertValues({date, goods, unit, p, QString()});
    }
    // Rows in the price table, read from the store and not from any view.
    static int prices(TfrmMain *w) { return w->PriceStore.CountRows("price"); }
    static void choose(QComboBox *box, const QString &text)
    {
        box->setCurrentIndex(box->findText(text));
        // Emitted by hand because setCurrentIndex never raises activated; activated is what makes
        // the panel react to a chosen goods or unit.
        emit box->activated(box->currentIndex());
    }
    static QStringList lines(QListWidget *l)
    {
        QStringList out;
        // Texts of the history list, in display order.
        for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
        return out;
    }
};

void TestPricePanel::eggsByKeyboard()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        QVERIFY(ActivateWindow(d));
        GoodsPricePanel *p = d->PricePanel;
        QVERIFY(p);
        QCOMPARE(p->objectName(), QStringLiteral("panelPrice"));
        // Hidden until the mode button is pressed.
        QVERIFY(p->isHidden());
        QCOMPARE(d->btnPrincMode->toolTip(), QStringLiteral("物品单价输入模式"));
        // An existing note, to show what the panel does with it on close.
        d->txtNote->setText("菜市场");
        d->btnPrincMode->click();
        QVERIFY(p->isVisible());
        QVERIFY(p->IsOpen());
        QCOMPARE(p->cboGoodsName->currentText(), QStringLiteral("大米"));
        QCOMPARE(p->cboUnitName->currentText(), QStringLiteral("公斤"));
        QCOMPARE(p->txtGoodsPrice->text(), QString());
        QCOMPARE(p->txtGoodsCount->text(), QString());
        QCOMPARE(p->lstGoodsPrice->count(), 0);
        // Focus goes to the price box once the panel is shown; QTRY_ is used because it may come
        // after later events.
        QTRY_VERIFY(p->txtGoodsPrice->hasFocus());
        // A goods never priced leaves the unit alone and shows no history.
        choose(p->cboGoodsName, "鸡蛋");
        QCOMPARE(p->cboUnitName->currentText(), QStringLiteral("公斤"));
        QCOMPARE(p->lstGoodsPrice->count(), 0);
        // 斤 is picked by hand because 鸡蛋 has no stored unit.
        choose(p->cboUnitName, "斤");
        // 4.5 per 斤, 2 斤: the amount is 9.
        p->txtGoodsPrice->setFocus();
        QTest::keyClicks(p->txtGoodsPrice, "4.5");
        QTest::keyClick(p->txtGoodsPrice, Qt::Key_Return);
        QVERIFY(p->txtGoodsCount->hasFocus());
        QTest::keyClicks(p->txtGoodsCount, "2");
        // The amount follows each keystroke: 4.5 × 2 = 9 already, before Enter is pressed.
        QCOMPARE(d->txtMoney->value(), 9.0);
        QTest::keyClick(p->txtGoodsCount, Qt::Key_Return);
        // Enter in the quantity box moves to the close button, and Enter there closes the panel
        // and writes its results.
        QVERIFY(p->btnPriceClosePanel->hasFocus());
        QTest::keyClick(p->btnPriceClosePanel, Qt::Key_Return);
        QVERIFY(p->isHidden());
        // The earlier note 菜市场 is replaced, not extended: the note becomes (goods quantityunit),
        // here (鸡蛋 2斤).
        QCOMPARE(d->txtNote->text(), QStringLiteral("(鸡蛋 2斤)"));
        // After a complete entry, focus skips the amount and goes to cboPaymode; in
        // incompleteOrToggledWritesNothing it goes to the amount instead.
        QCOMPARE(d->focusWidget(), d->cboPaymode);
        // The price row is written when the panel closes, before the ledger record is saved.
        QCOMPARE(prices(w.get()), 1);
        d->btnSaveQuit->click();
    });
    w->actInsertRecord->trigger();
    StoreGrid *g = static_cast<ShouZhiView *>(w->ViewFor(ViewShouZhi))->grid()->grid();
    QCOMPARE(g->rowCount(), 1);
    QCOMPARE(g->cellText(0, g->columnIndex("money")), QStringLiteral("9.00"));
    QCOMPARE(g->cellText(0, g->columnIndex("note")), QStringLiteral("(鸡蛋 2斤)"));
    QStringList row;
    // QueryRows appends one comma-joined string per row, built from the listed fields.
    w->PriceStore.QueryRows(SqlClause::Raw("select * from price"), "date,goodsname,unitname,price,note", row);
    // The date comes from the fixed Clock, the price is stored as typed, and the note is empty.
    QCOMPARE(row, QStringList{"2026-12-12,鸡蛋,斤,4.5,"});
}

void TestPricePanel::samePriceStoredOnce_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("added");
    // Both seeded rows are for 鸡蛋 in 斤. A write is skipped when the typed value equals one of them
    // as a number, whatever its date or written form: 4.50 equals 4.5 and 1,234.5 equals 1234.5. A
    // different unit or price adds a row.
    QTest::newRow("same price, other date") << "4.5" << "斤" << 0;
    QTest::newRow("same number written longer") << "4.50" << "斤" << 0;
    QTest::newRow("thousands separators") << "1,234.5" << "斤" << 0;
    QTest::newRow("other unit") << "4.5" << "公斤" << 1;
    QTest::newRow("other price") << "4.6" << "斤" << 1;
}

void TestPricePanel::samePriceStoredOnce()
{
    QFETCH(QString, typed);
    QFETCH(QString, unit);
    QFETCH(int, added);
    GuiFixture fx;
    auto w = fx.loggedIn();
    price(w.get(), "2025-01-01", "鸡蛋", "斤", "4.5");
    price(w.get(), "2025-01-02", "鸡蛋", "斤", "1234.5");
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        d->btnPrincMode->click();
        GoodsPricePanel *p = d->PricePanel;
        choose(p->cboGoodsName, "鸡蛋");
        QCOMPARE(p->cboUnitName->currentText(), QStringLiteral("斤")); // the unit stored for it
        choose(p->cboUnitName, unit);
        // setText fills the boxes without typing; ClosePanel still writes the note and any new
        // price.
        p->txtGoodsPrice->setText(typed);
        p->txtGoodsCount->setText("3");
        p->ClosePanel();
        QCOMPARE(d->txtNote->text(), QStringLiteral("(鸡蛋 3%1)").arg(unit));
        d->close();
    });
    w->actInsertRecord->trigger();
    // Two seeded rows plus the expected addition, which is 0 or 1.
    QCOMPARE(prices(w.get()), 2 + added);
}

void TestPricePanel::historyAndRecomputation()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    // 鸡蛋 has three rows, two of them on the same date, and 牛奶 has one.
    price(w.get(), "2010-03-01", "鸡蛋", "斤", "3.5");
    price(w.get(), "2011-05-01", "鸡蛋", "斤", "4");
    price(w.get(), "2011-05-01", "鸡蛋", "斤", "4.2");
    price(w.get(), "2011-01-01", "牛奶", "盒", "3");
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        QVERIFY(ActivateWindow(d));
        d->btnPrincMode->click();
        GoodsPricePanel *p = d->PricePanel;
        // Picking 鸡蛋 fills the history; of the two 2011-05-01 rows, the later-inserted 4.2 comes
        // first in the expected list.
        choose(p->cboGoodsName, "鸡蛋");
        // Newest first, "date,price".
        QCOMPARE(lines(p->lstGoodsPrice), (QStringList{"2011-05-01,4.2", "2011-05-01,4", "2010-03-01,3.5"}));
        // The quantity first, the price from the history afterwards: the amount follows.
        p->txtGoodsCount->setFocus();
        QTest::keyClicks(p->txtGoodsCount, "2");
        // With no price yet, the amount stays 0 even though a quantity is set.
        QCOMPARE(d->txtMoney->value(), 0.0);
        // Item 2 is 2010-03-01,3.5; taking it sets the price to 3.5 and the amount to 3.5 × 2 = 7.
        emit p->lstGoodsPrice->itemDoubleClicked(p->lstGoodsPrice->item(2));
        QCOMPARE(p->txtGoodsPrice->text(), QStringLiteral("3.5"));
        QCOMPARE(d->txtMoney->value(), 7.0);
        // Enter on a history line takes its price too.
        p->lstGoodsPrice->setFocus();
        p->lstGoodsPrice->setCurrentRow(1);
        // Enter on item 1 (2011-05-01,4) gives 4 × 2 = 8 and moves focus on to the quantity.
        QTest::keyClick(p->lstGoodsPrice, Qt::Key_Return);
        QCOMPARE(p->txtGoodsPrice->text(), QStringLiteral("4"));
        QCOMPARE(d->txtMoney->value(), 8.0);
        QVERIFY(p->txtGoodsCount->hasFocus());
        // Changing the price or the quantity recomputes; exact to the fen.
        p->txtGoodsPrice->setFocus();
        p->txtGoodsPrice->selectAll();
        QTest::keyClicks(p->txtGoodsPrice, "3.33");
        // 3.33 × 2 = 6.66, with no rounding needed.
        QCOMPARE(d->txtMoney->value(), 6.66);
        // The quantity is replaced by 30.5 while the price stays 3.33.
        p->txtGoodsCount->setFocus();
        p->txtGoodsCount->selectAll();
        QTest::keyClicks(p->txtGoodsCount, "30.5");
        QCOMPARE(d->txtMoney->value(), 101.57); // 101.565, half a fen up
        // Clearing the quantity sets the amount to 0.
        p->txtGoodsCount->selectAll();
        QTest::keyClick(p->txtGoodsCount, Qt::Key_Backspace);
        QCOMPARE(d->txtMoney->value(), 0.0);
        // Another goods: its own history and unit.
        choose(p->cboGoodsName, "牛奶");
        QCOMPARE(lines(p->lstGoodsPrice), QStringList{"2011-01-01,3"});
        // 牛奶's stored unit 盒 replaces the 斤 left from 鸡蛋.
        QCOMPARE(p->cboUnitName->currentText(), QStringLiteral("盒"));
        // With no line chosen a double-click does nothing.
        p->txtGoodsPrice->clear();
        // A null item is ignored, leaving the cleared price box empty.
        p->TakeHistoryLine(nullptr);
        QCOMPARE(p->txtGoodsPrice->text(), QString());
        d->close();
    });
    w->actInsertRecord->trigger();
}

void TestPricePanel::incompleteOrToggledWritesNothing()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        QVERIFY(ActivateWindow(d));
        GoodsPricePanel *p = d->PricePanel;
        d->txtNote->setText("原来的说明");
        // No quantity: no note, no price record; the focus goes to the amount.
        d->btnPrincMode->click();
        p->txtGoodsPrice->setText("5");
        p->btnPriceClosePanel->click();
        QVERIFY(p->isHidden());
        QCOMPARE(d->txtNote->text(), QStringLiteral("原来的说明"));
        QCOMPARE(prices(w.get()), 0);
        // Without a quantity, focus lands on the amount so that it can be typed by hand.
        QCOMPARE(d->focusWidget(), d->txtMoney);
        // The tool button while open just hides the panel.
        d->btnPrincMode->click();
        p->txtGoodsPrice->setText("5");
        p->txtGoodsCount->setText("2");
        // The second click hides the panel and discards what was filled in: no note and no price
        // row.
        d->btnPrincMode->click();
        QVERIFY(p->isHidden());
        QCOMPARE(d->txtNote->text(), QStringLiteral("原来的说明"));
        QCOMPARE(prices(w.get()), 0);
        // Esc in the panel leaves the panel, not the dialog.
        d->btnPrincMode->click();
        QTRY_VERIFY(p->txtGoodsPrice->hasFocus());
        // The panel consumes Esc, so the dialog stays open.
        QTest::keyClick(p->txtGoodsPrice, Qt::Key_Escape);
        QVERIFY(p->isHidden());
        QVERIFY(d->isVisible());
        QCOMPARE(prices(w.get()), 0);
        // A quantity of 0: the note stays, the price is kept.
        d->btnPrincMode->click();
        p->txtGoodsPrice->setText("5");
        p->txtGoodsCount->setText("0");
        // A quantity of 0 writes the price row but leaves the note alone.
        p->ClosePanel();
        QCOMPARE(d->txtNote->text(), QStringLiteral("原来的说明"));
        QCOMPARE(prices(w.get()), 1);
        // An empty unit: nothing at all.
        d->btnPrincMode->click();
        // Clearing both the index and the edit text leaves the unit empty, which blocks both the
        // note and the price row even with price and quantity set.
        p->cboUnitName->setCurrentIndex(-1);
        p->cboUnitName->setEditText(QString());
        p->txtGoodsPrice->setText("6");
        p->txtGoodsCount->setText("1");
        p->ClosePanel();
        QCOMPARE(prices(w.get()), 1);
        QCOMPARE(d->txtNote->text(), QStringLiteral("原来的说明"));
        d->close();
    });
    w->actInsertRecord->trigger();
}

void TestPricePanel::tabbingThroughEmptyBoxesWritesNothing()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        QVERIFY(ActivateWindow(d));
        GoodsPricePanel *p = d->PricePanel;
        d->txtNote->setText("原来的说明");
        d->btnPrincMode->click();
        QTRY_VERIFY(p->txtGoodsPrice->hasFocus());
        // Through the price and the quantity without typing: both stay empty,
        // so closing writes neither a price of 0 nor a note.
        QTest::keyClick(p->txtGoodsPrice, Qt::Key_Return);
        QVERIFY(p->txtGoodsCount->hasFocus());
        // Passing through the empty price box does not fill in 0.
        QCOMPARE(p->txtGoodsPrice->text(), QString());
        QTest::keyClick(p->txtGoodsCount, Qt::Key_Return);
        QCOMPARE(p->txtGoodsCount->text(), QString());
        QVERIFY(p->btnPriceClosePanel->hasFocus());
        QTest::keyClick(p->btnPriceClosePanel, Qt::Key_Return);
        QVERIFY(p->isHidden());
        QCOMPARE(prices(w.get()), 0);
        QCOMPARE(d->txtNote->text(), QStringLiteral("原来的说明"));
        // The largest price and quantity the boxes take reach the amount whole.
        d->btnPrincMode->click();
        QTRY_VERIFY(p->txtGoodsPrice->hasFocus());
        QTest::keyClicks(p->txtGoodsPrice, "99999999.99");
        QTest::keyClick(p->txtGoodsPrice, Qt::Key_Return);
        // On leaving, the price box shows its value with thousands separators.
        QCOMPARE(p->txtGoodsPrice->text(), QStringLiteral("99,999,999.99"));
        QTest::keyClicks(p->txtGoodsCount, "1");
        QTest::keyClick(p->txtGoodsCount, Qt::Key_Return);
        // 99999999.99 × 1 reaches the amount with all its digits.
        QCOMPARE(d->txtMoney->value(), 99999999.99);
        QTest::keyClick(p->btnPriceClosePanel, Qt::Key_Return);
        QStringList row;
        w->PriceStore.QueryRows(SqlClause::Raw("select * from price"), "price", row);
        // The price is stored without separators.
        QCOMPARE(row, QStringList{"99999999.99"});
        d->close();
    });
    w->actInsertRecord->trigger();
}

void TestPricePanel::newGoodsTyped()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    price(w.get(), "2026-01-01", "大米", "袋", "59.9");
    const QString list = w->User.ListIni;
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        QVERIFY(ActivateWindow(d));
        d->btnPrincMode->click();
        GoodsPricePanel *p = d->PricePanel;
        // The panel opens on a goods that has a seeded row, so its history is shown at once.
        QCOMPARE(lines(p->lstGoodsPrice), QStringList{"2026-01-01,59.9"});
        // A new goods joins its list; the unit chosen from the list goes, the history empties.
        p->cboGoodsName->setFocus();
        p->cboGoodsName->setEditText("荔枝 ");
        // Enter trims the trailing blank and appends 荔枝 to the goods list file.
        QTest::keyClick(p->cboGoodsName, Qt::Key_Return);
        QCOMPARE(ReadList(list, "goods", "goodsname").last(), QStringLiteral("荔枝"));
        QCOMPARE(p->cboGoodsName->currentText(), QStringLiteral("荔枝"));
        // The unit box empties and focus moves to it, so a unit has to be given for the new goods.
        QCOMPARE(p->cboUnitName->currentText(), QString());
        QCOMPARE(p->lstGoodsPrice->count(), 0);
        // A new unit joins its list and stays shown.
        QVERIFY(p->cboUnitName->hasFocus());
        p->cboUnitName->setEditText("箱");
        QTest::keyClick(p->cboUnitName, Qt::Key_Return);
        QCOMPARE(ReadList(list, "goods", "unitname").last(), QStringLiteral("箱"));
        QCOMPARE(p->cboUnitName->currentText(), QStringLiteral("箱"));
        QVERIFY(p->txtGoodsPrice->hasFocus());
        // A quote is refused, the panel stays open.
        p->cboGoodsName->setEditText("Tom's");
        p->txtGoodsPrice->setText("80");
        p->txtGoodsCount->setText("1.5");
        p->ClosePanel();
        QTRY_COMPARE(Messages::last().text, QStringLiteral("输入的内容中有不合法字符，请重新输入。"));
        QVERIFY(p->isVisible());
        QCOMPARE(prices(w.get()), 1);
        p->cboGoodsName->setEditText("荔枝");
        p->ClosePanel();
        // The note is built from the goods, the quantity 1.5 and the new unit 箱.
        QCOMPARE(d->txtNote->text(), QStringLiteral("(荔枝 1.5箱)"));
        QCOMPARE(d->txtMoney->value(), 0.0); // the quantity was put in, not typed: no recomputation
        // The second row is 荔枝 at 80 per 箱.
        QCOMPARE(prices(w.get()), 2);
        d->close();
    });
    w->actInsertRecord->trigger();
}

void TestPricePanel::amountRoundedToTheFen_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("shown");  // the amount box
    QTest::addColumn<QString>("stored"); // the column money
    // Each row's amount is price × quantity rounded half up to two decimals: 4.995 → 5, 1.175 →
    // 1.18, 0.2475 → 0.25, and 9 is exact.
    QTest::newRow("3.33 x 1.5 = 4.995") << "3.33" << "1.5" << "5" << "5";
    QTest::newRow("2.35 x 0.5 = 1.175") << "2.35" << "0.5" << "1.18" << "1.18";
    QTest::newRow("0.99 x 0.25 = 0.2475") << "0.99" << "0.25" << "0.25" << "0.25";
    QTest::newRow("exact") << "4.5" << "2" << "9" << "9";
}

void TestPricePanel::amountRoundedToTheFen()
{
    // price × quantity is rounded to the fen when computed: the box, the row,
    // the grid and the totals agree.
    QFETCH(QString, price);
    QFETCH(QString, quantity);
    QFETCH(QString, shown);
    QFETCH(QString, stored);
    GuiFixture fx;
    auto w = fx.loggedIn();
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        QVERIFY(ActivateWindow(d));
        d->btnPrincMode->click();
        GoodsPricePanel *p = d->PricePanel;
        p->txtGoodsPrice->setFocus();
        QTest::keyClicks(p->txtGoodsPrice, price);
        p->txtGoodsCount->setFocus();
        QTest::keyClicks(p->txtGoodsCount, quantity);
        // The box drops trailing zeros, so 5.00 reads 5.
        QCOMPARE(d->txtMoney->text(), shown);
        p->ClosePanel();
        d->btnSaveQuit->click();
    });
    w->actInsertRecord->trigger();
    QCOMPARE(w->ShouZhiStore.QueryText(SqlClause::Raw("select money from shouzhi"), "money"), stored);
    StoreGrid *g = static_cast<ShouZhiView *>(w->ViewFor(ViewShouZhi))->grid()->grid();
    // The grid shows the same value with two decimals.
    QCOMPARE(g->cellText(0, g->columnIndex("money")), QString::number(stored.toDouble(), 'f', 2));
    // With one expense saved, the expense pane shows exactly that amount.
    QCOMPARE(Find<QLabel>(w.get(), "panZhichu")->text(), "支出: " + QString::number(stored.toDouble(), 'f', 2));
}

void TestPricePanel::tabOrderAndHistoryByArrows()
{
    // Tab walks name → unit → price → quantity → 关闭; the history is reached
    // with the down arrow from the price, and left upwards back to it.
    GuiFixture fx;
    auto w = fx.loggedIn();
    price(w.get(), "2010-03-01", "鸡蛋", "斤", "3.5");
    price(w.get(), "2011-05-01", "鸡蛋", "斤", "4");
    QStringList walk;
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        QVERIFY(ActivateWindow(d));
        d->btnPrincMode->click();
        GoodsPricePanel *p = d->PricePanel;
        choose(p->cboGoodsName, "鸡蛋");
        p->cboGoodsName->setFocus();
        // Focus on an editable combo box sits in its inner line edit, so the lambda reports the
        // combo box's name instead.
        auto name = [] {
            QWidget *f = QApplication::focusWidget();
            if (f && qobject_cast<QComboBox *>(f->parentWidget())) f = f->parentWidget();
            return f ? f->objectName() : QStringLiteral("(none)");
        };
        walk << name();
        // Four Tabs from the goods box record the rest of the walk, which is checked at the end.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walk << name();
        }
        // Enter follows the same order.
        p->cboGoodsName->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(name(), QStringLiteral("cboUnitName"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(name(), QStringLiteral("txtGoodsPrice"));
        // Down arrow into the history, Enter takes the line, on to the quantity.
        QTest::keyClick(p->txtGoodsPrice, Qt::Key_Down);
        QCOMPARE(name(), QStringLiteral("lstGoodsPrice"));
        // Entering the list selects its first line, which is the newest.
        QCOMPARE(p->lstGoodsPrice->currentRow(), 0);
        QTest::keyClick(p->lstGoodsPrice, Qt::Key_Down);
        // Down then Up moves within the list; the next Up, on the first line, returns to the price
        // box.
        QTest::keyClick(p->lstGoodsPrice, Qt::Key_Up);
        QCOMPARE(name(), QStringLiteral("lstGoodsPrice"));
        QTest::keyClick(p->lstGoodsPrice, Qt::Key_Up);
        QCOMPARE(name(), QStringLiteral("txtGoodsPrice"));
        QTest::keyClick(p->txtGoodsPrice, Qt::Key_Down);
        // Enter takes the first line's price, 4, and moves on to the quantity.
        QTest::keyClick(p->lstGoodsPrice, Qt::Key_Return);
        QCOMPARE(p->txtGoodsPrice->text(), QStringLiteral("4"));
        QCOMPARE(name(), QStringLiteral("txtGoodsCount"));
        d->close();
    });
    w->actInsertRecord->trigger();
    QCOMPARE(walk.join(' '), QStringLiteral("cboGoodsName cboUnitName txtGoodsPrice txtGoodsCount btnPriceClosePanel"));
}

void TestPricePanel::panelAndDialogLifecycle()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        // UnnamedInputs lists the panel's input widgets that lack an accessible name; the failure
        // message prints them.
        QVERIFY2(UnnamedInputs(d->PricePanel).isEmpty(), qPrintable(UnnamedInputs(d->PricePanel).join("\n")));
        QCOMPARE(d->PricePanel->txtGoodsCount->accessibleName(), QStringLiteral("数量"));
        QCOMPARE(d->PricePanel->cboUnitName->accessibleName(), QStringLiteral("每"));
        d->btnPrincMode->click();
        // The panel is shown, and the next check requires its geometry to lie within the dialog's
        // own rect.
        QVERIFY(d->PricePanel->isVisible());
        // Within the dialog.
        QVERIFY(d->rect().contains(d->PricePanel->geometry()));
        d->close();
    });
    w->actInsertRecord->trigger();
    // Opened again, the dialog shows the panel closed.
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        // A fresh dialog starts with the panel hidden and IsOpen false, even though the previous
        // dialog closed with the panel shown.
        QVERIFY(d->PricePanel->isHidden());
        QVERIFY(!d->PricePanel->IsOpen());
        // The record's controls are still the ones the store binds.
        QCOMPARE(FindComponentByTag(d, 1005), static_cast<QObject *>(d->txtMoney));
        QCOMPARE(FindComponentByTag(d, 1008), static_cast<QObject *>(d->txtNote));
        d->close();
    });
    w->actInsertRecord->trigger();
}

QTEST_MAIN(TestPricePanel)
#include "tst_price_panel.moc"
