// Backup manifests (backup.ini): any manifest lists as a backup, verified or
// not, and a verified one names only plain files of its own folder.
#include "FuzzCommon.h"
#include "backup/LedgerBackup.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString user = FuzzFolder() + QStringLiteral("user1/");
    const QString backupFolder = user + QStringLiteral("backup/20260314-083015-daily/");
    static const bool made = QDir().mkpath(backupFolder);
    if (!made) return 0;
    {
        QFile f(backupFolder + QStringLiteral("backup.ini"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(FuzzBytes(data, size));
    }
    LedgerBackup backup(user);
    const QList<BackupInfo> all = backup.list();
    FUZZ_CHECK(all.size() == 1);
    for (const BackupInfo &b : all) {
        FUZZ_CHECK(b.made.isValid() || !b.verified);
        if (!b.verified) continue;
        for (const QString &name : b.files.keys())
            FUZZ_CHECK(!name.contains(u'/') && !name.contains(u'\\') && !name.startsWith(u'.'));
        // Checking reads only those files; it must not fail in any other way.
        backup.verify(b);
    }
    LedgerBackup::rotationVictims(all);
    return 0;
}
