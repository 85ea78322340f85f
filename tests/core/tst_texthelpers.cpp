/*
 * Checks the text helpers. GetWord and CountWords treat each character of the separator string as
 * a separator and number words from 1. A run of separators counts as one, so empty fields never
 * make words. KeepDigits drops every character that is not a digit. The trims strip control
 * characters and ASCII blanks from one end or both, but not the full-width space.
 */
#include "settings/TextHelpers.h"

#include <QtTest>

class TestTextHelpers : public QObject {
    Q_OBJECT
private slots:
    void getWord_data();
    void getWord();
    void keepDigits_data();
    void keepDigits();
    void trims();
};

void TestTextHelpers::getWord_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("seps");
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("count");
    // Asking for a word past the last one gives an empty string; the count still shows 2 words.
    QTest::newRow("third of two") << 3 << "a,b" << "," << "" << 2;
    // Leading, doubled and trailing commas add no empty words, so the words are only "a" and "b".
    QTest::newRow("runs count once") << 2 << ",a,,b," << "," << "b" << 2;
    QTest::newRow("empty field skipped") << 2 << "name,,varchar" << "," << "varchar" << 2;
    // A blank is no separator when seps is ",", so "primary key" stays one word.
    QTest::newRow("blank inside word") << 3 << "id,integer,primary key,autoincrement" << "," << "primary key" << 4;
    // Both the blank and ";" split: "a", "b", "c".
    QTest::newRow("several separators") << 2 << "a b;c" << " ;" << "b" << 3;
    QTest::newRow("empty text") << 1 << "" << "," << "" << 0;
    QTest::newRow("only separators") << 1 << ",,," << "," << "" << 0;
    QTest::newRow("chinese") << 2 << "现金,信用卡" << "," << "信用卡" << 2;
    // Words are numbered from 1, so n = 0 gives an empty string.
    QTest::newRow("zero") << 0 << "a,b" << "," << "" << 2;
}

void TestTextHelpers::getWord()
{
    QFETCH(int, n);
    QFETCH(QString, text);
    QFETCH(QString, seps);
    QFETCH(QString, word);
    QFETCH(int, count);
    QCOMPARE(GetWord(n, text, seps), word);
    QCOMPARE(CountWords(text, seps), count);
}

void TestTextHelpers::keepDigits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("digits");
    QTest::newRow("blanks") << "   \t" << "";
    // The sign, the colon and the point are dropped: "-12.50" gives "1250".
    QTest::newRow("pane text") << "收入: -12.50" << "1250";
    QTest::newRow("separators") << "1,234.56" << "123456";
    QTest::newRow("no digits") << "abc" << "";
    QTest::newRow("padded") << "  7 " << "7";
}

void TestTextHelpers::keepDigits()
{
    QFETCH(QString, text);
    QFETCH(QString, digits);
    QCOMPARE(KeepDigits(text), digits);
}

void TestTextHelpers::trims()
{
    // \x01 is trimmed along with the tab, the blank, CR and LF.
    const QString s = QStringLiteral("\t\x01 ab c \r\n");
    QCOMPARE(TrimLeading(s), QStringLiteral("ab c \r\n"));
    QCOMPARE(TrimTrailing(s), QStringLiteral("\t\x01 ab c"));
    QCOMPARE(TrimBoth(s), QStringLiteral("ab c"));
    // U+3000, the full-width space, is kept at both ends.
    QCOMPARE(TrimBoth(QStringLiteral("　全角")), QStringLiteral("　全角")); // not a blank
}

QTEST_GUILESS_MAIN(TestTextHelpers)
#include "tst_texthelpers.moc"
