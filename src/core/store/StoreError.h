#pragma once
#include "settings/VeloraError.h"

/// A statement the database refused, or a store operation that could not run.
/// The message is the database engine's own text; `sql` is the statement as
/// the store shows it (SqlText).
class StoreError : public VeloraError {
public:
    StoreError(const QString &message, const QString &sql = {})
        : VeloraError(message), m_sql(sql) {}
    QString sql() const { return m_sql; }

private:
    QString m_sql;
};
