/*
 * Reads the rows of velora_sync_conflict into SyncConflict values, formats them for display, and
 * writes a chosen lost version back into the ledger. Restore builds on List: it finds the row by
 * seq and then takes one of two routes. A setting goes back to its file through
 * SyncSettings::RestoreValue. A record is rebuilt with DELETE, UPDATE or INSERT inside one
 * HistoryStep. Both routes end by setting restored=1 on the conflict row. timeText and valuesText
 * format a conflict, and use SettingPlace and ShownValue to turn settings keys and numbers into
 * readable text.
 */
#include "SyncConflicts.h"

#include "HybridClock.h"
#include "SyncSettings.h"
#include "SyncSql.h"
#include "SyncValues.h"
#include "store/History.h"
#include "store/SqliteDb.h"
#include "store/StoreError.h"
#include "store/StoreGrid.h"
#include "money/NumberFormat.h"
#include "store/TColumnDef.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QHash>
#include <QFileInfo>

QString SyncConflict::timeText() const
{
    // A stamp of 0 means the version has no clock time, so a fixed label is shown instead of the
    // epoch.
    if (hlc == 0) return QStringLiteral("共享之前");
    // HybridClock::millis takes the wall-clock milliseconds out of the hybrid stamp, and QDateTime
    // shows them in local time.
    return QDateTime::fromMSecsSinceEpoch(HybridClock::millis(hlc)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

namespace {

// A settings key as a family knows it: "支出子类列表 第 19 项" rather than
// "list.ini|shouzhi_zhichu|s19".
QString SettingPlace(const QString &where)
{
    const QStringList p = where.split(u'|');
    // Only a key with exactly three parts (file, section, key) is translated; anything else is
    // shown unchanged.
    if (p.size() != 3) return where;
    static const QHash<QString, QString> lists{
        {QStringLiteral("shouzhi_zhichu"), QStringLiteral("支出子类列表")},
        {QStringLiteral("shouzhi_shouru"), QStringLiteral("收入子类列表")},
        {QStringLiteral("shouzhi_paymode"), QStringLiteral("支付方式列表")},
        {QStringLiteral("shouzhi_cartype"), QStringLiteral("卡种列表")},
        {QStringLiteral("shouzhi_applyto"), QStringLiteral("分配到列表")},
        {QStringLiteral("shouzhi_currencymark"), QStringLiteral("外币列表")},
        {QStringLiteral("trans_transkind"), QStringLiteral("转账类别列表")},
    };
    // Example: "list.ini|shouzhi_zhichu|s19" gives section "shouzhi_zhichu" and key "s19".
    const QString &section = p[1], &key = p[2];
    const auto list = lists.constFind(section);
    if (p[0] == QLatin1String("list.ini") && list != lists.cend()) {
        if (key == QLatin1String("count")) return *list + QStringLiteral(" 项数");
        bool ok = false;
        // mid(1) drops the leading letter, so "s19" gives n = 19. A key such as "sx" fails toInt
        // and falls through to the generic form below.
        const int n = key.mid(1).toInt(&ok);
        if (key.startsWith(u's') && ok) return *list + QStringLiteral(" 第 %1 项").arg(n);
    }
    // This fallback covers unknown files and sections and keys in neither the "count" nor the
    // "s<n>" form. It reads as "file [section] key".
    return QStringLiteral("%1 [%2] %3").arg(p[0], section, key);
}

QString ShownValue(const QString &field, const QVariant &v)
{
    // A stored SQL NULL arrives as a Nullptr-typed variant. An invalid variant means the version
    // carried no value for that column.
    if (v.typeId() == QMetaType::Nullptr) return QStringLiteral("（空）");
    if (!v.isValid()) return QStringLiteral("（无）");
    const QString format = FieldFormat(field);
    double x = 0;
    // Numbers get the field's display format only when the field has one and the value is not
    // already text. Strings always go through ValueText unchanged.
    if (!format.isEmpty() && v.typeId() != QMetaType::QString && ValueAsNumber(v, x)) return FormatNumber(x, format);
    return ValueText(v);
}

} // namespace

QString SyncConflict::valuesText() const
{
    // A deletion has no values worth listing.
    if (what == QStringLiteral("删除")) return QStringLiteral("删除这条记录");
    QStringList parts;
    // Settings conflicts store "file|section|key" places in columns instead of field names.
    const bool setting = table == QString::fromUtf8(SyncSettings::kTable);
    // Columns and values are paired by position and cut to the shorter list.
    for (int i = 0; i < columns.size() && i < values.size(); ++i) {
        if (setting) parts << SettingPlace(columns[i]) + QStringLiteral("：") + ShownValue({}, values[i]);
        else parts << FieldHeading(columns[i]) + u' ' + ShownValue(columns[i], values[i]);
    }
    return parts.join(QStringLiteral("；"));
}

QList<SyncConflict> SyncConflicts::List(SqliteDb &db)
{
    QList<SyncConflict> out;
    // Descending seq puts the newest conflict first.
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
                 // Splitting an empty string would give one empty name, so an empty text leaves
                 // the list empty.
                 if (!cols.isEmpty()) c.columns = cols.split(u',');
                 // The value blob decodes to a list that lines up position by position with
                 // columns.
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
    // An unknown seq throws instead of doing nothing.
    if (!found) throw StoreError(QStringLiteral("同步冲突列表中没有这一项。"));
    if (c.table == QString::fromUtf8(SyncSettings::kTable)) {
        // A setting: written back to its file; the next look sends it on.
        SyncSettings::RestoreValue(QFileInfo(db.path()).absolutePath(), c.columns.value(0), c.values.value(0));
        db.exec(SyncSql(QStringLiteral("UPDATE velora_sync_conflict SET restored=1 WHERE seq=?"), {qlonglong(seq)}));
        return;
    }
    // The table name comes from stored data, so it is checked before it can appear in SQL.
    if (!IsRecordTable(c.table)) throw StoreError(QStringLiteral("表 %1 不是记录表。").arg(c.table));
    // The first catalogue column is taken as the record's key column below.
    const QStringList tableColumns = TableColumns(db, c.table);
    HistoryStep step(db, RecordTableView(c.table), QStringLiteral("恢复同步冲突中的版本"));
    // A row counts as present when RowValues returns any values for its id.
    const bool exists = !RowValues(db, c.table, c.id, tableColumns.size()).isEmpty();
    // Identifiers only from the table's own catalogue.
    const QString table = QuoteIdent(c.table);
    if (c.what == QStringLiteral("删除")) {
        // A row that is already gone needs no delete, but the conflict is still marked restored.
        if (exists) db.exec(SyncSql(QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(table), {qlonglong(c.id)}));
    } else {
        QStringList names;
        QVariantList binds;
        for (int i = 0; i < c.columns.size() && i < c.values.size(); ++i) {
            // Columns the table no longer has, and columns the version did not carry (invalid
            // values), are left out so the SQL never names a missing column.
            if (!tableColumns.contains(c.columns[i]) || !c.values[i].isValid()) continue;
            // The row is addressed by rowid, so its key is never rewritten.
            if (c.columns[i] == tableColumns.first()) continue; // the key stays
            names << QuoteIdent(c.columns[i]);
            binds << c.values[i];
        }
        if (exists) {
            // If no column survives the filter, an existing row is left as it is.
            if (!names.isEmpty()) {
                QStringList sets;
                for (const QString &n : names) sets << n + QStringLiteral("=?");
                // The id goes last to match the placeholder in WHERE rowid=?.
                binds << qlonglong(c.id);
                db.exec(SyncSql(QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?").arg(table, sets.join(u',')), binds));
            }
        } else {
            // Example: surviving columns 金额 and 备注 give INSERT INTO t (key,金额,备注) VALUES (?,?,?)
            // with binds [id, v1, v2]. The record comes back under its old id.
            names.prepend(QuoteIdent(tableColumns.first()));
            binds.prepend(qlonglong(c.id));
            QStringList marks;
            for (int i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
            db.exec(SyncSql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(u','), marks.join(u',')),
                            binds));
        }
    }
    // The restored flag is set inside the same history step as the data change, and both commit
    // together.
    db.exec(SyncSql(QStringLiteral("UPDATE velora_sync_conflict SET restored=1 WHERE seq=?"), {qlonglong(seq)}));
    step.commit();
}
