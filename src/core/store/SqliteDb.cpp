#include "SqliteDb.h"

#include "History.h"
#include "SqliteCommitHook.h"
#include "HistoryState.h"
#include "StoreError.h"
#include "money/Amount.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <cmath>

namespace {

// amount_total(x): the exact sum of a column of amounts, added in fixed point
// (ten-thousandths of a yuan) as a whole number of ten-thousandths; 0 for no
// rows. amount_sum(x) gives the same sum as a number of yuan, or null when no
// value was summed, like sum(). Summing in doubles drifts over a million rows;
// these stay exact to the fen.
struct AmountAcc {
    sqlite3_int64 units;
    sqlite3_int64 count;
};

void amountStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto *acc = static_cast<AmountAcc *>(sqlite3_aggregate_context(ctx, sizeof(AmountAcc)));
    if (!acc) return;
    sqlite3_value *v = argv[0];
    switch (sqlite3_value_type(v)) {
    case SQLITE_FLOAT: {
        // Rounded to the nearest ten-thousandth, halves away from zero.
        acc->units += std::llround(sqlite3_value_double(v) * double(Amount::kScale));
        ++acc->count;
        break;
    }
    case SQLITE_INTEGER: acc->units += sqlite3_value_int64(v) * Amount::kScale; ++acc->count; break;
    case SQLITE_NULL: break;
    default:
        // A text holding a number counts as that number; any other text as 0, as total() does.
        if (sqlite3_value_numeric_type(v) == SQLITE_FLOAT || sqlite3_value_numeric_type(v) == SQLITE_INTEGER)
            acc->units += Amount::fromDouble(sqlite3_value_double(v)).units();
        ++acc->count;
        break;
    }
}

void amountTotalFinal(sqlite3_context *ctx)
{
    auto *acc = static_cast<AmountAcc *>(sqlite3_aggregate_context(ctx, 0));
    sqlite3_result_int64(ctx, acc ? acc->units : 0);
}

void amountSumFinal(sqlite3_context *ctx)
{
    auto *acc = static_cast<AmountAcc *>(sqlite3_aggregate_context(ctx, 0));
    if (!acc || acc->count == 0) sqlite3_result_null(ctx);
    else sqlite3_result_double(ctx, double(acc->units) / Amount::kScale);
}

void bindAll(sqlite3_stmt *stmt, const QVariantList &binds)
{
    for (int i = 0; i < binds.size(); ++i) {
        const QVariant &v = binds[i];
        const int at = i + 1;
        switch (v.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr: sqlite3_bind_null(stmt, at); break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Bool: sqlite3_bind_int64(stmt, at, v.toLongLong()); break;
        case QMetaType::Double:
        case QMetaType::Float: sqlite3_bind_double(stmt, at, v.toDouble()); break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            sqlite3_bind_blob(stmt, at, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray utf8 = ValueText(v).toUtf8();
            sqlite3_bind_text(stmt, at, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        }
    }
}

} // namespace

SqliteDb::SqliteDb(const QString &path, Mode mode) : m_path(path)
{
    const QByteArray file = path.toUtf8();
    int flags = SQLITE_OPEN_NOMUTEX;
    switch (mode) {
    case Mode::Create: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case Mode::Existing: flags |= SQLITE_OPEN_READWRITE; break;
    case Mode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    }
    const int rc = sqlite3_open_v2(file.constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db))
                                     : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw StoreError(message, path);
    }
    sqlite3_extended_result_codes(m_db, 0);
    // Double quotes name identifiers only: a quoted name the table lacks is an
    // error, never silently read as a text.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_busy_timeout(m_db, 1000);
    // Crash safety: a rollback journal, synced in full at every commit. A
    // committed change is in the database file itself once COMMIT returns,
    // and a crash or power cut mid-commit is rolled back from the journal at
    // the next open. (A write-ahead log would keep committed changes in a
    // second file until a checkpoint, and a family copying lumb.sqlite alone
    // would leave them behind.)
    if (mode != Mode::ReadOnly)
        sqlite3_exec(m_db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
    // Reads of a large ledger go through a memory map and a larger page cache
    // instead of one system call per page; writes are unchanged.
    sqlite3_exec(m_db, "PRAGMA mmap_size=268435456; PRAGMA cache_size=-32768;", nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(m_db, "amount_total", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               nullptr, amountStep, amountTotalFinal, nullptr);
    sqlite3_create_function_v2(m_db, "amount_sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               nullptr, amountStep, amountSumFinal, nullptr);
}

SqliteDb::~SqliteDb()
{
    // The prepared statements and the hook's hold on the connection go before it.
    if (m_hook) m_hook->connectionClosing(*this);
    m_hook.reset();
    clearKept();
    m_history.reset();
    sqlite3_close_v2(m_db);
}

std::shared_ptr<SqliteDb> SqliteDb::Shared(const QString &path)
{
    // One UI thread uses the stores, so the registry needs no lock.
    static QHash<QString, std::weak_ptr<SqliteDb>> open;
    const QString key = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (std::shared_ptr<SqliteDb> db = open.value(key).lock()) return db;
    auto db = std::make_shared<SqliteDb>(path);
    open.insert(key, db);
    return db;
}

HistoryState &SqliteDb::history()
{
    if (!m_history) m_history = std::make_unique<HistoryState>(m_db);
    return *m_history;
}

void SqliteDb::fail(const SqlClause &statement) const
{
    throw StoreError(QString::fromUtf8(sqlite3_errmsg(m_db)), statement.text);
}

sqlite3_stmt *SqliteDb::prepare(const SqlClause &statement)
{
    sqlite3_stmt *stmt = nullptr;
    const QByteArray sql = statement.sql.toUtf8();
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &stmt, &tail) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail(statement);
    }
    if (!stmt) throw StoreError(QStringLiteral("not an SQL statement"), statement.text);
    // One statement at a time: words from a definition file cannot smuggle in a second one.
    for (; tail && *tail; ++tail) {
        if (!QChar::isSpace(uchar(*tail)) && *tail != ';') {
            sqlite3_finalize(stmt);
            throw StoreError(QStringLiteral("more than one SQL statement"), statement.text);
        }
    }
    if (sqlite3_bind_parameter_count(stmt) != statement.binds.size()) {
        sqlite3_finalize(stmt);
        throw StoreError(QStringLiteral("bind count mismatch"), statement.text);
    }
    bindAll(stmt, statement.binds);
    return stmt;
}

int SqliteDb::exec(const SqlClause &statement)
{
    // The changes of records are prepared once per connection and kept: a
    // record table's history triggers are compiled into every statement that
    // changes it, which costs several times the change itself. Statements that
    // change the schema are prepared for each use.
    const QString head = statement.sql.left(8).trimmed().toUpper();
    const bool keep = !head.startsWith(QLatin1String("CREATE")) && !head.startsWith(QLatin1String("DROP")) &&
                      !head.startsWith(QLatin1String("ALTER"));
    sqlite3_stmt *stmt = keep ? m_kept.value(statement.sql) : nullptr;
    if (stmt) {
        bindAll(stmt, statement.binds);
    } else {
        stmt = prepare(statement);
        if (keep) {
            if (m_kept.size() >= 64) clearKept();
            m_kept.insert(statement.sql, stmt);
        }
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {}
    if (keep) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    } else {
        sqlite3_finalize(stmt);
    }
    if (rc != SQLITE_DONE) fail(statement);
    return sqlite3_changes(m_db);
}

void SqliteDb::forgetFileState()
{
    clearKept();
    m_history.reset();
    // The restored file has a history of its own: undo and redo follow it.
    emit HistoryNotifier::instance().changed();
}

void SqliteDb::clearKept()
{
    for (sqlite3_stmt *st : std::as_const(m_kept)) sqlite3_finalize(st);
    m_kept.clear();
}

void SqliteDb::query(const SqlClause &statement, const std::function<void(sqlite3_stmt *)> &row)
{
    sqlite3_stmt *stmt = prepare(statement);
    int rc;
    try {
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) row(stmt);
    } catch (...) {
        sqlite3_finalize(stmt);
        throw;
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) fail(statement);
}

QVariant SqliteDb::scalar(const SqlClause &statement)
{
    QVariant out;
    bool first = true;
    query(statement, [&](sqlite3_stmt *s) {
        if (first) out = columnValue(s, 0);
        first = false;
    });
    return out;
}

QVariant SqliteDb::columnValue(sqlite3_stmt *stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_NULL: return QVariant::fromValue(nullptr);
    default: {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
        return QVariant(QString::fromUtf8(p, sqlite3_column_bytes(stmt, column)));
    }
    }
}

QStringList SqliteDb::integrityProblems(bool quick)
{
    QStringList problems;
    sqlite3_stmt *stmt = nullptr;
    const char *sql = quick ? "PRAGMA quick_check(20)" : "PRAGMA integrity_check(20)";
    if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        problems << QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_finalize(stmt);
        return problems;
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const QString line = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        if (line != QLatin1String("ok")) problems << line;
    }
    if (rc != SQLITE_DONE) problems << QString::fromUtf8(sqlite3_errmsg(m_db));
    sqlite3_finalize(stmt);
    return problems;
}

QMap<QString, qint64> SqliteDb::tableRowCounts()
{
    QStringList tables;
    query(SqlClause::Raw(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")),
          [&](sqlite3_stmt *s) { tables << columnValue(s, 0).toString(); });
    QMap<QString, qint64> counts;
    // The names come from the database's own catalogue, quoted as identifiers.
    for (const QString &t : tables)
        counts.insert(t, scalar(SqlClause::Raw(QStringLiteral("SELECT count(*) FROM %1").arg(QuoteIdent(t)))).toLongLong());
    return counts;
}

void SqliteDb::begin() { exec(SqlClause::Raw(QStringLiteral("BEGIN IMMEDIATE"))); }

SqliteTransaction::SqliteTransaction(SqliteDb &db) : m_db(db)
{
    m_nested = sqlite3_get_autocommit(db.handle()) == 0;
    if (m_nested) m_db.exec(SqlClause::Raw(QStringLiteral("SAVEPOINT velora_nested")));
    else m_db.begin();
}

SqliteTransaction::~SqliteTransaction()
{
    if (m_done) return;
    if (!m_nested) {
        m_db.rollback();
        return;
    }
    // The engine may already have rolled the whole transaction back (a full
    // disk does); then there is no savepoint left and nothing to do.
    if (sqlite3_get_autocommit(m_db.handle()) == 0)
        sqlite3_exec(m_db.handle(), "ROLLBACK TO velora_nested; RELEASE velora_nested", nullptr, nullptr, nullptr);
}

void SqliteTransaction::commit()
{
    if (m_nested) m_db.exec(SqlClause::Raw(QStringLiteral("RELEASE velora_nested")));
    else m_db.commit();
    m_done = true;
}
void SqliteDb::commit()
{
    // The hook writes what the transaction changed in the same transaction.
    if (m_hook) m_hook->beforeCommit(*this);
    exec(SqlClause::Raw(QStringLiteral("COMMIT")));
}

void SqliteDb::rollback() noexcept
{
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (m_hook) m_hook->afterRollback(*this);
}

long long SqliteDb::newRecordId(const QString &table)
{
    return m_hook ? m_hook->newRecordId(*this, table) : 0;
}
