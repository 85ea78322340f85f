#include "TempAppFolder.h"
#include "settings/IniFile.h"
#include "settings/NumberedList.h"

#include <QTemporaryDir>
#include <QtTest>

class TestLists : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString file() const { return dir.path() + "/list.ini"; }
private slots:
    void readsCountEntries();
    void missingEntryReadsEmptyAndExtraKeysIgnored();
    void missingListIsEmpty();
    void saveWritesCountThenEntries();
    void appendAddsAtEnd();
    void templateListsHaveTheValuesTheDialogsActOn();
};

void TestLists::readsCountEntries()
{
    TempAppFolder::writeIni(file(), "[shouzhi_paymode]\ncount=3\ns1=现金\ns2=信用卡\ns3=借记卡\n");
    QCOMPARE(ReadList(file(), "shouzhi", "paymode"), (QStringList{"现金", "信用卡", "借记卡"}));
}

void TestLists::missingEntryReadsEmptyAndExtraKeysIgnored()
{
    TempAppFolder::writeIni(file(), "[a_b]\ncount=2\ns1=x\ns3=z\n");
    QCOMPARE(ReadList(file(), "a", "b"), (QStringList{"x", ""}));
}

void TestLists::missingListIsEmpty()
{
    TempAppFolder::writeIni(file(), "[a_b]\ns1=x\n");
    QVERIFY(ReadList(file(), "a", "b").isEmpty());
    QVERIFY(ReadList(file(), "a", "c").isEmpty());
}

void TestLists::saveWritesCountThenEntries()
{
    QFile::remove(file());
    SaveList(file(), "trans", "fromkind", {"现金", "招商银行"});
    QCOMPARE(ReadIniString(file(), "trans_fromkind", "count", ""), QStringLiteral("2"));
    QCOMPARE(ReadList(file(), "trans", "fromkind"), (QStringList{"现金", "招商银行"}));
    SaveList(file(), "trans", "fromkind", {"一"});
    QCOMPARE(ReadList(file(), "trans", "fromkind"), (QStringList{"一"}));
}

void TestLists::appendAddsAtEnd()
{
    TempAppFolder::writeIni(file(), "[shouzhi_applyto]\ncount=1\ns1=全家\n[other]\nk=1\n");
    AppendToList("孩子", "shouzhi", file(), "applyto");
    AppendToList("孩子", "shouzhi", file(), "applyto"); // no test for duplicates
    QCOMPARE(ReadList(file(), "shouzhi", "applyto"), (QStringList{"全家", "孩子", "孩子"}));
    QCOMPARE(ReadIniString(file(), "other", "k", ""), QStringLiteral("1"));
}

void TestLists::templateListsHaveTheValuesTheDialogsActOn()
{
    TempAppFolder app;
    const QString list = app.config() + "list.ini";
    QCOMPARE(ReadList(list, "shouzhi", "kind"), (QStringList{"支出", "收入"}));
    QCOMPARE(ReadList(list, "shouzhi", "paymode"), (QStringList{"现金", "信用卡", "借记卡"}));
    for (const char *name : {"zhichu", "shouru", "crcard", "decard", "prepaycard", "currencymark", "applyto"})
        QVERIFY2(!ReadList(list, "shouzhi", name).isEmpty(), name);
    QVERIFY(!ReadList(list, "trans", "fromkind").isEmpty());
    QVERIFY(!ReadList(list, "goods", "goodsname").isEmpty());
    QVERIFY(!ReadList(list, "fund", "fundratio").isEmpty());
    for (int id = 3500; id <= 3510; ++id)
        QVERIFY(IniSectionExists(app.config() + "chart.ini", QStringLiteral("chart_%1").arg(id)));
    QVERIFY(!ReadIniString(app.config() + "server.ini", "server", "fundhost", "").isEmpty());
}

QTEST_GUILESS_MAIN(TestLists)
#include "tst_lists.moc"
