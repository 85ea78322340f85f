#pragma once
#include "HybridClock.h"
#include "store/SqliteCommitHook.h"

#include <QString>

#include <memory>

class SqliteDb;
struct sqlite3_session;

/// One ledger's side of the family-ledger sync: this computer's identity in
/// the family (computer id, name, id range), its hybrid logical clock, and
/// the capture of every change of the record tables.
///
/// Capture: a SQLite session (sqlite3session_*) watches the record tables of
/// the connection. Just before each outermost COMMIT the session's changeset
/// is written into the outbox table with a new clock stamp, and the stamp
/// into the records' clocks, in the same transaction; so every path that
/// writes records (dialogs, import, undo, settings renames, repeats) is
/// captured, and a kill leaves either the change with its outbox entry or
/// neither. A rolled-back transaction leaves nothing: a changeset holds the
/// difference between the rows as they were and as they are.
///
/// Ids: new records of a shared ledger are numbered by this computer in its
/// own block of ids, so two computers never create the same id. The computer
/// that shared the ledger first keeps the ids 1 … kBlockBase − 1 and with them
/// every id the ledger already had. A computer that joins claims one of the
/// kBlocks blocks of kBlockSize ids above kBlockBase (all below 2^31), one
/// that no computer of the folder claims and that holds no record, and
/// writes the claim into the folder with the join. The claim is settled when
/// every computer of the family that holds a settled block has granted it in
/// its computer.ini; each grants a block only to the first claim of it it
/// sees, so two computers claiming the same block at the same moment are
/// never both settled (SyncFolder::settleClaim). Until then the computer keeps
/// records in its block but sends no change that names an id of it; a claim
/// that is refused takes a fresh block, and its records (never sent) move to
/// it with everything that refers to them, in one transaction. Ledgers that
/// joined in a 100,000,000-id slot keep it.
class SyncLedger : public SqliteCommitHook {
public:
    static constexpr qint64 kRangeSize = 100000000;
    static constexpr int kMaxSlot = 20;
    static constexpr qint64 kBlockBase = kRangeSize;
    static constexpr qint64 kBlockSize = qint64(1) << 20;
    static constexpr int kBlocks = int(((qint64(1) << 31) - kBlockBase) / kBlockSize);
    /// The ids of a block.
    static qint64 BlockLow(int block) { return kBlockBase + qint64(block) * kBlockSize; }
    static qint64 BlockHigh(int block) { return BlockLow(block) + kBlockSize - 1; }

    /// Prepares the sync tables and reads (or makes) this computer's identity.
    /// The connection owns the object once attached (its commit hook).
    explicit SyncLedger(SqliteDb &db);
    ~SyncLedger() override;
    /// A SyncLedger installed as the connection's commit hook.
    static std::shared_ptr<SyncLedger> Attach(const std::shared_ptr<SqliteDb> &db);
    /// Stops capturing and removes the hook.
    void detach();
    /// Creates the sync tables on a ledger (none of them travels).
    static void EnsureSchema(SqliteDb &db);

    SqliteDb &db() const { return *m_db; }
    quint64 node() const { return m_node; }
    QString nodeHex() const;
    QString name() const { return m_name; }
    void setName(const QString &name);
    int slot() const { return m_slot; }
    void setSlot(int slot);
    /// The claimed block (−1: the founder's ids, or a slot of an earlier version).
    int block() const { return m_block; }
    /// When the block was claimed (its stamp decides a contested claim).
    qint64 claimed() const { return m_claimed; }
    /// Claims `block` now, with a new stamp (not settled yet).
    void claimBlock(int block);
    /// Whether the family granted this computer's ids: always for the
    /// founder's ids and an earlier version's slot.
    bool settled() const { return m_block < 0 || m_settled; }
    void setSettled();
    /// The first and last id this computer gives to new records.
    qint64 lowId() const;
    qint64 highId() const;
    HybridClock &clock() { return m_clock; }
    /// Persists the clock (inside a transaction of the caller or on its own).
    void saveClock();

    QString stateValue(const QString &key) const;
    void setStateValue(const QString &key, const QVariant &value);

    // SqliteCommitHook
    void beforeCommit(SqliteDb &db) override;
    void afterRollback(SqliteDb &db) override;
    long long newRecordId(SqliteDb &db, const QString &table) override;
    void connectionClosing(SqliteDb &db) override;

    /// While alive, changes on the connection are not captured (the sync's
    /// own apply of other computers' changes).
    class Pause {
    public:
        explicit Pause(SyncLedger &l);
        ~Pause();
        Pause(const Pause &) = delete;
        Pause &operator=(const Pause &) = delete;

    private:
        SyncLedger &m_l;
    };

    /// Writes the stamps of a local changeset into the records' clocks.
    static void StampChangeset(SqliteDb &db, const QByteArray &changeset, const SyncStamp &stamp);

private:
    void restartSession();
    SqliteDb *m_db;
    sqlite3_session *m_session = nullptr;
    int m_paused = 0;
    quint64 m_node = 0;
    QString m_name;
    int m_slot = 0;
    int m_block = -1;
    qint64 m_claimed = 0;
    bool m_settled = false;
    HybridClock m_clock;
};
