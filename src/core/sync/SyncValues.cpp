/*
 * Converts record values to and from a tagged byte form, compares them by storage class, and reads
 * a table's columns and one record's values from SQLite. EncodeValues writes a count and then one
 * tag byte per value with its payload. DecodeValues reads that layout back, so both must keep the
 * Tag order and the same QDataStream version. SameValue sorts values into the same six kinds the
 * tags name, so two values are equal only when they would encode under the same tag.
 */
#include "SyncValues.h"

#include "SyncSql.h"
#include "store/SqliteDb.h"

#include <QDataStream>
#include <QIODevice>

namespace {
// Each tag is written as one byte and its number is part of the stored form, so new tags go at the
// end.
enum Tag : quint8 { TagNone, TagNull, TagInt, TagReal, TagText, TagBlob };
}

QByteArray EncodeValues(const QVariantList &values)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_6_4);
    s << qint32(values.size());
    for (const QVariant &v : values) {
        // Bool and UInt become whole numbers and Float becomes a double; every other type, a
        // QString or a QDate alike, falls to text through toString.
        switch (v.typeId()) {
        case QMetaType::UnknownType: s << quint8(TagNone); break;
        case QMetaType::Nullptr: s << quint8(TagNull); break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Bool: s << quint8(TagInt) << qint64(v.toLongLong()); break;
        case QMetaType::Double:
        case QMetaType::Float: s << quint8(TagReal) << v.toDouble(); break;
        case QMetaType::QByteArray: s << quint8(TagBlob) << v.toByteArray(); break;
        default: s << quint8(TagText) << v.toString().toUtf8();
        }
    }
    return out;
}

QVariantList DecodeValues(const QByteArray &bytes)
{
    QVariantList values;
    // An empty array gives an empty list instead of a read of a missing count.
    if (bytes.isEmpty()) return values;
    QDataStream s(bytes);
    s.setVersion(QDataStream::Qt_6_4);
    qint32 count = 0;
    s >> count;
    // A short or damaged array stops the loop once the stream fails, so fewer than count values
    // may come back.
    for (int i = 0; i < count && s.status() == QDataStream::Ok; ++i) {
        quint8 tag = 0;
        s >> tag;
        switch (tag) {
        case TagNull: values << QVariant::fromValue(nullptr); break;
        case TagInt: {
            qint64 n = 0;
            s >> n;
            values << QVariant(qlonglong(n));
            break;
        }
        case TagReal: {
            double d = 0;
            s >> d;
            values << QVariant(d);
            break;
        }
        case TagText:
        case TagBlob: {
            QByteArray b;
            s >> b;
            values << (tag == TagText ? QVariant(QString::fromUtf8(b)) : QVariant(b));
            break;
        }
        // TagNone and any unknown tag come back as an invalid QVariant, the "not given" value.
        default: values << QVariant();
        }
    }
    return values;
}

bool SameValue(const QVariant &a, const QVariant &b)
{
    // The kinds follow the Tag numbers, so 1 (kind 2) and 1.0 (kind 3) differ before any value is
    // compared.
    auto kind = [](const QVariant &v) {
        switch (v.typeId()) {
        case QMetaType::UnknownType: return 0;
        case QMetaType::Nullptr: return 1;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Bool: return 2;
        case QMetaType::Double:
        case QMetaType::Float: return 3;
        case QMetaType::QByteArray: return 5;
        default: return 4;
        }
    };
    const int k = kind(a);
    if (k != kind(b)) return false;
    switch (k) {
    case 0:
    case 1: return true;
    case 2: return a.toLongLong() == b.toLongLong();
    case 3: return a.toDouble() == b.toDouble();
    case 5: return a.toByteArray() == b.toByteArray();
    default: return a.toString() == b.toString();
    }
}

QStringList TableColumns(SqliteDb &db, const QString &table)
{
    QStringList columns;
    // Column 1 of each table_info row holds the column's name.
    db.query(SqlClause::Raw(QStringLiteral("PRAGMA table_info(%1)").arg(QuoteIdent(table))),
             [&](sqlite3_stmt *s) { columns << SqliteDb::columnValue(s, 1).toString(); });
    return columns;
}

QVariantList RowValues(SqliteDb &db, const QString &table, qint64 id, int columns)
{
    QVariantList values;
    // The table's name comes from the program's list of record tables.
    db.query(SyncSql(QStringLiteral("SELECT * FROM %1 WHERE rowid=?").arg(QuoteIdent(table)), {qlonglong(id)}),
             [&](sqlite3_stmt *s) {
                 for (int c = 0; c < columns; ++c) {
                     // Blob columns are read as raw bytes and every other column goes through
                     // columnValue. When no row has this id, the callback never runs and the list
                     // stays empty.
                     if (sqlite3_column_type(s, c) == SQLITE_BLOB) values << QVariant(SyncBlob(s, c));
                     else values << SqliteDb::columnValue(s, c);
                 }
             });
    return values;
}

const QList<RecordLink> &RecordLinks()
{
    // Built once on the first call; each entry is a table, its linking column and the target
    // table.
    static const QList<RecordLink> links{
        {"trans", "sz_id", "shouzhi"},
        {"transrepeat", "transid", "trans"},
    };
    return links;
}
