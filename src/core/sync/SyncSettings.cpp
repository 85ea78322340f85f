/*
 * Turns edits to the travelling keys of a user's list.ini, import.ini and my.ini into sync
 * changes, and applies such changes received from other computers. capture compares the files with
 * velora_sync_setting, which holds the last known value of each key, and stores each difference
 * under one new stamp. It also adds one outbox entry of kind 1 that holds five values per key.
 * apply decodes such a payload, lets the later stamp win key by key, writes the winners into the
 * files and the table, and records the losers in velora_sync_conflict. Adopt and RestoreValue
 * write values into the files without stamping them.
 */
#include "SyncSettings.h"

#include "SyncLedger.h"
#include "SyncSql.h"
#include "SyncValues.h"
#include "settings/IniFile.h"
#include "store/SqliteDb.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <QMap>

// Used as the tbl column of conflict rows, which marks them as settings rather than records.
const char *SyncSettings::kTable = "设置";

namespace {

/// Each change: file, section, key, new value (null: removed), the value the writer knew before.
constexpr int kFields = 5;
// Only these exact file names are read or written. apply, Adopt and RestoreValue ignore any other
// name.
const QStringList kFiles{QStringLiteral("list.ini"), QStringLiteral("import.ini"), QStringLiteral("my.ini")};

struct Key {
    QString file, section, key;
    // Key identity; for example, file "list.ini", section "Pay" and key "Cash" become
    // "list.ini|pay|cash" once currentValues lowercases the section and key.
    QString where() const { return file + u'|' + section + u'|' + key; }
};

/// Every travelling key of the user's settings files with its value.
QMap<QString, QPair<Key, QString>> currentValues(const QString &user)
{
    QMap<QString, QPair<Key, QString>> out;
    for (const QString &file : kFiles) {
        const QString path = user + file;
        if (!QFileInfo::exists(path)) continue;
        const IniDocument ini = IniDocument::load(path);
        for (const QString &section : ini.sectionNames()) {
            if (!SyncSettings::Travels(file, section)) continue;
            for (const QString &line : ini.sectionLines(section)) {
                const int eq = line.indexOf(u'=');
                // Skips lines without '=' and lines that start with '=', which have an empty key.
                if (eq <= 0) continue;
                Key k{file, section.toLower(), line.left(eq).trimmed().toLower()};
                // The first of a repeated key is the one the program reads.
                if (!out.contains(k.where())) out.insert(k.where(), {k, ini.readString(section, k.key, QString())});
            }
        }
    }
    return out;
}

} // namespace

SyncSettings::SyncSettings(SqliteDb &db, SyncLedger &ledger, const QString &userFolder)
    : m_db(db), m_ledger(ledger), m_user(userFolder)
{
    if (!m_user.isEmpty() && !m_user.endsWith(u'/')) m_user += u'/';
}

bool SyncSettings::Travels(const QString &file, const QString &section)
{
    const QString f = file.toLower(), s = section.toLower();
    // A version section never travels, whatever file it is in.
    if (s == QLatin1String("version")) return false;
    if (f == QLatin1String("list.ini")) return true;
    // This computer's own list of import batches stays; rules and bank mappings travel.
    if (f == QLatin1String("import.ini")) return s != QLatin1String("import");
    if (f == QLatin1String("my.ini")) {
        // A prefix match on the lowercased section, so "Account2" or "RepeatRent" travel as well.
        for (const char *prefix : {"balance", "opening", "account", "repeat", "budgetrule"})
            if (s.startsWith(QLatin1String(prefix))) return true;
    }
    return false;
}

// Each file is loaded once, however many rows name it, and saved once at the end. Null values are
// written as empty strings.
void SyncSettings::Adopt(SqliteDb &db, const QString &userFolder)
{
    QString user = userFolder;
    if (!user.endsWith(u'/')) user += u'/';
    QMap<QString, IniDocument> files;
    db.query(SqlClause::Raw(QStringLiteral("SELECT file, section, key, value FROM velora_sync_setting")), [&](sqlite3_stmt *s) {
        const QString file = SqliteDb::columnValue(s, 0).toString();
        const QString section = SqliteDb::columnValue(s, 1).toString();
        if (!kFiles.contains(file) || !Travels(file, section)) return;
        if (!files.contains(file)) files.insert(file, IniDocument::loadForWrite(user + file));
        const QVariant value = SqliteDb::columnValue(s, 3);
        files[file].writeString(section, SqliteDb::columnValue(s, 2).toString(), value.isNull() ? QString() : value.toString());
    });
    for (auto it = files.cbegin(); it != files.cend(); ++it) it.value().save(user + it.key());
}

int SyncSettings::capture()
{
    const auto now = currentValues(m_user);
    QMap<QString, QPair<Key, QVariant>> known;
    m_db.query(SqlClause::Raw(QStringLiteral("SELECT file, section, key, value FROM velora_sync_setting")), [&](sqlite3_stmt *s) {
        Key k{SqliteDb::columnValue(s, 0).toString(), SqliteDb::columnValue(s, 1).toString(),
              SqliteDb::columnValue(s, 2).toString()};
        known.insert(k.where(), {k, SqliteDb::columnValue(s, 3)});
    });
    QVariantList changes;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        const auto k = known.constFind(it.key());
        // A key counts as changed when it has no known row, when its known value is null
        // (removed), or when its text differs. The value known before is null when there was no
        // row.
        if (k == known.cend() || k->second.isNull() || k->second.toString() != it->second)
            changes << it->first.file << it->first.section << it->first.key << it->second
                    << (k == known.cend() ? QVariant::fromValue(nullptr) : k->second);
    }
    // A key that is gone from the files but was known with a value becomes a removal with a null
    // new value.
    for (auto it = known.cbegin(); it != known.cend(); ++it)
        if (!now.contains(it.key()) && !it->second.isNull())
            changes << it->first.file << it->first.section << it->first.key << QVariant::fromValue(nullptr) << it->second;
    if (changes.isEmpty()) return 0;
    SqliteTransaction tx(m_db);
    // Every key of this capture shares one stamp, so the outbox entry and the table rows agree.
    const SyncStamp stamp{m_ledger.clock().tick(), m_ledger.node()};
    // i + 4 < size stops before a group that is not complete.
    for (int i = 0; i + 4 < changes.size(); i += kFields)
        m_db.exec(SyncSql(QStringLiteral("INSERT OR REPLACE INTO velora_sync_setting (file, section, key, value, hlc, node) "
                                         "VALUES (?, ?, ?, ?, ?, ?)"),
                          {changes[i], changes[i + 1], changes[i + 2], changes[i + 3], qlonglong(stamp.hlc), qlonglong(stamp.node)}));
    m_db.exec(SyncSql(QStringLiteral("INSERT INTO velora_sync_outbox (hlc, kind, payload) VALUES (?, 1, ?)"),
                      {qlonglong(stamp.hlc), EncodeValues(changes)}));
    // The advanced clock is saved inside the same transaction as the rows that carry its stamp.
    m_ledger.saveClock();
    tx.commit();
    return int(changes.size() / kFields);
}

int SyncSettings::apply(const QByteArray &payload, const SyncStamp &R, const QString &fromName)
{
    const QVariantList changes = DecodeValues(payload);
    QMap<QString, IniDocument> files;
    int lost = 0;
    // Conflict rows use id 0 and the action 修改. The columns field holds the "file|section|key"
    // text, and vals holds the single value.
    auto keep = [&](const SyncStamp &stamp, const QString &name, const QString &where, const QVariant &value) {
        m_db.exec(SyncSql(QStringLiteral("INSERT INTO velora_sync_conflict (hlc, node, nodename, tbl, id, what, columns, vals) "
                                         "VALUES (?, ?, ?, ?, 0, '修改', ?, ?)"),
                          {qlonglong(stamp.hlc), qlonglong(stamp.node), name, QString::fromUtf8(kTable), where,
                           EncodeValues({value})}));
        ++lost;
    };
    for (int i = 0; i + 4 < changes.size(); i += kFields) {
        const Key k{changes[i].toString(), changes[i + 1].toString(), changes[i + 2].toString()};
        if (!kFiles.contains(k.file) || !Travels(k.file, k.section)) continue;
        const QVariant value = changes[i + 3], seen = changes[i + 4];
        // Two nulls are the same, but a null and an empty string differ, so a removal is not
        // mistaken for an empty value.
        auto same = [](const QVariant &a, const QVariant &b) { return a.isNull() == b.isNull() && a.toString() == b.toString(); };
        SyncStamp local;
        QVariant localValue;
        bool has = false;
        m_db.query(SyncSql(QStringLiteral("SELECT value, hlc, node FROM velora_sync_setting WHERE file=? AND section=? AND key=?"),
                           {k.file, k.section, k.key}),
                   [&](sqlite3_stmt *s) {
                       has = true;
                       localValue = SqliteDb::columnValue(s, 0);
                       local = {sqlite3_column_int64(s, 1), quint64(sqlite3_column_int64(s, 2))};
                   });
        // Without a local row, there is no difference and nothing can be lost.
        const bool differs = has && !same(localValue, value);
        // The value here is one the other computer had not seen when it changed the key.
        const bool unseen = has && !same(localValue, seen);
        // Only a remote stamp later than the local one is written, to the file and to the table
        // under the remote stamp.
        if (R > local) {
            if (!files.contains(k.file)) files.insert(k.file, IniDocument::loadForWrite(m_user + k.file));
            // A removed key is written empty: an empty value reads as the key's default.
            files[k.file].writeString(k.section, k.key, value.isNull() ? QString() : value.toString());
            m_db.exec(SyncSql(QStringLiteral("INSERT OR REPLACE INTO velora_sync_setting (file, section, key, value, hlc, node) "
                                             "VALUES (?, ?, ?, ?, ?, ?)"),
                              {k.file, k.section, k.key, value, qlonglong(R.hlc), qlonglong(R.node)}));
            // The overwritten local value is kept only when it differs from the new one, the
            // sender had not seen it, it carries a stamp, and it came from a computer other than
            // the sender. A sender that replaced a value it had seen leaves no conflict.
            if (differs && unseen && local.hlc != 0 && local.node != R.node) {
                // The loser's name is this ledger's name for its own stamps. Otherwise it comes
                // from velora_sync_applied.
                const QString name = local.node == m_ledger.node()
                                         ? m_ledger.name()
                                         : m_db.scalar(SyncSql(QStringLiteral("SELECT name FROM velora_sync_applied WHERE node=?"),
                                                               {qlonglong(local.node)})).toString();
                keep(local, name, k.where(), localValue);
            }
        } else if (differs) {
            keep(R, fromName, k.where(), value);
        }
    }
    // The files are written before the transaction commits; applied again
    // after a failure they end the same.
    for (auto it = files.cbegin(); it != files.cend(); ++it) it.value().save(m_user + it.key());
    return lost;
}

// where must be "file|section|key" with an accepted file and a travelling section. Anything else
// is ignored. The table is not touched, so the next capture sees a value that differs from the
// known one and sends it out.
void SyncSettings::RestoreValue(const QString &userFolder, const QString &where, const QVariant &value)
{
    const QStringList parts = where.split(u'|');
    if (parts.size() != 3 || !kFiles.contains(parts[0]) || !Travels(parts[0], parts[1])) return;
    QString user = userFolder;
    if (!user.endsWith(u'/')) user += u'/';
    WriteIniString(user + parts[0], parts[1], parts[2], value.isNull() ? QString() : value.toString());
}
