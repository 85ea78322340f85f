#pragma once
#include "HybridClock.h"

#include <QByteArray>
#include <QString>

class SqliteDb;

/// Applies another computer's changeset to this computer's ledger so that
/// every computer ends with the same records whatever order the changes
/// reach it in. Each column of a record takes the value of its latest change
/// by stamp (hybrid clock, ties by computer id); whether a record exists
/// follows its latest insert or delete. A deleted record stays deleted when a
/// change of it arrives (the change is kept in the conflict list); a later
/// re-insert brings it back with every column's latest value.
///
/// The decisions are made against the ledger as it stands and written as a
/// changeset of their own, applied with sqlite3changeset_apply inside the
/// caller's transaction. Every value that loses to another computer's value
/// it had not seen is kept in velora_sync_conflict (the "同步冲突" list).
class ChangeApplier {
public:
    ChangeApplier(SqliteDb &db, quint64 localNode, const QString &localName);
    /// Applies `changeset`, made by computer `from` (named `fromName`) at
    /// `stamp.hlc`. Throws StoreError when the ledger refuses it (nothing of
    /// it is then kept once the caller rolls back) and SyncHeld when the
    /// ledger's tables differ from the sender's (a newer program there).
    void apply(const QByteArray &changeset, const SyncStamp &stamp, const QString &fromName);
    int conflicts() const { return m_conflicts; }
    int changes() const { return m_changes; }

private:
    void keepLoser(const SyncStamp &stamp, const QString &nodeName, const QString &table, qint64 id,
                   const QString &what, const QStringList &columns, const QVariantList &values);
    SqliteDb &m_db;
    quint64 m_localNode;
    QString m_localName;
    int m_conflicts = 0;
    int m_changes = 0;
};
