#pragma once
#include <QByteArray>
#include <QStringList>
#include <QVariant>

class SqliteDb;

// Record values as the sync code handles them: null (nullptr), a whole number
// (qlonglong), a number (double), a text (QString), a blob (QByteArray), or
// invalid for "not given".

/// The values in a compact form that keeps every storage class exactly.
QByteArray EncodeValues(const QVariantList &values);
QVariantList DecodeValues(const QByteArray &bytes);
/// The same storage class and the same value (1 and 1.0 differ).
bool SameValue(const QVariant &a, const QVariant &b);
/// The columns of `table` in their order (the changesets' order).
QStringList TableColumns(SqliteDb &db, const QString &table);
/// A record's values by id in column order; empty when there is none.
QVariantList RowValues(SqliteDb &db, const QString &table, qint64 id, int columns);

/// A column of a record table that holds the id of another record: a
/// transfer's expense or income record, a repeat rule's transfer.
struct RecordLink {
    const char *table;
    const char *column;
    const char *target;
};
/// Every link among the record tables.
const QList<RecordLink> &RecordLinks();
