// Holds per-table maps of old to new record ids and carries them through the ledger and through
// changesets. Lookups fold table names to lower case. rewrite rebuilds a changeset with
// ChangesetBuilder, mapping integer key columns through their own table and other columns through
// linked. apply runs RenumberRecords, moves velora_sync_row entries, then rewrites waiting record
// payloads in velora_sync_outbox, all in one transaction. The defines precede sqlite3.h so its
// session declarations are visible.
#define SQLITE_ENABLE_SESSION 1
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include "IdRenumbering.h"

#include "ChangesetBuilder.h"
#include "SyncSql.h"
#include "SyncValues.h"
#include "store/History.h"
#include "store/SqliteDb.h"
#include "store/StoreError.h"

#include <sqlite3.h>

// A second add for the same old id replaces the first mapping.
void IdRenumbering::add(const QString &table, qint64 from, qint64 to) { m_ids[table.toLower()].insert(from, to); }

int IdRenumbering::count() const
{
    int n = 0;
    for (const auto &t : m_ids) n += int(t.size());
    return n;
}

qint64 IdRenumbering::id(const QString &table, qint64 old) const
{
    const auto t = m_ids.constFind(table.toLower());
    // Ids with no mapping, or of a table with none, come back unchanged.
    return t == m_ids.cend() ? old : t->value(old, old);
}

QVariant IdRenumbering::linked(const QString &table, const QString &column, const QVariant &value) const
{
    // Null and not-given values have no id to follow and pass through.
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr) return value;
    for (const RecordLink &l : RecordLinks()) {
        if (table.compare(QLatin1String(l.table), Qt::CaseInsensitive) != 0 || column.compare(QLatin1String(l.column), Qt::CaseInsensitive) != 0)
            continue;
        bool whole = false;
        const qint64 old = value.toLongLong(&whole);
        // Only the first link naming this table and column is used; a value that is not a whole
        // number is returned as is.
        if (!whole) return value;
        const qint64 now = id(QString::fromLatin1(l.target), old);
        return now == old ? value : QVariant(qlonglong(now));
    }
    return value;
}

QByteArray IdRenumbering::rewrite(SqliteDb &db, const QByteArray &changeset) const
{
    sqlite3_changeset_iter *it = nullptr;
    if (sqlite3changeset_start(&it, int(changeset.size()), const_cast<char *>(changeset.constData())) != SQLITE_OK)
        throw StoreError(QStringLiteral("damaged changeset"), QStringLiteral("sqlite3changeset_start"));
    // Finalizes the iterator on every exit, including throws from the builder or the database
    // below.
    struct Finalize {
        sqlite3_changeset_iter *it;
        ~Finalize() { sqlite3changeset_finalize(it); }
    } finalize{it};
    ChangesetBuilder out;
    QHash<QString, QStringList> names;
    while (sqlite3changeset_next(it) == SQLITE_ROW) {
        const char *table = nullptr;
        int columns = 0, op = 0, indirect = 0;
        sqlite3changeset_op(it, &table, &columns, &op, &indirect);
        const QString name = QString::fromUtf8(table);
        unsigned char *pk = nullptr;
        int pkColumns = 0;
        sqlite3changeset_pk(it, &pk, &pkColumns);
        QList<bool> keys;
        for (int c = 0; c < columns; ++c) keys << bool(c < pkColumns && pk[c]);
        out.table(name, columns, keys);
        // Column names are fetched once per table; linked needs them by name while the changeset
        // gives only positions.
        if (!names.contains(name)) names.insert(name, TableColumns(db, name));
        const QStringList &cols = names[name];
        auto values = [&](bool newValues) {
            QVariantList v;
            for (int c = 0; c < columns; ++c) {
                sqlite3_value *x = nullptr;
                if (newValues) sqlite3changeset_new(it, c, &x);
                else sqlite3changeset_old(it, c, &x);
                QVariant value = ChangesetBuilder::fromValue(x);
                // Key columns map through the record's own table: an integer key 5 mapped to 105
                // is written as 105.
                if (keys[c] && value.typeId() == QMetaType::LongLong) value = qlonglong(id(name, value.toLongLong()));
                else value = linked(name, cols.value(c), value);
                v << value;
            }
            return v;
        };
        if (op == SQLITE_INSERT) out.insert(values(true));
        else if (op == SQLITE_DELETE) out.remove(values(false));
        else out.update(values(false), values(true));
    }
    return out.data();
}

void IdRenumbering::apply(SqliteDb &db) const
{
    if (m_ids.isEmpty()) return;
    SqliteTransaction tx(db);
    QList<RecordIdColumn> links;
    for (const RecordLink &l : RecordLinks())
        links << RecordIdColumn{QString::fromLatin1(l.table), QString::fromLatin1(l.column), QString::fromLatin1(l.target)};
    RenumberRecords(db, m_ids, links);
    // The change stamps of the records move with them.
    for (auto t = m_ids.cbegin(); t != m_ids.cend(); ++t)
        for (auto i = t.value().cbegin(); i != t.value().cend(); ++i)
            db.exec(SyncSql(QStringLiteral("UPDATE velora_sync_row SET id=? WHERE tbl=? AND id=?"), {qlonglong(i.value()), t.key(), qlonglong(i.key())}));
    // The changes not sent yet go out with the new ids.
    QList<QPair<qint64, QByteArray>> waiting;
    // Payloads are collected first and rewritten afterwards, so no update of velora_sync_outbox
    // runs while this query still reads it; kind 0 picks record changesets only.
    db.query(SqlClause::Raw(QStringLiteral("SELECT seq, payload FROM velora_sync_outbox WHERE kind=0 ORDER BY seq")),
             [&](sqlite3_stmt *s) { waiting << qMakePair(qint64(sqlite3_column_int64(s, 0)), SyncBlob(s, 1)); });
    for (const auto &[seq, payload] : std::as_const(waiting)) {
        const QByteArray now = rewrite(db, payload);
        // Unchanged payloads are not written back.
        if (now != payload)
            db.exec(SyncSql(QStringLiteral("UPDATE velora_sync_outbox SET payload=? WHERE seq=?"), {now, qlonglong(seq)}));
    }
    tx.commit();
}
