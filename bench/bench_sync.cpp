// The family-ledger sync: 1,000 changes (one record each, one commit each)
// captured and exported as files on one computer and applied on another,
// against the same 1,000 commits without sync in the same process; and a
// computer joining a generated ledger (10 000, 100 000 and 1 000 000 records
// by default: snapshot written, checked and taken) against a verified backup
// of the same ledger.
#include "BenchData.h"

#include "backup/LedgerBackup.h"
#include "store/SqliteDb.h"
#include "store/TMoney.h"
#include "sync/SyncFolder.h"
#include "sync/SyncLedger.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

void line(const char *op, int n, double ms, double base, const QString &extra = {})
{
    // With a 300 ms run against a 150 ms baseline the ratio column reads 2.00x, so anything above
    // 1 is the extra cost over the baseline.
    std::printf("%-40s %9d %10.1f %10.1f %7.2fx %s\n", op, n, ms, base, ms / base, qPrintable(extra));
    std::fflush(stdout);
}

// Each record gets a distinct amount and note taken from its index: from 0 and n 3 give amounts 0,
// 1, 2 and notes "同步 0" to "同步 2".
void addRecords(TMoney &store, int n, int from)
{
    for (int i = 0; i < n; ++i)
        store.InsertValues({QStringLiteral("2026-03-14"), QStringLiteral("支出"), QStringLiteral("餐饮"),
                            QString::number(from + i), QStringLiteral("现金"), QString(), QStringLiteral("同步 %1").arg(from + i),
                            QString(), QString(), QStringLiteral("0"), QStringLiteral("0"), QString(), QString(), {}, {}, {}, {}});
}

QString userFolder(const QString &root, const QString &name)
{
    const QString f = root + u'/' + name + u'/';
    QDir().mkpath(f);
    QFile::copy(QStringLiteral(VELORA_CONFIG_DIR "/db.ini"), f + QStringLiteral("db.ini"));
    return f;
}

void changes(const QString &root)
{
    constexpr int n = 1000;
    // Baseline: the same commits on a ledger that is not shared.
    double plainMs = 0;
    {
        TMoney store;
        store.Open(userFolder(root, QStringLiteral("plain")), QStringLiteral("shouzhi"));
        QElapsedTimer t;
        t.start();
        addRecords(store, n, 0);
        plainMs = double(t.nsecsElapsed()) / 1e6;
    }
    const QString sync = root + QStringLiteral("/sync");
    const QString a = userFolder(root, QStringLiteral("a")), b = userFolder(root, QStringLiteral("b"));
    TMoney storeA;
    storeA.Open(a, QStringLiteral("shouzhi"));
    auto ledgerA = SyncLedger::Attach(storeA.SharedConnection());
    SyncFolder folderA(storeA.SharedConnection(), *ledgerA, sync);
    // A syncs once before B joins, since Join is given whatever FindFamilyLedger finds in that
    // same sync folder.
    folderA.syncNow();
    // B's database file is written into folder b before storeB opens that folder.
    SyncFolder::Join(sync, SyncFolder::FindFamilyLedger(sync), b + QStringLiteral("lumb.sqlite"), QStringLiteral("乙"));
    TMoney storeB;
    storeB.Open(b, QStringLiteral("shouzhi"));
    auto ledgerB = SyncLedger::Attach(storeB.SharedConnection());
    SyncFolder folderB(storeB.SharedConnection(), *ledgerB, sync);

    QElapsedTimer t;
    t.start();
    // Capture uses the same insert loop as the baseline, so the ratio shows only what sharing adds
    // to each commit.
    addRecords(storeA, n, 0);
    const double captureMs = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    folderA.exportOutbox();
    const double exportMs = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    // Export and import are timed apart; r.applied is printed so a fast run that applied nothing
    // shows up.
    const SyncFolder::Result r = folderB.importChanges();
    const double applyMs = double(t.nsecsElapsed()) / 1e6;
    line("1000 commits captured (vs not shared)", n, captureMs, plainMs);
    line("1000 changes exported (batched file)", n, exportMs, plainMs);
    line("1000 changes applied on another", n, applyMs, plainMs, QStringLiteral("%1 changes applied").arg(r.applied));
    line("exported + applied (goal: < 1000 ms)", n, exportMs + applyMs, plainMs);
}

void joining(const QString &root, int n)
{
    const QString folder = MakeLedger(root + QStringLiteral("/join"), n);
    const QString db = folder + QStringLiteral("lumb.sqlite");
    LedgerBackup backup(folder);
    // A single run each: the backup, snapshot and join write files that a second run would find
    // already there.
    const double backupMs = MedianMs(1, [&] { backup.makeBackup(QStringLiteral("manual")); });
    const QString sync = root + QStringLiteral("/join-sync");
    double snapshotMs = 0;
    {
        TMoney store;
        store.Open(folder, QStringLiteral("shouzhi"));
        auto ledger = SyncLedger::Attach(store.SharedConnection());
        SyncFolder f(store.SharedConnection(), *ledger, sync);
        snapshotMs = MedianMs(1, [&] { f.writeSnapshot(); });
    }
    const QString other = userFolder(root, QStringLiteral("joiner"));
    const double joinMs = MedianMs(1, [&] {
        SyncFolder::Join(sync, SyncFolder::FindFamilyLedger(sync), other + QStringLiteral("lumb.sqlite"), QStringLiteral("乙"));
    });
    // The joined ledger must hold every record, or the time would flatter.
    qint64 joined = 0;
    {
        SqliteDb db(other + QStringLiteral("lumb.sqlite"), SqliteDb::Mode::Existing);
        joined = SyncFolder::RecordCount(db);
    }
    line("snapshot written (first computer)", n, snapshotMs, backupMs);
    line("joining (checked snapshot taken)", n, joinMs, backupMs,
         QStringLiteral("goal: < 2x verified backup; %1 records joined").arg(joined));
    // A short count only prints a warning; the exit code stays 0.
    if (joined != n) std::printf("!! the joined ledger holds %lld records, not %d\n", qlonglong(joined), n);
    // Removing the generated ledger, the sync folder and the joined file lets the next, larger
    // size start from nothing; the joiner folder and its db.ini stay.
    QDir(root + QStringLiteral("/join")).removeRecursively();
    QDir(sync).removeRecursively();
    QFile::remove(other + QStringLiteral("lumb.sqlite"));
    Q_UNUSED(db);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The temporary folder, with every ledger and sync folder under it, is removed when dir is
    // destroyed at the end of main.
    QTemporaryDir dir;
    std::printf("%-40s %9s %10s %10s %8s\n", "operation", "rows", "ms", "base ms", "ratio");
    changes(dir.path());
    // changes runs once, while joining repeats for each size that BenchSizes returns for the
    // command line.
    for (int n : BenchSizes(argc, argv, {10000, 100000, 1000000})) joining(dir.path(), n);
    return 0;
}
