/*
 * Serialises changes byte by byte into SQLite's session changeset format. table writes a header
 * only when the table or column count changes, so consecutive changes of one table share it;
 * insert, remove and update then append an operation byte, a zero indirect flag and one record of
 * values (two for update, old then new). fromValue goes the other way, from an iterator value to
 * the QVariant kinds record expects.
 */
#include "ChangesetBuilder.h"

#include <sqlite3.h>

#include <cstring>

void ChangesetBuilder::varint(quint64 v)
{
    // SQLite's variable-length integer: 7 bits a byte, most significant first.
    char buf[10];
    int n = 0;
    do {
        buf[n++] = char(v & 0x7f);
        v >>= 7;
    } while (v && n < 9);
    for (int i = n - 1; i >= 0; --i) m_data.append(char(buf[i] | (i ? 0x80 : 0)));
}

void ChangesetBuilder::table(const QString &name, int columns, const QList<bool> &primaryKey)
{
    if (name == m_table && columns == m_columns) return;
    m_table = name;
    m_columns = columns;
    m_data.append('T');
    varint(quint64(columns));
    int position = 0;
    // Each key column gets its 1-based place among the key columns, others 0: keys true, false,
    // true give the bytes 1, 0, 2.
    for (int c = 0; c < columns; ++c) m_data.append(char(c < primaryKey.size() && primaryKey[c] ? ++position : 0));
    m_data.append(name.toUtf8());
    m_data.append('\0');
}

void ChangesetBuilder::record(const QVariantList &values)
{
    for (int c = 0; c < m_columns; ++c) {
        // Values past the end of the list count as not given.
        const QVariant v = c < values.size() ? values[c] : QVariant();
        auto eight = [this](quint64 bits) {
            for (int s = 56; s >= 0; s -= 8) m_data.append(char((bits >> s) & 0xff));
        };
        switch (v.typeId()) {
        // Type byte 0 is a not-given value: an unchanged column of an update.
        case QMetaType::UnknownType: m_data.append('\0'); break;
        case QMetaType::Nullptr: m_data.append(char(SQLITE_NULL)); break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Bool:
            m_data.append(char(SQLITE_INTEGER));
            // Written as eight bytes, most significant first, as are the bits of a float below.
            eight(quint64(v.toLongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float: {
            m_data.append(char(SQLITE_FLOAT));
            const double d = v.toDouble();
            quint64 bits;
            std::memcpy(&bits, &d, sizeof bits);
            eight(bits);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            m_data.append(char(SQLITE_BLOB));
            varint(quint64(b.size()));
            m_data.append(b);
            break;
        }
        default: {
            const QByteArray t = v.toString().toUtf8();
            m_data.append(char(SQLITE_TEXT));
            varint(quint64(t.size()));
            m_data.append(t);
        }
        }
    }
}

void ChangesetBuilder::insert(const QVariantList &values)
{
    m_data.append(char(SQLITE_INSERT)).append('\0');
    record(values);
    ++m_changes;
}

void ChangesetBuilder::remove(const QVariantList &oldValues)
{
    m_data.append(char(SQLITE_DELETE)).append('\0');
    record(oldValues);
    ++m_changes;
}

void ChangesetBuilder::update(const QVariantList &oldValues, const QVariantList &newValues)
{
    m_data.append(char(SQLITE_UPDATE)).append('\0');
    record(oldValues);
    record(newValues);
    ++m_changes;
}

QVariant ChangesetBuilder::fromValue(sqlite3_value *value)
{
    // A missing value becomes an invalid QVariant (not given), distinct from SQL NULL, which
    // becomes a nullptr variant.
    if (!value) return {};
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_value_int64(value)));
    case SQLITE_FLOAT: return QVariant(sqlite3_value_double(value));
    case SQLITE_NULL: return QVariant::fromValue(nullptr);
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_value_blob(value)), sqlite3_value_bytes(value)));
    default:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(value)),
                                          sqlite3_value_bytes(value)));
    }
}
