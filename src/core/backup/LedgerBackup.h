#pragma once
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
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
    bool secondCopy = false;         ///< the copy in the second backup folder
    QString computer;                ///< the other computer whose copy it is; empty: this one's (or unknown)

    /// True when the backup holds a copy of the ledger (the day's first
    /// backup of a new user is made before the ledger exists).
    bool holdsLedger() const;
    /// True when it holds a ledger with at least one record.
    bool holdsRecords() const { return holdsLedger() && records > 0; }
};

/// Progress of long work, in bytes or pages done out of a total.
using BackupProgress = std::function<void(qint64 done, qint64 total)>;

/// What copying the existing backups into a newly named second folder did.
struct SecondCopyReport {
    int copied = 0;       ///< backups copied and checked now
    int present = 0;      ///< backups the folder held already
    QStringList problems; ///< one line per backup not copied, with why
};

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

    /// Every backup of the user's own backup folder, newest first.
    QList<BackupInfo> list() const;
    /// The backups of both folders, the user's own and the second one, newest first.
    QList<BackupInfo> listAll() const;

    /// The second backup folder as the user named it (a USB stick, a NAS, a
    /// synced folder), read from my.ini; empty when none is named.
    QString secondFolder() const { return m_second; }
    /// Names the second folder (empty: none) and keeps it in my.ini.
    void setSecondFolder(const QString &folder);
    /// Where this computer's copies of this user's backups go inside the
    /// second folder: <second folder>/velora-<user folder name>-<computer>/.
    /// Each computer rotates only its own copies, so two computers naming the
    /// same NAS folder never remove each other's.
    QString secondBackupFolder() const;
    /// The folder copies went to before they were kept per computer:
    /// <second folder>/velora-<user folder name>/. Listed, never rotated.
    QString sharedSecondBackupFolder() const;
    /// This computer's name as it appears in the second folder: the host
    /// name, reduced to characters every file system takes.
    static QString computerName();
    /// Uses `name` instead of the host name (empty: the host name again);
    /// two computers in one test.
    static void setComputerName(const QString &name);
    /// Copies every verified backup of the user's own folder that the second
    /// folder does not hold yet, each checked after copying; for a folder just
    /// named. The problems say which were not copied and why.
    SecondCopyReport copyAllToSecondFolder(const BackupProgress &progress = {});
    /// What went wrong with the copy of the last backup into the second
    /// folder (missing, full, unwritable); empty when it was copied or none
    /// is named. The backup itself is good either way.
    QString secondCopyProblem() const { return m_secondProblem; }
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
    /// Checks only the bytes of a backup's files against the checksums of its
    /// manifest (what the backup window does in the background): empty when
    /// they match. Stops early, with what was found so far, when `stop` turns true.
    static QStringList verifyFiles(const BackupInfo &backup, const BackupProgress &progress = {},
                                   const std::atomic<bool> *stop = nullptr);
    /// Checks a database copy: integrity check, and the row counts of every
    /// table equal to `expectedRows`. Empty when sound.
    static QStringList verifyDatabaseCopy(const QString &path, const QMap<QString, qint64> &expectedRows);

    /// Puts a backup back: checks it, keeps the current files as a backup of
    /// their own (kind "restore"; a damaged ledger is kept as it is), then
    /// copies the INI files back and the database back in one transaction.
    /// Returns the backup of the files kept. Throws VeloraError on failure.
    BackupInfo restore(const BackupInfo &backup, const BackupProgress &progress = {});

    /// The backups rotation removes from `all`. `ledgerRecords` is what the
    /// ledger holds now (-1: unknown). Beyond the counts above, rotation keeps
    /// the newest backup with records while the ledger holds none, and the
    /// newest backup holding at least kFewRecords records and more than
    /// kShrinkFactor times the ledger's records (a ledger that suddenly holds
    /// far fewer), as long as that holds. `sound`, when given, is asked of
    /// those two before they are chosen: a backup whose files no longer match
    /// their checksums protects nothing, so the next older one is kept instead.
    static QList<BackupInfo> rotationVictims(const QList<BackupInfo> &all, qint64 ledgerRecords = -1,
                                             const std::function<bool(const BackupInfo &)> &sound = {});
    static constexpr qint64 kFewRecords = 20;
    static constexpr qint64 kShrinkFactor = 2;
    /// Removes what rotation does not keep.
    void rotate();

    /// The quick integrity check of the user's database; empty when sound or
    /// not yet created, else the problems found.
    static QStringList checkLedger(const QString &databasePath);
    /// Why the ledger counts as lost although its check passes: missing,
    /// 0 bytes, or a database without the record table. Empty when it is there.
    static QString ledgerLoss(const QString &databasePath);
    /// The records the ledger holds now: 0 when it is missing or empty, -1
    /// when it cannot be read.
    static qint64 ledgerRecords(const QString &databasePath);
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
    /// Copies a verified backup into the second folder (written beside and
    /// renamed, checked after copying) and rotates there; empty when done,
    /// else what went wrong.
    QString copyToSecondFolder(const BackupInfo &made);
    /// Copies one backup into `target` (written beside and renamed, every file
    /// checked against the manifest); false when it was there already. Throws
    /// VeloraError with the cause.
    static bool copyInto(const QString &target, const BackupInfo &made, const BackupProgress &progress = {});
    /// Removes what rotation does not keep among this computer's copies.
    void rotateSecondFolder();
    QString m_user;
    QString m_second;
    QString m_secondProblem;
};
