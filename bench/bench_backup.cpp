// Times a verified backup of generated ledgers (10 000, 100 000 and 1 000 000
// records by default) against a plain copy of the same database file in the
// same process, and reports its size; also the login check, the second check
// before a restore, the restore itself, and the checksums of the 7 + 4 + 5
// backups rotation keeps (what the backup window checks when it opens).
#include "BenchData.h"

#include "backup/LedgerBackup.h"
#include "settings/FileHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

qint64 folderBytes(const QString &folder)
{
    qint64 total = 0;
    for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files)) total += f.size();
    return total;
}

void line(const char *op, int n, double ms, double base, const QString &extra = {})
{
    std::printf("%-34s %9d %10.1f %10.1f %7.2fx %s\n", op, n, ms, base, ms / base, qPrintable(extra));
    std::fflush(stdout);
}

void benchSize(const QString &root, int n)
{
    const QString folder = MakeLedger(root, n);
    QFile::copy(QStringLiteral(VELORA_CONFIG_DIR "/list.ini"), folder + "list.ini");
    QFile::copy(QStringLiteral(VELORA_CONFIG_DIR "/chart.ini"), folder + "chart.ini");
    const QString db = folder + "lumb.sqlite";
    const qint64 dbBytes = QFileInfo(db).size();

    // Baseline: the file copied byte for byte, without any check.
    const QString plain = root + "/plain.sqlite";
    const double copyMs = MedianMs(3, [&] {
        QFile::remove(plain);
        QFile::copy(db, plain);
    });
    QFile::remove(plain);

    LedgerBackup backup(folder);
    BackupInfo made;
    const double backupMs = MedianMs(1, [&] { made = backup.makeBackup("manual"); });
    line("verified backup", n, backupMs, copyMs,
         QStringLiteral("ledger %1 MB, backup %2 MB (%3 files), %4 records")
             .arg(dbBytes / 1048576.0, 0, 'f', 1).arg(folderBytes(made.folder) / 1048576.0, 0, 'f', 1)
             .arg(made.files.size()).arg(made.records));
    line("login check (quick_check)", n, MedianMs(3, [&] { LedgerBackup::checkLedger(db); }), copyMs);
    line("check before restore", n, MedianMs(1, [&] { backup.verify(made); }), copyMs);
    line("restore (current files kept)", n, MedianMs(1, [&] { backup.restore(made); }), copyMs);

    // What the backup window checks in the background when it opens: 7 daily,
    // 4 weekly and 5 manual backups, each file against its manifest checksum.
    // The copies are byte copies of the one made above under their own names.
    const QString store = backup.backupFolder();
    for (int i = 0; i < 16; ++i) {
        const QString name = QStringLiteral("20260101-0%1-%2").arg(i, 5, 10, QChar('0')).arg(i < 11 ? "daily" : "manual");
        QDir().mkpath(store + name);
        for (const QString &f : QDir(made.folder).entryList(QDir::Files)) QFile::copy(made.folder + f, store + name + "/" + f);
    }
    QList<BackupInfo> all;
    line("list 17 backups (manifests)", n, MedianMs(3, [&] { all = backup.listAll(); }), copyMs);
    line("checksums of 7+4+5 backups", n, MedianMs(1, [&] {
             for (const BackupInfo &b : all)
                 if (b.name.startsWith("20260101")) LedgerBackup::verifyFiles(b);
         }), copyMs, QStringLiteral("%1 backups").arg(all.size() - 1));
    line("checksums of the one offered", n, MedianMs(3, [&] { LedgerBackup::verifyFiles(made); }), copyMs);
    QDir(folder).removeRecursively();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QList<int> sizes = BenchSizes(argc, argv, {10000, 100000, 1000000});
    QTemporaryDir dir;
    std::printf("%-34s %9s %10s %10s %8s\n", "operation (base: plain file copy)", "records", "ms", "base ms", "ratio");
    for (int n : sizes) benchSize(dir.path(), n);
    return 0;
}
