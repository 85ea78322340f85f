#include "GuiFixture.h"
#include "StoreFixture.h"
#include "app/Clock.h"
#include "dialogs/GoodsPricePanel.h"
#include "dialogs/TfrmShouZhiInput.h"
#include "settings/IniFile.h"
#include "settings/NumberedList.h"
#include "store/StoreGrid.h"
#include "views/ShouZhiView.h"
#include "widgets/FormHelpers.h"
#include "widgets/NumberBox.h"
#include "widgets/StoreGridView.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QLabel>
#include <QToolButton>
#include "widgets/DateBox.h"

// The ledger's entry dialog as a family uses it from the keyboard: amounts
// kept to the last digit, Enter from box to box, the note suggestions.
class TestEntryDialog : public QObject {
    Q_OBJECT
private slots:
    void init() { Clock::set(QDateTime(QDate(2026, 12, 12), QTime(9, 0))); }
    void cleanup() { Clock::reset(); }
    void largestAmountsRoundTrip_data();
    void largestAmountsRoundTrip();
    void typingLimitLetsALongValueBeShortened();
    void enterWalksBoxToBoxToTheSaveButton_data();
    void enterWalksBoxToBoxToTheSaveButton();
    void enterOnAFocusedButtonPressesIt();
    void enterShowsWhereTheFocusIs();
    void noFocusStopIsInvisible_data();
    void noFocusStopIsInvisible();
    void noteSuggestionsHideWhenTheFocusLeaves_data();
    void noteSuggestionsHideWhenTheFocusLeaves();
    void noteSuggestionsShowEveryEntryBesideTheNote();
    void calendarTodayAndClear();
    void foreignAmountRoundedToTheFen_data();
    void foreignAmountRoundedToTheFen();
    void ctrlEnterContinuesFromAnyBox_data();
    void ctrlEnterContinuesFromAnyBox();
    void advancedGroupsRememberedPerUser();
    void goodsPriceButtonAfterTheAmount();
    void controlKeysForEverydayRecords_data();
    void controlKeysForEverydayRecords();

private:
    /// The control the user sees holding the focus: a choice box for its entry line.
    static QWidget *focused()
    {
        QWidget *f = QApplication::focusWidget();
        if (f && qobject_cast<QComboBox *>(f->parentWidget())) return f->parentWidget();
        return f;
    }
    static QString focusedName() { return focused() ? focused()->objectName() : QStringLiteral("(none)"); }
    /// Tab as the dialog gives it (a date box would take its own Tab to its next part).
    static void tab(QWidget *dialog)
    {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(dialog, &key);
    }
    /// Types text as an input method delivers it: one key event per character,
    /// carrying the character (QTest's key clicks take Latin-1 only).
    static void typeText(QWidget *box, const QString &text)
    {
        for (const QChar c : text) {
            QTest::sendKeyEvent(QTest::Press, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    static void addNotes(TfrmMain *w, const QStringList &notes)
    {
        for (const QString &n : notes)
            StoreFixture::addLedger(w->ShouZhiStore, "2026-12-01", "支出", "餐饮", "10", n, "现金", "全家");
    }
    static ShouZhiView *ledger(TfrmMain *w) { return static_cast<ShouZhiView *>(w->ViewFor(ViewShouZhi)); }
    /// The stored value of a column of the only record, as its shortest exact text.
    static QString stored(TfrmMain *w, const QString &column)
    {
        SqlClause q = SqlClause::Raw("SELECT " + column + " as v FROM shouzhi");
        double x = 0;
        ValueAsNumber(w->ShouZhiStore.QueryText(q, "v"), x);
        return QString::number(x, 'f', QLocale::FloatingPointShortest);
    }
};

void TestEntryDialog::largestAmountsRoundTrip_data()
{
    QTest::addColumn<QString>("box");      // the box typed into
    QTest::addColumn<QString>("typed");    // keys typed, the 12-character limit applying
    QTest::addColumn<QString>("rate");     // with a foreign currency: the rate typed
    QTest::addColumn<QString>("column");   // the column that must hold it
    QTest::addColumn<QString>("value");    // exactly as stored
    QTest::addColumn<QString>("shown");    // as the box shows it when the record is opened
    QTest::addColumn<QString>("money");    // the amount stored
    QTest::newRow("twelve digits") << "txtMoney" << "999999999999" << "" << "money" << "999999999999"
                                   << "999,999,999,999" << "999999999999";
    QTest::newRow("thirteenth key refused") << "txtMoney" << "1234567890123" << "" << "money" << "123456789012"
                                            << "123,456,789,012" << "123456789012";
    QTest::newRow("fen") << "txtMoney" << "12345678.55" << "" << "money" << "12345678.55" << "12,345,678.55"
                         << "12345678.55";
    QTest::newRow("three decimals") << "txtMoney" << "99999999.999" << "" << "money" << "99999999.999"
                                    << "99,999,999.999" << "99999999.999";
    QTest::newRow("negative") << "txtMoney" << "-9999999.99" << "" << "money" << "-9999999.99" << "-9,999,999.99"
                              << "-9999999.99";
    // The amount computed from them is rounded to the fen.
    QTest::newRow("rate") << "txtForeignCurrency" << "1" << "9999999.9999" << "exchangerate" << "9999999.9999"
                          << "9,999,999.9999" << "10000000";
    // The amount computed from them is rounded to the fen (100009999.9989999).
    QTest::newRow("foreign amount") << "txtForeignCurrency" << "99999999.999" << "1.0001" << "foreigncurrency"
                                    << "99999999.999" << "99,999,999.999" << "100010000";
}

void TestEntryDialog::largestAmountsRoundTrip()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, rate);
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    QFETCH(QString, money);
    GuiFixture fx;
    auto w = fx.loggedIn();
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        QVERIFY(ActivateWindow(d));
        if (!rate.isEmpty()) {
            SelectComboText(d->cboCurrencyMark, "美元");
            d->txtExchangeRate->setFocus();
            d->txtExchangeRate->selectAll();
            QTest::keyClicks(d->txtExchangeRate, rate);
        }
        auto *target = Find<NumberBox>(d, box);
        target->setFocus();
        target->selectAll();
        QTest::keyClicks(target, typed);
        d->txtNote->setFocus(); // leaving the box formats it
        d->btnSaveQuit->click();
    });
    w->actInsertRecord->trigger();
    QCOMPARE(w->ShouZhiStore.CountRows("shouzhi"), 1);
    QCOMPARE(stored(w.get(), column), value);
    QCOMPARE(stored(w.get(), "money"), money);

    // Opened for change, the box shows it whole; saved unchanged, it stays.
    ledger(w.get())->grid()->grid()->setCurrentRow(0);
    QString seen;
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        seen = Find<NumberBox>(d, column == "money" ? "txtMoney" : column == "exchangerate" ? "txtExchangeRate"
                                                                                            : "txtForeignCurrency")
                   ->text();
        d->btnSaveQuit->click();
    });
    w->actEditRecord->trigger();
    QCOMPARE(seen, shown);
    QCOMPARE(stored(w.get(), column), value);
    QCOMPARE(stored(w.get(), "money"), money);
}

void TestEntryDialog::typingLimitLetsALongValueBeShortened()
{
    QWidget w;
    auto *box = new NumberBox(&w);
    auto *other = new QLineEdit(&w);
    box->setTypingLimit(12);
    box->setShowAllDecimals(true);
    box->setDisplayFormat(",#.###");
    w.show();
    QVERIFY(ActivateWindow(&w));
    other->setFocus();
    box->setValue(123456789012.5);
    QCOMPARE(box->text(), QStringLiteral("123,456,789,012.5"));
    box->setFocus();
    QCOMPARE(box->text(), QStringLiteral("123456789012.5"));
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClick(box, Qt::Key_9); // longer than the limit: refused
    QCOMPARE(box->text(), QStringLiteral("123456789012.5"));
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(box->text(), QStringLiteral("123456789012"));
    QTest::keyClick(box, Qt::Key_Period); // the 13th character
    QCOMPARE(box->text(), QStringLiteral("123456789012"));
    other->setFocus();
    QCOMPARE(box->text(), QStringLiteral("123,456,789,012"));
    QCOMPARE(box->value(), 123456789012.0);
    // Without all decimals the box holds what its pattern shows.
    box->setShowAllDecimals(false);
    box->setValue(1.23456);
    QCOMPARE(box->text(), QStringLiteral("1.235"));
}

void TestEntryDialog::enterWalksBoxToBoxToTheSaveButton_data()
{
    QTest::addColumn<bool>("advanced");
    QTest::addColumn<QString>("paymode");
    QTest::addColumn<QString>("walk");
    QTest::newRow("cash, advanced shown")
        << true << "现金"
        << "datDate cboKind cboSubKind txtMoney cboPaymode txtNote cboCurrencyMark txtExchangeRate "
           "txtForeignCurrency cboApplyTo btnSaveQuit";
    QTest::newRow("card, advanced shown")
        << true << "信用卡"
        << "datDate cboKind cboSubKind txtMoney cboPaymode cboCardType txtNote cboCurrencyMark "
           "txtExchangeRate txtForeignCurrency cboApplyTo btnSaveQuit";
    QTest::newRow("cash, advanced hidden")
        << false << "现金" << "datDate cboKind cboSubKind txtMoney cboPaymode txtNote btnSaveQuit";
}

void TestEntryDialog::enterWalksBoxToBoxToTheSaveButton()
{
    QFETCH(bool, advanced);
    QFETCH(QString, paymode);
    QFETCH(QString, walk);
    GuiFixture fx;
    auto w = fx.loggedIn();
    WriteIniBool(w->User.MyIni, "shouzhi", "showadvancedinput", advanced);
    QStringList seen;
    bool closedByEnter = false;
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        QVERIFY(ActivateWindow(d));
        SelectComboText(d->cboPaymode, paymode);
        d->PaymodeRule();
        d->txtMoney->setValue(12.5);
        d->datDate->setFocus();
        seen << focusedName();
        for (int i = 0; i < 20 && focused() != d->btnSaveQuit; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            seen << focusedName();
        }
        // Enter on "增加后确认" saves and closes.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        closedByEnter = !d->isVisible();
        if (d->isVisible()) d->close();
    });
    w->actInsertRecord->trigger();
    QCOMPARE(seen.join(u' '), walk);
    QVERIFY(closedByEnter);
    QCOMPARE(w->ShouZhiStore.CountRows("shouzhi"), 1);
}

void TestEntryDialog::enterOnAFocusedButtonPressesIt()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    QString caption;
    bool advancedHidden = false, closed = false;
    int budgetShown = -1;
    TMoney budget;
    budget.Open(w->User.UserFolder, "budget"); // the budget button shows with the table
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        QVERIFY(ActivateWindow(d));
        d->txtMoney->setValue(3);
        d->btnSaveRecord->setFocus();
        QTest::keyClick(d->btnSaveRecord, Qt::Key_Return);
        caption = d->windowTitle();
        d->btnBudget->setFocus();
        QTest::keyClick(d->btnBudget, Qt::Key_Enter, Qt::KeypadModifier);
        budgetShown = d->panBudget->isVisible();
        d->btnShowAdvancedInput->setFocus();
        QTest::keyClick(d->btnShowAdvancedInput, Qt::Key_Return);
        advancedHidden = !d->groupAdvance->isVisible();
        d->btnClose->setFocus();
        QTest::keyClick(d->btnClose, Qt::Key_Return);
        closed = !d->isVisible();
        if (!closed) d->close();
    });
    w->actInsertRecord->trigger();
    QCOMPARE(caption, QStringLiteral("Velora-理财账本-收支-增加记录-输入第2记录"));
    QCOMPARE(budgetShown, 1);
    QVERIFY(advancedHidden);
    QVERIFY(closed);
    QCOMPARE(w->ShouZhiStore.CountRows("shouzhi"), 1); // 关闭 saved nothing more
}

void TestEntryDialog::enterShowsWhereTheFocusIs()
{
    // Walked to by Enter alone, the save button carries the same focus frame
    // as when Tab brought the user there.
    GuiFixture fx;
    auto w = fx.loggedIn();
    QImage byEnter, byTab;
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        QVERIFY(ActivateWindow(d));
        d->datDate->setFocus();
        for (int i = 0; i < 20 && !d->btnSaveQuit->hasFocus(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(d->btnSaveQuit->hasFocus());
        byEnter = d->btnSaveQuit->grab().toImage();
        QTest::keyClick(d->btnSaveQuit, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(!d->btnSaveQuit->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(d->btnSaveQuit->hasFocus());
        byTab = d->btnSaveQuit->grab().toImage();
        d->close();
    });
    w->actInsertRecord->trigger();
    QVERIFY(!byEnter.isNull());
    QVERIFY(byEnter == byTab);
}

void TestEntryDialog::noFocusStopIsInvisible_data()
{
    QTest::addColumn<bool>("wide");
    QTest::addColumn<bool>("advanced");
    QTest::addColumn<bool>("prices"); // the goods price panel open over the boxes below the amount
    QTest::newRow("narrow, advanced") << false << true << false;
    QTest::newRow("narrow, short") << false << false << false;
    QTest::newRow("wide, advanced") << true << true << false;
    QTest::newRow("wide, short") << true << false << false;
    QTest::newRow("narrow, advanced, prices") << false << true << true;
    QTest::newRow("narrow, short, prices") << false << false << true;
    QTest::newRow("wide, advanced, prices") << true << true << true;
    QTest::newRow("wide, short, prices") << true << false << true;
}

void TestEntryDialog::noFocusStopIsInvisible()
{
    QFETCH(bool, wide);
    QFETCH(bool, advanced);
    QFETCH(bool, prices);
    GuiFixture fx;
    auto w = fx.loggedIn();
    WriteIniBool(w->User.MyIni, "shouzhi", "showextendwin", wide);
    WriteIniBool(w->User.MyIni, "shouzhi", "showadvancedinput", advanced);
    WriteIniInteger(w->User.MyIni, "szfastinput", "count", 1);
    WriteIniString(w->User.MyIni, "szfastinput", "slot0", "支出,餐饮,现金, ,全家,午饭");
    addNotes(w.get(), {"午饭", "晚饭"});
    QStringList stops, bad;
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        QVERIFY(ActivateWindow(d));
        // The suggestion list is up while the note is typed into.
        d->txtNote->setFocus();
        typeText(d->txtNote, QStringLiteral("饭"));
        QVERIFY(d->lstNoteMatch->isVisible());
        d->datDate->setFocus();
        QWidget *panel = d->findChild<QWidget *>("panelPrice");
        QVERIFY(panel);
        if (prices) {
            d->btnPrincMode->click();
            QVERIFY(panel->isVisible());
        }
        QWidget *first = focused();
        for (int i = 0; i < 80; ++i) {
            QWidget *f = focused();
            stops << f->objectName();
            const QRect inDialog(f->mapTo(d, QPoint(0, 0)), f->size());
            const bool covered = panel->isVisible() && !panel->isAncestorOf(f) && panel->geometry().contains(inDialog.center());
            if (!f->isVisible() || f->visibleRegion().isEmpty() || !d->rect().contains(inDialog.center()) || covered)
                bad << QStringLiteral("%1 at %2,%3 %4x%5").arg(f->objectName()).arg(inDialog.x()).arg(inDialog.y())
                           .arg(inDialog.width()).arg(inDialog.height());
            tab(d);
            if (focused() == first) break;
        }
        d->close();
    });
    w->actInsertRecord->trigger();
    QVERIFY2(bad.isEmpty(), qPrintable(bad.join(u'\n')));
    // In the short window the open price panel lies over the buttons too: it is closed first.
    QVERIFY2(stops.contains("btnSaveQuit") || (prices && !advanced), qPrintable(stops.join(u' ')));
    // The wide window opens on the quick-input set-up page: its controls are stops, the slot page's are not.
    QCOMPARE(stops.contains("btnSZFastInputSave"), wide);
    QVERIFY(!stops.contains("btnSlot0"));
    QVERIFY(!stops.contains("lstNoteMatch"));
    // The open panel's own boxes are stops; with it closed they are not.
    QCOMPARE(stops.contains("txtGoodsPrice"), prices);
    QCOMPARE(stops.contains("btnPriceClosePanel"), prices);
    QVERIFY(stops.contains("txtMoney"));
}

void TestEntryDialog::noteSuggestionsHideWhenTheFocusLeaves_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Enter") << "enter";
    QTest::newRow("Tab") << "tab";
    QTest::newRow("click") << "click";
    QTest::newRow("继续增加") << "continue";
    QTest::newRow("quick-input key") << "slot";
    QTest::newRow("from the list") << "list";
}

void TestEntryDialog::noteSuggestionsHideWhenTheFocusLeaves()
{
    QFETCH(QString, how);
    GuiFixture fx;
    auto w = fx.loggedIn();
    WriteIniInteger(w->User.MyIni, "szfastinput", "count", 1);
    WriteIniString(w->User.MyIni, "szfastinput", "slot0", "支出,餐饮,现金, ,全家,午饭");
    addNotes(w.get(), {"午饭", "晚饭"});
    bool shown = false, hidden = false;
    QString focusAfter;
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        QVERIFY(ActivateWindow(d));
        d->txtMoney->setValue(1);
        d->txtNote->setFocus();
        typeText(d->txtNote, QStringLiteral("饭"));
        shown = d->lstNoteMatch->isVisible();
        if (how == "enter") {
            QTest::keyClick(d->txtNote, Qt::Key_Return);
        } else if (how == "tab") {
            QTest::keyClick(d->txtNote, Qt::Key_Tab);
        } else if (how == "click") {
            QTest::mouseClick(d->cboKind, Qt::LeftButton);
            if (QWidget *popup = QApplication::activePopupWidget()) popup->close();
        } else if (how == "continue") {
            d->btnSaveRecord->click();
        } else if (how == "slot") {
            QTest::keyClick(d->txtNote, Qt::Key_0, Qt::ControlModifier);
        } else if (how == "list") {
            QTest::keyClick(d->txtNote, Qt::Key_Down);
            QVERIFY(d->lstNoteMatch->hasFocus());
            QVERIFY(d->lstNoteMatch->isVisible()); // into the list is no leaving
            tab(d);
        }
        QTest::qWait(20);
        hidden = d->lstNoteMatch->isHidden();
        focusAfter = focusedName();
        d->close();
    });
    w->actInsertRecord->trigger();
    QVERIFY(shown);
    QVERIFY2(hidden, qPrintable(how + ", focus on " + focusAfter));
    QVERIFY(focusAfter != "txtNote" || how == "continue");
}

void TestEntryDialog::noteSuggestionsShowEveryEntryBesideTheNote()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    QStringList notes;
    for (int i = 1; i <= 14; ++i) notes << QStringLiteral("买菜%1").arg(i, 2, 10, QChar(u'0'));
    addNotes(w.get(), notes);
    addNotes(w.get(), {"午饭", "晚饭", "早饭"});
    struct Seen {
        int count = 0, rowHeight = 0, viewport = 0;
        bool scrollBar = true, overNote = true, inside = false;
    };
    QList<Seen> seen;
    for (bool advanced : {true, false}) {
        WriteIniBool(w->User.MyIni, "shouzhi", "showadvancedinput", advanced);
        OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
            QVERIFY(ActivateWindow(d));
            for (const QString &typed : {QStringLiteral("饭"), QStringLiteral("买菜")}) {
                d->txtNote->setFocus();
                d->txtNote->clear();
                typeText(d->txtNote, typed);
                QListWidget *l = d->lstNoteMatch;
                QVERIFY(l->isVisible());
                QTest::qWait(20);
                Seen s;
                s.count = l->count();
                s.rowHeight = l->sizeHintForRow(0);
                s.viewport = l->viewport()->height();
                s.scrollBar = l->verticalScrollBar()->isVisible();
                const QRect list = l->geometry();
                const QRect note(d->txtNote->mapTo(d, QPoint(0, 0)), d->txtNote->size());
                s.overNote = list.intersects(note);
                s.inside = d->rect().contains(list);
                seen << s;
            }
            d->close();
        });
        w->actInsertRecord->trigger();
    }
    QCOMPARE(seen.size(), 4);
    for (const Seen &s : seen) {
        QVERIFY(!s.overNote);
        QVERIFY(s.inside);
    }
    // Three entries: every one at the font's row height, no scroll bar.
    for (int i : {0, 2}) {
        QCOMPARE(seen[i].count, 3);
        QVERIFY(!seen[i].scrollBar);
        QVERIFY2(seen[i].viewport >= 3 * seen[i].rowHeight,
                 qPrintable(QStringLiteral("%1 < 3 x %2").arg(seen[i].viewport).arg(seen[i].rowHeight)));
    }
    // Twelve: at least 130 pixels and seven rows, the rest by scrolling.
    for (int i : {1, 3}) {
        QCOMPARE(seen[i].count, 12);
        QVERIFY(seen[i].viewport >= 7 * seen[i].rowHeight);
        QVERIFY(seen[i].viewport + 4 >= 130);
    }
}

void TestEntryDialog::calendarTodayAndClear()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    QDate afterToday;
    bool emptyAfterClear = false, refused = false;
    QString shownEmpty;
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        QVERIFY(ActivateWindow(d));
        d->datDate->setDate(QDate(2026, 1, 5));
        d->txtMoney->setValue(8);
        auto *today = d->datDate->calendarWidget()->findChild<QPushButton *>("btnCalendarToday");
        auto *clear = d->datDate->calendarWidget()->findChild<QPushButton *>("btnCalendarClear");
        QVERIFY(today && clear);
        QCOMPARE(today->text(), QStringLiteral("今天"));
        QCOMPARE(clear->text(), QStringLiteral("清除"));
        // Opened from the keyboard, the calendar closes with the date chosen.
        d->datDate->setFocus();
        QTest::keyClick(d->datDate, Qt::Key_Down, Qt::AltModifier);
        QTRY_VERIFY(d->datDate->calendarWidget()->isVisible());
        today->click();
        QTRY_VERIFY(!d->datDate->calendarWidget()->isVisible());
        afterToday = d->datDate->date();
        clear->click();
        emptyAfterClear = d->datDate->isEmpty();
        shownEmpty = d->datDate->text().trimmed();
        Messages::clear();
        d->btnSaveQuit->click(); // no date: asked for one, nothing saved
        refused = d->isVisible() && Messages::shown().size() == 1 && Messages::last().text == "请输入日期。";
        today->click();
        d->btnSaveQuit->click();
        if (d->isVisible()) d->close();
    });
    w->actInsertRecord->trigger();
    QCOMPARE(afterToday, QDate(2026, 12, 12));
    QVERIFY(emptyAfterClear);
    QCOMPARE(shownEmpty, QString());
    QVERIFY(refused);
    QCOMPARE(w->ShouZhiStore.CountRows("shouzhi"), 1);
    QCOMPARE(w->ShouZhiStore.QueryText(SqlClause::Raw("select date from shouzhi"), "date"), QStringLiteral("2026-12-12"));
}


void TestEntryDialog::foreignAmountRoundedToTheFen_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("foreign");
    QTest::addColumn<QString>("money"); // stored, and shown by the grid with two decimals
    QTest::newRow("15.99 at 7.12 = 113.8488") << "7.12" << "15.99" << "113.85";
    QTest::newRow("10 at 6.8") << "6.8" << "10" << "68";
    QTest::newRow("0.5 at 0.0149 = 0.00745") << "0.0149" << "0.5" << "0.01";
    QTest::newRow("2.5 at 1.001 = 2.5025") << "1.001" << "2.5" << "2.5";
}

void TestEntryDialog::foreignAmountRoundedToTheFen()
{
    // rate × foreign amount is rounded half away from zero to the fen when it
    // is computed: the box, the row, the grid and the totals agree.
    QFETCH(QString, rate);
    QFETCH(QString, foreign);
    QFETCH(QString, money);
    GuiFixture fx;
    auto w = fx.loggedIn();
    WriteIniBool(w->User.MyIni, "shouzhi", "showadvancedinput", true);
    QString shownOnLeaving;
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        QVERIFY(ActivateWindow(d));
        SelectComboText(d->cboCurrencyMark, "美元");
        d->txtExchangeRate->setFocus();
        d->txtExchangeRate->selectAll();
        QTest::keyClicks(d->txtExchangeRate, rate);
        d->txtForeignCurrency->setFocus();
        d->txtForeignCurrency->selectAll();
        QTest::keyClicks(d->txtForeignCurrency, foreign);
        d->cboApplyTo->setFocus(); // leaving the foreign amount computes the amount
        shownOnLeaving = d->txtMoney->text();
        d->btnSaveQuit->click();
    });
    w->actInsertRecord->trigger();
    QCOMPARE(shownOnLeaving, money);
    QCOMPARE(stored(w.get(), "money"), money);
    StoreGrid *g = ledger(w.get())->grid()->grid();
    QCOMPARE(g->cellText(0, g->columnIndex("money")), QString::number(money.toDouble(), 'f', 2));
}

void TestEntryDialog::ctrlEnterContinuesFromAnyBox_data()
{
    QTest::addColumn<QString>("box");
    for (const char *b : {"datDate", "cboSubKind", "txtMoney", "cboPaymode", "txtNote", "cboCurrencyMark",
                          "txtExchangeRate", "cboApplyTo", "btnSaveQuit"})
        QTest::newRow(b) << QString::fromLatin1(b);
}

void TestEntryDialog::ctrlEnterContinuesFromAnyBox()
{
    // Ctrl+Enter is 继续增加 wherever the focus is; a new sub-category typed
    // in the box left joins its list as on leaving it; the second record too.
    QFETCH(QString, box);
    GuiFixture fx;
    auto w = fx.loggedIn();
    WriteIniBool(w->User.MyIni, "shouzhi", "showadvancedinput", true);
    QStringList captions;
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        QVERIFY(ActivateWindow(d));
        for (int record = 1; record <= 2; ++record) {
            d->txtMoney->setValue(record * 10);
            // Typed into the sub-category box itself: a new entry.
            d->cboSubKind->setEditText(record == 1 && box == "cboSubKind" ? "宠物" : "餐饮");
            auto *target = Find<QWidget>(d, box);
            target->setFocus();
            QWidget *key = QApplication::focusWidget();
            QTest::keyClick(key, record == 1 ? Qt::Key_Return : Qt::Key_Enter,
                            record == 1 ? Qt::ControlModifier : Qt::ControlModifier | Qt::KeypadModifier);
            QTRY_COMPARE(w->ShouZhiStore.CountRows("shouzhi"), record);
            QVERIFY(d->isVisible());
            captions << d->windowTitle();
            QCOMPARE(d->txtMoney->value(), 0.0);
            QTRY_VERIFY(d->datDate->hasFocus() || d->datDate->isAncestorOf(QApplication::focusWidget()));
        }
        d->close();
    });
    w->actInsertRecord->trigger();
    QCOMPARE(captions, (QStringList{"Velora-理财账本-收支-增加记录-输入第2记录", "Velora-理财账本-收支-增加记录-输入第3记录"}));
    // Leaving the box for the save ran its checks: the new sub-category joined its list.
    QCOMPARE(ReadList(w->User.ListIni, "shouzhi", "zhichu").contains("宠物"), box == "cboSubKind");
    // In change mode there is no 继续增加: Ctrl+Enter does nothing.
    ledger(w.get())->grid()->grid()->setCurrentRow(0);
    bool stillOpen = false;
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        QVERIFY(ActivateWindow(d));
        d->txtMoney->setFocus();
        QTest::keyClick(d->txtMoney, Qt::Key_Return, Qt::ControlModifier);
        QTest::qWait(20);
        stillOpen = d->isVisible();
        d->close();
    });
    w->actEditRecord->trigger();
    QVERIFY(stillOpen);
    QCOMPARE(w->ShouZhiStore.CountRows("shouzhi"), 2);
}

void TestEntryDialog::advancedGroupsRememberedPerUser()
{
    // The first time, the status bar tells how to shorten the Enter path; the
    // choice of 展开或者收缩 is kept for each user at once.
    GuiFixture fx;
    fx.registerUser("liming", "secret1");
    fx.registerUser("wangfang", "secret2");
    auto w = fx.loggedIn();
    const QString hint = TfrmShouZhiInput::FirstTimeHint();
    QVERIFY(!IniValueExists(w->User.MyIni, "shouzhi", "showadvancedinput"));
    bool shownFirst = false, writtenAtOnce = false;
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        QVERIFY(ActivateWindow(d));
        shownFirst = d->groupAdvance->isVisible() && d->groupForeignCurrency->isVisible();
        d->btnShowAdvancedInput->click();
        writtenAtOnce = IniValueExists(w->User.MyIni, "shouzhi", "showadvancedinput") &&
                        !ReadIniBool(w->User.MyIni, "shouzhi", "showadvancedinput", true);
        d->close();
    });
    w->actInsertRecord->trigger();
    QVERIFY(shownFirst);
    QVERIFY(writtenAtOnce);
    QCOMPARE(Find<QLabel>(w.get(), "panMessage")->text(), hint);
    // The second time: collapsed, and no hint.
    w->showStatus(QString());
    bool collapsed = false;
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        collapsed = !d->groupAdvance->isVisible() && !d->groupForeignCurrency->isVisible();
        d->close();
    });
    w->actInsertRecord->trigger();
    QVERIFY(collapsed);
    QCOMPARE(Find<QLabel>(w.get(), "panMessage")->text(), QString());
    // Another user keeps their own choice (the groups shown, the hint once).
    const QString firstUser = w->User.MyIni;
    w.reset();
    auto other = fx.loggedIn("wangfang");
    QVERIFY(other->User.MyIni != firstUser);
    bool shownForOther = false;
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        shownForOther = d->groupAdvance->isVisible();
        d->close();
    });
    other->actInsertRecord->trigger();
    QVERIFY(shownForOther);
    QCOMPARE(Find<QLabel>(other.get(), "panMessage")->text(), hint);
    QVERIFY(!ReadIniBool(firstUser, "shouzhi", "showadvancedinput", true));
}

void TestEntryDialog::goodsPriceButtonAfterTheAmount()
{
    // Tab from 金额 stops at the goods-price button beside it, then 支付方式;
    // Enter still goes from 金额 straight to 支付方式.
    GuiFixture fx;
    auto w = fx.loggedIn();
    QStringList walk;
    QString byEnter;
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        QVERIFY(ActivateWindow(d));
        d->txtMoney->setFocus();
        walk << focusedName();
        tab(d);
        walk << focusedName();
        tab(d);
        walk << focusedName();
        d->txtMoney->setFocus();
        QTest::keyClick(d->txtMoney, Qt::Key_Return);
        byEnter = focusedName();
        // Space on the button opens the price panel.
        d->btnPrincMode->setFocus();
        QTest::keyClick(d->btnPrincMode, Qt::Key_Space);
        QVERIFY(d->PricePanel->isVisible());
        d->close();
    });
    w->actInsertRecord->trigger();
    QCOMPARE(walk.join(' '), QStringLiteral("txtMoney btnPrincMode cboPaymode"));
    QCOMPARE(byEnter, QStringLiteral("cboPaymode"));
}

void TestEntryDialog::controlKeysForEverydayRecords_data()
{
    // The control keys (Enter, arrows, Ctrl+Enter) a family presses for an
    // everyday record, typing aside: the dialog as shipped (both groups
    // shown, saved with Enter on 增加后确认), and with the groups collapsed
    // (kept per user) and Ctrl+Enter.
    QTest::addColumn<bool>("advanced");
    QTest::addColumn<bool>("ctrlEnter");
    QTest::addColumn<QString>("paymode");
    QTest::addColumn<int>("keys");
    QTest::addColumn<int>("second"); // the next record (继续增加 keeps the payment mode)
    QTest::newRow("cash, as shipped") << true << false << "现金" << 11 << 11;
    QTest::newRow("card, as shipped") << true << false << "信用卡" << 13 << 13;
    QTest::newRow("cash, collapsed, Enter to 增加后确认") << false << false << "现金" << 7 << 7;
    QTest::newRow("cash, collapsed, Ctrl+Enter") << false << true << "现金" << 6 << 6;
    QTest::newRow("card, collapsed, Ctrl+Enter") << false << true << "信用卡" << 8 << 7;
}

void TestEntryDialog::controlKeysForEverydayRecords()
{
    QFETCH(bool, advanced);
    QFETCH(bool, ctrlEnter);
    QFETCH(QString, paymode);
    QFETCH(int, keys);
    QFETCH(int, second);
    GuiFixture fx;
    auto w = fx.loggedIn();
    WriteIniBool(w->User.MyIni, "shouzhi", "showadvancedinput", advanced);
    QList<int> counted;
    // One record from the date box on, counting every key that is no typing.
    auto enterOne = [&](TfrmShouZhiInput *d) {
        int n = 0;
        auto press = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
            ++n;
            QTest::keyClick(QApplication::focusWidget(), k, m);
        };
        QTRY_COMPARE(focusedName(), QStringLiteral("datDate")); // today's date is taken
        for (int i = 0; i < 3; ++i) press(Qt::Key_Return);      // 类别 支出, 子类 the first
        QCOMPARE(focusedName(), QStringLiteral("txtMoney"));
        QTest::keyClicks(QApplication::focusWidget(), "25");
        press(Qt::Key_Return);
        while (d->cboPaymode->currentText() != paymode && n < 30) press(Qt::Key_Down);
        press(Qt::Key_Return);
        if (paymode != "现金") press(Qt::Key_Return); // 卡种: the first card is taken
        QCOMPARE(focusedName(), QStringLiteral("txtNote"));
        typeText(QApplication::focusWidget(), "午饭");
        if (ctrlEnter) {
            press(Qt::Key_Return, Qt::ControlModifier);
        } else {
            while (focused() != d->btnSaveQuit && n < 30) press(Qt::Key_Return);
            press(Qt::Key_Return);
        }
        counted << n;
    };
    // Two records: the second after 继续增加, or in the dialog opened again.
    for (int opening = 1; opening <= (ctrlEnter ? 1 : 2); ++opening) {
        OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
            QVERIFY(ActivateWindow(d));
            for (int record = 1; record <= (ctrlEnter ? 2 : 1); ++record) {
                enterOne(d);
                QTRY_COMPARE(w->ShouZhiStore.CountRows("shouzhi"), counted.size());
            }
            if (d->isVisible()) d->close();
        });
        w->actInsertRecord->trigger();
    }
    QCOMPARE(w->ShouZhiStore.CountRows("shouzhi"), 2);
    qInfo("control keys for one record (%s): %d", QTest::currentDataTag(), counted.value(0));
    QCOMPARE(counted, (QList<int>{keys, second}));
    // Every record holds what was entered.
    StoreGrid *g = ledger(w.get())->grid()->grid();
    for (int r = 0; r < 2; ++r) {
        QCOMPARE(g->cellText(r, g->columnIndex("money")), QStringLiteral("25.00"));
        QCOMPARE(g->cellText(r, g->columnIndex("paymode")), paymode);
        QCOMPARE(g->cellText(r, g->columnIndex("note")), QStringLiteral("午饭"));
    }
}

QTEST_MAIN(TestEntryDialog)
#include "tst_entry_dialog.moc"
