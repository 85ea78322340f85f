#pragma once
#include <QByteArray>
#include <QList>
#include <QVariant>

struct sqlite3_value;

/// Writes a changeset in SQLite's session format, for sqlite3changeset_apply:
/// the changes the sync decided to make on this computer's ledger. A value is
/// null (nullptr), a whole number (qlonglong), a number (double), a text
/// (QString) or a blob (QByteArray); an invalid QVariant is "not given" (an
/// unchanged column of an update).
class ChangesetBuilder {
public:
    /// Starts the changes of `table` (a header when the table differs from the last one).
    void table(const QString &name, int columns, const QList<bool> &primaryKey);
    void insert(const QVariantList &values);
    void remove(const QVariantList &oldValues);
    void update(const QVariantList &oldValues, const QVariantList &newValues);
    bool isEmpty() const { return m_changes == 0; }
    int changes() const { return m_changes; }
    QByteArray data() const { return m_data; }

    /// A value of a changeset iterator as a QVariant (invalid for "not given").
    static QVariant fromValue(sqlite3_value *value);

private:
    void record(const QVariantList &values);
    void varint(quint64 v);
    QByteArray m_data;
    QString m_table;
    int m_columns = 0;
    int m_changes = 0;
};
