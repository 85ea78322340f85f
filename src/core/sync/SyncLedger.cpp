// Keeps this computer's sync identity (node, name, slot or block, claim, clock) in
// velora_sync_state and captures local changes to the record tables. A SQLite session watches the
// connection; beforeCommit takes its changeset, writes a clock stamp into each touched row's
// RowClock and queues the changeset in the outbox, all inside the committing transaction, then
// starts a fresh session for the next transaction. Rollbacks, Pause and closing the connection
// each drop or restart the session. newRecordId hands out ids inside this computer's block or
// slot. Both macros are defined before sqlite3.h is included because that header declares the
// session API only when both are defined.
#define SQLITE_ENABLE_SESSION 1
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include "SyncLedger.h"

#include "ChangesetBuilder.h"
#include "RowClock.h"
#include "SyncSql.h"
#include "store/History.h"
#include "store/SqliteDb.h"
#include "store/StoreError.h"

#include <sqlite3.h>

#include <QRandomGenerator>

namespace {

// Table filter for the session: a nonzero return is what makes a table's changes captured, so only
// tables IsRecordTable accepts ever enter a changeset.
int recordTablesOnly(void *, const char *table) { return IsRecordTable(QString::fromUtf8(table)) ? 1 : 0; }

} // namespace

void SyncLedger::EnsureSchema(SqliteDb &db)
{
    // Every statement uses IF NOT EXISTS, so EnsureSchema can run on each open and on a ledger
    // that already has some or all of these tables.
    const char *ddl[] = {
        // This computer's identity and clock.
        "CREATE TABLE IF NOT EXISTS velora_sync_state (key TEXT PRIMARY KEY, value)",
        // Changes captured at commit and not yet written to the folder.
        "CREATE TABLE IF NOT EXISTS velora_sync_outbox (seq INTEGER PRIMARY KEY AUTOINCREMENT, hlc INTEGER NOT NULL, "
        "kind INTEGER NOT NULL, payload BLOB NOT NULL)",
        // How far every other computer's files are applied here.
        "CREATE TABLE IF NOT EXISTS velora_sync_applied (node INTEGER PRIMARY KEY, upto INTEGER NOT NULL, name TEXT)",
        // Every record's change stamps (RowClock).
        "CREATE TABLE IF NOT EXISTS velora_sync_row (tbl TEXT NOT NULL, id INTEGER NOT NULL, alive INTEGER NOT NULL, "
        "clocks BLOB, tomb BLOB, PRIMARY KEY (tbl, id)) WITHOUT ROWID",
        // The settings that travel, as last known, with their stamps.
        "CREATE TABLE IF NOT EXISTS velora_sync_setting (file TEXT NOT NULL, section TEXT NOT NULL, key TEXT NOT NULL, "
        "value TEXT, hlc INTEGER NOT NULL, node INTEGER NOT NULL, PRIMARY KEY (file, section, key)) WITHOUT ROWID",
        // Blocks of ids this computer granted to the first claim of each it saw.
        "CREATE TABLE IF NOT EXISTS velora_sync_grant (block INTEGER PRIMARY KEY, node INTEGER NOT NULL, claimed INTEGER NOT NULL)",
        // Computers the family said have left for good (their files are waited for no more).
        "CREATE TABLE IF NOT EXISTS velora_sync_left (node INTEGER PRIMARY KEY, at INTEGER NOT NULL, name TEXT)",
        // Versions that lost to a later change on another computer (同步冲突).
        "CREATE TABLE IF NOT EXISTS velora_sync_conflict (seq INTEGER PRIMARY KEY, hlc INTEGER NOT NULL, "
        "node INTEGER NOT NULL, nodename TEXT, tbl TEXT NOT NULL, id INTEGER NOT NULL, what TEXT NOT NULL, "
        "columns TEXT NOT NULL, vals BLOB, restored INTEGER NOT NULL DEFAULT 0)",
    };
    for (const char *d : ddl) db.exec(SqlClause::Raw(QString::fromLatin1(d)));
}

SyncLedger::SyncLedger(SqliteDb &db) : m_db(&db)
{
    EnsureSchema(db);
    // The node is stored as hex text; a missing, unparsable or zero value makes a new one.
    bool ok = false;
    m_node = stateValue(QStringLiteral("node")).toULongLong(&ok, 16);
    if (!ok || m_node == 0) {
        // 62 random bits: positive as an SQLite integer, unique among a family's computers.
        m_node = (QRandomGenerator::system()->generate64() >> 2) | 1;
        // Persisted at once so the same node is read back on every later open.
        setStateValue(QStringLiteral("node"), nodeHex());
    }
    m_name = stateValue(QStringLiteral("name"));
    // A missing slot reads as 0, the founder's range.
    m_slot = stateValue(QStringLiteral("slot")).toInt();
    bool claimed = false;
    // A missing or non-numeric value fails toInt, so m_block becomes −1 (no block); a stored "0"
    // is the real block 0.
    m_block = stateValue(QStringLiteral("block")).toInt(&claimed);
    if (!claimed) m_block = -1;
    m_claimed = stateValue(QStringLiteral("claimed")).toLongLong();
    // A block claimed by an earlier version of the program went out unasked.
    const QString settled = stateValue(QStringLiteral("settled"));
    // Only a stored "0", which claimBlock writes, leaves the block unsettled.
    m_settled = settled.isEmpty() || settled == QLatin1String("1");
    // The clock resumes from the last persisted stamp, so new ticks come after every stamp this
    // computer already gave out.
    m_clock = HybridClock(stateValue(QStringLiteral("hlc")).toLongLong());
}

SyncLedger::~SyncLedger()
{
    if (m_session) sqlite3session_delete(m_session);
}

std::shared_ptr<SyncLedger> SyncLedger::Attach(const std::shared_ptr<SqliteDb> &db)
{
    // The session is created before the hook is installed, so the first commit after Attach
    // already has a session to read.
    auto ledger = std::make_shared<SyncLedger>(*db);
    ledger->restartSession();
    db->setCommitHook(ledger);
    return ledger;
}

void SyncLedger::detach()
{
    if (m_session) sqlite3session_delete(m_session);
    m_session = nullptr;
    // Only this object is removed as the hook, never another one; no member is touched after this
    // call.
    if (m_db && m_db->commitHook() == this) m_db->setCommitHook(nullptr); // may destroy this
}

// The session belongs to the closing handle, so it is deleted now; m_db is cleared so a later
// restartSession returns without touching the connection.
void SyncLedger::connectionClosing(SqliteDb &)
{
    if (m_session) sqlite3session_delete(m_session);
    m_session = nullptr;
    m_db = nullptr;
}

// Always 16 zero-padded hex digits, e.g. node 0x2a gives "000000000000002a", which the constructor
// parses back with base 16.
QString SyncLedger::nodeHex() const { return QStringLiteral("%1").arg(m_node, 16, 16, QLatin1Char('0')); }

QString SyncLedger::stateValue(const QString &key) const
{
    return m_db->scalar(SyncSql(QStringLiteral("SELECT value FROM velora_sync_state WHERE key=?"), {key})).toString();
}

void SyncLedger::setStateValue(const QString &key, const QVariant &value)
{
    m_db->exec(SyncSql(QStringLiteral("INSERT OR REPLACE INTO velora_sync_state (key, value) VALUES (?, ?)"), {key, value}));
}

void SyncLedger::setName(const QString &name)
{
    m_name = name;
    setStateValue(QStringLiteral("name"), name);
}

void SyncLedger::setSlot(int slot)
{
    m_slot = slot;
    setStateValue(QStringLiteral("slot"), slot);
}

// The claim's stamp is a fresh tick; the clock is saved because that tick moved it on.
void SyncLedger::claimBlock(int block)
{
    m_block = block;
    m_claimed = m_clock.tick();
    m_settled = false;
    setStateValue(QStringLiteral("settled"), 0);
    setStateValue(QStringLiteral("block"), block);
    setStateValue(QStringLiteral("claimed"), qlonglong(m_claimed));
    saveClock();
}

void SyncLedger::setSettled()
{
    m_settled = true;
    setStateValue(QStringLiteral("settled"), 1);
}

// A block wins over the slot. Slot 0 starts at 1 rather than 0; slot 3 gives 300,000,000 …
// 399,999,999. Block 5 gives 100,000,000 + 5 × 1,048,576 = 105,242,880 up to 106,291,455.
qint64 SyncLedger::lowId() const
{
    if (m_block >= 0) return BlockLow(m_block);
    return m_slot == 0 ? 1 : qint64(m_slot) * kRangeSize;
}

qint64 SyncLedger::highId() const { return m_block >= 0 ? BlockHigh(m_block) : qint64(m_slot + 1) * kRangeSize - 1; }

void SyncLedger::saveClock() { setStateValue(QStringLiteral("hlc"), qlonglong(m_clock.last())); }

// Any old session is dropped, so changes it saw and not yet taken are gone. While paused the new
// session starts disabled, so the sync's own applies are not captured.
void SyncLedger::restartSession()
{
    if (!m_db) return;
    if (m_session) sqlite3session_delete(m_session);
    m_session = nullptr;
    if (sqlite3session_create(m_db->handle(), "main", &m_session) != SQLITE_OK)
        throw StoreError(QString::fromUtf8(sqlite3_errmsg(m_db->handle())), QStringLiteral("sqlite3session_create"));
    sqlite3session_table_filter(m_session, recordTablesOnly, nullptr);
    // Passing nullptr attaches every table; the filter then keeps only record tables.
    sqlite3session_attach(m_session, nullptr);
    if (m_paused) sqlite3session_enable(m_session, 0);
}

void SyncLedger::beforeCommit(SqliteDb &db)
{
    // Nothing is queued when paused, when there is no session, or when no record table changed.
    if (!m_session || m_paused || sqlite3session_isempty(m_session)) return;
    int size = 0;
    void *bytes = nullptr;
    if (sqlite3session_changeset(m_session, &size, &bytes) != SQLITE_OK) {
        sqlite3_free(bytes);
        throw StoreError(QString::fromUtf8(sqlite3_errmsg(db.handle())), QStringLiteral("sqlite3session_changeset"));
    }
    const QByteArray changeset(static_cast<const char *>(bytes), size);
    sqlite3_free(bytes);
    // The next transaction starts from what this one leaves.
    restartSession();
    if (changeset.isEmpty()) return; // every change was taken back
    // One tick per commit: every row of this changeset shares the same stamp, and the outbox row
    // carries it too.
    const SyncStamp stamp{m_clock.tick(), m_node};
    StampChangeset(db, changeset, stamp);
    db.exec(SyncSql(QStringLiteral("INSERT INTO velora_sync_outbox (hlc, kind, payload) VALUES (?, 0, ?)"),
                    {qlonglong(stamp.hlc), changeset}));
    // The clock is saved inside the same transaction, so a kill keeps or loses stamp, clock and
    // outbox row together.
    saveClock();
}

void SyncLedger::afterRollback(SqliteDb &)
{
    // Nothing of a rolled-back transaction remains; neither does anything the
    // session saw of it.
    if (!m_paused) restartSession();
}

// Other tables get 0 here.
long long SyncLedger::newRecordId(SqliteDb &db, const QString &table)
{
    if (!IsRecordTable(table)) return 0;
    const qint64 low = lowId(), high = highId();
    // After the highest id of the range ever used: in the table, among the
    // deleted records the sync remembers, and the engine's own counter.
    qint64 top = low - 1;
    // Each source that finds a value in the range can only raise top; with none, top stays low − 1
    // and the first id given is low.
    auto take = [&](const SqlClause &q) {
        const QVariant v = db.scalar(q);
        if (v.isValid() && !v.isNull()) top = std::max(top, qint64(v.toLongLong()));
    };
    take(SyncSql(QStringLiteral("SELECT max(rowid) FROM %1 WHERE rowid BETWEEN ? AND ?").arg(QuoteIdent(table)),
                 {qlonglong(low), qlonglong(high)}));
    // Counting ids of records the sync still remembers keeps an id that was deleted from being
    // handed to a new record. Example: table max 105,242,900, remembered max 105,242,950, no
    // counter, so 105,242,951.
    take(SyncSql(QStringLiteral("SELECT max(id) FROM velora_sync_row WHERE tbl=? AND id BETWEEN ? AND ?"),
                 {table.toLower(), qlonglong(low), qlonglong(high)}));
    take(SyncSql(QStringLiteral("SELECT max(seq) FROM sqlite_sequence WHERE name=? AND seq BETWEEN ? AND ?"),
                 {table, qlonglong(low), qlonglong(high)}));
    // At high, nothing in the range is left, so the call throws instead of leaving the range.
    if (top >= high) throw StoreError(QStringLiteral("本机的记录编号已用完。"), table);
    return top + 1;
}

SyncLedger::Pause::Pause(SyncLedger &l) : m_l(l)
{
    // Pauses nest: only the first one disables the session, and only the last one's end restarts
    // it.
    if (m_l.m_paused++ == 0 && m_l.m_session) sqlite3session_enable(m_l.m_session, 0);
}

SyncLedger::Pause::~Pause()
{
    // Restarting gives a fresh, enabled session.
    if (--m_l.m_paused == 0) m_l.restartSession();
}

void SyncLedger::StampChangeset(SqliteDb &db, const QByteArray &changeset, const SyncStamp &stamp)
{
    sqlite3_changeset_iter *it = nullptr;
    if (sqlite3changeset_start(&it, int(changeset.size()), const_cast<char *>(changeset.constData())) != SQLITE_OK)
        throw StoreError(QStringLiteral("damaged changeset"), QStringLiteral("sqlite3changeset_start"));
    // The iterator is finalized on every exit, including when RowClock load or save throws.
    struct Finalize {
        sqlite3_changeset_iter *it;
        ~Finalize() { sqlite3changeset_finalize(it); }
    } finalize{it};
    while (sqlite3changeset_next(it) == SQLITE_ROW) {
        const char *table = nullptr;
        int columns = 0, op = 0, indirect = 0;
        sqlite3changeset_op(it, &table, &columns, &op, &indirect);
        // Table names are lowercased to match the tbl keys newRecordId queries in velora_sync_row.
        const QString name = QString::fromUtf8(table).toLower();
        sqlite3_value *key = nullptr;
        // Column 0 is read as the record's id.
        if (op == SQLITE_DELETE) sqlite3changeset_old(it, 0, &key);
        else sqlite3changeset_new(it, 0, &key);
        // An UPDATE holds a new value only for changed columns, so the unchanged key is taken from
        // the old values.
        if (op == SQLITE_UPDATE) sqlite3changeset_old(it, 0, &key);
        const qint64 id = sqlite3_value_int64(key);
        RowClock r = RowClock::load(db, name, id);
        r.known = true;
        // An insert stamps the row's existence and clears earlier column stamps and tomb.
        if (op == SQLITE_INSERT) {
            r.alive = true;
            r.exist = stamp;
            r.cols.clear();
            r.tomb.clear();
        } else if (op == SQLITE_DELETE) {
            // A delete keeps every old column value in tomb and stamps the removal as the
            // existence change.
            r.spread(columns);
            r.alive = false;
            r.exist = stamp;
            r.tomb.clear();
            for (int c = 0; c < columns; ++c) {
                sqlite3_value *v = nullptr;
                sqlite3changeset_old(it, c, &v);
                r.tomb << ChangesetBuilder::fromValue(v);
            }
        } else {
            // Column 0 is the key; only columns with a new value, which are the changed ones, get
            // this stamp.
            for (int c = 1; c < columns; ++c) {
                sqlite3_value *v = nullptr;
                sqlite3changeset_new(it, c, &v);
                if (v) r.setColumn(c, stamp, columns);
            }
        }
        r.save(db, name, id);
    }
}
