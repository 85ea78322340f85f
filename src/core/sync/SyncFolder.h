#pragma once
#include "SnapshotFile.h"
#include "SyncCrypto.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class SqliteDb;
class SyncLedger;

/// The sync folder as one computer sees it: the files it writes there (its
/// own subfolder, named by its computer id) and the files of the family's
/// other computers that it applies.
///
///   <folder>/<computer id>/c<number>.vchg     numbered change files (ChangeFile)
///   <folder>/<computer id>/snapshot-<stamp>.vsnap   a verified ledger copy (SnapshotFile)
///   <folder>/<computer id>/computer.ini       name, claimed block of ids, how far it applied the others
///
/// Each file has one writer, the computer of its subfolder; files are written
/// beside and renamed. Another computer's files are applied in their order,
/// one transaction per file with the position reached; a missing, incomplete
/// or damaged file stops that computer's files there until it is complete.
/// The waiting files of one computer are applied in one transaction (one
/// synced write), each file inside it as a whole or not at all.
class SyncFolder {
public:
    SyncFolder(std::shared_ptr<SqliteDb> db, SyncLedger &ledger, const QString &folder);

    struct Result {
        int written = 0;   ///< own changes written to files
        int applied = 0;   ///< other computers' changes applied
        int held = 0;      ///< files waiting (incomplete, damaged, newer program)
        int conflicts = 0; ///< versions that lost and went to the conflict list
        int removed = 0;   ///< own files folded into a snapshot and removed
        QStringList problems;
        /// Why this computer's new records do not go out yet (its block of
        /// ids is not granted by every computer); empty once they may.
        QString waiting;
        /// The family removed this computer: nothing was written or applied.
        bool leftFamily = false;
        bool away = false; ///< the folder is not there: nothing was done (problems says so)
    };

    /// A computer of the family as this one sees it.
    struct Member {
        quint64 node = 0;
        QString name;
        QDateTime lastSeen;   ///< its newest file in the folder (invalid: none here)
        bool self = false;
        bool left = false;    ///< the family said it has left
        bool settled = true;  ///< its block of ids is granted
    };
    /// Every computer of the folder, and those known from their changes
    /// whose files are not here: this one first, then by name.
    QList<Member> members() const;
    /// Records that computer `node` has left the family for good: its files
    /// no longer keep old files from being folded, nor a new computer's ids
    /// from being granted; if it comes back it is told to join again. Goes
    /// into this computer's computer.ini, so every computer learns it.
    void markLeft(quint64 node);
    /// Whether a computer of the folder recorded that `node` has left.
    static bool HasLeft(const QString &folder, quint64 node);
    /// The text shown to a computer the family removed.
    static QString LeftFamilyText();
    /// Leaves this computer's block of ids for a fresh one; its records
    /// there (never sent) move to the fresh block with everything that
    /// refers to them, in one transaction. The number of records moved.
    int moveToFreshBlock();

    QString folder() const { return m_folder; }
    QString ownFolder() const;
    /// Throws when the sync folder is not there (or is an empty stand-in for
    /// the folder this computer has written to): nothing is written then.
    void requireFolderThere() const;
    /// Why the folder counts as away, or empty when it is there.
    QString awayMessage() const;
    /// The user's folder (beside the ledger), where the settings files are.
    QString userFolder() const;
    /// Writes the outbox's changes as numbered files and empties it; the
    /// number of changes written. Many commits share one file up to
    /// kFileBytes of changes.
    int exportOutbox();
    static constexpr qint64 kFileBytes = 8 * 1024 * 1024;
    /// Applies every other computer's files not applied yet, in order.
    Result importChanges();
    /// 立即同步: export, import, own computer.ini, and folding of old files.
    Result syncNow();
    /// Writes own computer.ini (name, id range, positions applied).
    void writeComputerInfo();
    /// Writes a snapshot of this ledger (removing own older ones); its path.
    QString writeSnapshot();
    /// Folds own change files that every known computer applied into a
    /// snapshot and removes them, when at least `minimum` can go.
    int compact(int minimum = kCompactAfter);
    static constexpr int kCompactAfter = 200;

    /// The family ledger a joining computer would take: the newest snapshot
    /// whose later change files are all still there. `valid` false: none.
    struct Offer {
        bool valid = false;
        SnapshotFile snapshot;
    };
    static Offer FindFamilyLedger(const QString &folder);
    /// Makes the ledger at `ledgerPath` the family's ledger (through the
    /// connection the stores share, which sees it at once; the sync must be
    /// attached again afterwards):
    /// the offered snapshot checked against its checksum and the engine's
    /// integrity check, this computer given a new id, the name
    /// `computerName` and a free id range. Later change files are applied by
    /// the next importChanges. Throws VeloraError when the snapshot is damaged.
    static void Join(const QString &folder, const Offer &offer, const QString &ledgerPath, const QString &computerName);
    /// The number of records in the record tables of a ledger.
    static qint64 RecordCount(SqliteDb &db);
    /// A block of ids for computer `self` that no other computer of the
    /// folder claims and in which the ledger holds no record.
    static int ChooseBlock(SqliteDb &db, const QString &folder, quint64 self);
    /// Writes a computer's computer.ini (name, claimed ids, positions applied).
    static void WriteComputerIni(const QString &folder, SqliteDb &db, const SyncLedger &ledger);

private:
    /// Applies one file of `node` after position `upto` (moved on when applied).
    bool applyFile(quint64 node, const QString &path, qint64 &upto, Result &r);
    /// The name a computer's files give it (for the history step's label).
    QString senderName(quint64 node, const QString &dir, const QList<qint64> &seqs);
    /// The number of the last change this computer has in the folder.
    qint64 lastExported() const;
    /// Settles this computer's claim of a block when every settled computer
    /// of the family granted it, or leaves it for a fresh one when one of
    /// them granted the block to another claim.
    void settleClaim(Result &r);
    /// Grants the pending claims of other computers, the first of each block.
    void grantClaims();
    /// Leaves the block because of computer `who`, with the report.
    void giveWay(Result &r, const QString &who);
    /// The computers the family said have left.
    QSet<quint64> leftComputers() const;
    /// Set when another computer's file names ids of this computer's block
    /// before the claim settled: the block went to that computer.
    bool m_contested = false;
    std::shared_ptr<SqliteDb> m_db;
    SyncLedger &m_ledger;
    QString m_folder;
    SyncCrypto m_crypto; ///< the folder's passphrase key, when it has one
};
