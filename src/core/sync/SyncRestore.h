#pragma once
#include <QString>
#include <QStringList>

/// A restore from a backup on a computer of a family ledger. The backup's
/// ledger carries the sync bookkeeping of the day it was made (this
/// computer's identity, the numbering of its changes, how far it applied the
/// others' files, its clock): kept as it is, its new changes would take
/// numbers this computer's files in the folder already use and never leave.
/// So the bookkeeping, like the computer's [sync] settings, is put back as it
/// was just before the restore, and the family chooses: the other computers
/// get the restored ledger (the difference between the ledger before and
/// after the restore goes out as one ordinary change of this computer), or
/// this computer leaves the family ledger (as 停止同步 does).
class SyncRestore {
public:
    /// What is noted before the restore replaces the files.
    struct Before {
        QString folder;       ///< the sync folder; empty: the computer does not sync
        QStringList syncKeys; ///< the [sync] lines of my.ini ("key=value")
        bool joined() const { return !folder.isEmpty(); }
    };
    static Before Note(const QString &userFolder);

    /// After the restore: the [sync] settings as they were, and, when the
    /// computer syncs, the local sync tables copied back from `keptLedger`
    /// (the ledger as it was just before the restore). False when the kept
    /// ledger cannot be read; the computer then cannot go on syncing.
    static bool Resume(const QString &userFolder, const Before &before, const QString &keptLedger);

    /// Puts the difference between `keptLedger` and the restored ledger into
    /// the outbox as one local change with a new stamp: every other computer
    /// applies it and ends with the restored records. The restored settings
    /// go out at the next look (their keys differ from the values last
    /// known). Returns the number of records changed. Throws VeloraError.
    static int Share(const QString &userFolder, const QString &keptLedger);

    /// This computer leaves the family ledger: no sync folder any more, the
    /// ledger stays as it is, nothing is written to the folder.
    static void Leave(const QString &userFolder);

    /// Forgets the sync bookkeeping the restored ledger brought (identity,
    /// numbering, positions, clocks): used when the bookkeeping of before the
    /// restore is lost with a damaged ledger. Joining again later makes this
    /// computer a new one of the family, asked about its records like any
    /// ledger that holds some.
    static void Forget(const QString &userFolder);

    /// The question asked after the restore (是: share, 否: leave).
    static QString Question(const QString &folder);

    /// The tables of the sync that stay on this computer.
    static const QStringList &LocalTables();
};
