// Carries this computer's sync state across restoring the ledger from a backup. Note records the
// sync folder and the [sync] lines of my.ini; Resume writes those lines back and, for a computer
// that had joined, copies the local sync tables out of the kept pre-restore ledger into the
// restored one through an ATTACH, keeping each autoincrement counter at the higher value. Share
// computes the difference from the kept ledger to the restored one and queues it as one stamped
// change in the outbox. Leave clears the folder setting, Forget empties the local sync tables, and
// Question builds the prompt text.
#define SQLITE_ENABLE_SESSION 1
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include "SyncRestore.h"

#include "ChangesetBuilder.h"
#include "SyncLedger.h"
#include "SyncSession.h"
#include "SyncSql.h"
#include "SyncValues.h"
#include "settings/IniFile.h"
#include "settings/VeloraError.h"
#include "store/History.h"
#include "store/SqliteDb.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Schema name under which the kept ledger is attached to the restored ledger's connection.
const QString kBefore = QStringLiteral("velora_before");

QString myIni(const QString &userFolder) { return QDir(userFolder).filePath(QStringLiteral("my.ini")); }
QString ledgerOf(const QString &userFolder) { return QDir(userFolder).filePath(QStringLiteral("lumb.sqlite")); }

bool hasTable(SqliteDb &db, const QString &schema, const QString &table)
{
    // The schema is spliced into the text because SQL cannot bind an identifier as a parameter.
    const QVariant v = db.scalar(SyncSql(QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE type='table' AND name=?").arg(schema), {table}));
    return v.isValid() && !v.isNull();
}

QStringList columnsOf(SqliteDb &db, const QString &schema, const QString &table)
{
    QStringList columns;
    // Column 1 of table_info is the column name; the list comes in declared order.
    db.query(SqlClause::Raw(QStringLiteral("PRAGMA %1.table_info(%2)").arg(schema, QuoteIdent(table))),
             [&](sqlite3_stmt *s) { columns << SqliteDb::columnValue(s, 1).toString(); });
    return columns;
}

/// A database attached to a connection for as long as the object lives.
class Attached {
public:
    // The alias is fixed, so only one Attached may live per connection at a time.
    Attached(SqliteDb &db, const QString &path) : m_db(db)
    {
        m_db.exec(SyncSql(QStringLiteral("ATTACH DATABASE ? AS %1").arg(kBefore), {path}));
    }
    ~Attached()
    {
        // Errors are swallowed because a destructor must not throw.
        try {
            m_db.exec(SqlClause::Raw(QStringLiteral("DETACH DATABASE %1").arg(kBefore)));
        } catch (...) {
        }
    }
    Attached(const Attached &) = delete;
    Attached &operator=(const Attached &) = delete;

private:
    SqliteDb &m_db;
};

/// Every row of one table of `schema` as a changeset of inserts or deletes
/// (a record table that only one side of the restore has).
QByteArray wholeTable(SqliteDb &db, const QString &schema, const QString &table, bool insert)
{
    // The first column is flagged as the key, the column StampChangeset reads as the record's id.
    const QStringList cols = columnsOf(db, schema, table);
    ChangesetBuilder out;
    QList<bool> keys(cols.size(), false);
    if (!keys.isEmpty()) keys[0] = true;
    out.table(table, int(cols.size()), keys);
    db.query(SqlClause::Raw(QStringLiteral("SELECT * FROM %1.%2").arg(schema, QuoteIdent(table))), [&](sqlite3_stmt *s) {
        QVariantList values;
        for (int c = 0; c < cols.size(); ++c) values << ChangesetBuilder::fromValue(sqlite3_column_value(s, c));
        if (insert) out.insert(values);
        else out.remove(values);
    });
    // A table with no rows gives an empty array, so appending it adds nothing.
    return out.isEmpty() ? QByteArray() : out.data();
}

int changesIn(const QByteArray &changeset)
{
    sqlite3_changeset_iter *it = nullptr;
    // A changeset that cannot be opened counts as 0 changes.
    if (sqlite3changeset_start(&it, int(changeset.size()), const_cast<char *>(changeset.constData())) != SQLITE_OK) return 0;
    int n = 0;
    while (sqlite3changeset_next(it) == SQLITE_ROW) ++n;
    sqlite3changeset_finalize(it);
    return n;
}

} // namespace

const QStringList &SyncRestore::LocalTables()
{
    // velora_sync_grant and velora_sync_left are not in this list, so Resume does not copy them
    // and Forget does not empty them.
    static const QStringList tables{QStringLiteral("velora_sync_state"),   QStringLiteral("velora_sync_outbox"),
                                    QStringLiteral("velora_sync_applied"), QStringLiteral("velora_sync_row"),
                                    QStringLiteral("velora_sync_setting"), QStringLiteral("velora_sync_conflict")};
    return tables;
}

SyncRestore::Before SyncRestore::Note(const QString &userFolder)
{
    Before b;
    b.folder = SyncSession::FolderSetting(userFolder);
    b.syncKeys = IniSectionLines(myIni(userFolder), QStringLiteral("sync"));
    return b;
}

bool SyncRestore::Resume(const QString &userFolder, const Before &before, const QString &keptLedger)
{
    // The sync folder and the passphrase's key belong to this computer, not to
    // the day of the backup: a backup made while the computer synced (or
    // before it did) does not change whether and where it syncs now.
    const QString ini = myIni(userFolder);
    // The restored [sync] section is erased first, so only the lines noted before the restore
    // remain.
    if (IniSectionExists(ini, QStringLiteral("sync"))) EraseIniSection(ini, QStringLiteral("sync"));
    for (const QString &line : before.syncKeys) {
        const qsizetype eq = line.indexOf(u'=');
        // Each line is split at its first '='; "a=b=c" gives key "a" and value "b=c", and a line
        // with no key before '=' is skipped.
        if (eq > 0) WriteIniString(ini, QStringLiteral("sync"), line.left(eq), line.mid(eq + 1));
    }
    // A computer that had not joined needs only its settings back.
    if (!before.joined()) return true;
    if (keptLedger.isEmpty() || !QFileInfo::exists(keptLedger)) return false;
    const std::shared_ptr<SqliteDb> db = SqliteDb::Shared(ledgerOf(userFolder));
    try {
        // Makes sure the restored ledger has the sync tables, even when the backup has none.
        SyncLedger::EnsureSchema(*db);
        Attached attached(*db, keptLedger);
        // Checked before anything is written, so a kept ledger lacking any of these tables leaves
        // the restored ledger unchanged.
        for (const QString &t : LocalTables())
            if (!hasTable(*db, kBefore, t)) return false;
        SqliteTransaction tx(*db);
        for (const QString &t : LocalTables()) {
            db->exec(SqlClause::Raw(QStringLiteral("DELETE FROM main.%1").arg(t)));
            // The column list comes from main and is used for both sides.
            const QString cols = columnsOf(*db, QStringLiteral("main"), t).join(u',');
            db->exec(SqlClause::Raw(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM %3.%1").arg(t, cols, kBefore)));
        }
        // Numbering goes on after the highest number either ledger used: the
        // outbox's above every change this computer has written to the folder.
        db->exec(SqlClause::Raw(QStringLiteral("UPDATE main.sqlite_sequence SET seq=max(seq, (SELECT b.seq FROM %1.sqlite_sequence b "
                                               "WHERE b.name=main.sqlite_sequence.name)) WHERE name IN (SELECT name FROM %1.sqlite_sequence)")
                                    .arg(kBefore)));
        // Adds counters the restored ledger lacks, only for tables it has.
        db->exec(SqlClause::Raw(QStringLiteral("INSERT INTO main.sqlite_sequence (name, seq) SELECT name, seq FROM %1.sqlite_sequence "
                                               "WHERE name NOT IN (SELECT name FROM main.sqlite_sequence) "
                                               "AND name IN (SELECT name FROM main.sqlite_master WHERE type='table')")
                                    .arg(kBefore)));
        tx.commit();
    } catch (const VeloraError &) {
        return false;
    }
    return true;
}

int SyncRestore::Share(const QString &userFolder, const QString &keptLedger)
{
    const std::shared_ptr<SqliteDb> db = SqliteDb::Shared(ledgerOf(userFolder));
    // The ledger before the restore, as a copy the difference may adjust
    // (a column the restored ledger lacks or has in addition).
    const QString copy = ledgerOf(userFolder) + QStringLiteral(".restore-before");
    // A copy left over from an earlier run is removed first.
    QFile::remove(copy);
    if (!QFile::copy(keptLedger, copy))
        throw VeloraError(QStringLiteral("恢复前的账本 %1 无法读取。").arg(QDir::toNativeSeparators(keptLedger)));
    // The copy is removed on every way out of Share, including a throw.
    struct Remove {
        QString path;
        ~Remove() { QFile::remove(path); }
    } remove{copy};
    // Owner read and write, so the copy can be altered even when the kept file was read-only.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    {
        // Scoped so this connection closes before the copy is attached below.
        SqliteDb before(copy, SqliteDb::Mode::Existing);
        for (const QString &t : RecordTables()) {
            if (!hasTable(*db, QStringLiteral("main"), t) || !hasTable(before, QStringLiteral("main"), t)) continue;
            const QStringList now = columnsOf(*db, QStringLiteral("main"), t);
            QStringList then = columnsOf(before, QStringLiteral("main"), t);
            // The copy is brought to the restored columns: extra ones dropped, missing ones added
            // at the end, where old rows hold NULL.
            for (const QString &c : then)
                if (!now.contains(c)) before.exec(SqlClause::Raw(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(QuoteIdent(t), QuoteIdent(c))));
            for (const QString &c : now)
                if (!then.contains(c)) before.exec(SqlClause::Raw(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(QuoteIdent(t), QuoteIdent(c))));
            // Added columns land at the end, so a differing order still fails here;
            // sqlite3session_diff needs the same columns on both sides.
            if (columnsOf(before, QStringLiteral("main"), t) != now)
                throw VeloraError(QStringLiteral("恢复前后的账本表 %1 结构不同，无法算出差别。").arg(t));
        }
    }
    QByteArray changeset;
    {
        Attached attached(*db, copy);
        sqlite3_session *session = nullptr;
        // A private session, separate from any SyncLedger's, used only to compute this difference.
        if (sqlite3session_create(db->handle(), "main", &session) != SQLITE_OK)
            throw VeloraError(QString::fromUtf8(sqlite3_errmsg(db->handle())));
        struct Delete {
            sqlite3_session *s;
            ~Delete() { sqlite3session_delete(s); }
        } del{session};
        QByteArray whole;
        for (const QString &t : RecordTables()) {
            const bool now = hasTable(*db, QStringLiteral("main"), t), then = hasTable(*db, kBefore, t);
            if (now && then) {
                const QByteArray name = t.toUtf8();
                char *error = nullptr;
                // The table must be attached to the session before it can be diffed.
                sqlite3session_attach(session, name.constData());
                // Records in the session the changes that turn the kept table into the restored
                // one.
                const int rc = sqlite3session_diff(session, kBefore.toUtf8().constData(), name.constData(), &error);
                const QString why = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errstr(rc));
                sqlite3_free(error);
                if (rc != SQLITE_OK) throw VeloraError(QStringLiteral("无法算出恢复前后的差别（%1：%2）。").arg(t, why));
            } else if (now) {
                // A table only the restored ledger has becomes all inserts; one only the kept
                // ledger has becomes all deletes.
                whole += wholeTable(*db, QStringLiteral("main"), t, true);
            } else if (then) {
                whole += wholeTable(*db, kBefore, t, false);
            }
        }
        int size = 0;
        void *bytes = nullptr;
        if (sqlite3session_changeset(session, &size, &bytes) != SQLITE_OK) {
            sqlite3_free(bytes);
            throw VeloraError(QString::fromUtf8(sqlite3_errmsg(db->handle())));
        }
        changeset = QByteArray(static_cast<const char *>(bytes), size) + whole;
        sqlite3_free(bytes);
    }
    // No difference: nothing is queued and the count is 0.
    if (changeset.isEmpty()) return 0;
    // One ordinary change of this computer, stamped now: later than anything
    // the family wrote before, so every computer ends with the restored records.
    SyncLedger ledger(*db);
    // Stamps, outbox row and saved clock go in one transaction, so all or none of them are kept.
    SqliteTransaction tx(*db);
    const SyncStamp stamp{ledger.clock().tick(), ledger.node()};
    SyncLedger::StampChangeset(*db, changeset, stamp);
    db->exec(SyncSql(QStringLiteral("INSERT INTO velora_sync_outbox (hlc, kind, payload) VALUES (?, 0, ?)"),
                     {qlonglong(stamp.hlc), changeset}));
    ledger.saveClock();
    tx.commit();
    // The count of row changes queued.
    return changesIn(changeset);
}

void SyncRestore::Leave(const QString &userFolder) { SyncSession::SetFolderSetting(userFolder, QString()); }

void SyncRestore::Forget(const QString &userFolder)
{
    const std::shared_ptr<SqliteDb> db = SqliteDb::Shared(ledgerOf(userFolder));
    SyncLedger::EnsureSchema(*db);
    SqliteTransaction tx(*db);
    for (const QString &t : LocalTables()) db->exec(SqlClause::Raw(QStringLiteral("DELETE FROM %1").arg(t)));
    // Removing the outbox's counter makes the next outbox row number 1 again.
    db->exec(SqlClause::Raw(QStringLiteral("DELETE FROM sqlite_sequence WHERE name='velora_sync_outbox'")));
    tx.commit();
}

QString SyncRestore::Question(const QString &folder)
{
    // The folder is shown with the platform's separators.
    return QStringLiteral("这台电脑的账本与家里其他电脑同步（同步文件夹：%1）。\r\n\r\n"
                          "选“是”：其他电脑也改成恢复后的账本（恢复前后的差别作为本机的一次更改送过去）。\r\n"
                          "选“否”：本机退出家庭账本，停止同步；恢复后的账本只留在本机，同步文件夹里不再写入任何东西。\r\n\r\n"
                          "让其他电脑也改成恢复后的账本吗？")
        .arg(QDir::toNativeSeparators(folder));
}
