#pragma once
#include "SqlClause.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;
struct HistoryState;
class SqliteCommitHook;

/// One connection to a SQLite database file. Statements are prepared from the
/// `sql` form of a clause with its values bound; failures throw StoreError
/// with the engine's own message and the clause's shown text.
class SqliteDb {
public:
    enum class Mode {
        Create,    ///< open, or create an empty database
        Existing,  ///< open for reading and writing; a missing file is an error
        ReadOnly,  ///< open for reading only
    };
    /// Opens (or creates) the file. Throws StoreError when the engine refuses.
    explicit SqliteDb(const QString &path, Mode mode = Mode::Create);
    ~SqliteDb();
    /// The one connection of this process to the database file at `path`,
    /// opened on first use and shared by every store on that file while any
    /// of them holds it: the changes of one user action, whichever stores make
    /// them, then run in one transaction (see HistoryStep).
    static std::shared_ptr<SqliteDb> Shared(const QString &path);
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

    /// The problems PRAGMA quick_check (or the full integrity_check) finds,
    /// at most 20; empty when the file is sound. A file that is not a
    /// database at all gives the engine's message.
    QStringList integrityProblems(bool quick);
    /// The number of rows of every table of the database, by name.
    QMap<QString, qint64> tableRowCounts();

    void begin();
    void commit();
    void rollback() noexcept;

    /// Prepares and binds; the caller steps and finalizes.
    sqlite3_stmt *prepare(const SqlClause &statement);
    [[noreturn]] void fail(const SqlClause &statement) const;

    /// A column value as QVariant: null, qlonglong, double or QString.
    static QVariant columnValue(sqlite3_stmt *stmt, int column);

    /// The change history's state on this connection (History.h).
    HistoryState &history();
    /// Installs (or, with null, removes) what runs before each outermost
    /// COMMIT and after each rollback (SqliteCommitHook.h).
    void setCommitHook(std::shared_ptr<SqliteCommitHook> hook) { m_hook = std::move(hook); }
    SqliteCommitHook *commitHook() const { return m_hook.get(); }
    /// The id a new row of `table` gets: from the commit hook (a synced
    /// ledger's own id range), 0 when the engine chooses it as usual.
    long long newRecordId(const QString &table);

    /// Forgets what the connection learnt about the file's tables (kept
    /// statements, the history's checks): the whole file was replaced
    /// underneath it, by a restore.
    void forgetFileState();

private:
    void clearKept();

    sqlite3 *m_db = nullptr;
    QString m_path;
    std::unique_ptr<HistoryState> m_history;
    std::shared_ptr<SqliteCommitHook> m_hook;
    /// Changing statements prepared once, by their SQL text.
    QHash<QString, sqlite3_stmt *> m_kept;
};

/// A transaction that rolls back unless committed: a multi-row change either
/// lands whole or not at all. Inside a transaction already open on the
/// connection it is a savepoint of that transaction: committing it keeps its
/// changes for the outer commit, dropping it undoes only its own.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDb &db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction &) = delete;
    SqliteTransaction &operator=(const SqliteTransaction &) = delete;
    void commit();
    bool nested() const { return m_nested; }

private:
    SqliteDb &m_db;
    bool m_nested = false;
    bool m_done = false;
};
