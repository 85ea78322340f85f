#pragma once
#include "SyncCrypto.h"

#include <QMap>
#include <QString>

/// A verified copy of a family ledger in the sync folder
/// (<folder>/<computer id>/snapshot-<stamp>.vsnap), for a computer that joins
/// and for folding old change files away. The header says who wrote it, when,
/// how many records it holds and how far every computer's change files are in
/// it; the ledger's bytes follow, then the SHA-256 of everything before.
struct SnapshotFile {
    quint64 node = 0;
    QString nodeName;
    qint64 hlc = 0;
    qint64 records = 0;
    int slot = 0;
    QMap<quint64, qint64> positions; ///< computer → last change file included
    QString path;                    ///< where it was read from

    /// Writes `databaseCopy` (a closed SQLite file) as a snapshot at `target`,
    /// beside and renamed; with a passphrase the ledger's bytes are sealed
    /// (the header stays readable for the join question). Throws VeloraError
    /// when the folder refuses or the passphrase is missing.
    void write(const QString &databaseCopy, const QString &target, const SyncCrypto &crypto = {}) const;
    /// Reads the header only (cheap, for the join question).
    static bool readHeader(const QString &path, SnapshotFile &out);
    /// Checks the whole file against its checksum and writes the ledger's
    /// bytes to `databaseOut`, opened with the passphrase's key when sealed;
    /// false (with `why`) when it is damaged or fails authentication.
    static bool extract(const QString &path, const QString &databaseOut, QString *why, const SyncCrypto &crypto = {});
    static QString FileName(qint64 hlc);
    static bool IsSnapshotName(const QString &name);
};
