#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

class SqliteDb;

/// New ids for records of this computer (per record table, old id → new id)
/// and the values that follow them: a record's own id, and the columns of
/// other records that hold its id (a transfer's expense record, a repeat
/// rule's transfer; RecordLinks). Used when a ledger's records join a family
/// ledger by merging, and when records never sent must leave a block of ids
/// another computer was granted.
class IdRenumbering {
public:
    void add(const QString &table, qint64 from, qint64 to);
    bool isEmpty() const { return m_ids.isEmpty(); }
    int count() const;
    /// `value` of column `column` of `table` as it reads after renumbering:
    /// the new id when the column links to a renumbered record, else unchanged.
    QVariant linked(const QString &table, const QString &column, const QVariant &value) const;

    /// Renumbers on the ledger, in one transaction: the records, the records
    /// that link to them, their history entries, their change stamps, and the
    /// changes waiting in the outbox.
    void apply(SqliteDb &db) const;
    /// A changeset with the renumbered ids in place of the old ones.
    QByteArray rewrite(SqliteDb &db, const QByteArray &changeset) const;

private:
    qint64 id(const QString &table, qint64 old) const;
    QHash<QString, QHash<qint64, qint64>> m_ids; ///< by table in lower case
};
