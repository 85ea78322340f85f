/*
 * Tests number formatting with picture patterns, the fixed-point Amount type, and conversion
 * between dates and serial day numbers. A pattern takes up to three ';'-separated sections for
 * positive, negative and zero values. Within a section, ',' asks for thousands grouping, '0' for a
 * forced digit and '#' for an optional one. Amount holds ten-thousandths as whole units, so its
 * sums stay exact where the same sums in doubles drift.
 */
#include "money/Amount.h"
#include "money/NumberFormat.h"
#include "money/SerialDate.h"
#include "store/TColumnDef.h"

#include <QtTest>

#include <limits>

class TestNumberFormat : public QObject {
    Q_OBJECT
private slots:
    void patterns_data();
    void patterns();
    void halfToEven();
    void amounts();
    void amountParse_data();
    void amountParse();
    void millionAddsExactly();
    void serialDates();
};

void TestNumberFormat::patterns_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::newRow("money") << 1234.5 << ",#0.00" << "1,234.50";
    QTest::newRow("negative money") << -3.0 << ",#0.00" << "-3.00";
    QTest::newRow("millions") << 1234567.891 << ",#0.00" << "1,234,567.89";
    QTest::newRow("zero money") << 0.0 << ",#0.00" << "0.00";
    QTest::newRow("small") << 0.5 << ",#0.00" << "0.50";
    // In binary, 2.345 and 1.005 lie just below the half. Printing "2.35" and "1.01" therefore
    // means halves are judged on the decimal value.
    QTest::newRow("half away from zero") << 2.345 << ",#0.00" << "2.35";
    QTest::newRow("decimal half of 1.005") << 1.005 << ",#0.00" << "1.01";
    QTest::newRow("negative half") << -0.125 << ",#0.00" << "-0.13";
    // A value that rounds to zero loses its minus sign.
    QTest::newRow("negative rounds to zero") << -0.001 << ",#0.00" << "0.00";
    QTest::newRow("leading hash") << 1234.5 << "#,#0.00" << "1,234.50";
    QTest::newRow("net value") << 0.5 << ",#0.0000" << "0.5000";
    QTest::newRow("net value 2") << 1.23456 << "#,#0.0000" << "1.2346";
    QTest::newRow("percent") << 87.6 << ",#0.00%" << "87.60%";
    QTest::newRow("count") << 1234.0 << ",#" << "1,234";
    // With no forced digit, zero prints as nothing at all.
    QTest::newRow("count zero is empty") << 0.0 << ",#" << "";
    QTest::newRow("optional decimals") << 1234.5 << ",#.##" << "1,234.5";
    QTest::newRow("optional decimals whole") << 12.0 << ",#.##" << "12";
    // There is no '0' before the point, so no leading zero is printed.
    QTest::newRow("optional below one") << 0.25 << ",#.##" << ".25";
    QTest::newRow("three optional") << 1.2345 << ",#.###" << "1.235";
    QTest::newRow("four optional") << 1.23456 << ",#.####" << "1.2346";
    QTest::newRow("brackets positive") << 1234.5 << ",0.0000;(0.0000)" << "1,234.5000";
    // The negative section has no ',', so the bracketed number is not grouped, and the brackets
    // take the place of the minus sign.
    QTest::newRow("brackets negative") << -1234.5 << ",0.0000;(0.0000)" << "(1234.5000)";
    QTest::newRow("whole brackets") << -1234.0 << ",0;(,0)" << "(1,234)";
    QTest::newRow("whole positive") << 1234.4 << ",0;(,0)" << "1,234";
    QTest::newRow("balance negative") << -765.5 << ",#0.00;-,#0.00;0.00" << "-765.50";
    QTest::newRow("balance zero") << 0.0 << ",#0.00;-,#0.00;0.00" << "0.00";
    QTest::newRow("balance tiny is zero") << 0.001 << ",#0.00;-,#0.00;0.00" << "0.00";
    QTest::newRow("balance positive") << 1000000.0 << ",#0.00;-,#0.00;0.00" << "1,000,000.00";
    // Rounding carries through every digit and into a new thousands group.
    QTest::newRow("carry") << 999.999 << ",#0.00" << "1,000.00";
}

void TestNumberFormat::patterns()
{
    QFETCH(double, value);
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QCOMPARE(FormatNumber(value, pattern), text);
}

void TestNumberFormat::halfToEven()
{
    // Half to even: 2.345 goes down to the even 4, and 2.355 goes up to the even 6. 2.3451 is
    // above the half, so it rounds up whatever the mode.
    QCOMPARE(FormatNumber(2.345, ",#0.00", Rounding::HalfToEven), QStringLiteral("2.34"));
    QCOMPARE(FormatNumber(2.355, ",#0.00", Rounding::HalfToEven), QStringLiteral("2.36"));
    QCOMPARE(FormatNumber(2.3451, ",#0.00", Rounding::HalfToEven), QStringLiteral("2.35"));
    // 25 units is 0.0025, a half between 0.00 and 0.01, which goes to the even 0.00. 150 units is
    // 0.015, which goes to 0.02.
    QCOMPARE(FormatAmount(Amount::fromUnits(25), ",#0.00", Rounding::HalfToEven), QStringLiteral("0.00"));
    QCOMPARE(FormatAmount(Amount::fromUnits(150), ",#0.00", Rounding::HalfToEven), QStringLiteral("0.02"));
}

void TestNumberFormat::amounts()
{
    QCOMPARE(FormatAmount(Amount::fromUnits(12345000), ",#0.00"), QStringLiteral("1,234.50"));
    QCOMPARE(FormatAmount(Amount::fromUnits(-7655000), ",#0.00;-,#0.00;0.00"), QStringLiteral("-765.50"));
    QCOMPARE(FormatAmount(Amount::fromUnits(0), ",#0.00;-,#0.00;0.00"), QStringLiteral("0.00"));
    // 0.29 becomes 2900 units, so one unit is 0.0001.
    QCOMPARE(Amount::fromDouble(0.29).units(), 2900);
    // -1.00005 carries half a unit and rounds away from zero to -10001.
    QCOMPARE(Amount::fromDouble(-1.00005).units(), -10001);
    // Plain text drops trailing zeros and grouping, so 12345000 units reads 1234.5.
    QCOMPARE(Amount::fromUnits(12345000).toPlainText(), QStringLiteral("1234.5"));
    QCOMPARE(Amount::fromUnits(-30000).toPlainText(), QStringLiteral("-3"));
    QCOMPARE(Amount().toPlainText(), QStringLiteral("0"));
}

void TestNumberFormat::amountParse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    // units is what the parsed Amount must hold; it is checked only when ok is true.
    QTest::addColumn<qlonglong>("units");
    QTest::newRow("plain") << "1234.5" << true << 12345000LL;
    QTest::newRow("negative") << "-0.25" << true << -2500LL;
    // Half a unit, in the fifth decimal, rounds up to one unit.
    QTest::newRow("fifth decimal rounds") << "0.00005" << true << 1LL;
    QTest::newRow("no digits") << "-." << false << 0LL;
    QTest::newRow("letters") << "12a" << false << 0LL;
    // A grouping comma is refused, not skipped.
    QTest::newRow("separator") << "1,234" << false << 0LL;
}

void TestNumberFormat::amountParse()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(qlonglong, units);
    Amount a;
    QCOMPARE(Amount::parse(text, a), ok);
    if (ok) QCOMPARE(qlonglong(a.units()), units);
}

void TestNumberFormat::millionAddsExactly()
{
    // 0.1 a million times drifts in doubles; the fixed-point sum does not.
    Amount sum;
    double drift = 0;
    for (int i = 0; i < 1000000; ++i) {
        sum += Amount::fromDouble(0.1);
        drift += 0.1;
    }
    // Each 0.1 is exactly 1000 units, so a million of them make 1000000000 units, which is
    // 100000.00.
    QCOMPARE(sum.units(), qint64(1000000) * 1000);
    QVERIFY(drift != 100000.0);
    QCOMPARE(FormatAmount(sum, ",#0.00"), QStringLiteral("100,000.00"));
}

void TestNumberFormat::serialDates()
{
    // Serial 0 is 30 December 1899, and each whole number adds one day.
    QCOMPARE(DateToSerial(QDate(1899, 12, 30)), 0.0);
    QCOMPARE(DateToSerial(QDate(2011, 9, 9)), 40795.0);
    // The fraction is the time of day: .75 is 18:00, which SerialToDate drops, and .5 is noon.
    QCOMPARE(SerialToDate(40795.75), QDate(2011, 9, 9));
    QCOMPARE(SerialToDateTime(40795.5).time(), QTime(12, 0));
    QCOMPARE(DateText(QDate(2024, 2, 29)), QStringLiteral("2024-02-29"));
    // 2023 is not a leap year, so 29 February is refused rather than moved into March.
    QVERIFY(!DateFromText("2023-02-29").isValid());
    // A number far beyond any date (a damaged value, found by fuzzing) is no date.
    for (double far : {1e308, -1e308, 1e10, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        QVERIFY(!SerialToDate(far).isValid());
        QVERIFY(!SerialToDateTime(far).isValid());
    }
    // A string holding the same far value is refused as a date too.
    QVERIFY(!ValueAsDate(QVariant(QStringLiteral("1e308"))).isValid());
}

QTEST_GUILESS_MAIN(TestNumberFormat)
#include "tst_numberformat.moc"
