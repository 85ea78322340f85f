// A restore from a backup on a computer of a family ledger: the computer's
// sync bookkeeping and [sync] settings stay its own, the restored ledger
// reaches the family as one change when shared, the numbering of this
// computer's changes goes on so later commits still travel, and leaving the
// family writes nothing more to the folder.
#include "SyncComputer.h"
#include "TempAppFolder.h"
#include "backup/LedgerBackup.h"
#include "settings/IniFile.h"
#include "store/History.h"
#include "sync/SyncRestore.h"
#include "sync/SyncSession.h"
#include "sync/SyncSql.h"
#include "sync/SyncValues.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kList = QStringLiteral("list.ini");
const QString kPay = QStringLiteral("shouzhi_paymode");

void removeRecord(SyncComputer &c, qint64 id)
{
    HistoryStep step(*c.db, QStringLiteral("收支"), QStringLiteral("删除"));
    SqlClause s = SqlClause::Raw(QStringLiteral("DELETE FROM shouzhi WHERE id=?"));
    s.binds << qlonglong(id);
    c.db->exec(s);
    step.commit();
}

/// Every file of a folder with a checksum of its bytes.
QStringList folderState(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out << QDir(folder).relativeFilePath(path) + u' ' +
                   QString::fromLatin1(QCryptographicHash::hash(SyncComputer::ReadAll(path), QCryptographicHash::Sha256).toHex());
    }
    out.sort();
    return out;
}

} // namespace

class TestSyncRestore : public QObject {
    Q_OBJECT
private slots:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    void cleanup() { m_dir.reset(); }
    void restoredLedgerReachesTheFamilyAndLaterChangesStillTravel();
    void aTableMadeAfterTheBackupIsEmptiedForTheFamily();
    void leavingWritesNothingMoreToTheFolder();
    void lostBookkeepingMakesTheComputerNewToTheFamily();
    void theSyncFolderStaysThisComputersChoice_data();
    void theSyncFolderStaysThisComputersChoice();

private:
    /// Computer A shares a ledger of `rows` records, B joins it; A's backup
    /// is made then, before both change the ledger further and see each
    /// other's changes. Returns the backup.
    BackupInfo familyWithBackup(SyncComputer &a, SyncComputer &b, int rows);
    /// A's restore of `saved` with the sync's own bookkeeping put back (the
    /// sync rests meanwhile, as in the program). Returns the kept ledger.
    QString restoreOnA(SyncComputer &a, const BackupInfo &saved);
    TempAppFolder m_app;
    std::unique_ptr<QTemporaryDir> m_dir;
};

BackupInfo TestSyncRestore::familyWithBackup(SyncComputer &a, SyncComputer &b, int rows)
{
    a.open();
    for (int i = 0; i < rows; ++i) a.add(QStringLiteral("餐饮"), QString::number(10 + i));
    WriteIniString(a.user + kList, kPay, QStringLiteral("s2"), QStringLiteral("花呗"));
    a.folder->syncNow();
    b.receiveFrom(a);
    b.join();
    b.folder->syncNow();
    a.receiveFrom(b);
    a.folder->syncNow();
    const BackupInfo saved = LedgerBackup(a.user).makeBackup(QStringLiteral("manual"));
    // After the backup: a record added, one changed, one deleted and a list
    // entry renamed on A; a record added on B; both see everything.
    a.add(QStringLiteral("交通"), QStringLiteral("4"));
    SetColumn(a, 1, QStringLiteral("note"), QStringLiteral("早饭"));
    removeRecord(a, 2);
    WriteIniString(a.user + kList, kPay, QStringLiteral("s2"), QStringLiteral("信用卡"));
    a.folder->syncNow();
    b.receiveFrom(a);
    b.folder->syncNow();
    b.add(QStringLiteral("购物"), QStringLiteral("7"));
    b.folder->syncNow();
    a.receiveFrom(b);
    a.folder->syncNow();
    return saved;
}

QString TestSyncRestore::restoreOnA(SyncComputer &a, const BackupInfo &saved)
{
    const SyncRestore::Before before = SyncRestore::Note(a.user);
    a.close();
    const BackupInfo kept = LedgerBackup(a.user).restore(saved);
    const QString keptLedger = kept.folder + QStringLiteral("lumb.sqlite");
    if (!SyncRestore::Resume(a.user, before, keptLedger)) return {};
    return keptLedger;
}

void TestSyncRestore::restoredLedgerReachesTheFamilyAndLaterChangesStillTravel()
{
    SyncComputer a(m_dir->path(), QStringLiteral("电脑1"), m_app.config()), b(m_dir->path(), QStringLiteral("电脑2"), m_app.config());
    // The backup's my.ini names no sync folder: the computer joined after it.
    const BackupInfo saved = familyWithBackup(a, b, 3);
    SyncSession::SetFolderSetting(a.user, a.sync);
    QCOMPARE(b.rows(), a.rows());
    QCOMPARE(ReadIniString(b.user + kList, kPay, QStringLiteral("s2"), {}), QStringLiteral("信用卡"));

    const QString kept = restoreOnA(a, saved);
    QVERIFY(!kept.isEmpty());
    QCOMPARE(SyncSession::FolderSetting(a.user), a.sync);
    // One added and one changed by A, one deleted by A, one added by B.
    QCOMPARE(SyncRestore::Share(a.user, kept), 4);
    a.open();
    const QStringList restored = a.rows();
    QCOMPARE(restored.size(), 3);
    QCOMPARE(ReadIniString(a.user + kList, kPay, QStringLiteral("s2"), {}), QStringLiteral("花呗"));
    QVERIFY(b.rows() != restored);

    a.folder->syncNow();
    b.receiveFrom(a);
    b.folder->syncNow();
    QCOMPARE(b.rows(), restored);
    QCOMPARE(ReadIniString(b.user + kList, kPay, QStringLiteral("s2"), {}), QStringLiteral("花呗"));

    // Commits after the restore travel both ways: A's numbering went on
    // after the files it had written before the restore.
    a.add(QStringLiteral("医疗"), QStringLiteral("12"));
    QCOMPARE(a.folder->syncNow().written, 1);
    b.receiveFrom(a);
    QCOMPARE(b.folder->syncNow().applied, 1);
    b.add(QStringLiteral("通讯"), QStringLiteral("30"));
    b.folder->syncNow();
    a.receiveFrom(b);
    QCOMPARE(a.folder->syncNow().applied, 1);
    QCOMPARE(a.rows().size(), restored.size() + 2);
    QCOMPARE(b.rows(), a.rows());
}

void TestSyncRestore::aTableMadeAfterTheBackupIsEmptiedForTheFamily()
{
    SyncComputer a(m_dir->path(), QStringLiteral("电脑1"), m_app.config()), b(m_dir->path(), QStringLiteral("电脑2"), m_app.config());
    const BackupInfo saved = familyWithBackup(a, b, 2);
    SyncSession::SetFolderSetting(a.user, a.sync);
    auto count = [](SyncComputer &c, const QString &table) {
        const QVariant has = c.db->scalar(SyncSql(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name=?"), {table}));
        if (!has.isValid() || has.isNull()) return -1;
        return c.db->scalar(SqlClause::Raw(QStringLiteral("SELECT count(*) FROM %1").arg(table))).toInt();
    };
    QCOMPARE(count(a, QStringLiteral("price")), -1);
    // A table the ledger had not made at the backup, with a record, on both computers.
    {
        TMoney prices;
        prices.Open(a.user, QStringLiteral("price"));
        const QStringList cols = TableColumns(*a.db, QStringLiteral("price"));
        HistoryStep step(*a.db, QStringLiteral("物品单价"), QStringLiteral("增加"));
        a.db->exec(SyncSql(QStringLiteral("INSERT INTO price (%1) VALUES (?)").arg(QuoteIdent(cols.value(1))), {QStringLiteral("1")}));
        step.commit();
    }
    a.folder->syncNow();
    TMoney bPrices;
    bPrices.Open(b.user, QStringLiteral("price"));
    b.receiveFrom(a);
    b.folder->syncNow();
    QCOMPARE(count(b, QStringLiteral("price")), 1);

    const QString kept = restoreOnA(a, saved);
    QVERIFY(!kept.isEmpty());
    QVERIFY(SyncRestore::Share(a.user, kept) >= 1);
    a.open();
    QCOMPARE(count(a, QStringLiteral("price")), -1);
    a.folder->syncNow();
    b.receiveFrom(a);
    b.folder->syncNow();
    QCOMPARE(count(b, QStringLiteral("price")), 0);
    QCOMPARE(b.rows(), a.rows());
}

void TestSyncRestore::leavingWritesNothingMoreToTheFolder()
{
    SyncComputer a(m_dir->path(), QStringLiteral("电脑1"), m_app.config()), b(m_dir->path(), QStringLiteral("电脑2"), m_app.config());
    const BackupInfo saved = familyWithBackup(a, b, 3);
    SyncSession::SetFolderSetting(a.user, a.sync);
    const QStringList folderBefore = folderState(a.sync);
    const QStringList familyRows = b.rows();

    const QString kept = restoreOnA(a, saved);
    QVERIFY(!kept.isEmpty());
    SyncRestore::Leave(a.user);
    QCOMPARE(SyncSession::FolderSetting(a.user), QString());
    a.open();
    QCOMPARE(a.rows().size(), 3);
    // The program's sync does not start; the folder is as it was.
    {
        SyncSession session(a.user, a.db);
        QVERIFY(!session.start());
    }
    a.add(QStringLiteral("医疗"), QStringLiteral("12"));
    QCOMPARE(folderState(a.sync), folderBefore);
    QCOMPARE(b.rows(), familyRows);
    // A kept ledger that is gone cannot give the bookkeeping back.
    SyncRestore::Before joined;
    joined.folder = a.sync;
    QVERIFY(!SyncRestore::Resume(a.user, joined, a.user + QStringLiteral("no-such-ledger.sqlite")));
}

void TestSyncRestore::lostBookkeepingMakesTheComputerNewToTheFamily()
{
    SyncComputer a(m_dir->path(), QStringLiteral("电脑1"), m_app.config()), b(m_dir->path(), QStringLiteral("电脑2"), m_app.config());
    const BackupInfo saved = familyWithBackup(a, b, 3);
    SyncSession::SetFolderSetting(a.user, a.sync);
    const QString node = a.ledger->nodeHex();
    const SyncRestore::Before before = SyncRestore::Note(a.user);
    a.close();
    LedgerBackup(a.user).restore(saved);
    // The ledger of before the restore cannot be read: the restored ledger's
    // bookkeeping (of the day of the backup) must not go on.
    QVERIFY(!SyncRestore::Resume(a.user, before, a.user + QStringLiteral("no-such-ledger.sqlite")));
    QVERIFY(SyncSession::Check(a.ledgerPath(), a.sync).member);
    SyncRestore::Leave(a.user);
    SyncRestore::Forget(a.user);
    QCOMPARE(SyncSession::FolderSetting(a.user), QString());
    // Naming the folder again is a new computer's join, asked as a merge.
    const SyncSession::JoinCheck check = SyncSession::Check(a.ledgerPath(), a.sync);
    QVERIFY(!check.member);
    QVERIFY(check.familyThere);
    QCOMPARE(check.localRecords, 3);
    a.open();
    QVERIFY(a.ledger->nodeHex() != node);
    QCOMPARE(a.db->scalar(SqlClause::Raw(QStringLiteral("SELECT count(*) FROM velora_sync_applied"))).toInt(), 0);
    QCOMPARE(a.rows().size(), 3);
}

void TestSyncRestore::theSyncFolderStaysThisComputersChoice_data()
{
    QTest::addColumn<bool>("syncingAtBackup");
    QTest::addColumn<bool>("syncingNow");
    QTest::newRow("joined after the backup") << false << true;
    QTest::newRow("stopped after the backup") << true << false;
    QTest::newRow("syncing then and now") << true << true;
}

void TestSyncRestore::theSyncFolderStaysThisComputersChoice()
{
    QFETCH(bool, syncingAtBackup);
    QFETCH(bool, syncingNow);
    SyncComputer a(m_dir->path(), QStringLiteral("电脑1"), m_app.config());
    a.open();
    a.add(QStringLiteral("餐饮"), QStringLiteral("10"));
    a.folder->syncNow();
    SyncSession::SetFolderSetting(a.user, syncingAtBackup ? a.sync : QString());
    WriteIniString(a.user + QStringLiteral("my.ini"), QStringLiteral("sync"), QStringLiteral("key"),
                   syncingAtBackup ? QStringLiteral("aa") : QString());
    const BackupInfo saved = LedgerBackup(a.user).makeBackup(QStringLiteral("manual"));
    SyncSession::SetFolderSetting(a.user, syncingNow ? a.sync : QString());
    WriteIniString(a.user + QStringLiteral("my.ini"), QStringLiteral("sync"), QStringLiteral("key"),
                   syncingNow ? QStringLiteral("bb") : QString());
    const QString kept = restoreOnA(a, saved);
    QVERIFY(!kept.isEmpty());
    QCOMPARE(SyncSession::FolderSetting(a.user), syncingNow ? a.sync : QString());
    QCOMPARE(ReadIniString(a.user + QStringLiteral("my.ini"), QStringLiteral("sync"), QStringLiteral("key"), {}),
             syncingNow ? QStringLiteral("bb") : QString());
}

QTEST_GUILESS_MAIN(TestSyncRestore)
#include "tst_sync_restore.moc"
