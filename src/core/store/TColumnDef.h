#pragma once
#include <QString>
#include <QVariant>

/// One column of a table definition, with the column's current value in the store.
struct TColumnDef {
    QString Name;    ///< at most 30 characters
    QString SqlType; ///< at most 20 characters
    QString Option1, Option2, Option3; ///< at most 20 characters each
    QString Option4;
    /// Empty (invalid QVariant), null (nullptr), a text, a whole number, a number or a date.
    QVariant Value;
    bool InSelect = true;

    /// A column with Option2 is the table's automatic key: never written.
    bool IsAutoKey() const { return !Option2.isEmpty(); }
};

// Conversions of a column value.
inline QVariant NullValue() { return QVariant::fromValue(nullptr); }
inline bool IsNullValue(const QVariant &v) { return v.typeId() == QMetaType::Nullptr; }
/// Empty counts as empty text, as 0 and as 30 December 1899.
inline bool IsEmptyValue(const QVariant &v) { return !v.isValid(); }
/// The value as a number; false when it is a text that is no number.
bool ValueAsNumber(const QVariant &v, double &out);
/// The value as a date: a date, a "YYYY-MM-DD" text, or a serial number.
QDate ValueAsDate(const QVariant &v);
