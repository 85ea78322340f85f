#pragma once
#include "HybridClock.h"

#include <QByteArray>
#include <QList>
#include <QVariant>

class SqliteDb;

/// What this computer knows of one record's changes, for deciding between
/// changes made on several computers (velora_sync_row). Existence is one
/// register (the last insert or delete), every column another (the last
/// change of that column); each holds the stamp of the change that set it.
/// A deleted record keeps its last values (`tomb`), so a later change of a
/// column and a later re-insert meet in the same way on every computer.
/// A record without an entry was last changed before the ledger was shared
/// (all stamps zero).
struct RowClock {
    bool known = false;      ///< an entry exists
    bool alive = true;       ///< the record exists
    SyncStamp exist;         ///< stamp of the last insert or delete
    QList<SyncStamp> cols;   ///< per column; empty: every column has `exist`
    QVariantList tomb;       ///< the values of a deleted record (invalid: never seen)

    SyncStamp column(int c) const { return c < cols.size() ? cols[c] : exist; }
    /// Gives every column its own stamp (before one of them changes).
    void spread(int columns);
    void setColumn(int c, const SyncStamp &s, int columns);

    static RowClock load(SqliteDb &db, const QString &table, qint64 id);
    void save(SqliteDb &db, const QString &table, qint64 id) const;
};
