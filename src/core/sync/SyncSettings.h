#pragma once
#include "HybridClock.h"

#include <QByteArray>
#include <QString>

class SqliteDb;
class SyncLedger;

/// The settings that define the family's book travel with its records, key
/// by key: the choice lists (list.ini), import rules and bank mappings
/// (import.ini, all but this computer's list of import batches), and in my.ini
/// opening balances, accounts and repeat rules. Window sizes, the backup
/// folders, the sync folder and every other setting of one computer stay.
///
/// Settings are plain INI files, written by many parts of the program; the
/// sync finds their changes by comparing the travelling keys with the values
/// it last knew (velora_sync_setting). Each change is stamped like a record
/// change; the later stamp wins key by key, and the losing value goes to the
/// conflict list (table "设置").
class SyncSettings {
public:
    SyncSettings(SqliteDb &db, SyncLedger &ledger, const QString &userFolder);
    /// Whether `section` of the user's settings file `file` (a file name) travels.
    static bool Travels(const QString &file, const QString &section);
    /// Local changes since the last look become one outbox entry; the number of keys.
    int capture();
    /// Applies settings from another computer (in the caller's transaction).
    /// Returns the number of losing values kept in the conflict list.
    int apply(const QByteArray &payload, const SyncStamp &stamp, const QString &fromName);
    /// Writes the family's settings as the ledger knows them into the user's
    /// files (a computer joining takes the book's lists, not its own).
    static void Adopt(SqliteDb &db, const QString &userFolder);
    /// Writes a lost value back (restoring a conflict of table "设置").
    static void RestoreValue(const QString &userFolder, const QString &where, const QVariant &value);
    static const char *kTable;

private:
    SqliteDb &m_db;
    SyncLedger &m_ledger;
    QString m_user;
};
