/*
 * Checks two rules of the entry dialogs. FenProduct must return the product of two numbers rounded
 * to two decimals, with halves going away from zero, as the exact double of that figure.
 * AccountName::Problem and RenameProblem must refuse names with =, a leading [, or a clash in
 * letter case alone with another account, and the message must name the refused name. Each usable
 * name is then stored as an opening balance beside the others in a settings file and read back.
 */
#include "money/FenProduct.h"
#include "settings/IniFile.h"
#include "store/AccountName.h"
#include "store/TransBalances.h"

#include <QTemporaryDir>
#include <QtTest>

// Rules of what the entry dialogs store: amounts computed from two typed
// numbers rounded to the fen, and account names an opening balance can live under.
class TestEntryRules : public QObject {
    Q_OBJECT
private slots:
    void fenProduct_data();
    void fenProduct();
    void accountNames_data();
    void accountNames();
    void renameOntoAnother();
};

void TestEntryRules::fenProduct_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<QString>("fen");
    QTest::newRow("price 3.33 x 1.5 = 4.995 up") << 3.33 << 1.5 << "5.00";
    QTest::newRow("rate 7.12 x 15.99 = 113.8488") << 15.99 << 7.12 << "113.85";
    // 1.005 is held as slightly less in binary, yet it must round to 1.01, as 0.285 must to 0.29;
    // 6.8123 x 99.999 = 681.2231877 gives 681.22.
    QTest::newRow("1.005 x 1 (binary 1.00499...)") << 1.005 << 1.0 << "1.01";
    QTest::newRow("0.285 x 1") << 0.285 << 1.0 << "0.29";
    QTest::newRow("just below a half") << 0.0049 << 1.0 << "0.00";
    QTest::newRow("negative half away from zero") << -3.33 << 1.5 << "-5.00";
    QTest::newRow("rate 6.8 x 10") << 6.8 << 10.0 << "68.00";
    QTest::newRow("whole numbers") << 1200.0 << 3.0 << "3600.00";
    QTest::newRow("four-decimal rate") << 6.8123 << 99.999 << "681.22";
    QTest::newRow("zero") << 0.0 << 12.5 << "0.00";
    QTest::newRow("large") << 999999999.99 << 2.0 << "1999999999.98";
}

void TestEntryRules::fenProduct()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(QString, fen);
    const double got = FenProduct(a, b);
    QCOMPARE(QString::number(got, 'f', 2), fen);
    // Exactly the fen figure: nothing beyond the second decimal is stored.
    QCOMPARE(got, fen.toDouble());
}

void TestEntryRules::accountNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("usable");
    QTest::newRow("chinese") << "招商银行信用卡" << true;
    QTest::newRow("latin") << "Visa" << true;
    QTest::newRow("blank inside") << "Bank of China" << true;
    QTest::newRow("bracket later") << "卡[2]" << true;
    QTest::newRow("closing bracket first") << "]卡" << true;
    QTest::newRow("semicolon first") << ";备用" << true;
    // An exact match with an existing account counts as that account and passes, while VISA卡 or
    // visa卡 against Visa卡 differ only in case and are refused.
    QTest::newRow("the same account") << "支付宝" << true;
    QTest::newRow("equals sign") << "a=b" << false;
    QTest::newRow("equals sign first") << "=卡" << false;
    QTest::newRow("leading bracket") << "[卡]" << false;
    QTest::newRow("leading bracket alone") << "[备用" << false;
    QTest::newRow("case only") << "VISA卡" << false;
    QTest::newRow("case only, lower") << "visa卡" << false;
}

void TestEntryRules::accountNames()
{
    QFETCH(QString, name);
    QFETCH(bool, usable);
    const QStringList others{"现金", "支付宝", "Visa卡"};
    const QString problem = AccountName::Problem(name, others);
    QCOMPARE(problem.isEmpty(), usable);
    if (!usable) {
        QVERIFY2(problem.contains(name), qPrintable(problem));
        return;
    }
    // A usable name holds its own opening balance through save and read-back,
    // beside every other account's.
    QTemporaryDir dir;
    const QString my = dir.filePath("my.ini");
    const QString section = TransFirstMoneySection();
    for (const QString &o : others) WriteIniFloat(my, section, o, 11.11);
    WriteIniFloat(my, section, name, -800.25);
    QCOMPARE(ReadIniFloat(my, section, name, 0), -800.25);
    for (const QString &o : others)
        if (o != name) QCOMPARE(ReadIniFloat(my, section, o, 0), 11.11);
    QVERIFY(IniValueExists(my, section, name));
}

void TestEntryRules::renameOntoAnother()
{
    const QStringList entries{"现金", "支付宝", "Visa"};
    // The third argument is the index of the entry being renamed: visa clashes with Visa at index
    // 2 when renaming entry 0, while VISA at index 2 is that entry's own name.
    QVERIFY(!AccountName::RenameProblem("支付宝", entries, 0).isEmpty());
    QVERIFY(!AccountName::RenameProblem("visa", entries, 0).isEmpty());
    QVERIFY(AccountName::RenameProblem("VISA", entries, 2).isEmpty()); // its own name in other letters
    QVERIFY(AccountName::RenameProblem("钱包", entries, 0).isEmpty());
    QVERIFY(!AccountName::RenameProblem("钱=包", entries, 0).isEmpty());
}

QTEST_GUILESS_MAIN(TestEntryRules)
#include "tst_entry_rules.moc"
