#pragma once
#include <QString>

class SqliteDb;

/// What a connection calls around its own transactions. The family-ledger
/// sync (src/core/sync) installs one on a ledger that is joined to a sync
/// folder: it writes each transaction's changes into its outbox inside the
/// same transaction, and gives new rows ids of this computer's own range.
class SqliteCommitHook {
public:
    virtual ~SqliteCommitHook() = default;
    /// Runs inside the outermost transaction, just before its COMMIT; a throw
    /// makes the commit fail (the caller rolls everything back).
    virtual void beforeCommit(SqliteDb &db) = 0;
    /// The outermost transaction was rolled back.
    virtual void afterRollback(SqliteDb &db) = 0;
    /// The id a new row of `table` is to get, or 0 to let the engine choose.
    virtual long long newRecordId(SqliteDb &db, const QString &table) = 0;
    /// The connection is about to close: let go of everything tied to it.
    virtual void connectionClosing(SqliteDb &db) = 0;
};
