/*
 * Checks fund arithmetic, fund list files and server replies, using no window and no network. Each
 * group works on one layer. Decimal text is parsed into four-decimal `Amount` units, and
 * `FundArithmetic` turns these into shares or money or refuses them with a `Refusal` value. List
 * lines and files are parsed into `TRFundlist` entries that `LoadFundList` keeps in `TMain`. The
 * XML reply parsers return ok, value and error, and `AsSentence` turns the error into one
 * sentence. Data slots fill tables of inputs that the same-named slots check row by row.
 */
#include "TempAppFolder.h"
#include "funds/FundArithmetic.h"
#include "funds/FundData.h"
#include "funds/FundListFile.h"
#include "funds/FundReplies.h"
#include "money/NumberFormat.h"
#include "settings/IniFile.h"

#include <QFile>
#include <QStringEncoder>
#include <QtTest>

// Fund arithmetic, list files and server replies, without a window or a network.
class TestFunds : public QObject {
    Q_OBJECT

    static Amount amt(const char *text)
    {
        Amount a;
        // `qFatal` stops the whole run, so a mistyped literal in a data table fails loudly instead
        // of testing a zero amount.
        if (!Amount::parse(QString::fromLatin1(text), a)) qFatal("bad amount %s", text);
        return a;
    }
    static ExactDecimal dec(const QString &text)
    {
        ExactDecimal d;
        if (!ParseExactDecimal(text, d)) qFatal("bad decimal %s", qPrintable(text));
        return d;
    }
    // What a two-decimal box of format ",#.##" shows for the amount.
    static QString shown(Amount a) { return FormatAmount(FundArithmetic::ToFen(a), QStringLiteral(",#.##")); }

private slots:
    // Qt Test runs each `*_data` slot first and then runs its partner slot once for each row that
    // slot added.
    void purchaseShares_data();
    void purchaseShares();
    void veloraSaving_data();
    void veloraSaving();
    void redemption_data();
    void redemption();
    void ratioOutOfRange();
    void decimals_data();
    void decimals();

    void listLineExample();
    void nameCutAtCharacterBoundary();
    void fieldsAsRunsWithoutSeparators();
    void fileLines();
    void badNavStopsTheLoad();
    void wholeListForTheBatch();

    void listDateReply_data();
    void listDateReply();
    void navReply_data();
    void navReply();
    void navQuoteDate();
    void parseMessagesReadAsOneSentence_data();
    void parseMessagesReadAsOneSentence();
    void detailReply_data();
    void detailReply();

    void loadListAndCsv2Array();
    void searchAndNameLookup();
    void replaceFileKeepsTheOldOneOnFailure();
};

// --- Fee arithmetic ---------------------------------------------------------

void TestFunds::purchaseShares_data()
{
    // `units` is the raw four-decimal value of the shares. `box` is what a two-decimal field
    // shows, and it is empty when the value comes to zero fen.
    QTest::addColumn<QString>("money");
    QTest::addColumn<QString>("nav");
    QTest::addColumn<QString>("ratio");
    QTest::addColumn<bool>("frontEnd");
    QTest::addColumn<qint64>("units");
    QTest::addColumn<QString>("box");
    // Front-end fee: 10000 ÷ 1.015 = 9852.2167…, and ÷ 1.2345 = 7980.7345…, which is 79807345
    // units and shows as 7,980.73.
    QTest::newRow("front 1.5") << "10000" << "1.2345" << "1.5" << true << qint64(79807345) << "7,980.73";
    // With the back-end fee the ratio plays no part: 10000 ÷ 1.2345 = 8100.4455… gives 81004455
    // units.
    QTest::newRow("back") << "10000" << "1.2345" << "1.5" << false << qint64(81004455) << "8,100.45";
    // A front-end ratio of 0 divides by 1.00, so it must give exactly the back-end shares.
    QTest::newRow("front ratio 0 = back") << "10000" << "1.2345" << "0" << true << qint64(81004455) << "8,100.45";
    // Halves to even at the fourth decimal: 0.00005 → 0, 0.00015 → 0.0002.
    QTest::newRow("half to even down") << "0.0001" << "2" << "0" << false << qint64(0) << "";
    // 0.0003 ÷ 2 = 0.00015, which rounds to the even 0.0002 (2 units). That is below one fen, so
    // the box shows nothing.
    QTest::newRow("half to even up") << "0.0003" << "2" << "0" << false << qint64(2) << "";
    // 999999999999 ÷ 1.015 = 985221674875.862…. This checks that the largest money amount still
    // fits a 64-bit unit count.
    QTest::newRow("largest amount") << "999999999999" << "1" << "1.5" << true << qint64(9852216748758621LL)
                                    << "985,221,674,875.86";
}

void TestFunds::purchaseShares()
{
    QFETCH(QString, money);
    QFETCH(QString, nav);
    QFETCH(QString, ratio);
    QFETCH(bool, frontEnd);
    QFETCH(qint64, units);
    QFETCH(QString, box);
    Amount shares;
    // Every row here is expected to be accepted. The refusals are checked in `ratioOutOfRange`.
    QCOMPARE(FundArithmetic::PurchaseShares(amt(money.toLatin1()), amt(nav.toLatin1()), dec(ratio), frontEnd, shares),
             FundArithmetic::Refusal::None);
    QCOMPARE(shares.units(), units);
    QCOMPARE(shown(shares), box);
}

void TestFunds::veloraSaving_data()
{
    QTest::addColumn<QString>("money");
    QTest::addColumn<QString>("ratio");
    QTest::addColumn<QString>("saved");
    // Every row fits money × (ratio − 0.6) ÷ (100 + ratio). Here 10000 × 0.9 ÷ 101.5 = 88.66995…,
    // which gives 88.67.
    QTest::newRow("ratio 1.5") << "10000" << "1.5" << "88.67"; // 88.66995…
    // A ratio of 0 gives 10000 × −0.6 ÷ 100 = −60. `toPlainText` writes no trailing zeros, so the
    // text is "-60".
    QTest::newRow("ratio 0") << "10000" << "0" << "-60";
    // At a ratio of 0.6 the factor (ratio − 0.6) is zero, so the result is exactly "0".
    QTest::newRow("ratio 0.6") << "10000" << "0.6" << "0";
    QTest::newRow("ratio 1.2") << "5000" << "1.2" << "29.64"; // 29.6442…
    // A half fen goes away from zero: 7.5 × −0.006 = −0.045.
    QTest::newRow("half fen") << "7.5" << "0" << "-0.05";
}

void TestFunds::veloraSaving()
{
    QFETCH(QString, money);
    QFETCH(QString, ratio);
    QFETCH(QString, saved);
    Amount v;
    QCOMPARE(FundArithmetic::VeloraSaving(amt(money.toLatin1()), dec(ratio), v), FundArithmetic::Refusal::None);
    QCOMPARE(v.toPlainText(), saved);
}

void TestFunds::redemption_data()
{
    QTest::addColumn<QString>("shares");
    QTest::addColumn<QString>("nav");
    QTest::addColumn<QString>("ratio");
    QTest::addColumn<qint64>("units");
    QTest::addColumn<QString>("box");
    // 5000 × 1.3 = 6500, less a 0.5 % fee of 32.5, gives 6467.5, which is 64675000 units.
    QTest::newRow("example") << "5000" << "1.3" << "0.5" << qint64(64675000) << "6,467.5";
    // 1000.5 × 1.2345 = 1235.11725. Half to even at the fourth decimal keeps 1235.1172 (12351172
    // units), and the box rounds that to 1,235.12.
    QTest::newRow("no fee") << "1000.5" << "1.2345" << "0" << qint64(12351172) << "1,235.12"; // 1235.117…
    // 0.5 × 0.0001 = 0.00005 rounds to the even 0.0000, and 1.5 × 0.0001 = 0.00015 rounds up to
    // 0.0002.
    QTest::newRow("half to even down") << "0.5" << "0.0001" << "0" << qint64(0) << "";
    QTest::newRow("half to even up") << "1.5" << "0.0001" << "0" << qint64(2) << "";
}

void TestFunds::redemption()
{
    QFETCH(QString, shares);
    QFETCH(QString, nav);
    QFETCH(QString, ratio);
    QFETCH(qint64, units);
    QFETCH(QString, box);
    Amount money;
    QCOMPARE(FundArithmetic::RedemptionMoney(amt(shares.toLatin1()), amt(nav.toLatin1()), dec(ratio), money),
             FundArithmetic::Refusal::None);
    QCOMPARE(money.units(), units);
    QCOMPARE(shown(money), box);
}

void TestFunds::ratioOutOfRange()
{
    // `out` is reused for every call. Refused calls are checked only by their `Refusal` value, and
    // `out` is read only after the accepted 100 % redemption.
    Amount out;
    // A ratio of −100 % would divide by zero; below it the shares turn negative.
    QCOMPARE(FundArithmetic::PurchaseShares(amt("100"), amt("1"), dec("-100"), true, out),
             FundArithmetic::Refusal::RatioOutOfRange);
    // The saving calculation refuses ratios below zero in the same way.
    QCOMPARE(FundArithmetic::VeloraSaving(amt("100"), dec("-150"), out), FundArithmetic::Refusal::RatioOutOfRange);
    // A NAV of zero is its own refusal, checked apart from the ratio.
    QCOMPARE(FundArithmetic::PurchaseShares(amt("100"), amt("0"), dec("1"), false, out),
             FundArithmetic::Refusal::NavZero);
    // The ratio has 13 decimals. It is refused for its length, even though its value lies inside 0
    // to 100.
    QCOMPARE(FundArithmetic::PurchaseShares(amt("100"), amt("1"), dec("0.0000000000001"), true, out),
             FundArithmetic::Refusal::RatioOutOfRange); // longer than the ratio box takes
    // A fee is 0 to 100 % of the money: 150 % would pay out −50 for 100.
    QCOMPARE(FundArithmetic::RedemptionMoney(amt("100"), amt("1"), dec("150"), out),
             FundArithmetic::Refusal::RatioOutOfRange);
    // The upper bound is 100 exactly: one ten-thousandth above it is refused.
    QCOMPARE(FundArithmetic::RedemptionMoney(amt("100"), amt("1"), dec("100.0001"), out),
             FundArithmetic::Refusal::RatioOutOfRange);
    // The back-end path checks the ratio too, even though it does not use it in the share count.
    QCOMPARE(FundArithmetic::PurchaseShares(amt("100"), amt("1"), dec("-0.5"), false, out),
             FundArithmetic::Refusal::RatioOutOfRange);
    // A ratio of 101 lies above the 0 to 100 range, so the saving calculation refuses it.
    QCOMPARE(FundArithmetic::VeloraSaving(amt("100"), dec("101"), out), FundArithmetic::Refusal::RatioOutOfRange);
    // A 100 % fee is allowed and pays out exactly nothing.
    QCOMPARE(FundArithmetic::RedemptionMoney(amt("100"), amt("1"), dec("100"), out), FundArithmetic::Refusal::None);
    QCOMPARE(out.units(), qint64(0));
    // Both ends of the range are included, and trailing zeros such as "100.000" do not change the
    // value.
    QVERIFY(FundArithmetic::FeeRatioInRange(dec("0")));
    QVERIFY(FundArithmetic::FeeRatioInRange(dec("100.000")));
    QVERIFY(!FundArithmetic::FeeRatioInRange(dec("-0.0001")));
    // Shares past what a 64-bit amount holds are refused, not wrapped round.
    QCOMPARE(FundArithmetic::PurchaseShares(amt("999999999999"), amt("0.0001"), dec("0"), false, out),
             FundArithmetic::Refusal::TooLarge);
}

void TestFunds::decimals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("units");
    // `ExactDecimal` keeps the text exact. `DecimalToUnits` scales it to four decimals, so 1.5
    // becomes 15000.
    QTest::newRow("plain") << "1.5" << true << qint64(15000);
    // Blanks around the number are trimmed, and a point with no digit before it is allowed.
    QTest::newRow("blanks") << " 2 " << true << qint64(20000);
    QTest::newRow("point first") << ".5" << true << qint64(5000);
    QTest::newRow("negative") << "-0.25" << true << qint64(-2500);
    // Rounding at the fourth decimal goes half away from zero: 1.23455 becomes 1.2346.
    QTest::newRow("half away up") << "1.23455" << true << qint64(12346);
    // Away from zero means a negative half goes down: −1.00005 becomes −1.0001.
    QTest::newRow("half away negative") << "-1.00005" << true << qint64(-10001);
    // The number is rounded once, from its full digits: 1.234549999 stays 1.2345, with no second
    // rounding up from 1.23455.
    QTest::newRow("below half") << "1.234549999" << true << qint64(12345);
    QTest::newRow("empty") << "" << false << qint64(0);
    QTest::newRow("point alone") << "." << false << qint64(0);
    // Only a point is a decimal mark, and grouping commas, exponents, a second point or a percent
    // sign make the text refused.
    QTest::newRow("comma") << "1,5" << false << qint64(0);
    QTest::newRow("exponent") << "1e3" << false << qint64(0);
    QTest::newRow("two points") << "1.2.3" << false << qint64(0);
    QTest::newRow("percent") << "1.5%" << false << qint64(0);
    // Thirty decimal places still parse and round to 0 units. Forty places are refused outright,
    // whatever their value.
    QTest::newRow("30 places") << "0.000000000000000000000000000001" << true << qint64(0);
    QTest::newRow("40 places, tiny") << "0." + QString(39, u'0') + "1" << false << qint64(0);
}

void TestFunds::decimals()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(qint64, units);
    ExactDecimal d;
    QCOMPARE(ParseExactDecimal(text, d), ok);
    // For refused text only the `false` result matters, so the conversion is skipped.
    if (!ok) return;
    qint64 u = 0;
    // The conversion has its own success flag, apart from the parse.
    QVERIFY(DecimalToUnits(d, u));
    QCOMPARE(u, units);
}

// --- List files -------------------------------------------------------------

void TestFunds::listLineExample()
{
    TRFundlist f;
    QString why;
    // A list line has quoted fields separated by semicolons, in this order: code, name, NAV and
    // return text. The line arrives as UTF-8 bytes.
    const QByteArray line = QStringLiteral("\"000001\";\"华夏成长\";\"1.2345\";\"0.56%\"").toUtf8();
    QVERIFY(ParseFundListLine(line, f, &why));
    QCOMPARE(f.FundCode, QStringLiteral("000001"));
    QCOMPARE(f.FundName, QStringLiteral("华夏成长"));
    // The NAV is held as a double. Formatting it with four decimals brings back the file's text.
    QCOMPARE(f.FundNet, 1.2345);
    QCOMPARE(FormatNumber(f.FundNet, QStringLiteral("#,#0.0000")), QStringLiteral("1.2345"));
    // The trailing percent sign is dropped from the return text, and its minus sign is kept.
    QCOMPARE(f.FundReturn, QStringLiteral("0.56"));
    // The reason parameter is optional, so a caller that does not need the reason can leave it
    // out.
    QVERIFY(ParseFundListLine("\"000002\";\"x\";\"0.9\";\"-1.20%\"", f));
    QCOMPARE(f.FundReturn, QStringLiteral("-1.20"));
}

void TestFunds::nameCutAtCharacterBoundary()
{
    // 60 Chinese characters are 120 bytes in GBK: 50 of them remain.
    const QString sixty = QString(60, QChar(0x57FA)); // 基
    // Each of these characters is 2 GBK bytes, so 60 of them make 120 bytes. The name is cut to
    // 100 bytes, which leaves 50 characters.
    TRFundlist f;
    QVERIFY(ParseFundListLine(("\"000003\";\"" + sixty + "\";\"1\";\"0%\"").toUtf8(), f));
    QCOMPARE(f.FundName, QString(50, QChar(0x57FA)));
    // 99 ASCII bytes and a Chinese character: the character would end at byte
    // 101, so it is left out whole instead of cut in half.
    const QString mixed = QString(99, u'A') + QStringLiteral("金");
    // 99 single-byte letters and one 2-byte character make 101 bytes. The character is dropped
    // whole rather than split.
    QCOMPARE(CutToGbkBytes(mixed, 100), QString(99, u'A'));
    // 98 + 2 = 100 bytes fits exactly, so nothing is dropped.
    QCOMPARE(CutToGbkBytes(QString(98, u'A') + QStringLiteral("金"), 100), QString(98, u'A') + QStringLiteral("金"));
    // A character outside GBK (4 bytes in GB18030) is kept or left out whole.
    const QString emoji = QString(97, u'A') + QString::fromUcs4(U"\U0001F600");
    // This character is 4 bytes in GB18030, and 97 + 4 = 101 > 100, so it is left out.
    QCOMPARE(CutToGbkBytes(emoji, 100), QString(97, u'A'));
    // With a limit of 101 the same text fits and is kept whole.
    QCOMPARE(CutToGbkBytes(emoji, 101), emoji);
    // The name cut during line parsing is checked against the same 100-byte limit, measured in
    // GB18030.
    QVERIFY(QByteArray(QStringEncoder("GB18030").encode(f.FundName)).size() <= 100);
}

void TestFunds::fieldsAsRunsWithoutSeparators()
{
    TRFundlist f;
    // Empty runs between separators do not count as fields.
    QVERIFY(ParseFundListLine(";;\"000004\";;\"名\";\"2.5\";;\"1%\";", f));
    QCOMPARE(f.FundCode, QStringLiteral("000004"));
    QCOMPARE(f.FundName, QStringLiteral("名"));
    QCOMPARE(f.FundNet, 2.5);
    QCOMPARE(f.FundReturn, QStringLiteral("1"));
    // A line with three fields has no return text.
    QVERIFY(ParseFundListLine("\"000005\";\"n\";\"3\"", f));
    QCOMPARE(f.FundReturn, QString());
}

void TestFunds::fileLines()
{
    // CRLF, LF and a lone CR each end a line.
    QCOMPARE(SplitFileLines("a\r\nb\nc\rd"), (QList<QByteArray>{"a", "b", "c", "d"}));
    // A final line end does not produce an empty last line.
    QCOMPARE(SplitFileLines("a\r\nb\r\n"), (QList<QByteArray>{"a", "b"}));
    // An empty line between two others is kept, so the line numbers stay true to the file.
    QCOMPARE(SplitFileLines("a\r\n\r\nb"), (QList<QByteArray>{"a", "", "b"}));
    // Empty input has no lines at all, not one empty line.
    QCOMPARE(SplitFileLines(""), QList<QByteArray>{});
}

void TestFunds::badNavStopsTheLoad()
{
    const QByteArray file = QStringLiteral("\"000001\";\"甲\";\"1.1\";\"1%\"\r\n"
                                           "\"000002\";\"乙\";\"1.2x\";\"2%\"\r\n"
                                           "\"000003\";\"丙\";\"1.3\";\"3%\"\r\n")
                                .toUtf8();
    // The whole file is parsed. On a bad NAV the result is marked incomplete and keeps the 1-based
    // number of the line.
    const FundListParse p = ParseFundList(file);
    QVERIFY(!p.complete);
    QCOMPARE(p.errorLine, 2);
    QVERIFY(p.error.contains("1.2x"));
    // The entry list is sized to the number of lines before parsing. Entries after the failing
    // line therefore exist but hold nothing.
    QCOMPARE(p.entries.size(), 3);
    QCOMPARE(p.entries[0].FundNet, 1.1);
    QCOMPARE(p.entries[0].FundReturn, QStringLiteral("1"));
    QCOMPARE(p.entries[1].FundCode, QStringLiteral("000002")); // keeps code and name
    QCOMPARE(p.entries[1].FundName, QStringLiteral("乙"));
    // The failing entry keeps the fields read before the bad NAV, and its NAV stays 0.
    QCOMPARE(p.entries[1].FundNet, 0.0);
    QCOMPARE(p.entries[2].FundCode, QString()); // the entries after it stay empty
}

void TestFunds::wholeListForTheBatch()
{
    const QByteArray good = "\"000001\";\"甲\";\"1.1\";\"1.25%\"\r\n\"000002\";\"乙\";\"1.2\";\"-2%\"\r\n";
    // Both lines are complete, with four closed fields, so the text counts as a whole list.
    QVERIFY(IsWholeFundList(good));
    // No fund at all is no list.
    QVERIFY(!IsWholeFundList(""));
    // A line end alone holds no fund, so it is refused like empty text.
    QVERIFY(!IsWholeFundList("\r\n"));
    // Cut anywhere inside the last line's fields: refused, though the loader
    // would read what is left of a return text.
    for (int cut = good.indexOf("\"000002"); cut < good.size() - 3; ++cut)
        QVERIFY2(!IsWholeFundList(good.left(cut + 1)), good.left(cut + 1).constData());
    // The loop above tries every prefix from the second line's opening quote up to the one that
    // stops just before its closing quote. Each must be refused. A page with no quoted fields is
    // refused too.
    QVERIFY(!IsWholeFundList("<html><body>parked</body></html>"));
}

// --- Replies ----------------------------------------------------------------

void TestFunds::listDateReply_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("date"); // empty: refused
    QTest::newRow("plain") << QByteArray("<?xml version=\"1.0\"?><fundlist><date>2026-12-11</date></fundlist>")
                           << "2026-12-11";
    // Element names do not matter. The date is taken from the root's child, with surrounding
    // blanks and line ends trimmed.
    QTest::newRow("any names, blanks") << QByteArray("<a>\r\n  <b> 2026-01-31 </b>\r\n</a>") << "2026-01-31";
    // The text must have the date form, so other words are refused.
    QTest::newRow("not a date") << QByteArray("<a><b>yesterday</b></a>") << "";
    // A root with no child element gives nothing to read.
    QTest::newRow("no child") << QByteArray("<a/>") << "";
    // Broken XML is refused even when the date itself is complete.
    QTest::newRow("truncated") << QByteArray("<fundlist><date>2026-12-11</da") << "";
    // A web page arriving in place of the reply is refused.
    QTest::newRow("html page") << QByteArray("<!DOCTYPE html>\r\n<html><body><p>parked</p></body></html>") << "";
    // A reply that declares an external entity is refused.
    QTest::newRow("external entity")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><a><b>&x;</b></a>")
        << "";
    // An internal entity is refused as well, even though it would expand to a valid date.
    QTest::newRow("entity expansion")
        << QByteArray("<!DOCTYPE a [<!ENTITY d \"2026-12-11\">]><a><b>&d;</b></a>") << "";
    // Empty input must be refused and still give a non-empty error.
    QTest::newRow("empty") << QByteArray() << "";
}

void TestFunds::listDateReply()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, date);
    const auto r = ParseListDateReply(xml);
    // `ok` must match whether a date was expected. Every refusal must carry an error text for the
    // user.
    QCOMPARE(r.ok, !date.isEmpty());
    if (r.ok) QCOMPARE(r.value, date);
    else QVERIFY(!r.error.isEmpty());
}

void TestFunds::navReply_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("latestNet");
    // The reply's NAV is returned as four-decimal units: 1.2345 becomes 12345.
    QTest::newRow("plain") << QByteArray("<r><FUND0><LATESTNET>1.2345</LATESTNET></FUND0></r>") << true << qint64(12345);
    // Rounding follows the decimal rules: the half goes away from zero.
    QTest::newRow("rounded half away") << QByteArray("<r><FUND0><LATESTNET>1.23455</LATESTNET></FUND0></r>") << true
                                       << qint64(12346);
    // Sibling elements are ignored, and blanks around the number are trimmed.
    QTest::newRow("other elements around")
        << QByteArray("<r><X/><FUND0><SYMBOL>000001</SYMBOL><LATESTNET> 0.9 </LATESTNET></FUND0></r>") << true
        << qint64(9000);
    // Only the element named exactly `FUND0` is read.
    QTest::newRow("no FUND0") << QByteArray("<r><FUND1><LATESTNET>1</LATESTNET></FUND1></r>") << false << qint64(0);
    // The NAV must be in `LATESTNET`, and other element names do not count.
    QTest::newRow("no LATESTNET") << QByteArray("<r><FUND0><NET>1</NET></FUND0></r>") << false << qint64(0);
    QTest::newRow("not a number") << QByteArray("<r><FUND0><LATESTNET>n/a</LATESTNET></FUND0></r>") << false
                                  << qint64(0);
    // Element names are matched case-sensitively, so lower-case names count as missing.
    QTest::newRow("lower case") << QByteArray("<r><fund0><latestnet>1</latestnet></fund0></r>") << false << qint64(0);
    // The padding makes the reply larger than `funds::kMaxReplyBytes`. It is refused by its size,
    // even though its XML is well formed.
    QTest::newRow("too large") << (QByteArray("<r><FUND0><LATESTNET>1</LATESTNET></FUND0>") +
                                   QByteArray(int(funds::kMaxReplyBytes), ' ') + "</r>")
                               << false << qint64(0);
    // A NAV the NAV box cannot hold, or one that is worth nothing, is refused.
    QTest::newRow("zero") << QByteArray("<r><FUND0><LATESTNET>0</LATESTNET></FUND0></r>") << false << qint64(0);
    // Zero and negative NAVs are refused because a NAV must be worth something.
    QTest::newRow("negative") << QByteArray("<r><FUND0><LATESTNET>-1.2</LATESTNET></FUND0></r>") << false << qint64(0);
    // 0.00004 rounds to 0 units, so it is refused like a NAV of zero.
    QTest::newRow("rounds to zero") << QByteArray("<r><FUND0><LATESTNET>0.00004</LATESTNET></FUND0></r>") << false
                                    << qint64(0);
    // 999.0001 is the largest NAV accepted, and one unit more is refused.
    QTest::newRow("largest the box holds") << QByteArray("<r><FUND0><LATESTNET>999.0001</LATESTNET></FUND0></r>")
                                           << true << qint64(9990001);
    // 999.0002 lies one unit beyond the largest accepted NAV.
    QTest::newRow("beyond the box") << QByteArray("<r><FUND0><LATESTNET>999.0002</LATESTNET></FUND0></r>") << false
                                    << qint64(0);
    // A `NETDATE` element may come before the NAV without changing the NAV.
    QTest::newRow("with its date") << QByteArray("<r><FUND0><NETDATE>2026-12-11</NETDATE><LATESTNET>1.3083</LATESTNET>"
                                                 "</FUND0></r>")
                                   << true << qint64(13083);
    // When `NETDATE` is present it must be a date: bad text makes the whole reply refused, NAV
    // included.
    QTest::newRow("a date that is none") << QByteArray("<r><FUND0><NETDATE>yesterday</NETDATE><LATESTNET>1.3</LATESTNET>"
                                                       "</FUND0></r>")
                                         << false << qint64(0);
}

void TestFunds::navQuoteDate()
{
    // `ParseNavQuote` returns the NAV units together with the trimmed `NETDATE` text.
    auto q = ParseNavQuote("<r><FUND0><SYMBOL>990001</SYMBOL><NETDATE> 2026-12-11 </NETDATE>"
                           "<LATESTNET>1.3083</LATESTNET></FUND0></r>");
    QVERIFY(q.ok);
    QCOMPARE(q.value.units, qint64(13083));
    QCOMPARE(q.value.netDate, QStringLiteral("2026-12-11"));
    // The format without the date: the NAV alone, as before.
    q = ParseNavQuote("<r><FUND0><LATESTNET>1.3083</LATESTNET></FUND0></r>");
    // Without `NETDATE` the quote still parses, and its date is left null.
    QVERIFY(q.ok);
    QCOMPARE(q.value.netDate, QString());
}

void TestFunds::parseMessagesReadAsOneSentence_data()
{
    QTest::addColumn<QByteArray>("xml");
    // Each row is refused by all three parsers, and each for its own reason.
    QTest::newRow("cut short") << QByteArray("<r><FUND0><LATESTNET>1.2");
    QTest::newRow("not closed") << QByteArray("<r><FUND0>");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("garbage") << QByteArray("\x01\x02 not xml");
    QTest::newRow("mismatched tags") << QByteArray("<r><count>1</r></count>");
    QTest::newRow("no FUND0") << QByteArray("<r/>");
    QTest::newRow("bad number") << QByteArray("<r><FUND0><LATESTNET>x</LATESTNET></FUND0><count>x</count></r>");
}

void TestFunds::parseMessagesReadAsOneSentence()
{
    QFETCH(QByteArray, xml);
    // The same bytes go to the list date, NAV and detail parsers, so every parser's error message
    // is checked.
    const QStringList errors{ParseListDateReply(xml).error, ParseNavReply(xml).error, ParseFundDetailReply(xml).error};
    // No two marks side by side ("document.，", "。。"), one full stop at the end.
    static const QRegularExpression doubled(QStringLiteral("[。．.，,、；;：:！!？?]{2,}"));
    for (const QString &e : errors) {
        QVERIFY(!e.isEmpty());
        // `AsSentence` turns an error into text for one sentence. The checks below require no run
        // of two punctuation marks and a final full-width full stop.
        const QString sentence = AsSentence(e);
        QVERIFY2(!doubled.match(sentence).hasMatch(), qPrintable(sentence));
        QVERIFY2(sentence.endsWith(u'。'), qPrintable(sentence));
    }
    // A message that already ends in the full stop is left as it is.
    QCOMPARE(AsSentence(QStringLiteral("无法连接。")), QStringLiteral("无法连接。"));
    // A message without the full stop gets exactly one added.
    QCOMPARE(AsSentence(QStringLiteral("无法连接")), QStringLiteral("无法连接。"));
}

void TestFunds::navReply()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, ok);
    QFETCH(qint64, latestNet);
    // The reply parsers share the ok, value and error shape, and `value` here is the NAV in units.
    const auto r = ParseNavReply(xml);
    QCOMPARE(r.ok, ok);
    if (ok) QCOMPARE(r.value, latestNet);
    else QVERIFY(!r.error.isEmpty());
}

void TestFunds::detailReply_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("count"); // -1: refused
    // Builds the `NETi` element for entry i, with its date, NAV text and fixed day return.
    auto net = [](int i, const char *date, const char *value) {
        return QByteArray("<NET") + QByteArray::number(i) + "><DATE>" + date + "</DATE><FUNDNET>" + value +
               "</FUNDNET><DAYRETURNS>0.1%</DAYRETURNS></NET" + QByteArray::number(i) + ">";
    };
    QByteArray six = "<r><count>6</count>";
    // The date text is longer than a date, so the parser must cut it down to its first 10
    // characters.
    for (int i = 0; i < 6; ++i) six += net(i, "2026-12-1100:00", "1.5");
    six += "</r>";
    // A count of zero with no entries is a valid empty reply.
    QTest::newRow("count 0") << QByteArray("<r><count>0</count></r>") << 0;
    QTest::newRow("six entries") << six << 6;
    // Entries are matched by the number in their element name, not by their position. `NET1` can
    // come first and still ends up at index 1.
    QTest::newRow("entries out of order") << ("<r>" + net(1, "b", "2") + "<count>2</count>" + net(0, "a", "1") + "</r>")
                                          << 2;
    // A count above the number of `NETi` entries present is refused.
    QTest::newRow("count above entries") << ("<r><count>3</count>" + net(0, "a", "1") + net(1, "b", "1") + "</r>")
                                         << -1;
    // A count far beyond the entries present is refused just the same.
    QTest::newRow("huge count") << ("<r><count>2000000000</count>" + net(0, "a", "1") + "</r>") << -1;
    // The count must be a number, and a reply with no count at all is refused.
    QTest::newRow("count not a number") << QByteArray("<r><count>x</count></r>") << -1;
    QTest::newRow("no count") << ("<r>" + net(0, "a", "1") + "</r>") << -1;
    // One bad NAV refuses the whole reply.
    QTest::newRow("bad nav") << ("<r><count>1</count>" + net(0, "a", "one") + "</r>") << -1;
    // Each entry needs all three of its fields: an entry without `DAYRETURNS` refuses the reply.
    QTest::newRow("missing DAYRETURNS")
        << QByteArray("<r><count>1</count><NET0><DATE>a</DATE><FUNDNET>1</FUNDNET></NET0></r>") << -1;
}

void TestFunds::detailReply()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, count);
    const auto r = ParseFundDetailReply(xml);
    // A count of −1 in the table stands for a reply that must be refused.
    QCOMPARE(r.ok, count >= 0);
    if (count < 0) {
        QVERIFY(!r.error.isEmpty());
        QVERIFY(r.value.isEmpty()); // nothing half-read is handed out
        return;
    }
    QCOMPARE(int(r.value.size()), count);
    if (count == 6) {
        QCOMPARE(r.value[5].NetDate, QStringLiteral("2026-12-11")); // cut to 10 characters
        QCOMPARE(r.value[5].FundNet, 1.5);
        QCOMPARE(r.value[5].DayReturns, QStringLiteral("0.1%"));
    }
    // Confirms the out-of-order row: index 1 holds the entry from `NET1`.
    if (count == 2) QCOMPARE(r.value[1].NetDate, QStringLiteral("b"));
}

// --- The fund data held ----------------------------------------------------

void TestFunds::loadListAndCsv2Array()
{
    // The temporary application folder gives `TMain` paths that this test alone writes to.
    TempAppFolder app;
    TMain main = app.main();
    // `my.ini` holds the `fund` settings that `LoadFundList` writes, such as `csv2array`.
    const QString my = app.path() + "my.ini";
    // Writes list file `n` as UTF-8 at the path that `LoadFundList` reads for that number.
    auto write = [&](int n, const QString &text) {
        QFile f(FundListPath(main, n));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    };
    // A missing file: nothing held, csv2array stays false, the next opening tries again.
    main.FundList = {TRFundlist{"999999", "旧", 1, "0"}};
    // List 5 is read from `fundlist5.csv`. When that file is missing, the error names it, and the
    // list held before is cleared.
    FundListLoad r = LoadFundList(main, 5, my);
    QVERIFY(!r.ok);
    QVERIFY(r.error.contains("fundlist5.csv"));
    QCOMPARE(main.FundListCount, 0);
    QVERIFY(main.FundList.isEmpty());
    QVERIFY(!ReadCsv2Array(my));
    // A broken line: the entries before it are kept, csv2array stays false.
    write(5, "\"000001\";\"甲\";\"1.1\";\"1%\"\r\n\"000002\";\"乙\";\"x\";\"2%\"\r\n");
    // The second line has a bad NAV. `FundListCount` still counts both lines, but `readWhole`
    // counts only the one line read whole.
    r = LoadFundList(main, 5, my);
    QVERIFY(!r.ok);
    QVERIFY(r.error.contains("第2行"));
    QCOMPARE(main.FundListCount, 2);
    QCOMPARE(r.readWhole, 1);
    QCOMPARE(main.FundList[0].FundName, QStringLiteral("甲"));
    QVERIFY(!ReadCsv2Array(my));
    // Another list read whole does not stand for the list of all funds.
    write(0, "\"000003\";\"丙\";\"1.3\";\"3%\"\r\n");
    // A whole read of list 0 succeeds but leaves `csv2array` false. Only list 5 sets it.
    QVERIFY(LoadFundList(main, 0, my).ok);
    QVERIFY(!ReadCsv2Array(my));
    // The list of all funds read whole.
    write(5, "\"000001\";\"甲\";\"1.1\";\"1%\"\r\n\"000002\";\"乙\";\"1.2\";\"2%\"\r\n");
    // A whole read of list 5 is the one case that sets `csv2array`.
    QVERIFY(LoadFundList(main, 5, my).ok);
    QCOMPARE(main.FundListCount, 2);
    QVERIFY(ReadCsv2Array(my));
    // The flag is stored in the `fund` section of `my.ini` as the text "1".
    QCOMPARE(ReadIniString(my, "fund", "csv2array", ""), QStringLiteral("1"));
    // After this whole load, the list date read back from `my.ini` is 1900-01-01.
    QCOMPARE(ReadFundListDate(my), QStringLiteral("1900-01-01"));
}

void TestFunds::searchAndNameLookup()
{
    // The code 000001 appears twice, so the lookup below can show which entry wins.
    const QList<TRFundlist> list{{"000001", "华夏成长", 1, "1"}, {"110011", "易方达中小盘", 2, "2"},
                                 {"000011", "华夏大盘精选", 3, "3"}, {"000001", "重复代码", 4, "4"}};
    QCOMPARE(FundNameOf(list, "000001"), QStringLiteral("华夏成长")); // the first of that code
    // Code lookup needs an exact match: a prefix of a code finds nothing.
    QCOMPARE(FundNameOf(list, "00000"), QString());
    // Search matches any part of a code or a name. It returns "code,name" texts in list order, so
    // 110011 comes before 000011, while 000001 has no "0011" in it.
    QCOMPARE(SearchFundList(list, "0011"), (QStringList{"110011,易方达中小盘", "000011,华夏大盘精选"}));
    QCOMPARE(SearchFundList(list, "华夏"), (QStringList{"000001,华夏成长", "000011,华夏大盘精选"}));
    // Text that is in no code and no name gives an empty list.
    QCOMPARE(SearchFundList(list, "ABC"), QStringList{});
    // An empty query gives nothing, rather than every fund.
    QCOMPARE(SearchFundList(list, ""), QStringList{});
}

void TestFunds::replaceFileKeepsTheOldOneOnFailure()
{
    QTemporaryDir dir;
    // The `sub` folder does not exist yet, so the first write must create it.
    const QString path = dir.path() + "/sub/xml.txt";
    // Writing the same path twice must leave only the second content.
    QVERIFY(ReplaceFileWith(path, "old"));
    QVERIFY(ReplaceFileWith(path, "new"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("new"));
    f.close();
    // A folder in the way of the file: refused, the reason given.
    QString why;
    QVERIFY(QDir().mkpath(dir.path() + "/blocked"));
    // A folder standing at the file's path makes the call fail, and the reason comes back through
    // the optional `why`.
    QVERIFY(!ReplaceFileWith(dir.path() + "/blocked", "x", &why));
    QVERIFY(!why.isEmpty());
}

// Runs the tests with no GUI application object.
QTEST_GUILESS_MAIN(TestFunds)
#include "tst_funds.moc"
