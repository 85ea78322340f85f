#pragma once
#include "store/History.h"

#include <QString>
#include <QStringList>

#include <sqlite3.h>

/// Every row of every record table of a database file, each column as its
/// storage type and its exact SQL literal (quote() writes numbers so that they
/// read back to the same bits), the row id first. Two snapshots are equal
/// exactly when the records are byte for byte the same.
inline QStringList RecordSnapshot(const QString &dbPath)
{
    QStringList out;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {QStringLiteral("cannot open ") + dbPath};
    }
    for (const QString &table : RecordTables()) {
        QStringList columns;
        sqlite3_stmt *st = nullptr;
        const QByteArray info = QStringLiteral("PRAGMA table_info(\"%1\")").arg(table).toUtf8();
        sqlite3_prepare_v2(db, info.constData(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            columns << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
        sqlite3_finalize(st);
        if (columns.isEmpty()) continue;
        QStringList exprs{QStringLiteral("rowid")};
        for (const QString &c : columns)
            exprs << QStringLiteral("typeof(\"%1\")||':'||quote(\"%1\")").arg(c);
        const QByteArray sql =
            QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY rowid").arg(exprs.join(u','), table).toUtf8();
        sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList row{table};
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
            out << row.join(QStringLiteral(" | "));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}
