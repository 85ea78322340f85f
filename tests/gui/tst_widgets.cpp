/*
 * Tests the shared widget helpers: tag lookup on forms, and list and combo box helpers that move
 * and delete items or save and load them through ini list sections. It also covers the tag-driven
 * WidgetInputForm adapter, the store grid model and view, the single-instance guard and the
 * NumberBox input rules. Each test builds its own throwaway widgets or temporary folder, so tests
 * share no state. The NumberBox tests show real windows and move the focus between the box and a
 * second control, because the box changes its text when it gains or loses focus.
 */
#include "GuiFixture.h"
#include "StoreFixture.h"
#include "platform/SingleInstance.h"
#include "settings/IniFile.h"
#include "store/StoreGrid.h"
#include "funds/FundNumberBox.h"
#include "widgets/FormHelpers.h"
#include "widgets/GridModel.h"
#include "widgets/NumberBox.h"
#include "widgets/StoreGridView.h"
#include "widgets/WidgetInputForm.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QToolTip>
#include <QVBoxLayout>

class TestWidgets : public QObject {
    Q_OBJECT
private slots:
    void findComponentByTagTakesTheFirstCreated();
    void listBoxMoves();
    void deleteSelectedItem();
    void loadListToComboBox();
    void listBoxRoundTrip();
    void inputFormAdapters();
    void gridModelAndView();
    void singleInstance();
    void numberBoxKeepsTheLargestAmount_data();
    void numberBoxKeepsTheLargestAmount();
    void numberBoxLeftEmpty();
    void numberBoxClickSelectsAll_data();
    void numberBoxClickSelectsAll();
};

// Builds a list under parent; a negative selected leaves no current row, which the move tests use
// for the no-selection case.
static QListWidget *list(QWidget *parent, const QStringList &items, int selected)
{
    auto *l = new QListWidget(parent);
    l->addItems(items);
    if (selected >= 0) l->setCurrentRow(selected);
    return l;
}

// Collects every item's text in order, so list states compare as one QStringList.
static QStringList items(QListWidget *l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
    return out;
}

void TestWidgets::findComponentByTagTakesTheFirstCreated()
{
    QWidget form;
    auto *inner = new QWidget(&form);
    // first is created before second even though it is nested one level deeper, so the expected
    // result shows the lookup goes by creation order and not by depth.
    auto *first = new QLineEdit(inner); // nested, but numbered first
    SetTag(first, 1003);
    auto *second = new QLineEdit(&form);
    SetTag(second, 1003);
    QCOMPARE(FindComponentByTag(&form, 1003), first);
    // A tag that no control carries gives nullptr.
    QCOMPARE(FindComponentByTag(&form, 1004), nullptr);
}

void TestWidgets::listBoxMoves()
{
    QWidget host;
    QListWidget *l = list(&host, {"a", "b", "c"}, 0);
    // Moving the top row up changes nothing; moving it down swaps it with row 1, and the moved
    // item stays current.
    MoveItemUp(l);
    QCOMPARE(items(l), (QStringList{"a", "b", "c"}));
    MoveItemDown(l);
    QCOMPARE(items(l), (QStringList{"b", "a", "c"}));
    QCOMPARE(l->currentItem()->text(), QStringLiteral("a"));
    l->setCurrentRow(2);
    // At the last row, down does nothing; up then swaps rows 2 and 1, giving b, c, a.
    MoveItemDown(l);
    QCOMPARE(items(l), (QStringList{"b", "a", "c"}));
    MoveItemUp(l);
    QCOMPARE(items(l), (QStringList{"b", "c", "a"}));
    QListWidget *none = list(&host, {"a", "b"}, -1);
    // With no current row, both moves leave the list as it was.
    MoveItemDown(none);
    MoveItemUp(none);
    QCOMPARE(items(none), (QStringList{"a", "b"}));
}

void TestWidgets::deleteSelectedItem()
{
    QWidget host;
    QListWidget *l = list(&host, {"a", "b", "c"}, 2);
    // Deleting the last row makes the new last row (1) current; deleting row 0 keeps row 0
    // current, which now holds the former row 1.
    DeleteSelectedItem(l);
    QCOMPARE(items(l), (QStringList{"a", "b"}));
    QCOMPARE(l->currentRow(), 1);
    l->setCurrentRow(0);
    DeleteSelectedItem(l);
    QCOMPARE(items(l), QStringList{"b"});
    QCOMPARE(l->currentRow(), 0);
}

void TestWidgets::loadListToComboBox()
{
    TempAppFolder app;
    const QString file = app.path() + "list.ini";
    // Sections are named prefix_suffix, so the calls below pass prefix a with suffixes empty, two
    // and kinds. a_two declares count 2 but has only s1, so its second item loads as empty text.
    TempAppFolder::writeIni(file, "[a_empty]\ncount=0\n[a_two]\ncount=2\ns1=x\n[a_kinds]\ncount=2\ns1=支出\ns2=收入\n");
    QComboBox box;
    box.setEditable(true);
    box.addItems({"old1", "old2"});
    box.setEditText("typed");
    // An empty section leaves the box with two items and its typed text.
    LoadListToComboBox(&box, "a", true, file, "empty");
    QCOMPARE(box.count(), 2);
    QCOMPARE(box.currentText(), QStringLiteral("typed"));
    // With false the loaded items leave no index chosen and the typed text stays; with true, as
    // for a_kinds below, s1 becomes the current text.
    LoadListToComboBox(&box, "a", false, file, "two");
    QCOMPARE(box.count(), 2);
    QCOMPARE(box.itemText(1), QString());
    QCOMPARE(box.currentIndex(), -1);
    QCOMPARE(box.currentText(), QStringLiteral("typed"));
    LoadListToComboBox(&box, "a", true, file, "kinds");
    QCOMPARE(box.currentText(), QStringLiteral("支出"));
    // SelectComboText reports whether the text was found; a miss also clears the current index and
    // the text.
    QVERIFY(SelectComboText(&box, "收入"));
    QVERIFY(!SelectComboText(&box, "借入"));
    QCOMPARE(box.currentIndex(), -1);
    QCOMPARE(box.currentText(), QString());
}

void TestWidgets::listBoxRoundTrip()
{
    TempAppFolder app;
    const QString file = app.path() + "list.ini";
    QWidget host;
    QListWidget *l = list(&host, {"现金", "工商银行", "支付宝"}, 0);
    // Saving and loading through the same section reproduces the items in order, replaces the
    // stale item, and makes row 0 current.
    SaveListBoxToList(l, "trans", file, "fromkind");
    QListWidget *back = list(&host, {"stale"}, -1);
    LoadListToListBox(back, "trans", file, "fromkind");
    QCOMPARE(items(back), items(l));
    QCOMPARE(back->currentRow(), 0);
}

void TestWidgets::inputFormAdapters()
{
    QWidget form;
    auto *date = new QDateEdit(&form);
    SetTag(date, 1002);
    auto *choice = new QComboBox(&form);
    choice->addItems({"Rice", "flour"});
    SetTag(choice, 1003);
    auto *number = new NumberBox(&form);
    SetTag(number, 1005);
    auto *text = new QLineEdit(&form);
    SetTag(text, 1006);
    // WidgetInputForm finds controls by tag under form and reports their kind from the widget
    // type; a tag no control carries reports None.
    WidgetInputForm f(&form);
    QCOMPARE(f.controlKind(1002), ControlKind::Date);
    QCOMPARE(f.controlKind(1003), ControlKind::Choice);
    QCOMPARE(f.controlKind(1005), ControlKind::Number);
    QCOMPARE(f.controlKind(1006), ControlKind::Text);
    QCOMPARE(f.controlKind(1007), ControlKind::None);
    f.putValue(1002, QStringLiteral("2011-09-09"));
    QCOMPARE(f.takeValue(1002).toString(), QStringLiteral("2011-09-09"));
    // Choice matching ignores case and stores the item's own spelling; a text with no matching
    // item leaves no index current.
    f.putValue(1003, QStringLiteral("rice"));
    QCOMPARE(f.takeValue(1003).toString(), QStringLiteral("Rice"));
    f.putValue(1003, QStringLiteral("oats"));
    QCOMPARE(choice->currentIndex(), -1);
    // The number is displayed grouped but read back as the plain double.
    f.putValue(1005, 1234.5);
    QCOMPARE(number->text(), QStringLiteral("1,234.5"));
    QCOMPARE(f.takeValue(1005).toDouble(), 1234.5);
    // A text control given a number holds its string form.
    f.putValue(1006, 4.5);
    QCOMPARE(f.takeValue(1006).toString(), QStringLiteral("4.5"));
}

void TestWidgets::gridModelAndView()
{
    StoreFixture fx;
    TMoney s;
    s.Open(fx.folder, "shouzhi");
    // The row added first, amount 1234.5 with last field b, comes out as row 0; the other, with a,
    // comes out as row 1.
    StoreFixture::addLedger(s, "2011-09-02", "支出", "餐饮", "1234.5", "b");
    StoreFixture::addLedger(s, "2011-09-01", "收入", "工资", "8000", "a");
    StoreGridView view;
    s.Grid = view.grid();
    s.BuildSelect();
    s.OpenQuery();
    // SetupGridColumns sets titles, widths and visual order: column 4 is titled as the amount,
    // column 7 is 140 wide, and column 12 is moved to visual position 8.
    SetupGridColumns(*view.grid());
    // The colour callback gets the row and column; returning an invalid QColor yields no
    // BackgroundRole value, as row 1 shows below.
    view.gridModel()->setRowColour([](int row, int) { return row == 0 ? QColor(Qt::red) : QColor(); });
    QAbstractItemModel *m = view.model();
    QCOMPARE(m->rowCount(), 2);
    QCOMPARE(m->headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("金额"));
    // The amount displays grouped with two decimals, while EditRole gives the raw double.
    QCOMPARE(m->data(m->index(0, 4), Qt::DisplayRole).toString(), QStringLiteral("1,234.50"));
    QCOMPARE(m->data(m->index(0, 4), Qt::EditRole).toDouble(), 1234.5);
    QCOMPARE(m->data(m->index(0, 1), Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
    QVERIFY(!m->data(m->index(1, 1), Qt::BackgroundRole).isValid());
    QCOMPARE(view.horizontalHeader()->sectionSize(7), 140);
    QCOMPARE(view.horizontalHeader()->visualIndex(12), 8); // applyto shown ninth
    // A click on a heading sorts by it, a second click turns the order round.
    view.horizontalHeader()->sectionClicked(1);
    QCOMPARE(m->data(m->index(0, 7), Qt::DisplayRole).toString(), QStringLiteral("a"));
    view.horizontalHeader()->sectionClicked(1);
    QCOMPARE(m->data(m->index(0, 7), Qt::DisplayRole).toString(), QStringLiteral("b"));
    // A cell cut at its width shows its whole text as a tool tip; one shown whole shows none.
    view.resize(900, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Sends a tool-tip help event at a cell's centre and returns the tip shown, or empty when none
    // appears; hiding first keeps an earlier tip from being read.
    auto hover = [&](int row, int column) {
        QToolTip::hideText();
        const QRect cell = view.visualRect(view.model()->index(row, column));
        QHelpEvent help(QEvent::ToolTip, cell.center(), view.viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(view.viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(hover(0, 4), QString());
    // At 20 pixels the amount text no longer fits, so its full text appears as the tip.
    view.horizontalHeader()->resizeSection(4, 20);
    QCOMPARE(hover(0, 4), QStringLiteral("1,234.50"));
    QToolTip::hideText();
    // Selecting a row makes it the store's current row.
    view.selectRow(1);
    // ReadCurrentRow loads the selected row into FieldDefs; after the second sort click, row 1 is
    // the one whose field 7 is a.
    s.ReadCurrentRow();
    QCOMPARE(s.FieldDefs[7].Value.toString(), QStringLiteral("a"));
}

void TestWidgets::singleInstance()
{
    // The process id in the name keeps separate test runs from seeing each other's instance.
    const QString title = QStringLiteral("Velora-理财账本 test %1").arg(QCoreApplication::applicationPid());
    SingleInstance first(title);
    QVERIFY(!first.anotherIsRunning());
    // A later instance with the same name can reach this one only after listen; second's check
    // sends an activation request, and the spy waits for it because the request arrives
    // asynchronously.
    QVERIFY(first.listen());
    QSignalSpy raised(&first, &SingleInstance::activationRequested);
    SingleInstance second(title);
    QVERIFY(second.anotherIsRunning());
    QTRY_COMPARE(raised.count(), 1);
    // A different name is a different instance.
    SingleInstance other(title + "x");
    QVERIFY(!other.anotherIsRunning());
}

void TestWidgets::numberBoxKeepsTheLargestAmount_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("value");
    // setMaxLength caps typing at 12 characters, so the thirteenth digit of 1234567890123 is
    // dropped. Non-digits and a second decimal point are refused as they are typed, so 12a3.4.5x
    // becomes 123.45.
    QTest::newRow("eleven characters") << "99999999.99" << "99,999,999.99" << 99999999.99;
    QTest::newRow("twelve digits") << "999999999999" << "999,999,999,999" << 999999999999.0;
    QTest::newRow("negative") << "-9999999.99" << "-9,999,999.99" << -9999999.99;
    QTest::newRow("thirteen characters: the last is refused") << "1234567890123" << "123,456,789,012" << 123456789012.0;
    QTest::newRow("letters and a second point refused") << "12a3.4.5x" << "123.45" << 123.45;
}

void TestWidgets::numberBoxKeepsTheLargestAmount()
{
    // At most 12 characters are typed; the grouped form shown afterwards is
    // longer, and nothing of the number may be cut off on the way.
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(double, value);
    QWidget form;
    auto *box = new NumberBox(&form);
    // The grouped text is longer than the cap (99,999,999.99 has 13 characters, 999,999,999,999
    // has 15), so the cap may apply to typing only.
    box->setMaxLength(12);
    box->setDisplayFormat(QStringLiteral(",#.##"));
    auto *next = new QLineEdit(&form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, typed);
    // Moving the focus away makes the box show the grouped form.
    next->setFocus();
    QCOMPARE(box->text(), shown);
    QCOMPARE(box->value(), value);
    // Back in the box: the plain number, whole, to change.
    box->setFocus();
    // Back in focus, the box shows the ungrouped number, and the max length is still 12 after the
    // longer grouped text was shown.
    QCOMPARE(box->text(), QString(shown).remove(u','));
    QCOMPARE(box->maxLength(), 12);
    // Set by the program, the same.
    next->setFocus();
    // setValue while the box has no focus must give the same grouped text and value as typing.
    box->setValue(value);
    QCOMPARE(box->text(), shown);
    QCOMPARE(box->value(), value);
}

void TestWidgets::numberBoxLeftEmpty()
{
    QWidget form;
    auto *box = new NumberBox(&form);
    auto *next = new QLineEdit(&form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // By default an emptied box shows 0 when left.
    box->setFocus();
    // By default, clearing the box and leaving it turns empty into 0.
    box->clear();
    next->setFocus();
    QCOMPARE(box->text(), QStringLiteral("0"));
    // A box where empty means "not given" stays empty.
    box->setKeepEmpty(true);
    box->setFocus();
    box->clear();
    next->setFocus();
    QCOMPARE(box->text(), QString());
    box->setFocus();
    QTest::keyClicks(box, "1234.5");
    next->setFocus();
    QCOMPARE(box->text(), QStringLiteral("1,234.5"));
}


void TestWidgets::numberBoxClickSelectsAll_data()
{
    // The rows cover plain amount and goods price boxes and the fund boxes for shares and NAV,
    // each showing either 0 or a figure before the click, so in every row typing must replace what
    // was shown.
    QTest::addColumn<QString>("kind");  // the box as the dialogs make it
    QTest::addColumn<double>("shown");  // the value the program put there
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("value");  // after the click and the typing
    QTest::newRow("amount showing 0") << "amount" << 0.0 << "25.5" << 25.5;
    QTest::newRow("amount showing a figure") << "amount" << 1234.5 << "8" << 8.0;
    QTest::newRow("shares showing 0") << "shares" << 0.0 << "5000" << 5000.0;
    QTest::newRow("shares showing a figure") << "shares" << 3207.77 << "5000" << 5000.0;
    QTest::newRow("NAV showing 0") << "nav" << 0.0 << "1.3083" << 1.3083;
    QTest::newRow("goods price showing 0") << "price" << 0.0 << "4.5" << 4.5;
}

void TestWidgets::numberBoxClickSelectsAll()
{
    // A click that gives the box the focus chooses its whole text, so typing
    // replaces the 0 (clicking into 份额 showing 0 and typing 5000 gave 50,000).
    QFETCH(QString, kind);
    QFETCH(double, shown);
    QFETCH(QString, typed);
    QFETCH(double, value);
    QWidget w;
    auto *layout = new QVBoxLayout(&w);
    auto *other = new QLineEdit(&w);
    NumberBox *box = nullptr;
    // Fund boxes get their format and numbers in the constructor. Plain boxes get length 12, with
    // two decimals for price and three for amount.
    if (kind == "shares") box = new FundNumberBox(",#.##", 12, 999999999999.0001, &w);
    else if (kind == "nav") box = new FundNumberBox(",0.0000;(0.0000)", 12, 999.0001, &w);
    else {
        box = new NumberBox(&w);
        box->setMaxLength(12);
        box->setDisplayFormat(kind == "price" ? ",#.##" : ",#.###");
    }
    // Fund boxes are filled through setAmount and the others through setValue, as each kind is
    // filled in use.
    if (auto *fund = qobject_cast<FundNumberBox *>(box)) fund->setAmount(Amount::fromDouble(shown));
    else box->setValue(shown);
    layout->addWidget(other);
    layout->addWidget(box);
    w.show();
    // The test waits for activation and not only exposure, so that the clicks below can move
    // keyboard focus.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    other->setFocus();
    // The click lands near the right edge, where a plain line edit would only place the caret at
    // the end of the text.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(box->width() - 4, box->height() / 2));
    QVERIFY(box->hasFocus());
    QCOMPARE(box->selectedText(), box->text());
    QTest::keyClicks(box, typed);
    QCOMPARE(box->value(), value);
    // A second click, with the focus already there, places the caret as usual.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(box->width() - 4, box->height() / 2));
    QVERIFY(box->selectedText().isEmpty());
    // Leaving and clicking back chooses everything again.
    other->setFocus();
    // This time the click is near the left edge, showing that select-all does not depend on where
    // the click lands.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(4, box->height() / 2));
    QCOMPARE(box->selectedText(), box->text());
}

QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
