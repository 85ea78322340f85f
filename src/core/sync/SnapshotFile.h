#pragma once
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
    /// beside and renamed. Throws VeloraError when the folder refuses.
    void write(const QString &databaseCopy, const QString &target) const;
    /// Reads the header only (cheap, for the join question).
    static bool readHeader(const QString &path, SnapshotFile &out);
    /// Checks the whole file against its checksum and writes the ledger's
    /// bytes to `databaseOut`; false (with `why`) when it is damaged.
    static bool extract(const QString &path, const QString &databaseOut, QString *why);
    static QString FileName(qint64 hlc);
    static bool IsSnapshotName(const QString &name);
};
