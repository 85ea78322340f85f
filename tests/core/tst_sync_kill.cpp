// Kills a program that writes sync change files, and one that applies them,
// with SIGKILL at random moments, and checks after every kill: the ledger
// passes its integrity check, every committed record is in the outbox or in
// a whole change file, the folder holds only whole files numbered without a
// gap, and the applying computer holds exactly the records of the files up
// to the position it recorded: nothing lost, nothing applied twice.
#include "TempAppFolder.h"
#include "store/History.h"
#include "store/SqliteDb.h"
#include "store/TMoney.h"
#include "sync/ChangeFile.h"
#include "sync/SyncFolder.h"
#include "sync/SyncLedger.h"
#include "sync/SyncSql.h"

#define SQLITE_ENABLE_SESSION 1
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include <sqlite3.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

class TestSyncKill : public QObject {
    Q_OBJECT
private slots:
    void killedWhileWritingAndApplyingLosesNothing();
    void killedWhileMovingToAFreshBlockLosesNothing();
};

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// Runs the helper until it acknowledged `least` lines or `ms` passed after it
/// became ready, then kills it; the last acknowledged line.
QString runAndKill(const QStringList &args, int ms, QRandomGenerator &rng)
{
    QProcess helper;
    helper.setProgram(QStringLiteral(VELORA_SYNC_HELPER));
    helper.setArguments(args);
    helper.start();
    if (!helper.waitForStarted(10000)) return {};
    QByteArray out;
    while (!out.contains("ready\n") && helper.waitForReadyRead(10000)) out += helper.readAllStandardOutput();
    // A random moment of the work.
    helper.waitForFinished(int(rng.bounded(ms)) + 1);
    helper.kill();
    helper.waitForFinished(10000);
    out += helper.readAllStandardOutput();
    const QList<QByteArray> lines = out.trimmed().split('\n');
    return lines.isEmpty() ? QString() : QString::fromUtf8(lines.last());
}

QStringList notes(SqliteDb &db)
{
    QStringList out;
    db.query(SqlClause::Raw(QStringLiteral("SELECT note FROM shouzhi WHERE note LIKE 'rec-%' ORDER BY id")),
             [&](sqlite3_stmt *s) { out << SqliteDb::columnValue(s, 0).toString(); });
    return out;
}

} // namespace

void TestSyncKill::killedWhileWritingAndApplyingLosesNothing()
{
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator rng(seed);
    TempAppFolder app;
    QTemporaryDir dir;
    const QString userA = dir.path() + QStringLiteral("/a/"), userB = dir.path() + QStringLiteral("/b/");
    const QString syncA = dir.path() + QStringLiteral("/sync-a"), syncB = dir.path() + QStringLiteral("/sync-b");
    for (const QString &d : {userA, userB, syncA, syncB}) QDir().mkpath(d);
    for (const QString &u : {userA, userB}) QFile::copy(app.config() + QStringLiteral("db.ini"), u + QStringLiteral("db.ini"));
    QString nodeA;
    {
        TMoney store;
        store.Open(userA, QStringLiteral("shouzhi"));
        auto ledger = SyncLedger::Attach(store.SharedConnection());
        ledger->setName(QStringLiteral("甲"));
        nodeA = ledger->nodeHex();
        SyncFolder(store.SharedConnection(), *ledger, syncA).syncNow();
    }
    // B joins from A's snapshot before A writes anything more.
    QDirIterator snap(syncA, QDir::Files, QDirIterator::Subdirectories);
    while (snap.hasNext()) {
        const QString p = snap.next();
        const QString target = syncB + u'/' + QDir(syncA).relativeFilePath(p);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(p, target);
    }
    SyncFolder::Join(syncB, SyncFolder::FindFamilyLedger(syncB), userB + QStringLiteral("lumb.sqlite"), QStringLiteral("乙"));

    // Writing, killed again and again.
    qlonglong committed = 0;
    int rounds = 0, midWrite = 0;
    for (; rounds < 25; ++rounds) {
        const QString last = runAndKill({QStringLiteral("write"), userA, syncA, QString::number(committed)}, 400, rng);
        if (last.startsWith(u'R')) ++midWrite;
        if (last.startsWith(u'R') || last.startsWith(u'E')) committed = std::max(committed, last.mid(2).toLongLong());
        SqliteDb db(userA + QStringLiteral("lumb.sqlite"), SqliteDb::Mode::Existing);
        QVERIFY2(db.integrityProblems(false).isEmpty(), "ledger damaged by a kill");
        const QStringList have = notes(db);
        QVERIFY(have.size() >= committed);
        committed = have.size(); // a commit may land just before the kill, unacknowledged
        // Every file in the folder is whole, and each starts where the one
        // before ended: together they hold the changes 1 … n once each.
        QList<qint64> seqs;
        for (const QString &name : QDir(syncA + u'/' + nodeA).entryList(QDir::Files, QDir::Name)) {
            const qint64 seq = ChangeFile::SeqOfName(name);
            if (seq == 0) continue;
            ChangeFile f;
            QVERIFY2(ChangeFile::decode(readAll(syncA + u'/' + nodeA + u'/' + name), f), qPrintable(name));
            QCOMPARE(f.prev, seqs.isEmpty() ? qint64(0) : seqs.last());
            QCOMPARE(f.last(), seq);
            for (const ChangeFile::Entry &e : std::as_const(f.entries)) seqs << e.seq;
        }
        for (int i = 0; i < seqs.size(); ++i) QCOMPARE(seqs[i], qint64(i + 1));
        // What is not in a file yet waits in the outbox.
        const qint64 outboxMax = db.scalar(SqlClause::Raw(QStringLiteral("SELECT ifnull(max(seq),0) FROM velora_sync_outbox"))).toLongLong();
        const qint64 outboxMin = db.scalar(SqlClause::Raw(QStringLiteral("SELECT ifnull(min(seq),0) FROM velora_sync_outbox"))).toLongLong();
        QVERIFY(outboxMin == 0 || outboxMin <= (seqs.isEmpty() ? 0 : seqs.last()) + 1);
        QCOMPARE(std::max(outboxMax, seqs.isEmpty() ? qint64(0) : seqs.last()), qint64(committed));
    }
    {
        // The rest of the outbox goes out cleanly.
        TMoney store;
        store.Open(userA, QStringLiteral("shouzhi"));
        auto ledger = SyncLedger::Attach(store.SharedConnection());
        SyncFolder(store.SharedConnection(), *ledger, syncA).exportOutbox();
    }
    QVERIFY2(committed >= 10, "the helper hardly wrote: the kills tested nothing");

    // Applying, killed again and again: B's records are exactly those of the
    // files up to its recorded position.
    QDirIterator files(syncA + u'/' + nodeA, QDir::Files);
    while (files.hasNext()) {
        const QString p = files.next();
        QFile::copy(p, syncB + u'/' + nodeA + u'/' + QFileInfo(p).fileName());
    }
    int applyRounds = 0;
    qint64 position = 0;
    int cutShort = 0;
    for (; applyRounds < 30 && position < committed; ++applyRounds) {
        // The waiting files go in as one transaction of a few tens of
        // milliseconds: the kill comes early to land inside it.
        runAndKill({QStringLiteral("apply"), userB, syncB}, 80, rng);
        SqliteDb db(userB + QStringLiteral("lumb.sqlite"), SqliteDb::Mode::Existing);
        QVERIFY2(db.integrityProblems(false).isEmpty(), "ledger damaged by a kill while applying");
        position = db.scalar(SqlClause::Raw(QStringLiteral("SELECT ifnull(max(upto),0) FROM velora_sync_applied"))).toLongLong();
        const QStringList have = notes(db);
        QCOMPARE(qint64(have.size()), position);
        QStringList expected;
        for (qint64 n = 1; n <= position; ++n) expected << QStringLiteral("rec-%1").arg(n);
        QCOMPARE(have, expected);
        if (position < committed) ++cutShort;
    }
    {
        TMoney store;
        store.Open(userB, QStringLiteral("shouzhi"));
        auto ledger = SyncLedger::Attach(store.SharedConnection());
        SyncFolder(store.SharedConnection(), *ledger, syncB).importChanges();
        SqliteDb a(userA + QStringLiteral("lumb.sqlite"), SqliteDb::Mode::ReadOnly);
        QCOMPARE(notes(store.Connection()), notes(a));
    }
    qInfo("sync kill rounds: %d writing (%d mid-write), %d applying (%d cut short); %lld records (seed %u)", rounds, midWrite,
          applyRounds, cutShort, committed, seed);
}

void TestSyncKill::killedWhileMovingToAFreshBlockLosesNothing()
{
    // A computer whose claim of ids was refused moves its records (never
    // sent) to a fresh block, killed again and again while it does: each
    // time the ledger holds every record in one block, with every transfer,
    // rule, change stamp, waiting change and history entry naming that block.
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator rng(seed);
    TempAppFolder app;
    QTemporaryDir dir;
    const QString userA = dir.path() + QStringLiteral("/a/"), userB = dir.path() + QStringLiteral("/b/");
    const QString syncA = dir.path() + QStringLiteral("/sync-a"), syncB = dir.path() + QStringLiteral("/sync-b");
    for (const QString &d : {userA, userB, syncA, syncB}) QDir().mkpath(d);
    for (const QString &u : {userA, userB}) QFile::copy(app.config() + QStringLiteral("db.ini"), u + QStringLiteral("db.ini"));
    {
        TMoney store;
        store.Open(userA, QStringLiteral("shouzhi"));
        for (const QString &t : {QStringLiteral("trans"), QStringLiteral("transrepeat")}) TMoney().Open(userA, t);
        auto ledger = SyncLedger::Attach(store.SharedConnection());
        for (int i = 0; i < 3; ++i)
            store.InsertValues({QStringLiteral("2026-03-14"), QStringLiteral("支出"), QStringLiteral("餐饮"), QString::number(i),
                                QStringLiteral("现金"), QString(), QStringLiteral("family-%1").arg(i), QString(), QString(),
                                QStringLiteral("0"), QStringLiteral("0"), QString(), QString(), {}, {}, {}, {}});
        SyncFolder(store.SharedConnection(), *ledger, syncA).syncNow();
    }
    QDirIterator snap(syncA, QDir::Files, QDirIterator::Subdirectories);
    while (snap.hasNext()) {
        const QString p = snap.next();
        const QString target = syncB + u'/' + QDir(syncA).relativeFilePath(p);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(p, target);
    }
    SyncFolder::Join(syncB, SyncFolder::FindFamilyLedger(syncB), userB + QStringLiteral("lumb.sqlite"), QStringLiteral("乙"));
    const int records = 20, transfers = 5;
    {
        TMoney store;
        store.Open(userB, QStringLiteral("shouzhi"));
        auto ledger = SyncLedger::Attach(store.SharedConnection());
        SqliteDb &db = store.Connection();
        for (int i = 0; i < records; ++i)
            store.InsertValues({QStringLiteral("2026-03-14"), QStringLiteral("支出"), QStringLiteral("交通"), QString::number(i),
                                QStringLiteral("现金"), QString(), QStringLiteral("mine-%1").arg(i), QString(), QString(),
                                QStringLiteral("0"), QStringLiteral("0"), QString(), QString(), {}, {}, {}, {}});
        for (int i = 0; i < transfers; ++i) {
            HistoryStep step(db, QStringLiteral("转账记录"), QStringLiteral("新增"));
            const qlonglong record = db.scalar(SyncSql(QStringLiteral("SELECT id FROM shouzhi WHERE note=?"), {QStringLiteral("mine-%1").arg(i)})).toLongLong();
            const qlonglong trans = db.newRecordId(QStringLiteral("trans"));
            db.exec(SyncSql(QStringLiteral("INSERT INTO trans (id, date, fromkind, tokind, money, note, sz_id) VALUES (?, '2026-03-14', '现金', '银行', 1, ?, ?)"),
                            {trans, QStringLiteral("t-%1").arg(i), record}));
            db.exec(SyncSql(QStringLiteral("INSERT INTO transrepeat (id, transid, repeat) VALUES (?, ?, '每月')"),
                            {qlonglong(db.newRecordId(QStringLiteral("transrepeat"))), trans}));
            step.commit();
        }
        // One record changed: the outbox and the stamps name it too.
        {
            HistoryStep step(db, QStringLiteral("收支"), QStringLiteral("修改"));
            db.exec(SqlClause::Raw(QStringLiteral("UPDATE shouzhi SET date='2026-03-15' WHERE note='mine-7'")));
            step.commit();
        }
        QVERIFY(!ledger->settled());
        QCOMPARE(db.scalar(SqlClause::Raw(QStringLiteral("SELECT count(*) FROM velora_sync_outbox"))).toInt(), records + transfers + 1);
    }

    // Every id at or above the blocks' base that `sql` returns lies in `block`.
    auto inBlock = [](SqliteDb &db, const QString &sql, int block) {
        bool all = true;
        db.query(SqlClause::Raw(sql), [&](sqlite3_stmt *s) {
            const qint64 id = sqlite3_column_int64(s, 0);
            if (id >= SyncLedger::kBlockBase && (id < SyncLedger::BlockLow(block) || id > SyncLedger::BlockHigh(block))) all = false;
        });
        return all;
    };
    int rounds = 0, moved = 0, lastBlock = -1;
    for (; rounds < 25; ++rounds) {
        const QString last = runAndKill({QStringLiteral("move"), userB, syncB}, 120, rng);
        SqliteDb db(userB + QStringLiteral("lumb.sqlite"), SqliteDb::Mode::Existing);
        QVERIFY2(db.integrityProblems(false).isEmpty(), "ledger damaged by a kill while moving");
        const int block = db.scalar(SqlClause::Raw(QStringLiteral("SELECT value FROM velora_sync_state WHERE key='block'"))).toInt();
        if (block != lastBlock) ++moved;
        lastBlock = block;
        // Every record, once, in the block the ledger claims.
        QCOMPARE(db.scalar(SqlClause::Raw(QStringLiteral("SELECT count(*) FROM shouzhi WHERE note LIKE 'mine-%'"))).toInt(), records);
        QCOMPARE(db.scalar(SqlClause::Raw(QStringLiteral("SELECT count(*) FROM shouzhi WHERE note LIKE 'family-%' AND id < 4"))).toInt(), 3);
        QCOMPARE(db.scalar(SqlClause::Raw(QStringLiteral("SELECT min(id) FROM shouzhi WHERE note LIKE 'mine-%'"))).toLongLong(),
                 SyncLedger::BlockLow(block));
        for (const char *sql : {"SELECT id FROM shouzhi", "SELECT id FROM trans", "SELECT sz_id FROM trans", "SELECT id FROM transrepeat",
                                "SELECT transid FROM transrepeat", "SELECT id FROM velora_sync_row", "SELECT rb FROM velora_history",
                                "SELECT ra FROM velora_history", "SELECT b1 FROM velora_history", "SELECT a1 FROM velora_history"})
            QVERIFY2(inBlock(db, QString::fromLatin1(sql), block), sql);
        // Each transfer names its own record, each rule its transfer.
        QCOMPARE(db.scalar(SqlClause::Raw(QStringLiteral("SELECT count(*) FROM trans t JOIN shouzhi s ON s.id = t.sz_id "
                                                         "WHERE substr(t.note, 3) = substr(s.note, 6)"))).toInt(), transfers);
        QCOMPARE(db.scalar(SqlClause::Raw(QStringLiteral("SELECT count(*) FROM transrepeat r JOIN trans t ON t.id = r.transid"))).toInt(), transfers);
        // The waiting changes name the block's ids only.
        bool outboxInBlock = true;
        int waiting = 0;
        db.query(SqlClause::Raw(QStringLiteral("SELECT payload FROM velora_sync_outbox WHERE kind=0")), [&](sqlite3_stmt *s) {
            ++waiting;
            const QByteArray payload = SyncBlob(s, 0);
            sqlite3_changeset_iter *it = nullptr;
            QVERIFY(sqlite3changeset_start(&it, int(payload.size()), const_cast<char *>(payload.constData())) == SQLITE_OK);
            while (sqlite3changeset_next(it) == SQLITE_ROW) {
                const char *table = nullptr;
                int n = 0, op = 0, indirect = 0;
                sqlite3changeset_op(it, &table, &n, &op, &indirect);
                for (int c = 0; c < n; ++c)
                    for (int side = 0; side < 2; ++side) {
                        sqlite3_value *v = nullptr;
                        if (side == 0 && op != SQLITE_INSERT) sqlite3changeset_old(it, c, &v);
                        if (side == 1 && op != SQLITE_DELETE) sqlite3changeset_new(it, c, &v);
                        if (!v || sqlite3_value_type(v) != SQLITE_INTEGER) continue;
                        const qint64 x = sqlite3_value_int64(v);
                        if (x >= SyncLedger::kBlockBase && (x < SyncLedger::BlockLow(block) || x > SyncLedger::BlockHigh(block))) outboxInBlock = false;
                    }
            }
            sqlite3changeset_finalize(it);
        });
        QCOMPARE(waiting, records + transfers + 1);
        QVERIFY(outboxInBlock);
        Q_UNUSED(last)
    }
    QVERIFY2(moved >= 3, "the helper hardly moved: the kills tested nothing");
    {
        // The history still undoes the change and the last transfer, by their new ids.
        TMoney store;
        store.Open(userB, QStringLiteral("shouzhi"));
        QVERIFY(History(store).Undo().done);
        QCOMPARE(store.Connection().scalar(SqlClause::Raw(QStringLiteral("SELECT date FROM shouzhi WHERE note='mine-7'"))).toString(),
                 QStringLiteral("2026-03-14"));
        QVERIFY(History(store).Undo().done);
        QCOMPARE(store.Connection().scalar(SqlClause::Raw(QStringLiteral("SELECT count(*) FROM trans"))).toInt(), transfers - 1);
    }
    qInfo("sync kill while moving: %d rounds, %d blocks (seed %u)", rounds, moved, seed);
}

QTEST_GUILESS_MAIN(TestSyncKill)
#include "tst_sync_kill.moc"
