// The 同步冲突 list names a lost version as a family reads the ledger: the
// grid's headings and formats for records, the list's name and place for
// settings, never a table's raw column names or an INI file's keys.
#include "sync/SyncConflicts.h"
#include "sync/SyncSettings.h"

#include <QtTest>

class TestSyncTexts : public QObject {
    Q_OBJECT
private slots:
    void lostVersionText_data();
    void lostVersionText();
};

void TestSyncTexts::lostVersionText_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("text");
    const QString settings = QString::fromUtf8(SyncSettings::kTable);
    QTest::newRow("amount and note") << "shouzhi" << "修改" << QStringList{"money", "note"} << QVariantList{30.0, "早饭"}
                                     << "金额 30.00；说明 早饭";
    QTest::newRow("large amount") << "shouzhi" << "修改" << QStringList{"money"} << QVariantList{1234567.5} << "金额 1,234,567.50";
    QTest::newRow("empty note") << "shouzhi" << "修改" << QStringList{"note"} << QVariantList{QVariant::fromValue(nullptr)}
                                << "说明 （空）";
    QTest::newRow("deleted") << "shouzhi" << "删除" << QStringList{} << QVariantList{} << "删除这条记录";
    QTest::newRow("list item") << settings << "修改" << QStringList{"list.ini|shouzhi_zhichu|s19"} << QVariantList{"宠物"}
                               << "支出子类列表 第 19 项：宠物";
    QTest::newRow("list length") << settings << "修改" << QStringList{"list.ini|shouzhi_zhichu|count"} << QVariantList{"19"}
                                 << "支出子类列表 项数：19";
    QTest::newRow("other setting") << settings << "修改" << QStringList{"my.ini|opening|现金"} << QVariantList{"100"}
                                   << "my.ini [opening] 现金：100";
}

void TestSyncTexts::lostVersionText()
{
    QFETCH(QString, table);
    QFETCH(QString, what);
    QFETCH(QStringList, columns);
    QFETCH(QVariantList, values);
    QFETCH(QString, text);
    SyncConflict c;
    c.table = table;
    c.what = what;
    c.columns = columns;
    c.values = values;
    QCOMPARE(c.valuesText(), text);
}

QTEST_GUILESS_MAIN(TestSyncTexts)
#include "tst_sync_texts.moc"
