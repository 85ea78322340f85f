/*
 * Tests for the transfer view: TransView's record grid (CurrentView 3), the balance grid toggled
 * in its place (CurrentView 201), the add and change dialog TfrmTransInput, and the
 * opening-balance dialog TfrmTransInputFirstMoney, driven by keyboard where possible. Records come
 * either from the dialogs or from the transfer helper, which opens TransStore if needed and
 * inserts a row directly; after the helper, the view must be requeried. The account list lives in
 * ListIni under trans/fromkind and the opening balances in MyIni under trans_firstmoney. Tests
 * seed both, and read them back, with the IniFile and NumberedList functions. Dialogs are driven
 * inside OnModal handlers set up before the action that opens them.
 */
#include "AccessibleNames.h"
#include "GuiFixture.h"
#include "StoreFixture.h"
#include "app/Clock.h"
#include "dialogs/TfrmTransInput.h"
#include "dialogs/TfrmTransInputFirstMoney.h"
#include "settings/IniFile.h"
#include "settings/NumberedList.h"
#include "store/StoreGrid.h"
#include "views/TransView.h"
#include "widgets/FormHelpers.h"
#include "widgets/HintToolButton.h"
#include "widgets/NumberBox.h"
#include "widgets/StoreGridView.h"

#include <QAccessible>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>

// Transfers between the family's own accounts and the balance of each
// account, used as a family would: the entry dialogs by keyboard, the toggle,
// the opening balances.
class TestTrans : public QObject {
    Q_OBJECT
private slots:
    // A fixed clock makes the dialog's default date and the this-month query predictable. cleanup
    // restores the real clock after each test.
    void init() { Clock::set(QDateTime(QDate(2026, 12, 12), QTime(9, 0))); }
    void cleanup() { Clock::reset(); }
    void openingTheView();
    void addWithKeyboardAndContinue();
    void changeKeepsNamesAndHiddenColumns();
    void newAccountsAndRefusedQuote();
    void emptyAndSameAccounts_data();
    void emptyAndSameAccounts();
    void accountNamesRefused_data();
    void accountNamesRefused();
    void zeroAmountAndDelete();
    void balancesToggle();
    void balancesDisableRecordCommands();
    void openingBalanceDialog();
    void openingBalanceNothingWritten();
    void rowColours();
    void accessibleNames();

public:
    // Looks up the transfer view by ViewFor(ViewTrans). grid() then unwraps its StoreGridView down
    // to the StoreGrid that holds the rows.
    static TransView *view(TfrmMain *w) { return static_cast<TransView *>(w->ViewFor(ViewTrans)); }
    static StoreGrid *grid(TfrmMain *w) { return view(w)->grid()->grid(); }
    static QString pane(TfrmMain *w, const char *name) { return Find<QLabel>(w, name)->text(); }
    static void transfer(TfrmMain *w, const QString &date, const QString &from, const QString &to, const QString &money,
                         const QString &source = {})
    {
        TMoney &t = w->TransStore;
        // Opens the transfer store on first use, so the helper also works before the view has ever
        // been shown.
        if (!t.IsConnected()) t.Open(w->User.UserFolder, "trans");
        // The values are positional. Only date, from, to, money and source vary between calls, and
        // every other value is the same for each inserted row.
        t.InsertValues({date, from, to, money, QStringLiteral("备注"), QString(), source, "3", "0", {}, {}, {}});
    }
    // Collects one column's cell text from top to bottom, as the grid formats it (for example
    // "1,234,567.12").
    static QStringList column(StoreGrid *g, int col)
    {
        QStringList out;
        for (int r = 0; r < g->rowCount(); ++r) out << g->cellText(r, col);
        return out;
    }
    /// Input controls below `root` that a screen reader cannot name by their label.
    static QStringList unnamedInputs(QWidget *root)
    {
        // Only line edits, combo boxes, spin boxes and list widgets are checked. Widgets with no
        // object name, or a "qt_" name, are skipped.
        QStringList out;
        for (QWidget *w : root->findChildren<QWidget *>()) {
            const bool input = qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) ||
                               qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QListWidget *>(w);
            if (!input || w->objectName().isEmpty() || w->objectName().startsWith("qt_")) continue;
            // The line edits inside choice and date boxes belong to their box.
            if (qobject_cast<QComboBox *>(w->parentWidget()) || qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
                continue;
            // An input is reported when accessibleName returns an empty string.
            if (accessibleName(w).isEmpty()) out << w->objectName();
        }
        return out;
    }
    /// The name a screen reader gives `w`: its label's text without the colon.
    /// (On Linux a choice box reports its text as name and its label through
    /// the "labelled by" relation.)
    static QString accessibleName(QWidget *w)
    {
        // Only a QLabel whose buddy is this widget counts, and its full-width colons are removed,
        // so a label "转入：" gives "转入". If several labels qualify, the last one wins.
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
        if (!a) return {};
        QString label;
        for (const auto &[other, relation] : a->relations(QAccessible::Label)) {
            auto *l = qobject_cast<QLabel *>(other->object());
            if (!l || l->buddy() != w) continue; // the group box around it labels it too
            label = other->text(QAccessible::Name);
            label.remove(u'：');
        }
        // A combo box passes only when its accessible name equals the buddy label's text. Any
        // other widget passes on its own accessible Name.
        if (qobject_cast<QComboBox *>(w)) return label == w->accessibleName() ? label : QString();
        return a->text(QAccessible::Name);
    }
};

void TestTrans::openingTheView()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    QAction *open = w->Action("actFuncTrans");
    QVERIFY(open->isEnabled());
    open->trigger();
    // Opening the view sets the window title, view code 3 and the tabTrans page.
    QCOMPARE(w->windowTitle(), QStringLiteral("Velora-理财账本-转账"));
    QCOMPARE(w->Main.CurrentView, 3);
    QCOMPARE(w->pageMain->currentWidget()->objectName(), QStringLiteral("tabTrans"));
    // The toolbar in its order, each button with its own hint.
    auto *bar = Find<QToolBar>(w.get(), "RzToolbar4");
    QStringList names, hints;
    // Only direct child buttons of the toolbar are checked, and Qt's own "qt_" buttons are
    // skipped, so the list is exactly the ten buttons the view puts there.
    for (QToolButton *b : bar->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
        if (b->objectName().startsWith("qt_")) continue;
        names << b->objectName();
        hints << b->toolTip();
    }
    QCOMPARE(names, (QStringList{"btnTransAdd", "btnTransEdit", "btnTransDelete", "btnTransBal", "btnTransFirstMoney",
                                 "btnTransHistory", "btnTransReconcile", "btnTransAccountMap", "RzToolButton3",
                                 "RzToolButton4"}));
    // Only the first five buttons have their hints compared.
    QCOMPARE(hints.mid(0, 5), (QStringList{"增加一条转账记录", "修改选中的转账记录", "删除选中的转账记录",
                                          "显示各个转账账户的余额情况", "输入转账账户的期初金额"}));
    QCOMPARE(Find<QAction>(w.get(), "actTransBal")->text(), QStringLiteral("转账账户余额"));
    QCOMPARE(Find<QAction>(w.get(), "actTransFirstMoney")->text(), QStringLiteral("输入期初金额"));
    // Hidden columns are not in the grid.
    StoreGrid *g = grid(w.get());
    QStringList headings;
    for (int c = 0; c < g->columnCount(); ++c) headings << g->column(c).heading;
    // Six headings: any column the store keeps hidden does not appear in the grid.
    QCOMPARE(headings, (QStringList{"序号", "日期", "转出", "转入", "金额", "说明"}));
    // The income, expense and balance panes of the status bar stay empty in the transfer view.
    QCOMPARE(pane(w.get(), "panShouru"), QString());
    QCOMPARE(pane(w.get(), "panZhichu"), QString());
    QCOMPARE(pane(w.get(), "panYuE"), QString());
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("日期：全部"));
    // With no rows, only insert is enabled. Change and delete need a current record.
    QVERIFY(w->actInsertRecord->isEnabled());
    QVERIFY(!w->actEditRecord->isEnabled());
    QVERIFY(!w->actDeleteRecord->isEnabled());
    // A command's change (enabled) leaves each button's hint in place.
    transfer(w.get(), "2026-12-01", "现金", "支付宝", "10");
    view(w.get())->requery();
    QVERIFY(w->actEditRecord->isEnabled());
    QCOMPARE(Find<QToolButton>(w.get(), "btnTransEdit")->toolTip(), QStringLiteral("修改选中的转账记录"));
    QCOMPARE(Find<QToolButton>(w.get(), "btnTransAdd")->text(), QStringLiteral("增加"));
    // The ledger's range is the label's.
    w->Action("actShouZhiQueryThisMonth")->trigger();
    open->trigger();
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("从2026-12-01到2026-12-31"));
    QCOMPARE(pane(w.get(), "panShouru"), QString());
}

void TestTrans::addWithKeyboardAndContinue()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    w->Action("actFuncTrans")->trigger();
    QStringList captions;
    QList<int> rowsBehind;
    OnModal<TfrmTransInput>([&](TfrmTransInput *d) {
        QVERIFY(ActivateWindow(d));
        QCOMPARE(d->windowTitle(), QStringLiteral("Velora-理财账本-转账-增加记录"));
        QCOMPARE(d->btnSaveQuit->text(), QStringLiteral("增加后确认"));
        QVERIFY(d->btnSaveRecord->isVisible());
        QCOMPARE(d->datDate->date(), QDate(2026, 12, 12));
        QCOMPARE(d->cboFromKind->currentText(), QStringLiteral("现金"));
        QCOMPARE(d->cboToKind->currentText(), QStringLiteral("现金"));
        // The 转入 list holds the six accounts of the default list.
        QCOMPARE(d->cboToKind->count(), 6);
        QCOMPARE(d->txtMoney->value(), 0.0);
        QCOMPARE(d->focusWidget(), d->datDate);
        // Enter walks the boxes: date, from, to, amount, note, 重复, then 增加后确认.
        QTest::keyClick(d->datDate, Qt::Key_Return);
        QCOMPARE(d->focusWidget(), d->cboFromKind);
        d->cboFromKind->setCurrentIndex(1);
        QTest::keyClick(d->focusWidget(), Qt::Key_Return);
        QCOMPARE(d->focusWidget(), d->cboToKind);
        d->cboToKind->setCurrentIndex(4);
        QTest::keyClick(d->focusWidget(), Qt::Key_Return);
        QCOMPARE(d->focusWidget(), d->txtMoney);
        // Typed as 99999.99, the amount is shown in the grid as "99,999.99".
        QTest::keyClicks(d->txtMoney, "99999.99");
        // Enter on the keypad moves on just as Return does.
        QTest::keyClick(d->txtMoney, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(d->focusWidget(), d->txtNote);
        // insert() puts text in without key events. Both blanks are kept, as the grid's " 存入支付宝 "
        // shows below.
        d->txtNote->insert(" 存入支付宝 "); // typed through an input method
        QTest::keyClick(d->txtNote, Qt::Key_Return);
        QCOMPARE(d->focusWidget(), d->cboRepeat);
        QTest::keyClick(d->cboRepeat, Qt::Key_Return);
        QCOMPARE(d->focusWidget(), d->btnSaveQuit);
        // Tab on to 继续增加 and press it with Enter.
        QTest::keyClick(d->btnSaveQuit, Qt::Key_Tab);
        QCOMPARE(d->focusWidget(), d->btnSaveRecord);
        // 继续增加 saves the record and starts the next one: focus goes back to the date, the amount
        // and note are cleared, both accounts are kept, and the title numbers the next record.
        QTest::keyClick(d->btnSaveRecord, Qt::Key_Return);
        captions << d->windowTitle();
        // The grid behind the open dialog already holds each record as it is saved, 1 and then 2.
        rowsBehind << grid(w.get())->rowCount();
        QCOMPARE(d->focusWidget(), d->datDate);
        QCOMPARE(d->txtMoney->value(), 0.0);
        QCOMPARE(d->txtNote->text(), QString());
        QCOMPARE(d->cboFromKind->currentText(), QStringLiteral("工商银行借记卡"));
        QCOMPARE(d->cboToKind->currentText(), QStringLiteral("支付宝"));
        d->txtMoney->setValue(20);
        d->btnSaveRecord->click();
        captions << d->windowTitle();
        rowsBehind << grid(w.get())->rowCount();
        d->txtMoney->setValue(30);
        // 增加后确认 saves the third record and closes the dialog.
        d->btnSaveQuit->click();
    });
    w->actInsertRecord->trigger();
    QCOMPARE(captions, (QStringList{"Velora-理财账本-转账-增加记录-输入第2记录", "Velora-理财账本-转账-增加记录-输入第3记录"}));
    // The grid behind the dialog shows every saved record at once, set up.
    QCOMPARE(rowsBehind, (QList<int>{1, 2}));
    StoreGrid *g = grid(w.get());
    QCOMPARE(g->rowCount(), 3);
    QCOMPARE(g->column(4).heading, QStringLiteral("金额"));
    QCOMPARE(column(g, 4), (QStringList{"99,999.99", "20.00", "30.00"}));
    // Row 0 is the first record typed. Index 1 of 转出 and index 4 of 转入 were the accounts shown as
    // kept, 工商银行借记卡 and 支付宝.
    QCOMPARE(g->cellText(0, 2), QStringLiteral("工商银行借记卡"));
    QCOMPARE(g->cellText(0, 3), QStringLiteral("支付宝"));
    QCOMPARE(g->cellText(0, 5), QStringLiteral(" 存入支付宝 "));
    QCOMPARE(g->cellText(0, 1), QStringLiteral("2026-12-12"));
    QVERIFY(w->actEditRecord->isEnabled());

    // Esc closes the dialog without saving.
    OnModal<TfrmTransInput>([&](TfrmTransInput *d) {
        QVERIFY(ActivateWindow(d));
        d->txtMoney->setValue(5);
        // Escape closes the dialog, and the amount of 5 set here is never saved.
        QTest::keyClick(d->datDate, Qt::Key_Escape);
    });
    w->actInsertRecord->trigger();
    QCOMPARE(g->rowCount(), 3);
}

void TestTrans::changeKeepsNamesAndHiddenColumns()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    // The source "计划" sits in a column the grid hides. A change made through the dialog must leave
    // it as it was, as the query below checks.
    transfer(w.get(), "2026-11-01", "现金", "老家的存折", "100", "计划");
    transfer(w.get(), "2026-11-02", "支付宝", "现金", "20");
    w->Action("actFuncTrans")->trigger();
    StoreGrid *g = grid(w.get());
    g->setCurrentRow(0);
    OnModal<TfrmTransInput>([&](TfrmTransInput *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("Velora-理财账本-转账-修改记录"));
        QCOMPARE(d->btnSaveQuit->text(), QStringLiteral("修改后确认"));
        // In change mode 继续增加 is hidden and the save button reads 修改后确认.
        QVERIFY(d->btnSaveRecord->isHidden());
        QCOMPARE(d->datDate->date(), QDate(2026, 11, 1));
        QCOMPARE(d->cboFromKind->currentText(), QStringLiteral("现金"));
        // A name typed into "转入" once is no list entry, and still shows.
        QCOMPARE(d->cboToKind->currentText(), QStringLiteral("老家的存折"));
        QCOMPARE(d->txtMoney->value(), 100.0);
        // Seven digits and two decimals come back as "1,234,567.12".
        d->txtMoney->setValue(1234567.12);
        d->btnSaveQuit->click();
    });
    w->actEditRecord->trigger();
    QCOMPARE(g->rowCount(), 2);
    QCOMPARE(g->cellText(0, 4), QStringLiteral("1,234,567.12"));
    QCOMPARE(g->cellText(0, 3), QStringLiteral("老家的存折"));
    SqlClause q = SqlClause::Raw("select source from trans where id=1");
    QCOMPARE(w->TransStore.QueryText(q, "source"), QStringLiteral("计划"));
    // Double-click changes the record too.
    g->setCurrentRow(1);
    bool opened = false;
    OnModal<TfrmTransInput>([&](TfrmTransInput *d) {
        opened = true;
        QCOMPARE(d->cboFromKind->currentText(), QStringLiteral("支付宝"));
        d->close();
    });
    // The double-click signal is emitted directly on row 1. It opens the change dialog on the
    // current record, which is closed without saving, so record 2 keeps its empty source.
    emit view(w.get())->grid()->cellDoubleClicked(1, 2);
    QVERIFY(opened);
    QCOMPARE(w->TransStore.QueryText(SqlClause::Raw("select source from trans where id=2"), "source"), QString());
    // The largest amount shows whole, not cut by the column's width.
    transfer(w.get(), "2026-11-03", "现金", "支付宝", "99999999.99");
    view(w.get())->requery();
    StoreGridView *gv = view(w.get())->grid();
    QCOMPARE(g->cellText(2, 4), QStringLiteral("99,999,999.99"));
    // The amount column is at least as wide as the widest amount's text plus 10 pixels, so
    // "99,999,999.99" is never cut.
    QVERIFY(gv->horizontalHeader()->sectionSize(4) >= gv->fontMetrics().horizontalAdvance("99,999,999.99") + 10);
}

void TestTrans::newAccountsAndRefusedQuote()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    w->Action("actFuncTrans")->trigger();
    const QString list = w->User.ListIni;
    OnModal<TfrmTransInput>([&](TfrmTransInput *d) {
        QVERIFY(ActivateWindow(d));
        // A new account typed into "转出" (with a stray blank) joins the list,
        // and at once the "转入" list.
        d->cboFromKind->setFocus();
        // The trailing blank is trimmed when focus leaves. The name is appended to the fromkind
        // list and offered at once in the 转入 box, whose own choice stays 现金.
        d->cboFromKind->setEditText("余额宝 ");
        d->cboToKind->setFocus();
        // The short wait lets the events that follow focus-out be processed before the list is
        // read.
        QTest::qWait(20);
        QCOMPARE(ReadList(list, "trans", "fromkind").last(), QStringLiteral("余额宝"));
        QCOMPARE(d->cboFromKind->currentText(), QStringLiteral("余额宝"));
        QVERIFY(d->cboToKind->findText("余额宝") >= 0);
        QCOMPARE(d->cboToKind->currentText(), QStringLiteral("现金"));
        // A quote is refused on leaving: the text stays, selected, the focus back.
        d->cboFromKind->setFocus();
        // A name with an apostrophe is refused when focus leaves: a message is shown, focus
        // returns with the text selected, and the list does not get it.
        d->cboFromKind->setEditText("Tom's");
        d->txtNote->setFocus();
        QTRY_COMPARE(Messages::last().text, QStringLiteral("输入的内容中有不合法字符，请重新输入。"));
        QTRY_VERIFY(d->cboFromKind->hasFocus() || d->cboFromKind->lineEdit()->hasFocus());
        QCOMPARE(d->cboFromKind->lineEdit()->selectedText(), QStringLiteral("Tom's"));
        QVERIFY(!ReadList(list, "trans", "fromkind").contains("Tom's"));
        // Saving with it is refused as well.
        Messages::clear();
        d->txtMoney->setValue(1);
        // Saving while the refused name is still there gives the same message and saves nothing.
        d->btnSaveQuit->click();
        QCOMPARE(Messages::last().text, QStringLiteral("输入的内容中有不合法字符，请重新输入。"));
        d->cboFromKind->setEditText("余额宝");
        // A new name in "转入" is saved in the record and joins the account
        // list too, so it has a balance; the note takes any character.
        d->cboToKind->setFocus();
        d->cboToKind->setEditText("女儿的卡");
        d->txtNote->setFocus();
        // A name typed into 转入 goes to the same fromkind list and appears in the 转出 box. The note,
        // unlike the account boxes, takes an apostrophe.
        QCOMPARE(ReadList(list, "trans", "fromkind").last(), QStringLiteral("女儿的卡"));
        QVERIFY(d->cboFromKind->findText("女儿的卡") >= 0);
        d->txtNote->setText("Tom's gift");
        d->btnSaveQuit->click();
    });
    w->actInsertRecord->trigger();
    QCOMPARE(grid(w.get())->rowCount(), 1);
    QCOMPARE(grid(w.get())->cellText(0, 5), QStringLiteral("Tom's gift"));
    QCOMPARE(grid(w.get())->cellText(0, 3), QStringLiteral("女儿的卡"));
    QCOMPARE(grid(w.get())->cellText(0, 2), QStringLiteral("余额宝"));
    // The name is listed once, although it was entered when leaving the box and again with the
    // saved record.
    QCOMPARE(ReadList(list, "trans", "fromkind").count("女儿的卡"), 1);
    OnModal<TfrmTransInput>([&](TfrmTransInput *d) {
        QVERIFY(d->cboToKind->findText("女儿的卡") >= 0);
        QVERIFY(d->cboToKind->findText("余额宝") >= 0);
        d->close();
    });
    w->actInsertRecord->trigger();
    // The new account shows among the balances, with the money it received.
    view(w.get())->ToggleBalances();
    const QStringList accounts = column(grid(w.get()), 1);
    QVERIFY2(accounts.contains("女儿的卡"), qPrintable(accounts.join(',')));
}

void TestTrans::emptyAndSameAccounts_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // Values: 1 answers Yes, 0 answers No, -2 sets no answer but still expects the question and
    // treats it as No, and -1 expects no question at all.
    QTest::addColumn<int>("answer"); // the answer to the same-account question (-1: none asked)
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("saved");
    QTest::newRow("no 转出") << "" << "现金" << -1 << "请输入转出的账户：转账需要写明钱从哪个账户转出。" << 0;
    // A 转出 of blanks only is refused exactly like an empty one.
    QTest::newRow("blank 转出") << "  " << "现金" << -1 << "请输入转出的账户：转账需要写明钱从哪个账户转出。" << 0;
    QTest::newRow("no 转入") << "现金" << "" << -1 << "请输入转入的账户：转账需要写明钱转入哪个账户。" << 0;
    const QString same = "转出和转入是同一个账户“现金”，这条转账不会改变任何账户的余额。\r\n是否仍然保存这条记录？";
    QTest::newRow("same account, No") << "现金" << "现金" << 0 << same << 0;
    QTest::newRow("same account, default No") << "现金" << "现金" << -2 << same << 0;
    QTest::newRow("same account, Yes") << "现金" << "现金" << 1 << same << 1;
    QTest::newRow("two accounts") << "现金" << "支付宝" << -1 << "" << 1;
}

void TestTrans::emptyAndSameAccounts()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, answer);
    QFETCH(QString, message);
    QFETCH(int, saved);
    GuiFixture fx;
    auto w = fx.loggedIn();
    w->Action("actFuncTrans")->trigger();
    OnModal<TfrmTransInput>([&](TfrmTransInput *d) {
        QVERIFY(ActivateWindow(d));
        d->cboFromKind->setEditText(from);
        d->cboToKind->setEditText(to);
        d->txtMoney->setValue(50);
        Messages::clear();
        if (answer >= 0) Messages::setNextAnswer(answer == 1);
        d->btnSaveQuit->click();
        // Exactly the one expected message is shown, or none when the accounts differ.
        QCOMPARE(fx.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        if (answer != -1) QCOMPARE(Messages::last().kind, Messages::Kind::Question);
        // A dialog still open means the save was refused, which only the rows with a message and
        // nothing saved allow.
        if (d->isVisible()) {
            QVERIFY(!message.isEmpty());
            QVERIFY(saved == 0);
            d->close();
        }
    });
    w->actInsertRecord->trigger();
    QCOMPARE(w->TransStore.CountRows("trans"), saved);
}

void TestTrans::accountNamesRefused_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("usable");
    for (const char *box : {"cboFromKind", "cboToKind"}) {
        const QString b = QString::fromLatin1(box);
        // Every name is tried in both boxes. A bracket later in the name is accepted, while "=", a
        // leading bracket, and a spelling that differs from the listed "Visa卡" only in letter case
        // are refused.
        QTest::addRow("%s new name", box) << b << "招商银行" << true;
        QTest::addRow("%s bracket later", box) << b << "卡[2]" << true;
        QTest::addRow("%s equals sign", box) << b << "a=b" << false;
        QTest::addRow("%s leading bracket", box) << b << "[旧卡]" << false;
        QTest::addRow("%s case only", box) << b << "VISA卡" << false;
    }
}

void TestTrans::accountNamesRefused()
{
    // A name is refused where it is typed; a usable one keeps its opening
    // balance through save and read-back, beside the others'.
    QFETCH(QString, box);
    QFETCH(QString, name);
    QFETCH(bool, usable);
    GuiFixture fx;
    auto w = fx.loggedIn();
    // Visa卡 is listed with an opening balance of -800. It is what the case-only name collides
    // with, and its balance must survive saving the new account.
    AppendToList("Visa卡", "trans", w->User.ListIni, "fromkind");
    WriteIniFloat(w->User.MyIni, "trans_firstmoney", "Visa卡", -800);
    const QString list = w->User.ListIni;
    w->Action("actFuncTrans")->trigger();
    OnModal<TfrmTransInput>([&](TfrmTransInput *d) {
        QVERIFY(ActivateWindow(d));
        auto *c = Find<QComboBox>(d, box);
        c->setFocus();
        c->setEditText(name);
        d->txtMoney->setFocus(); // leaving the box
        if (!usable) {
            QTRY_VERIFY(!fx.texts().isEmpty());
            // The refusal message quotes the name that was typed.
            QVERIFY2(fx.texts().last().contains(name), qPrintable(fx.texts().last()));
            QTRY_VERIFY(c->hasFocus() || c->lineEdit()->hasFocus());
            // (The box's own completion may have put the listed spelling in.)
            QCOMPARE(c->lineEdit()->selectedText().toLower(), name.toLower());
            // Saving at once is refused too.
            c->setEditText(name);
            Messages::clear();
            d->txtMoney->setValue(10);
            d->btnSaveQuit->click();
            // Saving straight after the refusal is refused again, with a message naming it.
            QVERIFY2(fx.texts().value(0).contains(name), qPrintable(fx.texts().join('|')));
            d->close();
            return;
        }
        QTest::qWait(20);
        QVERIFY(fx.texts().isEmpty());
        d->txtMoney->setValue(10);
        (box == "cboFromKind" ? d->cboToKind : d->cboFromKind)->setEditText("现金");
        d->btnSaveQuit->click();
    });
    w->actInsertRecord->trigger();
    // A usable name joins the fromkind list whichever box it was typed into, and exactly one
    // record is saved.
    QCOMPARE(ReadList(list, "trans", "fromkind").contains(name), usable);
    QCOMPARE(w->TransStore.CountRows("trans"), usable ? 1 : 0);
    if (!usable) return;
    // The opening balance of the new account, saved and read back.
    bool shown = false;
    OnModal<TfrmTransInputFirstMoney>([&](TfrmTransInputFirstMoney *d) {
        // The new account appears exactly once in the opening-balance list.
        const auto items = d->lstTransKind->findItems(name, Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        d->lstTransKind->setCurrentItem(items.first());
        d->txtMoney->setValue(1234.56);
        // Switching rows loads that account's stored value: -800 for Visa卡 and 1234.56 for the new
        // account, which shows each was saved under its own name.
        QVERIFY(d->Save());
        QCOMPARE(Messages::last().text, QStringLiteral("转账期初金额输入完成。"));
        d->lstTransKind->setCurrentItem(d->lstTransKind->findItems("Visa卡", Qt::MatchExactly).first());
        QCOMPARE(d->txtMoney->value(), -800.0);
        d->lstTransKind->setCurrentItem(items.first());
        QCOMPARE(d->txtMoney->value(), 1234.56);
        shown = true;
        d->close();
    });
    Find<QAction>(w.get(), "actTransFirstMoney")->trigger();
    QVERIFY(shown);
    QCOMPARE(ReadIniFloat(w->User.MyIni, "trans_firstmoney", name, 0), 1234.56);
    QCOMPARE(ReadIniFloat(w->User.MyIni, "trans_firstmoney", "Visa卡", 0), -800.0);
}

void TestTrans::zeroAmountAndDelete()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    w->Action("actFuncTrans")->trigger();
    OnModal<TfrmTransInput>([&](TfrmTransInput *d) {
        QVERIFY(ActivateWindow(d));
        // The amount is left at zero, so saving asks first. No returns focus to the amount, saves
        // nothing and leaves the title without a record number.
        SelectComboText(d->cboToKind, "支付宝"); // from 现金, the first account
        Messages::setNextAnswer(false);
        d->btnSaveRecord->click();
        QCOMPARE(Messages::last().text, QStringLiteral("请确认是否要输入一条金额为零的记录？"));
        QCOMPARE(Messages::last().kind, Messages::Kind::Question);
        QCOMPARE(d->focusWidget(), d->txtMoney);
        QCOMPARE(grid(w.get())->rowCount(), 0);
        QCOMPARE(d->windowTitle(), QStringLiteral("Velora-理财账本-转账-增加记录"));
        Messages::setNextAnswer(true);
        // Yes saves the zero-amount record and closes the dialog.
        d->btnSaveQuit->click();
    });
    w->actInsertRecord->trigger();
    QCOMPARE(grid(w.get())->rowCount(), 1);
    grid(w.get())->setCurrentRow(0);
    Messages::clear();
    Messages::setNextAnswer(false);
    // Delete asks first. No keeps the row; Yes deletes it, reports 记录已经删除, and disables delete now
    // that no rows are left.
    w->actDeleteRecord->trigger();
    QCOMPARE(Messages::last().text, QStringLiteral("请确认是否要删除该记录？"));
    QCOMPARE(grid(w.get())->rowCount(), 1);
    Messages::setNextAnswer(true);
    w->actDeleteRecord->trigger();
    QCOMPARE(Messages::last().text, QStringLiteral("记录已经删除"));
    QCOMPARE(grid(w.get())->rowCount(), 0);
    QVERIFY(!w->actDeleteRecord->isEnabled());
    QCOMPARE(grid(w.get())->column(2).heading, QStringLiteral("转出"));
}

void TestTrans::balancesToggle()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    // Accounts: 现金 100 at the start, 30 out and 50 in; a card at −800.
    SaveList(w->User.ListIni, "trans", "fromkind", {"现金", "信用卡", "支付宝"});
    WriteIniFloat(w->User.MyIni, "trans_firstmoney", "现金", 100);
    WriteIniFloat(w->User.MyIni, "trans_firstmoney", "信用卡", -800);
    transfer(w.get(), "2026-12-01", "现金", "支付宝", "30");
    transfer(w.get(), "2026-12-02", "支付宝", "现金", "50");
    transfer(w.get(), "2026-12-03", "信用卡", "不在列表的账户", "12.5");
    transfer(w.get(), "2026-12-04", "支付宝", "支付宝", "7");
    w->Action("actFuncShouZhi")->trigger();
    // The date label from the ledger view is kept in the balance grid.
    const QString label = pane(w.get(), "lblDateRange");
    w->Action("actFuncTrans")->trigger();
    QAction *bal = Find<QAction>(w.get(), "actTransBal");
    bal->trigger();
    // The toggle switches to view 201 and changes the action's text, while the button's hint stays
    // the same.
    QCOMPARE(w->Main.CurrentView, 201);
    QCOMPARE(w->windowTitle(), QStringLiteral("Velora-理财账本-转账账户余额"));
    QCOMPARE(bal->text(), QStringLiteral("返回转账记录"));
    QCOMPARE(Find<QToolButton>(w.get(), "btnTransBal")->toolTip(), QStringLiteral("显示各个转账账户的余额情况"));
    StoreGrid *g = grid(w.get());
    QStringList headings;
    for (int c = 0; c < g->columnCount(); ++c) headings << g->column(c).heading;
    QCOMPARE(headings, (QStringList{"序号", "转账类别", "期初金额", "转出金额", "转入金额", "余额", "收支净额", "账户余额"}));
    QCOMPARE(column(g, 1), (QStringList{"现金", "信用卡", "支付宝"}));
    QCOMPARE(column(g, 2), (QStringList{"100.00", "-800.00", "0.00"}));
    QCOMPARE(column(g, 3), (QStringList{"30.00", "12.50", "57.00"}));
    QCOMPARE(column(g, 4), (QStringList{"50.00", "0.00", "37.00"}));
    QCOMPARE(column(g, 5), (QStringList{"120.00", "-812.50", "-20.00"}));
    QCOMPARE(pane(w.get(), "lblDateRange"), label);
    QCOMPARE(pane(w.get(), "panShouru"), QString());

    // A changed opening balance shows only when the balances are computed again.
    WriteIniFloat(w->User.MyIni, "trans_firstmoney", "现金", 200);
    // The new opening balance of 200 is not shown until the balances are computed again. Toggling
    // back shows the four records, and toggling in again gives 200−30+50=220.
    QCOMPARE(g->cellText(0, 5), QStringLiteral("120.00"));
    bal->trigger();
    QCOMPARE(w->Main.CurrentView, 3);
    QCOMPARE(w->windowTitle(), QStringLiteral("Velora-理财账本-转账"));
    QCOMPARE(bal->text(), QStringLiteral("转账账户余额"));
    QVERIFY(w->actInsertRecord->isEnabled());
    QVERIFY(w->actEditRecord->isEnabled());
    QCOMPARE(g->rowCount(), 4);
    bal->trigger();
    QCOMPARE(g->cellText(0, 5), QStringLiteral("220.00"));
    // The table stays in the database, rebuilt: three rows, not six.
    QCOMPARE(w->TransBalStore.CountRows("transbal"), 3);

    // Leaving through the group bar and coming back shows the transfers again.
    w->Action("actFuncShouZhi")->trigger();
    w->Action("actFuncTrans")->trigger();
    QCOMPARE(w->Main.CurrentView, 3);
    QCOMPARE(bal->text(), QStringLiteral("转账账户余额"));
    QCOMPARE(g->rowCount(), 4);

    // An empty account list: an empty balance grid.
    SaveList(w->User.ListIni, "trans", "fromkind", {});
    // With an empty account list, the balance grid keeps its eight columns and has no rows.
    bal->trigger();
    QCOMPARE(g->rowCount(), 0);
    QCOMPARE(g->columnCount(), 8);
}

void TestTrans::balancesDisableRecordCommands()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    transfer(w.get(), "2026-12-01", "现金", "支付宝", "30");
    w->Action("actFuncTrans")->trigger();
    QVERIFY(w->actEditRecord->isEnabled());
    Find<QAction>(w.get(), "actTransBal")->trigger();
    QVERIFY(!w->actInsertRecord->isEnabled());
    QVERIFY(!w->actEditRecord->isEnabled());
    QVERIFY(!w->actDeleteRecord->isEnabled());
    QVERIFY(ActivateWindow(w.get()));
    // The shortcuts, double-click and the commands themselves do nothing.
    bool opened = false;
    // Any dialog opening during the checks below would set `opened`.
    OnModal<QDialog>([&](QDialog *d) { opened = true; d->close(); }, 300);
    // Ctrl+A, Ctrl+S and Ctrl+D, a double-click and the three command functions are all tried
    // while the balances are shown.
    QTest::keyClick(w.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(w.get(), Qt::Key_D, Qt::ControlModifier);
    grid(w.get())->setCurrentRow(0);
    emit view(w.get())->grid()->cellDoubleClicked(0, 1);
    w->InsertRecord();
    w->EditRecord();
    w->DeleteRecord();
    // The wait gives any dialog the time to appear before `opened` and the messages are checked.
    QTest::qWait(400);
    QVERIFY(!opened);
    QVERIFY(Messages::shown().isEmpty());
    QCOMPARE(w->TransBalStore.CountRows("transbal"), 6); // the default list's six accounts
    QCOMPARE(w->TransStore.CountRows("trans"), 1);
    // Back in the transfers the shortcut opens the dialog again.
    Find<QAction>(w.get(), "actTransBal")->trigger();
    // Back in the record view, Ctrl+A opens the add dialog again.
    OnModal<TfrmTransInput>([&](TfrmTransInput *d) { opened = true; d->close(); });
    QVERIFY(ActivateWindow(w.get()));
    QTest::keyClick(w.get(), Qt::Key_A, Qt::ControlModifier);
    QTRY_VERIFY(opened);
}

void TestTrans::openingBalanceDialog()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    w->Action("actFuncTrans")->trigger();
    WriteIniFloat(w->User.MyIni, "trans_firstmoney", "工商银行借记卡", 5000.5);
    QStringList seen;
    OnModal<TfrmTransInputFirstMoney>([&](TfrmTransInputFirstMoney *d) {
        QVERIFY(ActivateWindow(d));
        QCOMPARE(d->windowTitle(), QStringLiteral("Lumbrook-转账-输入期初金额"));
        QCOMPARE(d->lstTransKind->count(), 6);
        QCOMPARE(d->lstTransKind->currentRow(), 0);
        // `seen` records the amount shown per account: row 0 (现金) has nothing stored and shows
        // "0", and row 1 shows its stored 5000.5 as "5,000.5".
        seen << d->txtMoney->text();
        d->lstTransKind->setCurrentRow(1);
        seen << d->txtMoney->text();
        // A credit card owes money: −800, saved and shown again.
        d->lstTransKind->setCurrentRow(3);
        d->txtMoney->setFocus();
        d->txtMoney->selectAll();
        QTest::keyClicks(d->txtMoney, "-800");
        // Return in the amount moves focus to 保存; Return there saves, and the dialog stays open.
        QTest::keyClick(d->txtMoney, Qt::Key_Return);
        QCOMPARE(d->focusWidget(), d->btnSaveQuit);
        QTest::keyClick(d->btnSaveQuit, Qt::Key_Return);
        QCOMPARE(Messages::last().text, QStringLiteral("转账期初金额输入完成。"));
        QCOMPARE(Messages::last().kind, Messages::Kind::Information);
        // The dialog stays open for the next account.
        QVERIFY(d->isVisible());
        // Emptied by keyboard and saved: nothing is written, and it says so.
        d->txtMoney->setFocus();
        d->txtMoney->selectAll();
        // Emptied by keyboard, the amount cannot be saved, and the -800 stored before is left
        // untouched.
        QTest::keyClick(d->txtMoney, Qt::Key_Backspace);
        QTest::keyClick(d->txtMoney, Qt::Key_Return);
        QCOMPARE(d->txtMoney->text(), QString());
        QTest::keyClick(d->btnSaveQuit, Qt::Key_Return);
        QCOMPARE(Messages::last().text, QStringLiteral("请输入期初金额，期初金额没有保存。"));
        QCOMPARE(ReadIniString(w->User.MyIni, "trans_firstmoney", "招商银行信用卡", ""), QStringLiteral("-800"));
        d->lstTransKind->setCurrentRow(0);
        // -99999999 is accepted and stored as typed. The grid then shows it as "-99,999,999.00".
        d->txtMoney->setText("-99999999");
        QVERIFY(d->Save());
        d->lstTransKind->setCurrentRow(3);
        seen << d->txtMoney->text();
        // Escape closes the dialog, and the check at the end of the test expects it to be freed.
        QTest::keyClick(d->lstTransKind, Qt::Key_Escape);
    });
    Find<QAction>(w.get(), "actTransFirstMoney")->trigger();
    QCOMPARE(seen, (QStringList{"0", "5,000.5", "-800"}));
    QCOMPARE(ReadIniString(w->User.MyIni, "trans_firstmoney", "招商银行信用卡", ""), QStringLiteral("-800"));
    QCOMPARE(ReadIniString(w->User.MyIni, "trans_firstmoney", "现金", ""), QStringLiteral("-99999999"));
    // The balances take it up.
    Find<QAction>(w.get(), "actTransBal")->trigger();
    // Row 3 has no transfers, so its balance equals its opening -800.
    QCOMPARE(grid(w.get())->cellText(3, 5), QStringLiteral("-800.00"));
    QCOMPARE(grid(w.get())->cellText(0, 2), QStringLiteral("-99,999,999.00"));
    // The dialog is freed when it closes.
    QTRY_VERIFY(!w->findChild<TfrmTransInputFirstMoney *>());
}

void TestTrans::openingBalanceNothingWritten()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    const QString my = w->User.MyIni;
    {
        // The dialog is built on the stack and Save is called without showing it. Each refused
        // save must leave MyIni with no trans_firstmoney section.
        TfrmTransInputFirstMoney d(*w, w.get());
        // An empty amount writes nothing and says so.
        d.txtMoney->clear();
        QVERIFY(!d.Save());
        QCOMPARE(Messages::last().kind, Messages::Kind::Warning);
        QVERIFY(Messages::last().text.contains("没有保存"));
        QVERIFY(!IniSectionExists(my, "trans_firstmoney"));
        // Below the lowest amount: refused.
        d.txtMoney->setText("-100000000");
        QVERIFY(!d.Save());
        QVERIFY(!IniSectionExists(my, "trans_firstmoney"));
        // No account selected.
        d.lstTransKind->clearSelection();
        d.lstTransKind->setCurrentRow(-1);
        d.txtMoney->setText("10");
        QVERIFY(!d.Save());
        QVERIFY(Messages::last().text.contains("没有保存"));
        QVERIFY(!IniSectionExists(my, "trans_firstmoney"));
    }
    // An empty account list: an empty list box, nothing written.
    SaveList(w->User.ListIni, "trans", "fromkind", {});
    // With an empty account list the list box is empty, and Save refuses.
    TfrmTransInputFirstMoney d(*w, w.get());
    QCOMPARE(d.lstTransKind->count(), 0);
    d.txtMoney->setText("10");
    QVERIFY(!d.Save());
    QVERIFY(Messages::last().text.contains("没有保存"));
    QVERIFY(!IniSectionExists(my, "trans_firstmoney"));
}

void TestTrans::rowColours()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    // Three identical transfers give three rows to check the colours on.
    for (int i = 1; i <= 3; ++i) transfer(w.get(), QStringLiteral("2026-12-0%1").arg(i), "现金", "支付宝", "1");
    w->Action("actFuncTrans")->trigger();
    auto *model = view(w.get())->grid()->model();
    const QColor green(0xC0, 0xDC, 0xC0);
    // The same model object serves both the record grid (3) and the balance grid (201). In each,
    // rows 0 and 2 carry the green background and row 1 has none.
    for (int code : {3, 201}) {
        if (code == 201) Find<QAction>(w.get(), "actTransBal")->trigger();
        QCOMPARE(model->index(0, 1).data(Qt::BackgroundRole).value<QColor>(), green);
        QVERIFY(!model->index(1, 1).data(Qt::BackgroundRole).isValid());
        QCOMPARE(model->index(2, 3).data(Qt::BackgroundRole).value<QColor>(), green);
    }
}

void TestTrans::accessibleNames()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    w->Action("actFuncTrans")->trigger();
    OnModal<TfrmTransInput>([&](TfrmTransInput *d) {
        // Two checks must both pass: the local unnamedInputs, and UnnamedInputs from
        // AccessibleNames.
        QCOMPARE(unnamedInputs(d).join(","), QString());
        QVERIFY2(UnnamedInputs(d).isEmpty(), qPrintable(UnnamedInputs(d).join("\n")));
        QCOMPARE(accessibleName(d->cboToKind), QStringLiteral("转入"));
        QCOMPARE(accessibleName(d->txtMoney), QStringLiteral("金额"));
        d->close();
    });
    w->actInsertRecord->trigger();
    // The opening-balance dialog is checked without being shown, and so is the transfer view
    // itself after it.
    TfrmTransInputFirstMoney d(*w, w.get());
    QCOMPARE(unnamedInputs(&d), QStringList());
    QVERIFY2(UnnamedInputs(&d).isEmpty(), qPrintable(UnnamedInputs(&d).join("\n")));
    QCOMPARE(accessibleName(d.lstTransKind), QStringLiteral("转账类别"));
    QCOMPARE(accessibleName(d.txtMoney), QStringLiteral("期初金额"));
    QCOMPARE(unnamedInputs(view(w.get())), QStringList());
    QVERIFY2(UnnamedInputs(view(w.get())).isEmpty(), qPrintable(UnnamedInputs(view(w.get())).join("\n")));
}

QTEST_MAIN(TestTrans)
#include "tst_trans.moc"
