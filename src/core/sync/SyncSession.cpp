/*
 * Runs the sync of one user's ledger while the program is open, and offers static helpers for
 * choosing and joining a sync folder. start reads the folder from my.ini, attaches a SyncLedger to
 * the database and builds a SyncFolder on it. stop takes these down in the reverse order. Two
 * timers lead to look, which calls syncNow. The periodic timer runs every kLookSeconds. The
 * single-shot timer is restarted by folder changes and by ledger commits. Check and Join work on a
 * ledger path alone and need no running session.
 */
#include "SyncSession.h"

#include "IdRenumbering.h"
#include "SyncLedger.h"
#include "SyncSql.h"
#include "SyncValues.h"
#include "settings/IniFile.h"
#include "settings/VeloraError.h"
#include "store/History.h"
#include "store/SqliteDb.h"
#include "store/TMoney.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSysInfo>
#include <QTimer>

namespace {
// Appends '/' only when it is missing, so "C:/u" and "C:/u/" both give "C:/u/my.ini".
QString withSlash(const QString &f) { return f.endsWith(u'/') ? f : f + u'/'; }
} // namespace

SyncSession::SyncSession(const QString &userFolder, std::shared_ptr<SqliteDb> db, QObject *parent)
    : QObject(parent), m_user(withSlash(userFolder)), m_db(std::move(db))
{
    m_watcher = new QFileSystemWatcher(this);
    m_periodic = new QTimer(this);
    // kLookSeconds of 30 gives an interval of 30000 ms.
    m_periodic->setInterval(kLookSeconds * 1000);
    m_soon = new QTimer(this);
    // Calling start on a running single-shot timer restarts it. A burst of commits or folder
    // changes within kExportMs therefore leads to one look, 1.5 s after the last of them.
    m_soon->setSingleShot(true);
    m_soon->setInterval(kExportMs);
    connect(m_periodic, &QTimer::timeout, this, &SyncSession::look);
    connect(m_soon, &QTimer::timeout, this, &SyncSession::look);
    // The watcher reports only the directories that watchFolders has added, so files written into
    // a computer's subfolder are seen only once that subfolder is watched.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { m_soon->start(); });
    // A commit of the ledger: its file goes out shortly, not at exit.
    connect(&HistoryNotifier::instance(), &HistoryNotifier::changed, this, [this] {
        // Commits made while a sync runs (m_busy) do not restart the timer. Without a folder,
        // nothing is started.
        if (m_folder && !m_busy) m_soon->start();
    });
}

SyncSession::~SyncSession() { stop(); }

// The trimmed value of [sync] folder. An empty result means this user does not sync.
QString SyncSession::FolderSetting(const QString &userFolder)
{
    return ReadIniString(withSlash(userFolder) + QStringLiteral("my.ini"), QStringLiteral("sync"), QStringLiteral("folder"), {}).trimmed();
}

void SyncSession::SetFolderSetting(const QString &userFolder, const QString &folder)
{
    WriteIniString(withSlash(userFolder) + QStringLiteral("my.ini"), QStringLiteral("sync"), QStringLiteral("folder"), folder);
}

QString SyncSession::JoinQuestion(qint64 records)
{
    return QStringLiteral("同步文件夹中有一份账本（共 %1 条记录）。加入这份账本吗？").arg(records);
}

// familyThere and familyRecords come from the folder alone. localRecords and member need the
// ledger file. When the file is missing, both keep their defaults of 0 and false.
SyncSession::JoinCheck SyncSession::Check(const QString &ledgerPath, const QString &folder)
{
    JoinCheck c;
    c.offer = SyncFolder::FindFamilyLedger(folder);
    c.familyThere = c.offer.valid;
    c.familyRecords = c.offer.snapshot.records;
    if (!QFileInfo::exists(ledgerPath)) return c;
    const std::shared_ptr<SqliteDb> db = SqliteDb::Shared(ledgerPath);
    c.localRecords = SyncFolder::RecordCount(*db);
    // A ledger that never synced has no velora_sync_state table. A missing row gives an invalid or
    // null QVariant, so both tests are needed.
    const QVariant hasState = db->scalar(SqlClause::Raw(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name='velora_sync_state'")));
    if (hasState.isValid() && !hasState.isNull()) {
        const QString node = db->scalar(SqlClause::Raw(QStringLiteral("SELECT value FROM velora_sync_state WHERE key='node'"))).toString();
        // A member has its own subfolder there, or knows the snapshot's writer.
        if (!node.isEmpty() && QFileInfo::exists(QDir(folder).filePath(node))) c.member = true;
        if (c.offer.valid) {
            const QVariant known = db->scalar(SyncSql(QStringLiteral("SELECT 1 FROM velora_sync_applied WHERE node=?"),
                                                      {qlonglong(c.offer.snapshot.node)}));
            // The node is stored as hex text. For example, "1f" reads as 31 and is compared with
            // the snapshot writer's node.
            if ((known.isValid() && !known.isNull()) || node.toULongLong(nullptr, 16) == c.offer.snapshot.node) c.member = true;
        }
        // A computer the family removed joins again, as a new computer.
        if (c.member && SyncFolder::HasLeft(folder, node.toULongLong(nullptr, 16))) c.member = false;
    }
    return c;
}

int SyncSession::Join(const QString &ledgerPath, const QString &folder, const QString &computerName, bool keepLocal)
{
    const JoinCheck c = Check(ledgerPath, folder);
    if (!c.familyThere) throw VeloraError(QStringLiteral("同步文件夹中没有可以加入的账本。"));
    // The records of this ledger, kept to be added after joining.
    struct Kept {
        QString table;
        QStringList columns;
        QList<QVariantList> rows;
    };
    QList<Kept> kept;
    // The rows are read before SyncFolder::Join. After it, the file at ledgerPath holds the
    // family's tables, so this ledger's own rows could no longer be read.
    if (keepLocal && QFileInfo::exists(ledgerPath)) {
        const std::shared_ptr<SqliteDb> db = SqliteDb::Shared(ledgerPath);
        for (const QString &t : RecordTables()) {
            const QStringList cols = TableColumns(*db, t);
            if (cols.isEmpty()) continue;
            Kept k{t, cols, {}};
            // Only the rowids are collected here. Each one-element list is then replaced by the
            // full row, whose first value is the old id that is used when the row is renumbered.
            db->query(SqlClause::Raw(QStringLiteral("SELECT rowid FROM %1 ORDER BY rowid").arg(QuoteIdent(t))), [&](sqlite3_stmt *s) {
                k.rows << QVariantList{qlonglong(sqlite3_column_int64(s, 0))};
            });
            for (QVariantList &r : k.rows) r = RowValues(*db, t, r.first().toLongLong(), int(cols.size()));
            kept << k;
        }
    }
    SyncFolder::Join(folder, c.offer, ledgerPath, computerName);
    // Also returns 0 when keepLocal is false or the ledger had no record tables. A kept table with
    // no rows still passes this test, but it adds nothing.
    if (kept.isEmpty()) return 0;
    // Added as new records of this computer, in its own id range: they travel
    // to the family. A link to another kept record (a transfer's expense, a
    // repeat rule's transfer) follows that record to its new id; the tables
    // come in their order, where every linked table comes before the tables
    // that link to it.
    const std::shared_ptr<SqliteDb> db = SqliteDb::Shared(ledgerPath);
    // Attached so that newRecordId hands out ids of this computer. It is detached once the inserts
    // are done.
    auto ledger = SyncLedger::Attach(db);
    int added = 0;
    {
        // All inserts form one history step, which is committed only after every kept row is
        // added.
        HistoryStep step(*db, QStringLiteral("同步"), QStringLiteral("合并本机原有的记录"));
        IdRenumbering ids;
        for (const Kept &k : kept) {
            QStringList here = TableColumns(*db, k.table);
            if (here.isEmpty()) {
                // A table the family's ledger has not made yet: made as the program makes it.
                TMoney maker;
                maker.Open(QFileInfo(ledgerPath).absolutePath() + u'/', k.table);
                here = TableColumns(*db, k.table);
            }
            for (const QVariantList &row : k.rows) {
                // The first column gets the newly drawn id in place of the old one, and
                // IdRenumbering records the pair.
                QStringList names{QuoteIdent(here.first())}, marks{QStringLiteral("?")};
                const qint64 id = ledger->newRecordId(*db, k.table);
                ids.add(k.table, row.first().toLongLong(), id);
                QVariantList binds{qlonglong(id)};
                // Columns that the family's table lacks are dropped. A row shorter than its column
                // list ends the copy early.
                for (int i = 1; i < k.columns.size() && i < row.size(); ++i) {
                    if (!here.contains(k.columns[i])) continue;
                    names << QuoteIdent(k.columns[i]);
                    marks << QStringLiteral("?");
                    // A value that links to an already added kept record is replaced by that
                    // record's new id.
                    binds << ids.linked(k.table, k.columns[i], row[i]);
                }
                db->exec(SyncSql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(QuoteIdent(k.table), names.join(u','), marks.join(u',')),
                                 binds));
                ++added;
            }
        }
        step.commit();
    }
    ledger->detach();
    return added;
}

bool SyncSession::start()
{
    // Stopping first means that calling start twice never leaves two captures attached.
    stop();
    const QString folder = FolderSetting(m_user);
    if (folder.isEmpty()) return false;
    // The folder is not made here: a folder that is away (a share not
    // mounted yet) is waited for by the looks, never replaced by a local one.
    m_ledger = SyncLedger::Attach(m_db);
    // A ledger without a computer name takes the host name.
    if (m_ledger->name().isEmpty()) m_ledger->setName(QSysInfo::machineHostName());
    m_folder = std::make_unique<SyncFolder>(m_db, *m_ledger, folder);
    watchFolders();
    m_periodic->start();
    return true;
}

void SyncSession::stop()
{
    m_periodic->stop();
    m_soon->stop();
    // Skips removePaths when nothing is watched, so the watcher is never given an empty list.
    if (!m_watcher->directories().isEmpty()) m_watcher->removePaths(m_watcher->directories());
    // The SyncFolder holds a reference to *m_ledger, so it is destroyed before the ledger is
    // detached and released.
    m_folder.reset();
    if (m_ledger) m_ledger->detach();
    m_ledger.reset();
}

QString SyncSession::folder() const { return m_folder ? m_folder->folder() : QString(); }

// Watches the folder and each of its direct subfolders, adding only those not watched yet. It runs
// after each sync, so subfolders that appear later are picked up. A folder that is away is skipped
// until a later look finds it.
void SyncSession::watchFolders()
{
    if (!m_folder) return;
    if (!QFileInfo(m_folder->folder()).isDir()) return;
    QStringList dirs{m_folder->folder()};
    for (const QString &d : QDir(m_folder->folder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        dirs << m_folder->folder() + u'/' + d;
    QStringList add;
    for (const QString &d : dirs)
        if (!m_watcher->directories().contains(d)) add << d;
    if (!add.isEmpty()) m_watcher->addPaths(add);
}

SyncFolder::Result SyncSession::syncNow()
{
    if (!m_folder) return {};
    m_busy = true;
    // The destructor clears m_busy even when SyncFolder::syncNow throws, so later looks and
    // commits are not blocked.
    struct Done {
        bool &b;
        ~Done() { b = false; }
    } done{m_busy};
    const SyncFolder::Result r = m_folder->syncNow();
    watchFolders();
    if (r.applied > 0) emit applied(r.applied);
    return r;
}

void SyncSession::look()
{
    if (!m_folder || m_busy) return;
    try {
        const SyncFolder::Result r = syncNow();
        // Only the first problem is shown, and only when files are held, the computer left the
        // family, or the folder is away. Otherwise the waiting text is shown. When neither
        // applies, no signal is sent.
        if ((r.held > 0 || r.leftFamily || r.away) && !r.problems.isEmpty()) emit problem(r.problems.first());
        else if (!r.waiting.isEmpty()) emit problem(r.waiting);
    } catch (const VeloraError &e) {
        emit problem(QStringLiteral("同步时出错：") + e.message());
    }
}
