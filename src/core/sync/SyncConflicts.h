#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class SqliteDb;

/// One version that lost to a later change of another computer: the list
/// "同步冲突". `what` is 修改 (the columns and their lost values), 新增 (a
/// whole record that a later deletion kept out) or 删除 (a deletion that a
/// later change undid).
struct SyncConflict {
    qint64 seq = 0;
    qint64 hlc = 0;
    quint64 node = 0;
    QString nodeName;
    QString table;
    qint64 id = 0;
    QString what;
    QStringList columns;
    QVariantList values;
    bool restored = false;
    /// When the lost version was made (from its clock stamp), local time.
    QString timeText() const;
    /// "金额 40.00；备注 早饭" or "删除" : what the version held.
    QString valuesText() const;
};

/// The conflict list of a ledger, and bringing a lost version back.
class SyncConflicts {
public:
    /// Newest first.
    static QList<SyncConflict> List(SqliteDb &db);
    /// Makes the lost version the ledger's again, as a new change of this
    /// computer (one step of the history, sent to the others). Throws
    /// StoreError when the ledger refuses.
    static void Restore(SqliteDb &db, qint64 seq);
};
