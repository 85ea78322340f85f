#include "SyncConflicts.h"

#include "HybridClock.h"
#include "SyncSettings.h"
#include "SyncSql.h"
#include "SyncValues.h"
#include "store/History.h"
#include "store/SqliteDb.h"
#include "store/StoreError.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QFileInfo>

QString SyncConflict::timeText() const
{
    if (hlc == 0) return QStringLiteral("共享之前");
    return QDateTime::fromMSecsSinceEpoch(HybridClock::millis(hlc)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString SyncConflict::valuesText() const
{
    if (what == QLatin1String("删除")) return QStringLiteral("删除这条记录");
    QStringList parts;
    for (int i = 0; i < columns.size() && i < values.size(); ++i) {
        const QVariant &v = values[i];
        const QString text = v.typeId() == QMetaType::Nullptr ? QStringLiteral("（空）")
                             : !v.isValid()                    ? QStringLiteral("（无）")
                                                               : ValueText(v);
        parts << columns[i] + u' ' + text;
    }
    return parts.join(QStringLiteral("；"));
}

QList<SyncConflict> SyncConflicts::List(SqliteDb &db)
{
    QList<SyncConflict> out;
    db.query(SqlClause::Raw(QStringLiteral("SELECT seq, hlc, node, nodename, tbl, id, what, columns, vals, restored "
                                           "FROM velora_sync_conflict ORDER BY seq DESC")),
             [&](sqlite3_stmt *s) {
                 SyncConflict c;
                 c.seq = sqlite3_column_int64(s, 0);
                 c.hlc = sqlite3_column_int64(s, 1);
                 c.node = quint64(sqlite3_column_int64(s, 2));
                 c.nodeName = SqliteDb::columnValue(s, 3).toString();
                 c.table = SqliteDb::columnValue(s, 4).toString();
                 c.id = sqlite3_column_int64(s, 5);
                 c.what = SqliteDb::columnValue(s, 6).toString();
                 const QString cols = SqliteDb::columnValue(s, 7).toString();
                 if (!cols.isEmpty()) c.columns = cols.split(u',');
                 c.values = DecodeValues(SyncBlob(s, 8));
                 c.restored = sqlite3_column_int(s, 9) != 0;
                 out << c;
             });
    return out;
}

void SyncConflicts::Restore(SqliteDb &db, qint64 seq)
{
    SyncConflict c;
    bool found = false;
    for (const SyncConflict &k : List(db))
        if (k.seq == seq) {
            c = k;
            found = true;
        }
    if (!found) throw StoreError(QStringLiteral("同步冲突列表中没有这一项。"));
    if (c.table == QString::fromUtf8(SyncSettings::kTable)) {
        // A setting: written back to its file; the next look sends it on.
        SyncSettings::RestoreValue(QFileInfo(db.path()).absolutePath(), c.columns.value(0), c.values.value(0));
        db.exec(SyncSql(QStringLiteral("UPDATE velora_sync_conflict SET restored=1 WHERE seq=?"), {qlonglong(seq)}));
        return;
    }
    if (!IsRecordTable(c.table)) throw StoreError(QStringLiteral("表 %1 不是记录表。").arg(c.table));
    const QStringList tableColumns = TableColumns(db, c.table);
    HistoryStep step(db, RecordTableView(c.table), QStringLiteral("恢复同步冲突中的版本"));
    const bool exists = !RowValues(db, c.table, c.id, tableColumns.size()).isEmpty();
    // Identifiers only from the table's own catalogue.
    const QString table = QuoteIdent(c.table);
    if (c.what == QLatin1String("删除")) {
        if (exists) db.exec(SyncSql(QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(table), {qlonglong(c.id)}));
    } else {
        QStringList names;
        QVariantList binds;
        for (int i = 0; i < c.columns.size() && i < c.values.size(); ++i) {
            if (!tableColumns.contains(c.columns[i]) || !c.values[i].isValid()) continue;
            if (c.columns[i] == tableColumns.first()) continue; // the key stays
            names << QuoteIdent(c.columns[i]);
            binds << c.values[i];
        }
        if (exists) {
            if (!names.isEmpty()) {
                QStringList sets;
                for (const QString &n : names) sets << n + QStringLiteral("=?");
                binds << qlonglong(c.id);
                db.exec(SyncSql(QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?").arg(table, sets.join(u',')), binds));
            }
        } else {
            names.prepend(QuoteIdent(tableColumns.first()));
            binds.prepend(qlonglong(c.id));
            QStringList marks;
            for (int i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
            db.exec(SyncSql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(u','), marks.join(u',')),
                            binds));
        }
    }
    db.exec(SyncSql(QStringLiteral("UPDATE velora_sync_conflict SET restored=1 WHERE seq=?"), {qlonglong(seq)}));
    step.commit();
}
