#pragma once
// The history of record changes, with undo and redo.
//
// Every change of a record table (shouzhi, trans, budget, price, fund) is
// written to the history by triggers that the store installs on the table when
// it opens or creates it. A trigger runs inside the statement that changes the
// row, so a change and its history entry are committed together or not at
// all: the history can never be out of step with the records, whatever view,
// dialog or later code made the change, also after a crash. An entry holds the
// table, the row id and the whole row before and after the change, every
// value with its exact type, so undo restores a record byte for byte.
//
// Entries are grouped into steps: one step is one user action and one Ctrl+Z.
// Each write operation of TMoney (InsertFromForm, UpdateFromForm, DeleteById,
// InsertValues, UpdateValues, ReplaceValue) on a record table is a step of
// its own unless a HistoryStep is open on the connection; an action that
// changes many rows opens one around all of them:
//
//     HistoryStep step(ShouZhiStore, QStringLiteral("收支"), QStringLiteral("导入账单 银行.csv"));
//     for (const QStringList &row : rows) ShouZhiStore.InsertValues(row);
//     step.commit();   // without it (an exception) every row is rolled back
//
//     HistoryStep rename(TransStore, QStringLiteral("设置"), QStringLiteral("转账类别 现金 改名为 钱包"));
//     TransStore.ReplaceValue("trans", "fromkind", "钱包", "现金");
//     TransStore.ReplaceValue("trans", "tokind", "钱包", "现金");
//     rename.commit();
//
// A step is one transaction: its changes land whole or not at all. Every store
// on the same database file shares one connection (SqliteDb::Shared), so a step
// may span stores and tables. Steps nest: an inner step joins the outer one.
// A step that changed no record leaves nothing behind.
//
// The scratch tables of the analyses, transbal and mak are not records and
// keep no history. Changes made by other programs on the file are logged by
// the same triggers and become a step of their own ("其他程序").

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class SqliteDb;
class SqliteTransaction;
class TMoney;

/// The tables whose rows are the user's records, in lower case.
const QStringList &RecordTables();
bool IsRecordTable(const QString &table);
/// The caption of the view that shows a record table ("收支" for shouzhi).
QString RecordTableView(const QString &table);

/// Installs or refreshes the history triggers of `table` when it is a record
/// table that exists (TMoney does this when it opens or creates one).
void EnsureRecordHistory(SqliteDb &db, const QString &table);

/// A column of a record table that holds the id of another table's record.
struct RecordIdColumn {
    QString table;
    QString column;
    QString target;
};

/// Gives records new ids (per table, old id → new id) as though they had
/// always had them: the rows, the columns of other records that hold their
/// ids (`links`), and every entry of the history that names them. The
/// history gains no step, so undo and redo of earlier steps work on the new
/// ids. The new ids must be free. One transaction (or part of the caller's).
void RenumberRecords(SqliteDb &db, const QHash<QString, QHash<qint64, qint64>> &ids, const QList<RecordIdColumn> &links);

/// One user action: the record changes made while it is open form one step
/// of the history (one undo). Commit to keep them; destroyed uncommitted, it
/// rolls every change of the step back. `view` and `what` describe the step in
/// the history window ("收支", "导入账单 …"); left empty, they are taken from
/// the changed rows.
class HistoryStep {
public:
    explicit HistoryStep(TMoney &store, const QString &view = {}, const QString &what = {});
    explicit HistoryStep(SqliteDb &db, const QString &view = {}, const QString &what = {});
    ~HistoryStep();
    HistoryStep(const HistoryStep &) = delete;
    HistoryStep &operator=(const HistoryStep &) = delete;
    void commit();

private:
    SqliteDb &m_db;
    std::unique_ptr<SqliteTransaction> m_tx;
    bool m_done = false;
};

/// One line of the history: a step as the user sees it.
struct HistoryItem {
    long long step = 0;
    QString time;        ///< "yyyy-MM-dd HH:mm:ss"
    QString view;        ///< "收支", "转账记录", "设置" …
    QString what;        ///< "删除 2026-12-03 餐饮", "导入账单 …", "修改 3 条记录"
    QString amount;      ///< "38.00", "38.00→40.00", or empty
    bool undone = false; ///< undone and waiting for redo
    int rows = 0;        ///< records the step changed
    QString table;       ///< the table of its first change
    /// what, then the amount after a blank: the status bar's text.
    QString text() const { return amount.isEmpty() ? what : what + u' ' + amount; }
};

/// What an undo or redo did, or why it refused.
struct HistoryOutcome {
    bool done = false;
    /// Nothing was done because a record changed since (message says which).
    bool refused = false;
    /// Why nothing was done (a row changed since, nothing to undo).
    QString message;
    int steps = 0;
    /// The step undone or redone (the oldest of several undone to a point).
    HistoryItem item;
    /// The record to show: its table, and its id when the row exists after
    /// the undo or redo (0: the row is gone).
    QString table;
    long long rowId = 0;
};

/// Reads the history of a database file and undoes and redoes its steps.
/// Undo goes back from the newest step; redo forward from the oldest undone
/// one; a new step clears the steps waiting for redo. Before each row is
/// restored it must be exactly as the step left it (undo) or found it (redo);
/// otherwise the whole undo is refused and nothing changes.
class History {
public:
    explicit History(std::shared_ptr<SqliteDb> db);
    /// The history of the store's database file (the store must be connected).
    explicit History(TMoney &store);

    static constexpr int kDefaultLimit = 1000;
    /// Steps kept on `db` (at least 1); read from my.ini ([history] limit) by TMoney::Open.
    static void SetLimit(SqliteDb &db, int steps);

    /// Steps kept on this database (the bound).
    int Limit() const;

    bool CanUndo();
    bool CanRedo();
    std::optional<HistoryItem> NextUndo();
    std::optional<HistoryItem> NextRedo();
    /// The steps, newest first (undone ones included); at most `max` (0: all).
    QList<HistoryItem> Items(int max = 0);

    /// Undoes the newest step. On a shared ledger whose newest steps came
    /// from other computers (view "同步"), it undoes this computer's newest
    /// step instead, as a new step, and only when its rows are still as it
    /// left them; the other computers' steps are undone only by choosing them
    /// (UndoTo).
    HistoryOutcome Undo();
    HistoryOutcome Redo();
    /// Undoes `step` and every later step that is not undone yet, in one transaction.
    HistoryOutcome UndoTo(long long step);
    /// Redoes every undone step up to and including `step`, in one transaction.
    HistoryOutcome RedoTo(long long step);

private:
    HistoryOutcome run(bool undo, long long target, bool toPoint);
    HistoryOutcome undoBehindRemote(long long step);
    SqliteDb &db() const { return *m_db; }
    bool schemaExists();
    std::shared_ptr<SqliteDb> m_db;
};

/// Tells the windows that the history changed (a step ended, an undo or redo ran).
class HistoryNotifier : public QObject {
    Q_OBJECT
public:
    static HistoryNotifier &instance();
signals:
    void changed();
};
