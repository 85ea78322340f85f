#pragma once
#include "store/SqlClause.h"

#include <sqlite3.h>

#include <QByteArray>

// Small helpers of the sync code for its own tables: statements with bound
// values (blobs included), and blob columns.

/// A statement of the program's own text with its values bound.
inline SqlClause SyncSql(const QString &sql, const QVariantList &binds = {})
{
    SqlClause c = SqlClause::Raw(sql);
    c.binds = binds;
    return c;
}

inline QByteArray SyncBlob(sqlite3_stmt *s, int column)
{
    return QByteArray(static_cast<const char *>(sqlite3_column_blob(s, column)), sqlite3_column_bytes(s, column));
}
