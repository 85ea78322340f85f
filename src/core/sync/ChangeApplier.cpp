// Applies a changeset from another computer to the local record tables, deciding column by column
// which side wins by comparing sync stamps. apply walks the incoming changes and, for each, loads
// the row's current values and its RowClock. It settles the insert, update or delete, records
// losing values in velora_sync_conflict through keepLoser, saves the clock, and collects the
// winning changes in a ChangesetBuilder. Only after every change is decided is the built changeset
// applied in one call, and any conflict aborts it. The two defines precede the includes so
// sqlite3.h declares the session and changeset functions.
#define SQLITE_ENABLE_SESSION 1
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include "ChangeApplier.h"

#include "ChangesetBuilder.h"
#include "RowClock.h"
#include "SyncHeld.h"
#include "SyncSql.h"
#include "SyncValues.h"
#include "store/History.h"
#include "store/SqliteDb.h"

#include <sqlite3.h>

#include <QHash>

namespace {

// The decided changes were built against the rows as they stand in this
// transaction: a conflict means the ledger changed underneath, and the whole
// file is left for the next attempt.
int abortOnConflict(void *, int, sqlite3_changeset_iter *) { return SQLITE_CHANGESET_ABORT; }

// Owns the iterator so it is finalized whenever apply leaves, the throws included.
struct Iter {
    sqlite3_changeset_iter *it = nullptr;
    ~Iter() { sqlite3changeset_finalize(it); }
};

QVariant oldValue(sqlite3_changeset_iter *it, int c)
{
    sqlite3_value *v = nullptr;
    sqlite3changeset_old(it, c, &v);
    return ChangesetBuilder::fromValue(v);
}

QVariant newValue(sqlite3_changeset_iter *it, int c)
{
    sqlite3_value *v = nullptr;
    sqlite3changeset_new(it, c, &v);
    return ChangesetBuilder::fromValue(v);
}

} // namespace

ChangeApplier::ChangeApplier(SqliteDb &db, quint64 localNode, const QString &localName)
    : m_db(db), m_localNode(localNode), m_localName(localName)
{
}

void ChangeApplier::keepLoser(const SyncStamp &stamp, const QString &nodeName, const QString &table, qint64 id,
                              const QString &what, const QStringList &columns, const QVariantList &values)
{
    // The name is looked up in order: the given name, then this computer's own name for a local
    // stamp, then the name recorded for the node in velora_sync_applied.
    QString name = nodeName;
    if (name.isEmpty() && stamp.node == m_localNode) name = m_localName;
    if (name.isEmpty() && stamp.node != 0)
        name = m_db.scalar(SyncSql(QStringLiteral("SELECT name FROM velora_sync_applied WHERE node=?"),
                                   {qlonglong(stamp.node)})).toString();
    // The last fallback is 共享之前 for node 0, otherwise the node in hex; node 255 shows as ff.
    if (name.isEmpty()) name = stamp.node == 0 ? QStringLiteral("共享之前") : QString::number(stamp.node, 16);
    m_db.exec(SyncSql(QStringLiteral("INSERT INTO velora_sync_conflict (hlc, node, nodename, tbl, id, what, columns, vals) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                      {qlonglong(stamp.hlc), qlonglong(stamp.node), name, table, qlonglong(id), what,
                       columns.join(u','), EncodeValues(values)}));
    // Counts every kept loser, local or remote.
    ++m_conflicts;
}

void ChangeApplier::apply(const QByteArray &changeset, const SyncStamp &R, const QString &fromName)
{
    Iter iter;
    // The bytes are read in place. A changeset that cannot be opened holds back the whole file.
    if (sqlite3changeset_start(&iter.it, int(changeset.size()), const_cast<char *>(changeset.constData())) != SQLITE_OK)
        throw SyncHeld(QStringLiteral("同步文件中的更改无法读取。"));
    ChangesetBuilder out;
    // Caches each table's column list so TableColumns runs once per table.
    QHash<QString, QStringList> known;
    int rc;
    while ((rc = sqlite3changeset_next(iter.it)) == SQLITE_ROW) {
        const char *tableName = nullptr;
        int n = 0, op = 0, indirect = 0;
        sqlite3changeset_op(iter.it, &tableName, &n, &op, &indirect);
        const QString table = QString::fromUtf8(tableName);
        // Only record tables are applied; changes to any other table are skipped.
        if (!IsRecordTable(table)) continue;
        if (!known.contains(table)) known.insert(table, TableColumns(m_db, table));
        const QStringList &columns = known[table];
        // A column count that differs from the local table holds back the whole file.
        if (columns.size() != n)
            throw SyncHeld(QStringLiteral("%1 的电脑上的表 %2 与本机的不同（%3 列，本机 %4 列）：请在各台电脑上使用同一版本的程序。")
                               .arg(fromName, table)
                               .arg(n)
                               .arg(columns.size()));
        unsigned char *pk = nullptr;
        int pkCount = 0;
        sqlite3changeset_pk(iter.it, &pk, &pkCount);
        QList<bool> keys;
        int keyColumn = 0;
        // keyColumn becomes the first flagged primary-key column; flags 0,1,1 give keyColumn 1.
        for (int c = 0; c < n; ++c) {
            keys << (pk[c] != 0);
            if (pk[c] && !keys.mid(0, c).contains(true)) keyColumn = c;
        }
        // An insert carries only new values, while updates and deletes carry the key in the old
        // image.
        const QVariant key = op == SQLITE_INSERT ? newValue(iter.it, keyColumn) : oldValue(iter.it, keyColumn);
        const qint64 id = key.toLongLong();
        // An empty list means the row does not exist here.
        const QVariantList cur = RowValues(m_db, table, id, n);
        const bool exists = !cur.isEmpty();
        RowClock clock = RowClock::load(m_db, table.toLower(), id);
        // A row with no saved clock counts as alive exactly when it exists here.
        if (!clock.known) clock.alive = exists;
        clock.known = true;
        // Each change read from the file is registered under its table's layout before it is
        // settled.
        out.table(table, n, keys);
        ++m_changes;

        if (op == SQLITE_INSERT) {
            QVariantList v;
            for (int c = 0; c < n; ++c) v << newValue(iter.it, c);
            if (exists) {
                QVariantList oldv, newv;
                QStringList lostLocal, lostRemote;
                QVariantList lostLocalValues, lostRemoteValues;
                SyncStamp localStamp;
                for (int c = 0; c < n; ++c) {
                    // The update to apply starts with only the key in the old image, so it touches
                    // only the columns taken below.
                    oldv << (c == keyColumn ? cur[c] : QVariant());
                    newv << QVariant();
                }
                bool any = false;
                clock.spread(n);
                for (int c = 0; c < n; ++c) {
                    if (c == keyColumn) continue;
                    const SyncStamp lc = clock.column(c);
                    // A newer remote stamp takes the column. A differing local value then loses
                    // and is kept; otherwise a differing remote value is the loser.
                    if (R > lc) {
                        clock.cols[c] = R;
                        if (!SameValue(v[c], cur[c])) {
                            oldv[c] = cur[c];
                            newv[c] = v[c];
                            any = true;
                            lostLocal << columns[c];
                            lostLocalValues << cur[c];
                            // The local loser's stamp is the newest of the column stamps it
                            // overrode.
                            localStamp = std::max(localStamp, lc);
                        }
                    } else if (!SameValue(v[c], cur[c])) {
                        lostRemote << columns[c];
                        lostRemoteValues << v[c];
                    }
                }
                if (R > clock.exist) clock.exist = R;
                if (any) out.update(oldv, newv);
                if (!lostLocal.isEmpty())
                    keepLoser(localStamp, {}, table, id, QStringLiteral("修改"), lostLocal, lostLocalValues);
                if (!lostRemote.isEmpty())
                    keepLoser(R, fromName, table, id, QStringLiteral("修改"), lostRemote, lostRemoteValues);
            } else if (R > clock.exist) {
                // New, or back after a deletion: each column takes its latest value.
                const bool wasDeleted = !clock.alive && clock.exist.hlc != 0 && clock.exist.node != R.node;
                const SyncStamp deletedAt = clock.exist;
                clock.spread(n);
                QVariantList values;
                for (int c = 0; c < n; ++c) {
                    // A non-key column changed after R while the row was absent keeps its tomb
                    // value instead of the inserted one.
                    const bool tombWins = c != keyColumn && c < clock.tomb.size() && clock.tomb[c].isValid() &&
                                          clock.column(c) > R;
                    values << (tombWins ? clock.tomb[c] : v[c]);
                    if (!tombWins) clock.cols[c] = R;
                }
                out.insert(values);
                clock.alive = true;
                clock.exist = R;
                // The row is alive again, so the saved tomb values are dropped.
                clock.tomb.clear();
                if (wasDeleted) keepLoser(deletedAt, {}, table, id, QStringLiteral("删除"), {}, {});
            } else {
                // A later deletion stands; the values wait in its tomb.
                clock.spread(n);
                while (clock.tomb.size() < n) clock.tomb << QVariant();
                // Only columns whose stamp is older than R take the remote value into the tomb,
                // ready for a later insert.
                for (int c = 0; c < n; ++c)
                    if (R > clock.column(c)) {
                        clock.cols[c] = R;
                        clock.tomb[c] = v[c];
                    }
                // The whole insert is recorded as lost under 新增.
                keepLoser(R, fromName, table, id, QStringLiteral("新增"), columns, v);
            }
        } else if (op == SQLITE_UPDATE) {
            QList<int> changed;
            QVariantList o, nv;
            for (int c = 0; c < n; ++c) {
                o << oldValue(iter.it, c);
                nv << newValue(iter.it, c);
                // changed lists the non-key columns for which the update carries a new value.
                if (c != keyColumn && nv[c].isValid()) changed << c;
            }
            clock.spread(n);
            if (exists) {
                QVariantList oldv, newv;
                for (int c = 0; c < n; ++c) {
                    oldv << (c == keyColumn ? cur[c] : QVariant());
                    newv << QVariant();
                }
                QStringList lostLocal, lostRemote;
                QVariantList lostLocalValues, lostRemoteValues;
                SyncStamp localStamp;
                bool any = false;
                for (int c : changed) {
                    const SyncStamp lc = clock.column(c);
                    if (R > lc) {
                        clock.cols[c] = R;
                        if (!SameValue(nv[c], cur[c])) {
                            oldv[c] = cur[c];
                            newv[c] = nv[c];
                            any = true;
                            // A value the other computer had not seen when it changed the column.
                            if (!SameValue(o[c], cur[c])) {
                                lostLocal << columns[c];
                                lostLocalValues << cur[c];
                                localStamp = std::max(localStamp, lc);
                            }
                        }
                    } else if (!SameValue(nv[c], cur[c])) {
                        lostRemote << columns[c];
                        lostRemoteValues << nv[c];
                    }
                }
                // The update applies only the columns taken from the remote side.
                if (any) out.update(oldv, newv);
                if (!lostLocal.isEmpty())
                    keepLoser(localStamp, {}, table, id, QStringLiteral("修改"), lostLocal, lostLocalValues);
                if (!lostRemote.isEmpty())
                    keepLoser(R, fromName, table, id, QStringLiteral("修改"), lostRemote, lostRemoteValues);
            } else {
                // Deleted here, or its insert has not arrived yet: the values
                // wait with the record's clocks.
                while (clock.tomb.size() < n) clock.tomb << QVariant();
                QStringList lost;
                QVariantList lostValues;
                for (int c : changed)
                    if (R > clock.column(c)) {
                        clock.cols[c] = R;
                        clock.tomb[c] = nv[c];
                        lost << columns[c];
                        lostValues << nv[c];
                    }
                clock.tomb[keyColumn] = key;
                clock.alive = false;
                // The values are reported lost only when an existence stamp older than R is on
                // record and some column was taken. With hlc 0 no existence has been recorded.
                if (clock.exist.hlc != 0 && clock.exist < R && !lost.isEmpty())
                    keepLoser(R, fromName, table, id, QStringLiteral("修改"), lost, lostValues);
            }
        } else if (op == SQLITE_DELETE) {
            QVariantList o;
            for (int c = 0; c < n; ++c) o << oldValue(iter.it, c);
            clock.spread(n);
            // The delete wins only over an older existence stamp. It removes the row as it stands
            // here, and the tomb keeps those values.
            if (exists && R > clock.exist) {
                QStringList unseen;
                SyncStamp localStamp;
                for (int c = 0; c < n; ++c)
                    if (!SameValue(o[c], cur[c])) {
                        unseen << columns[c];
                        localStamp = std::max(localStamp, clock.column(c));
                    }
                out.remove(cur);
                clock.alive = false;
                clock.exist = R;
                clock.tomb = cur;
                // The record as it stood here, with changes the deleting computer had not seen.
                if (!unseen.isEmpty()) keepLoser(localStamp, {}, table, id, QStringLiteral("修改"), columns, cur);
            } else if (exists) {
                // The row's existence is newer than the delete, so the delete loses and is
                // recorded under 删除.
                keepLoser(R, fromName, table, id, QStringLiteral("删除"), {}, {});
            } else {
                // The row is already absent, so only the clocks move. An existing tomb keeps its
                // earlier values.
                if (R > clock.exist) clock.exist = R;
                if (clock.tomb.isEmpty()) clock.tomb = o;
                clock.alive = false;
            }
        }
        // The clock is saved for every change, even when nothing was added to out.
        clock.save(m_db, table.toLower(), id);
    }
    // Iteration ended on an error rather than at the end of the changeset.
    if (rc != SQLITE_DONE) throw SyncHeld(QStringLiteral("同步文件中的更改无法读取。"));
    // With no decided change, nothing is applied.
    if (out.isEmpty()) return;
    const QByteArray bytes = out.data();
    // With a null filter every table in the built changeset is applied. The handler turns any
    // conflict into an abort.
    if (sqlite3changeset_apply(m_db.handle(), int(bytes.size()), const_cast<char *>(bytes.constData()), nullptr,
                               abortOnConflict, nullptr) != SQLITE_OK)
        throw StoreError(QString::fromUtf8(sqlite3_errmsg(m_db.handle())), QStringLiteral("sqlite3changeset_apply"));
}
