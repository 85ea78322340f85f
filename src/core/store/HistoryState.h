#pragma once
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

/// What the change history keeps per database connection: the step open on
/// it, the record tables whose triggers were checked, the bound and the
/// history's own prepared statements. Owned by the connection (SqliteDb).
struct HistoryState {
    explicit HistoryState(sqlite3 *connection) : db(connection) {}
    ~HistoryState();
    HistoryState(const HistoryState &) = delete;
    HistoryState &operator=(const HistoryState &) = delete;

    sqlite3 *db;
    /// The history's tables were seen on this connection.
    bool schemaReady = false;
    /// The schema version the checks above were made against.
    long long schemaVersion = -1;
    /// Record tables (lower case) whose triggers match their columns.
    QSet<QString> checkedTables;

    /// Steps open on the connection (nested steps join the outermost).
    int depth = 0;
    /// The open step: where its changes begin, how it is described, and the
    /// newest step when it began.
    long long firstSeq = 0;
    QString view, what;
    long long newestStep = 0, newestLastSeq = 0;
    bool newestUndone = false;
    /// Steps kept; older ones are dropped when a step ends.
    int limit = 1000;

    /// Prepared once per connection, by statement text.
    QHash<QByteArray, sqlite3_stmt *> statements;
};
