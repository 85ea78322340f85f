// Kills a program that writes sync change files, and one that applies them,
// with SIGKILL at random moments, and checks after every kill: the ledger
// passes its integrity check, every committed record is in the outbox or in
// a whole change file, the folder holds only whole files numbered without a
// gap, and the applying computer holds exactly the records of the files up
// to the position it recorded: nothing lost, nothing applied twice.
#include "TempAppFolder.h"
#include "store/SqliteDb.h"
#include "store/TMoney.h"
#include "sync/ChangeFile.h"
#include "sync/SyncFolder.h"
#include "sync/SyncLedger.h"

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

QTEST_GUILESS_MAIN(TestSyncKill)
#include "tst_sync_kill.moc"
