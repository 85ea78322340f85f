// Two real Syncthing instances on this machine carry the sync folder between
// two ledgers: the founder's snapshot and change files reach the other
// computer's folder through Syncthing alone, it joins and applies them, its
// own change comes back the same way, and both ledgers end equal. Syncthing
// talks only on 127.0.0.1 (see SyncthingInstance).
#include "SyncComputer.h"
#include "settings/IniFile.h"
#include "SyncthingInstance.h"
#include "TempAppFolder.h"
#include "store/History.h"
#include "sync/ChangeFile.h"
#include "sync/SyncCrypto.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kFolderId = QStringLiteral("velora-family");
constexpr int kWaitMs = 40000;

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// Waits (bounded) until `ready` holds, letting both Syncthings work; scans
/// `source` again now and then in case a change of the folder was missed.
bool waitFor(const std::function<bool()> &ready, SyncthingInstance &source)
{
    const QDeadlineTimer deadline(kWaitMs);
    int round = 0;
    while (!deadline.hasExpired()) {
        if (ready()) return true;
        if (++round % 10 == 0) source.scan(kFolderId);
        QTest::qWait(200);
    }
    return ready();
}

/// Change file `seq` of `writer` is complete in `reader`'s folder (opened with its key, if any).
bool changeFileThere(const SyncComputer &reader, const SyncComputer &writer, qint64 seq)
{
    ChangeFile f;
    QByteArray plain;
    return SyncCrypto::ForUser(reader.user, reader.sync)
               .open(readAll(reader.sync + u'/' + writer.ledger->nodeHex() + u'/' + ChangeFile::FileName(seq)), plain) &&
           ChangeFile::decode(plain, f) && f.last() == seq;
}

void setNote(SyncComputer &c, qint64 id, const QString &note)
{
    HistoryStep step(*c.db, QStringLiteral("收支"), QStringLiteral("修改"));
    SqlClause s = SqlClause::Raw(QStringLiteral("UPDATE shouzhi SET note=? WHERE id=?"));
    s.binds << note << qlonglong(id);
    c.db->exec(s);
    step.commit();
}

} // namespace

class TestSyncthing : public QObject {
    Q_OBJECT
private slots:
    void twoSyncthingsCarryTheFolderBothWays_data();
    void twoSyncthingsCarryTheFolderBothWays();

private:
    TempAppFolder m_app;
};

void TestSyncthing::twoSyncthingsCarryTheFolderBothWays_data()
{
    QTest::addColumn<QString>("passphrase");
    QTest::newRow("plain folder") << QString();
    QTest::newRow("folder with a passphrase") << QStringLiteral("sunday books 2026");
}

void TestSyncthing::twoSyncthingsCarryTheFolderBothWays()
{
    QFETCH(QString, passphrase);
    if (SyncthingInstance::Program().isEmpty())
        QSKIP("syncthing is not installed (scripts/deps.sh installs it): the real-engine test cannot run");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SyncthingInstance stA(QStringLiteral("a")), stB(QStringLiteral("b"));
    QVERIFY2(stA.prepare(), qPrintable(stA.error()));
    QVERIFY2(stB.prepare(), qPrintable(stB.error()));
    SyncComputer a(dir.path(), QStringLiteral("客厅电脑"), m_app.config(), dir.path() + QStringLiteral("/folderA"));
    SyncComputer b(dir.path(), QStringLiteral("书房电脑"), m_app.config(), dir.path() + QStringLiteral("/folderB"));
    QVERIFY2(stA.share(kFolderId, a.sync, {&stB}), qPrintable(stA.error()));
    QVERIFY2(stB.share(kFolderId, b.sync, {&stA}), qPrintable(stB.error()));
    QVERIFY2(stA.start(), qPrintable(stA.error()));
    QVERIFY2(stB.start(), qPrintable(stB.error()));
    QVERIFY2(stA.waitUp(kWaitMs), qPrintable(stA.error()));
    QVERIFY2(stB.waitUp(kWaitMs), qPrintable(stB.error()));
    QVERIFY2(stA.waitConnected(stB, kWaitMs), qPrintable(stA.error()));

    // The founder shares a ledger: its snapshot reaches B's folder through Syncthing.
    if (!passphrase.isEmpty()) SyncCrypto::Lock(a.sync, passphrase).remember(a.user);
    a.open();
    for (int i = 0; i < 5; ++i) a.add(QStringLiteral("餐饮"), QString::number(20 + i), QStringLiteral("第%1笔").arg(i + 1));
    a.folder->syncNow();
    QVERIFY(stA.scan(kFolderId));
    const qint64 records = SyncFolder::RecordCount(*a.db);
    QVERIFY2(waitFor([&] {
                 const SyncFolder::Offer offer = SyncFolder::FindFamilyLedger(b.sync);
                 return offer.valid && offer.snapshot.records == records;
             }, stA),
             qPrintable(QStringLiteral("A's snapshot never reached B: ") + stB.logTail()));
    if (!passphrase.isEmpty()) {
        // The folder's key file came along; B takes the family's passphrase.
        QVERIFY(SyncCrypto::FolderLocked(b.sync));
        const SyncCrypto key = SyncCrypto::Unlock(b.sync, passphrase);
        QVERIFY(key.keyed());
        key.remember(b.user);
    }
    b.join();
    b.folder->syncNow();
    QCOMPARE(b.rows().size(), 5);
    QCOMPARE(b.rows(), a.rows());

    // Later changes on A: a new record and a changed note, as change files.
    const qint64 before = a.ledger->stateValue(QStringLiteral("lastfile")).toLongLong();
    a.add(QStringLiteral("交通"), QStringLiteral("7.5"), QStringLiteral("公交"));
    setNote(a, 1, QStringLiteral("早饭"));
    QCOMPARE(a.folder->syncNow().written, 2);
    QVERIFY(stA.scan(kFolderId));
    QVERIFY2(waitFor([&] { return changeFileThere(b, a, before + 2); }, stA),
             qPrintable(QStringLiteral("A's change files never reached B: ") + stB.logTail()));
    QCOMPARE(b.folder->syncNow().applied, 2);
    QCOMPARE(b.rows(), a.rows());
    QVERIFY(b.rows().first().contains(QStringLiteral("早饭")));

    // B's claim of ids reaches A, A grants it, and the grant comes back.
    QVERIFY(stB.scan(kFolderId));
    const QString claimOnA = a.sync + u'/' + b.ledger->nodeHex() + QStringLiteral("/computer.ini");
    QVERIFY2(waitFor([&] { return ReadIniInteger(claimOnA, QStringLiteral("computer"), QStringLiteral("block"), -1) == b.ledger->block(); }, stB),
             qPrintable(QStringLiteral("B's claim never reached A: ") + stA.logTail()));
    a.folder->syncNow();
    QVERIFY(stA.scan(kFolderId));
    QVERIFY2(waitFor([&] { return b.folder->syncNow().waiting.isEmpty() && b.ledger->settled(); }, stA),
             qPrintable(QStringLiteral("A's grant never reached B: ") + stB.logTail()));

    // And back: B's record, in B's own id range, reaches A the same way.
    b.add(QStringLiteral("日用"), QStringLiteral("12.30"), QStringLiteral("书房的一笔"));
    QCOMPARE(b.folder->syncNow().written, 1);
    QVERIFY(stB.scan(kFolderId));
    const qint64 bFile = b.ledger->stateValue(QStringLiteral("lastfile")).toLongLong();
    QVERIFY2(waitFor([&] { return changeFileThere(a, b, bFile); }, stB),
             qPrintable(QStringLiteral("B's change file never reached A: ") + stA.logTail()));
    QCOMPARE(a.folder->syncNow().applied, 1);
    QCOMPARE(a.rows().size(), 7);
    QCOMPARE(a.rows(), b.rows());
    QVERIFY(a.rows().last().contains(QStringLiteral("书房的一笔")));
    // With the passphrase, nothing of the records crossed in the clear.
    if (!passphrase.isEmpty())
        for (const QString &folder : {a.sync, b.sync}) {
            QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) QVERIFY(!readAll(it.next()).contains(QStringLiteral("书房的一笔").toUtf8()));
        }

    stA.stop();
    stB.stop();
    QVERIFY(!stA.running());
    QVERIFY(!stB.running());
}

QTEST_GUILESS_MAIN(TestSyncthing)
#include "tst_syncthing.moc"
