#pragma once
#include "SqlClause.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

/// One connection to a SQLite database file. Statements are prepared from the
/// `sql` form of a clause with its values bound; failures throw StoreError
/// with the engine's own message and the clause's shown text.
class SqliteDb {
public:
    /// Opens (or creates) the file. Throws StoreError when the engine refuses.
    explicit SqliteDb(const QString &path);
    ~SqliteDb();
    SqliteDb(const SqliteDb &) = delete;
    SqliteDb &operator=(const SqliteDb &) = delete;

    QString path() const { return m_path; }
    sqlite3 *handle() const { return m_db; }

    /// Runs a statement that returns no rows; the number of rows it changed.
    int exec(const SqlClause &statement);
    /// Runs a query and calls `row` for each result row.
    void query(const SqlClause &statement, const std::function<void(sqlite3_stmt *)> &row);
    /// The first column of the first row; an invalid QVariant when there is none.
    QVariant scalar(const SqlClause &statement);

    void begin();
    void commit();
    void rollback() noexcept;

    /// Prepares and binds; the caller steps and finalizes.
    sqlite3_stmt *prepare(const SqlClause &statement);
    [[noreturn]] void fail(const SqlClause &statement) const;

    /// A column value as QVariant: null, qlonglong, double or QString.
    static QVariant columnValue(sqlite3_stmt *stmt, int column);

private:
    sqlite3 *m_db = nullptr;
    QString m_path;
};

/// A transaction that rolls back unless committed: a multi-row change either
/// lands whole or not at all.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDb &db) : m_db(db) { m_db.begin(); }
    ~SqliteTransaction() { if (!m_done) m_db.rollback(); }
    void commit() { m_db.commit(); m_done = true; }

private:
    SqliteDb &m_db;
    bool m_done = false;
};
