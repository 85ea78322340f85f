/*
 * Keeps one velora_sync_row entry per record: load fills a RowClock from it, save writes it back
 * whole. The stamps are packed with QDataStream as the existence stamp, a count and one stamp per
 * column; tomb values go through EncodeValues.
 */
#include "RowClock.h"

#include "SyncSql.h"
#include "SyncValues.h"
#include "store/SqliteDb.h"

#include <sqlite3.h>

#include <QDataStream>
#include <QIODevice>

namespace {

QByteArray encode(const RowClock &r)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_6_4);
    s << qint64(r.exist.hlc) << quint64(r.exist.node) << qint32(r.cols.size());
    for (const SyncStamp &c : r.cols) s << qint64(c.hlc) << quint64(c.node);
    return out;
}

void decode(const QByteArray &in, RowClock &r)
{
    QDataStream s(in);
    s.setVersion(QDataStream::Qt_6_4);
    qint64 h = 0;
    quint64 n = 0;
    qint32 count = 0;
    s >> h >> n >> count;
    r.exist = {h, n};
    r.cols.clear();
    // Stops at the first read error, keeping the stamps read so far.
    for (int i = 0; i < count && s.status() == QDataStream::Ok; ++i) {
        s >> h >> n;
        r.cols << SyncStamp{h, n};
    }
}

} // namespace

void RowClock::spread(int columns)
{
    while (cols.size() < columns) cols << exist;
}

// Spreads first so the other columns keep the shared stamp: with cols empty and exist {5,1},
// setColumn(2, {9,2}, 4) leaves {5,1}, {5,1}, {9,2}, {5,1}.
void RowClock::setColumn(int c, const SyncStamp &s, int columns)
{
    spread(columns);
    cols[c] = s;
}

RowClock RowClock::load(SqliteDb &db, const QString &table, qint64 id)
{
    // With no entry the defaults stand: not known, alive, all stamps zero.
    RowClock r;
    db.query(SyncSql(QStringLiteral("SELECT alive, clocks, tomb FROM velora_sync_row WHERE tbl=? AND id=?"),
                            {table, qlonglong(id)}),
             [&](sqlite3_stmt *s) {
                 r.known = true;
                 r.alive = sqlite3_column_int(s, 0) != 0;
                 decode(SyncBlob(s, 1), r);
                 r.tomb = DecodeValues(SyncBlob(s, 2));
             });
    return r;
}

void RowClock::save(SqliteDb &db, const QString &table, qint64 id) const
{
    // The tomb is stored only for a deleted record; a live one gets NULL.
    db.exec(SyncSql(QStringLiteral("INSERT OR REPLACE INTO velora_sync_row (tbl, id, alive, clocks, tomb) "
                                          "VALUES (?, ?, ?, ?, ?)"),
                           {table, qlonglong(id), alive ? 1 : 0, encode(*this),
                            alive ? QVariant::fromValue(nullptr) : QVariant(EncodeValues(tomb))}));
}
