#include "SqliteDb.h"

#include "StoreError.h"
#include "money/Amount.h"

#include <sqlite3.h>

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
        default: {
            const QByteArray utf8 = ValueText(v).toUtf8();
            sqlite3_bind_text(stmt, at, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        }
    }
}

} // namespace

SqliteDb::SqliteDb(const QString &path) : m_path(path)
{
    const QByteArray file = path.toUtf8();
    const int rc = sqlite3_open_v2(file.constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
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
    // Reads of a large ledger go through a memory map and a larger page cache
    // instead of one system call per page; writes are unchanged.
    sqlite3_exec(m_db, "PRAGMA mmap_size=268435456; PRAGMA cache_size=-32768;", nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(m_db, "amount_total", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               nullptr, amountStep, amountTotalFinal, nullptr);
    sqlite3_create_function_v2(m_db, "amount_sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               nullptr, amountStep, amountSumFinal, nullptr);
}

SqliteDb::~SqliteDb() { sqlite3_close_v2(m_db); }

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
    sqlite3_stmt *stmt = prepare(statement);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {}
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) fail(statement);
    return sqlite3_changes(m_db);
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

void SqliteDb::begin() { exec(SqlClause::Raw(QStringLiteral("BEGIN IMMEDIATE"))); }
void SqliteDb::commit() { exec(SqlClause::Raw(QStringLiteral("COMMIT"))); }
void SqliteDb::rollback() noexcept
{
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}
