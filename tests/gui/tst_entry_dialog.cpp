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

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>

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

private:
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

QTEST_MAIN(TestEntryDialog)
#include "tst_entry_dialog.moc"
