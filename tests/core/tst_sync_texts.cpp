// The 同步冲突 list names a lost version as a family reads the ledger: the
// grid's headings and formats for records, the list's name and place for
// settings, never a table's raw column names or an INI file's keys.
#include "SyncComputer.h"
#include "TempAppFolder.h"
#include "sync/SyncConflicts.h"
#include "sync/SyncSettings.h"
#include "sync/SyncValues.h"

#include <QTemporaryDir>

#include <QtTest>

// Checks the text the conflict list shows for a lost version, one data row per case, and then
// restores a lost deletion from start to end.
class TestSyncTexts : public QObject {
    Q_OBJECT
private slots:
    void lostVersionText_data();
    void lostVersionText();
    void lostDeletionComesBack();
};

void TestSyncTexts::lostVersionText_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("text");
    // The settings rows take their table name from SyncSettings::kTable, so valuesText sees the
    // same name the settings code uses.
    const QString settings = QString::fromUtf8(SyncSettings::kTable);
    // The text maps each column to its heading (money to 金额, note to 说明) and joins the pairs with
    // "；". The amount 30.0 is shown with two decimals, as 30.00.
    QTest::newRow("amount and note") << "shouzhi" << "修改" << QStringList{"money", "note"} << QVariantList{30.0, "早饭"}
                                     << "金额 30.00；说明 早饭";
    // Amounts get thousands separators and two decimals: 1234567.5 becomes 1,234,567.50.
    QTest::newRow("large amount") << "shouzhi" << "修改" << QStringList{"money"} << QVariantList{1234567.5} << "金额 1,234,567.50";
    // A null value is written as （空）, not as an empty string.
    QTest::newRow("empty note") << "shouzhi" << "修改" << QStringList{"note"} << QVariantList{QVariant::fromValue(nullptr)}
                                << "说明 （空）";
    // A lost deletion carries no columns or values, so its text is the fixed phrase alone.
    QTest::newRow("deleted") << "shouzhi" << "删除" << QStringList{} << QVariantList{} << "删除这条记录";
    // A settings column is "file|section|key". Key s19 of shouzhi_zhichu in list.ini becomes the
    // list's name plus item number 19.
    QTest::newRow("list item") << settings << "修改" << QStringList{"list.ini|shouzhi_zhichu|s19"} << QVariantList{"宠物"}
                               << "支出子类列表 第 19 项：宠物";
    // The key count of a known list reads as 项数, the number of items.
    QTest::newRow("list length") << settings << "修改" << QStringList{"list.ini|shouzhi_zhichu|count"} << QVariantList{"19"}
                                 << "支出子类列表 项数：19";
    // A key outside a known list falls back to the raw file, section and key.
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
    // The conflict is built by hand with no database. Only table, what, columns and values feed
    // valuesText.
    SyncConflict c;
    c.table = table;
    c.what = what;
    c.columns = columns;
    c.values = values;
    QCOMPARE(c.valuesText(), text);
}

void TestSyncTexts::lostDeletionComesBack()
{
    // Another computer deleted a record this one changed; the deletion lost.
    // One key brings the deletion back: the record goes.
    TempAppFolder app;
    QTemporaryDir dir;
    // One computer is enough: the conflict row is written straight into its database, with no
    // second computer.
    SyncComputer a(dir.path(), QStringLiteral("妈妈的电脑"), app.config());
    a.open();
    // The first record added is expected to get id 1, which the conflict row below names. The
    // second record must survive the restore.
    a.add(QStringLiteral("餐饮"), QStringLiteral("25.5"), QStringLiteral("早饭"));
    a.add(QStringLiteral("买菜"), QStringLiteral("120"), QStringLiteral("超市"));
    // The row stands for a deletion from node 7, named 客厅, that lost.
    SqlClause lost = SqlClause::Raw(QStringLiteral("INSERT INTO velora_sync_conflict (hlc, node, nodename, tbl, id, what, columns, vals) "
                                                   "VALUES (1, 7, '客厅', 'shouzhi', 1, '删除', '', ?)"));
    // The lost deletion has no columns, so its values are an encoded empty list.
    lost.binds << EncodeValues({});
    a.db->exec(lost);
    const QList<SyncConflict> list = SyncConflicts::List(*a.db);
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].valuesText(), QStringLiteral("删除这条记录"));
    // Restore takes the conflict's seq and applies the lost version, which here is the deletion.
    SyncConflicts::Restore(*a.db, list[0].seq);
    QCOMPARE(a.rows().size(), 1);
    QCOMPARE(a.db->scalar(SqlClause::Raw(QStringLiteral("SELECT count(*) FROM shouzhi WHERE id=1"))).toInt(), 0);
}

QTEST_GUILESS_MAIN(TestSyncTexts)
#include "tst_sync_texts.moc"
