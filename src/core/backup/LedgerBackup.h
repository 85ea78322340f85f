#pragma once
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

/// One backup folder below the user's backup/ folder, as its manifest
/// (backup.ini) describes it.
struct BackupInfo {
    QString folder;                  ///< absolute path, ending in a separator
    QString name;                    ///< the folder's name
    QDateTime made;                  ///< when it was made
    QString kind;                    ///< "daily", "manual" or "restore" (the files kept before a restore)
    bool verified = false;           ///< the copy passed its checks when it was made
    qint64 bytes = 0;                ///< size of all its files
    qint64 records = -1;             ///< rows of the record tables; -1 when unknown
    QMap<QString, qint64> tableRows; ///< rows of every table of the database copy
    QMap<QString, QString> files;    ///< file name → "<size> <sha256>"
    QString note;                    ///< why a copy is not verified
};

/// Progress of long work, in bytes or pages done out of a total.
using BackupProgress = std::function<void(qint64 done, qint64 total)>;

/// Verified backups of one user's ledger: the database `lumb.sqlite`, copied
/// with SQLite's online backup, and the user's INI files, into
/// <user folder>/backup/<yyyyMMdd-HHmmss>-<kind>/. A copy counts only after
/// it passed its checks (integrity check of the database copy, the same
/// number of rows in every table as the ledger, every file's bytes equal to
/// its source); it is made in a hidden folder and renamed into place only
/// then, so a failed or interrupted backup never replaces or removes a good
/// one. Rotation keeps the daily backup of each of the last 7 days and the
/// newest of each of the 4 weeks before them, the last 5 backups made by hand
/// and the last 3 sets of files kept before a restore. Failures throw
/// VeloraError with a message for the user.
class LedgerBackup {
public:
    static constexpr int kDailyKept = 7;
    static constexpr int kWeeklyKept = 4;
    static constexpr int kManualKept = 5;
    static constexpr int kRestoreKept = 3;

    explicit LedgerBackup(const QString &userFolder);

    QString userFolder() const { return m_user; }
    /// <user folder>/backup/
    QString backupFolder() const;
    QString databasePath() const;

    /// Every backup, newest first.
    QList<BackupInfo> list() const;
    /// True when a verified daily backup was made on `day`.
    bool hasBackupOn(const QDate &day) const;

    /// Makes, checks and keeps a backup of kind "daily" or "manual", then
    /// rotates. Throws VeloraError when it could not be made or did not pass
    /// its checks; the folder then holds what it held before.
    BackupInfo makeBackup(const QString &kind, const BackupProgress &progress = {});
    /// The backup at the first login of a day: makes one unless a verified
    /// backup of today (Clock::today) exists. True when one was made.
    bool makeDailyBackup(const BackupProgress &progress = {});

    /// Checks a backup again before it is used: its manifest, the bytes of
    /// every file, the integrity check and the row counts of the database
    /// copy. Empty when sound, else what is wrong.
    QStringList verify(const BackupInfo &backup, const BackupProgress &progress = {}) const;
    /// Checks a database copy: integrity check, and the row counts of every
    /// table equal to `expectedRows`. Empty when sound.
    static QStringList verifyDatabaseCopy(const QString &path, const QMap<QString, qint64> &expectedRows);

    /// Puts a backup back: checks it, keeps the current files as a backup of
    /// their own (kind "restore"; a damaged ledger is kept as it is), then
    /// copies the INI files back and the database back in one transaction.
    /// Returns the backup of the files kept. Throws VeloraError on failure.
    BackupInfo restore(const BackupInfo &backup, const BackupProgress &progress = {});

    /// The backups rotation removes from `all`.
    static QList<BackupInfo> rotationVictims(const QList<BackupInfo> &all);
    /// Removes what rotation does not keep.
    void rotate();

    /// The quick integrity check of the user's database; empty when sound or
    /// not yet created, else the problems found.
    static QStringList checkLedger(const QString &databasePath);
    /// The first `shown` problems of a check in one line for a message, with
    /// how many there are in all (the engine reports many lines at once).
    static QString briefly(const QStringList &problems, int shown = 2);
    /// The tables whose rows count as the user's records.
    static QStringList recordTables();

private:
    /// Copies the ledger and INI files into a hidden folder, checks them and
    /// renames the folder into place.
    BackupInfo makeVerified(const QString &kind, const BackupProgress &progress);
    /// Byte copies of the current files (a damaged ledger included), kept before a restore.
    BackupInfo keepFilesAsTheyAre(const QString &why);
    QString partialFolder() const;
    QString finalName(const QString &kind) const;
    void removePartials() const;
    void checkFreeSpace(qint64 needed) const;
    QString m_user;
};
