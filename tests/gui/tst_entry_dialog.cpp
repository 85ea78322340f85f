#include "GuiFixture.h"
#include "StoreFixture.h"
#include "app/Clock.h"
#include "dialogs/TfrmShouZhiInput.h"
#include "settings/IniFile.h"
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
    // A calculated amount keeps its four decimals.
    QTest::newRow("rate") << "txtForeignCurrency" << "1" << "9999999.9999" << "exchangerate" << "9999999.9999"
                          << "9,999,999.9999" << "9999999.9999";
    QTest::newRow("foreign amount") << "txtForeignCurrency" << "99999999.999" << "1.0001" << "foreigncurrency"
                                    << "99999999.999" << "99,999,999.999" << "100009999.999";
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
        << "datDate cboKind cboSubKind txtMoney cboPaymode txtNote cboRepeat cboCurrencyMark txtExchangeRate "
           "txtForeignCurrency cboApplyTo btnSaveQuit";
    QTest::newRow("card, advanced shown")
        << true << "信用卡"
        << "datDate cboKind cboSubKind txtMoney cboPaymode cboCardType txtNote cboRepeat cboCurrencyMark "
           "txtExchangeRate txtForeignCurrency cboApplyTo btnSaveQuit";
    QTest::newRow("cash, advanced hidden")
        << false << "现金" << "datDate cboKind cboSubKind txtMoney cboPaymode txtNote cboRepeat btnSaveQuit";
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

QTEST_MAIN(TestEntryDialog)
#include "tst_entry_dialog.moc"
