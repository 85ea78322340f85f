#define SQLITE_ENABLE_SESSION 1
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include "SyncFolder.h"

#include "ChangeApplier.h"
#include "ChangeFile.h"
#include "IdRenumbering.h"
#include "SyncHeld.h"
#include "SyncLedger.h"
#include "SyncSettings.h"
#include "SyncSql.h"
#include "SyncValues.h"
#include "app/Clock.h"
#include "settings/AtomicFile.h"
#include "settings/IniFile.h"
#include "settings/VeloraError.h"
#include "store/History.h"
#include "store/SqliteCommitHook.h"
#include "store/SqliteDb.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <climits>

namespace {

const QString kComputerIni = QStringLiteral("computer.ini");

bool isNodeFolder(const QString &name, quint64 *node)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{16}$"));
    if (!pattern.match(name).hasMatch()) return false;
    bool ok = false;
    *node = name.toULongLong(&ok, 16);
    return ok && *node != 0;
}

QString nodeHex(quint64 node) { return QStringLiteral("%1").arg(node, 16, 16, QLatin1Char('0')); }

/// The computers with a subfolder in the sync folder.
QList<quint64> computersIn(const QString &folder)
{
    QList<quint64> out;
    for (const QString &name : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        quint64 node = 0;
        if (isNodeFolder(name, &node)) out << node;
    }
    return out;
}

/// The numbers of the change files in a computer's subfolder, in order.
QList<qint64> changeFiles(const QString &dir)
{
    QList<qint64> out;
    for (const QString &name : QDir(dir).entryList(QDir::Files)) {
        const qint64 seq = ChangeFile::SeqOfName(name);
        if (seq > 0) out << seq;
    }
    std::sort(out.begin(), out.end());
    return out;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// Another computer as its computer.ini in the folder describes it.
struct ComputerIni {
    quint64 node = 0;
    bool present = false; ///< its computer.ini is here
    QString name;
    int slot = 0;
    int block = -1;
    qint64 claimed = 0;
    bool settled = true;
    QHash<int, SyncStamp> grants; ///< blocks it granted, to which claim
    QSet<quint64> left;           ///< computers it recorded as gone
    QList<quint64> applied;       ///< computers whose files it applied
    SyncStamp claim() const { return {claimed, node}; }
    QString label() const { return name.isEmpty() ? nodeHex(node) : name; }
};

ComputerIni readComputer(const QString &folder, quint64 node)
{
    ComputerIni c;
    c.node = node;
    const QString path = folder + u'/' + nodeHex(node) + u'/' + kComputerIni;
    c.present = QFileInfo::exists(path);
    if (!c.present) return c;
    const IniDocument ini = IniDocument::load(path);
    const QString section = QStringLiteral("computer");
    c.name = ini.readString(section, QStringLiteral("name"), {});
    c.slot = ini.readInteger(section, QStringLiteral("slot"), 0);
    c.block = ini.readInteger(section, QStringLiteral("block"), -1);
    c.claimed = ini.readString(section, QStringLiteral("claimed"), QStringLiteral("0")).toLongLong();
    // A block claimed by an earlier version of the program went out unasked: settled.
    c.settled = c.block < 0 || ini.readString(section, QStringLiteral("settled"), QStringLiteral("1")) == QLatin1String("1");
    auto keyAndValue = [](const QString &line, QString &key, QString &value) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) return false;
        key = line.left(eq).trimmed().toLower();
        value = line.mid(eq + 1).trimmed();
        return true;
    };
    QString key, value;
    quint64 n = 0;
    for (const QString &line : ini.sectionLines(QStringLiteral("grants"))) {
        bool ok = false;
        if (!keyAndValue(line, key, value)) continue;
        const int b = key.toInt(&ok);
        const QStringList parts = value.split(u':');
        if (ok && parts.size() == 2 && isNodeFolder(parts[0].toLower(), &n)) c.grants.insert(b, SyncStamp{parts[1].toLongLong(), n});
    }
    for (const QString &line : ini.sectionLines(QStringLiteral("left")))
        if (keyAndValue(line, key, value) && isNodeFolder(key, &n)) c.left.insert(n);
    for (const QString &line : ini.sectionLines(QStringLiteral("applied")))
        if (keyAndValue(line, key, value) && isNodeFolder(key, &n)) c.applied << n;
    return c;
}

/// Every other computer with a subfolder in the folder.
QHash<quint64, ComputerIni> readFamily(const QString &folder, quint64 self)
{
    QHash<quint64, ComputerIni> out;
    for (quint64 node : computersIn(folder))
        if (node != self) out.insert(node, readComputer(folder, node));
    return out;
}

/// Whether a record changeset names an id between `low` and `high`: as a
/// record's own id or as a link to one (any whole number in that range, to
/// be safe).
bool namesIdsIn(const QByteArray &changeset, qint64 low, qint64 high)
{
    sqlite3_changeset_iter *it = nullptr;
    if (sqlite3changeset_start(&it, int(changeset.size()), const_cast<char *>(changeset.constData())) != SQLITE_OK) return true;
    bool found = false;
    while (!found && sqlite3changeset_next(it) == SQLITE_ROW) {
        const char *table = nullptr;
        int columns = 0, op = 0, indirect = 0;
        sqlite3changeset_op(it, &table, &columns, &op, &indirect);
        for (int c = 0; c < columns && !found; ++c)
            for (int side = 0; side < 2 && !found; ++side) {
                sqlite3_value *v = nullptr;
                if (side == 0 && op != SQLITE_INSERT) sqlite3changeset_old(it, c, &v);
                if (side == 1 && op != SQLITE_DELETE) sqlite3changeset_new(it, c, &v);
                if (v && sqlite3_value_type(v) == SQLITE_INTEGER) {
                    const qint64 x = sqlite3_value_int64(v);
                    found = x >= low && x <= high;
                }
            }
    }
    sqlite3changeset_finalize(it);
    return found;
}

} // namespace

SyncFolder::SyncFolder(std::shared_ptr<SqliteDb> db, SyncLedger &ledger, const QString &folder)
    : m_db(std::move(db)), m_ledger(ledger), m_folder(QDir::cleanPath(folder))
{
    m_crypto = SyncCrypto::ForUser(userFolder(), m_folder);
}

QString SyncFolder::userFolder() const { return QFileInfo(m_db->path()).absolutePath() + u'/'; }

QString SyncFolder::ownFolder() const { return m_folder + u'/' + m_ledger.nodeHex(); }

qint64 SyncFolder::RecordCount(SqliteDb &db)
{
    qint64 n = 0;
    for (const QString &t : RecordTables()) {
        const QVariant exists = db.scalar(SyncSql(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?"), {t}));
        if (exists.isValid() && !exists.isNull())
            n += db.scalar(SqlClause::Raw(QStringLiteral("SELECT count(*) FROM %1").arg(QuoteIdent(t)))).toLongLong();
    }
    return n;
}

qint64 SyncFolder::lastExported() const
{
    // Own files are whole once they carry their name; after a fold the state remembers.
    qint64 last = m_ledger.stateValue(QStringLiteral("lastfile")).toLongLong();
    const QList<qint64> own = changeFiles(ownFolder());
    if (!own.isEmpty()) last = std::max(last, own.last());
    return last;
}

int SyncFolder::exportOutbox()
{
    requireFolderThere();
    if (!QDir().mkpath(ownFolder())) throw VeloraError(QStringLiteral("Unable to write to %1").arg(ownFolder()));
    if (m_ledger.stateValue(QStringLiteral("wrotein")) != m_folder) m_ledger.setStateValue(QStringLiteral("wrotein"), m_folder);
    // Changes a run killed after writing their file but before emptying the
    // outbox are in the folder already: they are not written twice.
    const qint64 done = lastExported();
    m_db->exec(SyncSql(QStringLiteral("DELETE FROM velora_sync_outbox WHERE seq<=?"), {qlonglong(done)}));
    QList<ChangeFile::Entry> entries;
    m_db->query(SqlClause::Raw(QStringLiteral("SELECT seq, hlc, kind, payload FROM velora_sync_outbox ORDER BY seq")),
                [&](sqlite3_stmt *s) {
                    entries << ChangeFile::Entry{sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1),
                                                 sqlite3_column_int(s, 2), SyncBlob(s, 3)};
                });
    // Until the family granted this computer's block, a change that names an
    // id of it waits, and every change after it (they go out in order).
    if (!m_ledger.settled())
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (entries[i].kind == ChangeFile::Records && namesIdsIn(entries[i].payload, m_ledger.lowId(), m_ledger.highId())) {
                entries.resize(i);
                break;
            }
    // Every pending change in as few files as the size allows: each file is
    // one synced write, whatever the number of commits it carries.
    qint64 prev = done;
    int written = 0;
    for (qsizetype i = 0; i < entries.size();) {
        ChangeFile f;
        f.node = m_ledger.node();
        f.nodeName = m_ledger.name();
        f.prev = prev;
        qint64 bytes = 0;
        while (i < entries.size() && (f.entries.isEmpty() || bytes + entries[i].payload.size() <= kFileBytes)) {
            bytes += entries[i].payload.size();
            f.entries << entries[i++];
        }
        const QString path = ownFolder() + u'/' + ChangeFile::FileName(f.last());
        QString error;
        // Written beside and renamed: the folder never holds half of it.
        if (!AtomicFile::replace(path, m_crypto.seal(f.encode()), &error))
            throw VeloraError(QStringLiteral("Unable to write to %1").arg(path));
        // Killed here, the file's name tells the next run that its changes are out.
        {
            SqliteTransaction tx(*m_db);
            m_db->exec(SyncSql(QStringLiteral("DELETE FROM velora_sync_outbox WHERE seq<=?"), {qlonglong(f.last())}));
            m_ledger.setStateValue(QStringLiteral("lastfile"), qlonglong(f.last()));
            tx.commit();
        }
        prev = f.last();
        written += int(f.entries.size());
    }
    return written;
}

bool SyncFolder::applyFile(quint64 node, const QString &path, qint64 &upto, Result &r)
{
    ChangeFile file;
    QString why;
    QByteArray bytes;
    const bool whole = m_crypto.open(readFile(path), bytes, &why) && ChangeFile::decode(bytes, file, &why);
    if (!whole || file.node != node || file.last() != ChangeFile::SeqOfName(QFileInfo(path).fileName())) {
        // Still arriving, or damaged: tried again at the next look.
        ++r.held;
        r.problems << QStringLiteral("%1：%2，稍后再试。").arg(QDir::toNativeSeparators(path), whole ? QStringLiteral("文件与名称不符") : why);
        return false;
    }
    if (file.prev > upto) {
        // The file before it has not arrived yet.
        ++r.held;
        r.problems << QStringLiteral("%1 的同步文件缺少第 %2 号，等它到达。").arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath())).arg(upto + 1);
        return false;
    }
    if (!m_ledger.settled())
        for (const ChangeFile::Entry &e : std::as_const(file.entries))
            if (e.seq > upto && e.kind == ChangeFile::Records && namesIdsIn(e.payload, m_ledger.lowId(), m_ledger.highId())) {
                // Another computer was granted this computer's block: its
                // records would meet ours. The file waits until ours moved.
                m_contested = true;
                ++r.held;
                return false;
            }
    const QString from = file.nodeName.isEmpty() ? nodeHex(node) : file.nodeName;
    int changes = 0;
    try {
        // All of the file or nothing of it, with the position reached.
        SqliteTransaction tx(*m_db);
        for (const ChangeFile::Entry &e : std::as_const(file.entries)) {
            if (e.seq <= upto) continue; // applied before, with an earlier file
            ++changes;
            m_ledger.clock().observe(e.hlc);
            if (e.kind == ChangeFile::Records) {
                ChangeApplier applier(*m_db, m_ledger.node(), m_ledger.name());
                applier.apply(e.payload, SyncStamp{e.hlc, node}, from);
                r.conflicts += applier.conflicts();
            } else if (e.kind == ChangeFile::Settings) {
                SyncSettings settings(*m_db, m_ledger, userFolder());
                r.conflicts += settings.apply(e.payload, SyncStamp{e.hlc, node}, from);
            }
        }
        m_db->exec(SyncSql(QStringLiteral("INSERT OR REPLACE INTO velora_sync_applied (node, upto, name) VALUES (?, ?, ?)"),
                           {qlonglong(node), qlonglong(file.last()), file.nodeName}));
        m_ledger.saveClock();
        tx.commit();
    } catch (const SyncHeld &e) {
        ++r.held;
        r.problems << e.message();
        return false;
    }
    upto = file.last();
    r.applied += changes;
    return true;
}

QString SyncFolder::senderName(quint64 node, const QString &dir, const QList<qint64> &seqs)
{
    ChangeFile head;
    qint64 last = 0;
    for (auto it = seqs.crbegin(); it != seqs.crend(); ++it)
        if (ChangeFile::readHeader(dir + u'/' + ChangeFile::FileName(*it), head, &last) && !head.nodeName.isEmpty())
            return head.nodeName;
    const QString known = m_db->scalar(SyncSql(QStringLiteral("SELECT name FROM velora_sync_applied WHERE node=?"),
                                               {qlonglong(node)})).toString();
    return known.isEmpty() ? nodeHex(node) : known;
}

SyncFolder::Result SyncFolder::importChanges()
{
    Result r;
    for (quint64 node : computersIn(m_folder)) {
        if (node == m_ledger.node()) continue;
        const QString dir = m_folder + u'/' + nodeHex(node);
        qint64 upto = m_db->scalar(SyncSql(QStringLiteral("SELECT upto FROM velora_sync_applied WHERE node=?"),
                                           {qlonglong(node)})).toLongLong();
        QList<qint64> pending = changeFiles(dir);
        pending.erase(pending.begin(), std::upper_bound(pending.begin(), pending.end(), upto));
        if (pending.isEmpty()) continue;
        // Every waiting file of one computer in one transaction and one step
        // of the change history; each file inside it all or nothing.
        SyncLedger::Pause pause(m_ledger);
        HistoryStep step(*m_db, QStringLiteral("同步"), QStringLiteral("同步：来自 %1").arg(senderName(node, dir, pending)));
        for (qint64 seq : pending)
            if (!applyFile(node, dir + u'/' + ChangeFile::FileName(seq), upto, r)) break;
        step.commit();
    }
    return r;
}

void SyncFolder::WriteComputerIni(const QString &folder, SqliteDb &db, const SyncLedger &ledger)
{
    const QString own = folder + u'/' + ledger.nodeHex();
    if (!QDir().mkpath(own)) throw VeloraError(QStringLiteral("Unable to write to %1").arg(own));
    IniDocument ini;
    ini.writeString(QStringLiteral("computer"), QStringLiteral("name"), ledger.name());
    ini.writeInteger(QStringLiteral("computer"), QStringLiteral("slot"), ledger.slot());
    if (ledger.block() >= 0) {
        ini.writeInteger(QStringLiteral("computer"), QStringLiteral("block"), ledger.block());
        ini.writeString(QStringLiteral("computer"), QStringLiteral("claimed"), QString::number(ledger.claimed()));
        ini.writeInteger(QStringLiteral("computer"), QStringLiteral("settled"), ledger.settled() ? 1 : 0);
    }
    ini.writeString(QStringLiteral("computer"), QStringLiteral("lastfile"), ledger.stateValue(QStringLiteral("lastfile")));
    // The day of its last look: the file changes at most once a day while
    // nothing else happens, and its time tells the family it is still here.
    ini.writeString(QStringLiteral("computer"), QStringLiteral("seen"), Clock::today().toString(Qt::ISODate));
    db.query(SqlClause::Raw(QStringLiteral("SELECT node, upto FROM velora_sync_applied ORDER BY node")), [&](sqlite3_stmt *s) {
        ini.writeString(QStringLiteral("applied"), nodeHex(quint64(sqlite3_column_int64(s, 0))),
                        QString::number(sqlite3_column_int64(s, 1)));
    });
    db.query(SqlClause::Raw(QStringLiteral("SELECT block, node, claimed FROM velora_sync_grant ORDER BY block")), [&](sqlite3_stmt *s) {
        ini.writeString(QStringLiteral("grants"), QString::number(sqlite3_column_int64(s, 0)),
                        nodeHex(quint64(sqlite3_column_int64(s, 1))) + u':' + QString::number(sqlite3_column_int64(s, 2)));
    });
    db.query(SqlClause::Raw(QStringLiteral("SELECT node, at FROM velora_sync_left ORDER BY node")), [&](sqlite3_stmt *s) {
        ini.writeString(QStringLiteral("left"), nodeHex(quint64(sqlite3_column_int64(s, 0))), QString::number(sqlite3_column_int64(s, 1)));
    });
    const QString path = own + u'/' + kComputerIni;
    if (ini.toBytes() != readFile(path)) ini.save(path);
}

void SyncFolder::writeComputerInfo() { WriteComputerIni(m_folder, *m_db, m_ledger); }

int SyncFolder::ChooseBlock(SqliteDb &db, const QString &folder, quint64 self)
{
    // Blocks that computers of the folder claim, or that their earlier
    // 100,000,000-id slots cover.
    QSet<int> taken;
    for (quint64 node : computersIn(folder)) {
        if (node == self) continue;
        const QString ini = folder + u'/' + nodeHex(node) + u'/' + kComputerIni;
        const int block = ReadIniInteger(ini, QStringLiteral("computer"), QStringLiteral("block"), -1);
        const int slot = ReadIniInteger(ini, QStringLiteral("computer"), QStringLiteral("slot"), 0);
        // Blocks it granted to a claim are someone's, or soon will be.
        const ComputerIni info = readComputer(folder, node);
        for (auto g = info.grants.cbegin(); g != info.grants.cend(); ++g)
            if (g->node != self) taken.insert(g.key());
        if (block >= 0) taken.insert(block);
        else if (slot > 0)
            for (int b = 0; b < SyncLedger::kBlocks; ++b)
                if (SyncLedger::BlockHigh(b) >= slot * SyncLedger::kRangeSize && SyncLedger::BlockLow(b) < (slot + 1) * SyncLedger::kRangeSize)
                    taken.insert(b);
    }
    // A block is free when no record of the ledger (nor a deleted one the sync remembers) has an id in it.
    auto holdsRecords = [&](int b) {
        const QVariantList range{qlonglong(SyncLedger::BlockLow(b)), qlonglong(SyncLedger::BlockHigh(b))};
        const QVariant remembered = db.scalar(SyncSql(QStringLiteral("SELECT 1 FROM velora_sync_row WHERE id BETWEEN ? AND ? LIMIT 1"), range));
        if (remembered.isValid() && !remembered.isNull()) return true;
        for (const QString &t : RecordTables()) {
            if (TableColumns(db, t).isEmpty()) continue;
            const QVariant v = db.scalar(SyncSql(QStringLiteral("SELECT 1 FROM %1 WHERE rowid BETWEEN ? AND ? LIMIT 1").arg(QuoteIdent(t)), range));
            if (v.isValid() && !v.isNull()) return true;
        }
        return false;
    };
    QList<int> free;
    for (int b = 0; b < SyncLedger::kBlocks; ++b)
        if (!taken.contains(b)) free << b;
    // At random among the free blocks: two computers choosing at the same
    // moment, before they see each other's claims, rarely meet.
    while (!free.isEmpty()) {
        const int at = int(QRandomGenerator::global()->bounded(free.size()));
        const int b = free.at(at);
        if (!holdsRecords(b)) return b;
        free.removeAt(at);
    }
    throw VeloraError(QStringLiteral("这份账本的记录编号已全部分给了各台电脑，不能再加入更多电脑。"));
}

QSet<quint64> SyncFolder::leftComputers() const
{
    QSet<quint64> out;
    m_db->query(SqlClause::Raw(QStringLiteral("SELECT node FROM velora_sync_left")),
                [&](sqlite3_stmt *s) { out.insert(quint64(sqlite3_column_int64(s, 0))); });
    for (quint64 node : computersIn(m_folder))
        if (node != m_ledger.node()) out.unite(readComputer(m_folder, node).left);
    return out;
}

bool SyncFolder::HasLeft(const QString &folder, quint64 node)
{
    const QList<quint64> all = computersIn(folder);
    return std::any_of(all.cbegin(), all.cend(), [&](quint64 other) { return other != node && readComputer(folder, other).left.contains(node); });
}

QString SyncFolder::LeftFamilyText()
{
    return QStringLiteral("家里的另一台电脑已把本机移出这份家庭账本，本机不再同步。要继续和家人共用账本，请在“多台电脑同步”中停止同步，再选同一个文件夹重新加入（本机的记录会合并进去）。");
}

void SyncFolder::settleClaim(Result &r)
{
    if (m_ledger.settled()) return;
    const QHash<quint64, ComputerIni> family = readFamily(m_folder, m_ledger.node());
    const QSet<quint64> left = leftComputers();
    const int block = m_ledger.block();
    const SyncStamp mine{m_ledger.claimed(), m_ledger.node()};
    // A computer that holds the block keeps it. Between two claims nobody
    // granted yet, the earlier keeps it (the same rule on both computers);
    // once a computer granted this claim, only the grants decide.
    const bool grantedHere = std::any_of(family.cbegin(), family.cend(), [&](const ComputerIni &c) {
        return c.present && c.settled && !left.contains(c.node) && c.grants.value(block) == mine;
    });
    for (const ComputerIni &c : family)
        if (!left.contains(c.node) && c.present && c.block == block && (c.settled || (!grantedHere && c.claim() < mine))) {
            giveWay(r, c.label());
            return settleClaim(r);
        }
    // Every settled computer must grant it: those in the folder, and those
    // that this computer or any of them applied files of, whose files are not
    // here yet (a claim never settles without the computers that know them).
    QStringList waiting;
    QSet<quint64> known;
    m_db->query(SqlClause::Raw(QStringLiteral("SELECT node FROM velora_sync_applied")),
                [&](sqlite3_stmt *s) { known.insert(quint64(sqlite3_column_int64(s, 0))); });
    for (const ComputerIni &c : family) {
        if (left.contains(c.node)) continue;
        if (!c.present) {
            known.insert(c.node);
            continue;
        }
        if (!c.settled) continue;
        for (quint64 n : c.applied) known.insert(n);
        const auto grant = c.grants.constFind(block);
        if (grant == c.grants.cend()) waiting << c.label();
        else if (!(*grant == mine)) {
            giveWay(r, c.label());
            return settleClaim(r);
        }
    }
    for (quint64 n : std::as_const(known)) {
        if (n == m_ledger.node() || left.contains(n)) continue;
        const auto c = family.constFind(n);
        if (c != family.cend() && c->present) continue;
        const QString name = m_db->scalar(SyncSql(QStringLiteral("SELECT name FROM velora_sync_applied WHERE node=?"), {qlonglong(n)})).toString();
        waiting << (name.isEmpty() ? nodeHex(n) : name);
    }
    if (waiting.isEmpty()) {
        m_ledger.setSettled();
        writeComputerInfo();
        return;
    }
    waiting.removeDuplicates();
    waiting.sort();
    r.waiting = QStringLiteral("本机新记的账暂时留在本机：正在等待%1确认本机的记录编号（它们下次同步时就会确认）。确认后这些记录会自动发给家里的其他电脑。"
                               "哪台电脑已不再使用，可在“多台电脑同步”中把它移出。")
                    .arg(waiting.join(u'、'));
}

void SyncFolder::giveWay(Result &r, const QString &who)
{
    const int moved = moveToFreshBlock();
    if (moved > 0)
        r.problems << QStringLiteral("本机和“%1”选了同一段记录编号，编号归了对方；本机还没有发出的 %2 条记录已改用本机的新编号，内容不变。").arg(who).arg(moved);
}

int SyncFolder::moveToFreshBlock()
{
    const int old = m_ledger.block();
    const int fresh = ChooseBlock(*m_db, m_folder, m_ledger.node());
    if (old < 0) {
        m_ledger.claimBlock(fresh);
        writeComputerInfo();
        return 0;
    }
    // Each record keeps its place in the block: the fresh block is empty.
    const qint64 from = SyncLedger::BlockLow(old), to = SyncLedger::BlockLow(fresh);
    const QVariantList range{qlonglong(from), qlonglong(SyncLedger::BlockHigh(old))};
    IdRenumbering ids;
    int records = 0;
    for (const QString &t : RecordTables()) {
        if (TableColumns(*m_db, t).isEmpty()) continue;
        m_db->query(SyncSql(QStringLiteral("SELECT rowid FROM %1 WHERE rowid BETWEEN ? AND ?").arg(QuoteIdent(t)), range), [&](sqlite3_stmt *s) {
            const qint64 id = sqlite3_column_int64(s, 0);
            ids.add(t, id, to + (id - from));
            ++records;
        });
    }
    // Deleted records the sync remembers move too: the changes waiting in the outbox name them.
    m_db->query(SyncSql(QStringLiteral("SELECT tbl, id FROM velora_sync_row WHERE id BETWEEN ? AND ?"), range), [&](sqlite3_stmt *s) {
        const qint64 id = sqlite3_column_int64(s, 1);
        ids.add(SqliteDb::columnValue(s, 0).toString(), id, to + (id - from));
    });
    {
        // All or nothing: the records, what refers to them, and the new claim.
        SyncLedger::Pause pause(m_ledger);
        SqliteTransaction tx(*m_db);
        ids.apply(*m_db);
        m_ledger.claimBlock(fresh);
        tx.commit();
    }
    writeComputerInfo();
    return records;
}

void SyncFolder::grantClaims()
{
    if (!m_ledger.settled()) return;
    const QHash<quint64, ComputerIni> family = readFamily(m_folder, m_ledger.node());
    const QSet<quint64> left = leftComputers();
    // Blocks that settled computers hold are nobody else's.
    QSet<int> held;
    if (m_ledger.block() >= 0) held.insert(m_ledger.block());
    for (const ComputerIni &c : family)
        if (c.present && c.settled && c.block >= 0 && !left.contains(c.node)) held.insert(c.block);
    QMap<int, QList<ComputerIni>> claims;
    for (const ComputerIni &c : family)
        if (c.present && !c.settled && c.block >= 0 && !left.contains(c.node) && !held.contains(c.block)) claims[c.block] << c;
    QHash<int, SyncStamp> granted;
    m_db->query(SqlClause::Raw(QStringLiteral("SELECT block, node, claimed FROM velora_sync_grant")), [&](sqlite3_stmt *s) {
        granted.insert(sqlite3_column_int(s, 0), SyncStamp{sqlite3_column_int64(s, 2), quint64(sqlite3_column_int64(s, 1))});
    });
    for (auto it = claims.begin(); it != claims.end(); ++it) {
        QList<ComputerIni> &claimants = it.value();
        std::sort(claimants.begin(), claimants.end(), [](const ComputerIni &a, const ComputerIni &b) { return a.claim() < b.claim(); });
        const auto given = granted.constFind(it.key());
        if (given != granted.cend()) {
            if (std::any_of(claimants.cbegin(), claimants.cend(), [&](const ComputerIni &c) { return c.claim() == *given; })) continue;
            // A grant stays while its claim stands: it is given again only
            // when that computer moved to another block or left the family.
            const auto holder = family.constFind(given->node);
            const bool stands = !left.contains(given->node) &&
                                (holder == family.cend() || !holder->present || (holder->block == it.key() && holder->claimed == given->hlc));
            if (stands) continue;
        }
        const ComputerIni &first = claimants.first();
        m_db->exec(SyncSql(QStringLiteral("INSERT OR REPLACE INTO velora_sync_grant (block, node, claimed) VALUES (?, ?, ?)"),
                           {it.key(), qlonglong(first.node), qlonglong(first.claimed)}));
    }
}

void SyncFolder::markLeft(quint64 node)
{
    if (node == m_ledger.node()) return;
    const ComputerIni c = readComputer(m_folder, node);
    QString name = c.name;
    if (name.isEmpty())
        name = m_db->scalar(SyncSql(QStringLiteral("SELECT name FROM velora_sync_applied WHERE node=?"), {qlonglong(node)})).toString();
    m_db->exec(SyncSql(QStringLiteral("INSERT OR REPLACE INTO velora_sync_left (node, at, name) VALUES (?, ?, ?)"),
                       {qlonglong(node), qlonglong(m_ledger.clock().tick()), name}));
    m_ledger.saveClock();
    writeComputerInfo();
}

QList<SyncFolder::Member> SyncFolder::members() const
{
    const QSet<quint64> left = leftComputers();
    QList<Member> out;
    auto newest = [&](quint64 node) {
        QDateTime last;
        const QFileInfoList files = QDir(m_folder + u'/' + nodeHex(node)).entryInfoList(QDir::Files);
        for (const QFileInfo &f : files)
            if (!last.isValid() || f.lastModified() > last) last = f.lastModified();
        return last;
    };
    Member self;
    self.node = m_ledger.node();
    self.name = m_ledger.name();
    self.self = true;
    self.settled = m_ledger.settled();
    self.lastSeen = newest(self.node);
    QList<Member> others;
    QSet<quint64> listed{self.node};
    for (quint64 node : computersIn(m_folder)) {
        if (node == self.node) continue;
        const ComputerIni c = readComputer(m_folder, node);
        Member m;
        m.node = node;
        m.name = c.label();
        m.left = left.contains(node);
        m.settled = c.settled;
        m.lastSeen = newest(node);
        others << m;
        listed.insert(node);
    }
    // Computers known from their changes whose subfolder is not here.
    m_db->query(SqlClause::Raw(QStringLiteral("SELECT node, name FROM velora_sync_applied")), [&](sqlite3_stmt *s) {
        const quint64 node = quint64(sqlite3_column_int64(s, 0));
        if (listed.contains(node)) return;
        Member m;
        m.node = node;
        m.name = SqliteDb::columnValue(s, 1).toString();
        if (m.name.isEmpty()) m.name = nodeHex(node);
        m.left = left.contains(node);
        others << m;
        listed.insert(node);
    });
    std::sort(others.begin(), others.end(), [](const Member &a, const Member &b) { return a.name != b.name ? a.name < b.name : a.node < b.node; });
    out << self << others;
    return out;
}

QString SyncFolder::writeSnapshot()
{
    if (!QDir().mkpath(ownFolder())) throw VeloraError(QStringLiteral("Unable to write to %1").arg(ownFolder()));
    exportOutbox();
    SnapshotFile snap;
    snap.node = m_ledger.node();
    snap.nodeName = m_ledger.name();
    snap.hlc = m_ledger.clock().tick();
    m_ledger.saveClock();
    snap.slot = m_ledger.slot();
    snap.records = RecordCount(*m_db);
    m_db->query(SqlClause::Raw(QStringLiteral("SELECT node, upto FROM velora_sync_applied")), [&](sqlite3_stmt *s) {
        snap.positions.insert(quint64(sqlite3_column_int64(s, 0)), sqlite3_column_int64(s, 1));
    });
    snap.positions.insert(m_ledger.node(), m_ledger.stateValue(QStringLiteral("lastfile")).toLongLong());
    // A consistent copy of the ledger, then the parts that stay on this
    // computer taken out: its change history, outbox, conflicts and identity.
    const QString copy = m_db->path() + QStringLiteral(".snapshot-tmp");
    QFile::remove(copy);
    m_db->exec(SyncSql(QStringLiteral("VACUUM INTO ?"), {copy}));
    {
        SqliteDb c(copy, SqliteDb::Mode::Existing);
        for (const char *t : {"velora_history", "velora_step", "velora_sync_outbox", "velora_sync_conflict",
                              "velora_sync_state", "velora_sync_applied", "velora_sync_grant", "velora_sync_left"}) {
            const QVariant exists = c.scalar(SyncSql(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?"),
                                                     {QString::fromLatin1(t)}));
            if (exists.isValid() && !exists.isNull())
                c.exec(SqlClause::Raw(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t))));
        }
        c.exec(SqlClause::Raw(QStringLiteral("DELETE FROM sqlite_sequence WHERE name='velora_sync_outbox'")));
        c.exec(SqlClause::Raw(QStringLiteral("VACUUM")));
    }
    const QString target = ownFolder() + u'/' + SnapshotFile::FileName(snap.hlc);
    try {
        snap.write(copy, target, m_crypto);
    } catch (...) {
        QFile::remove(copy);
        throw;
    }
    QFile::remove(copy);
    // Own older snapshots go: the new one holds all they held.
    for (const QString &name : QDir(ownFolder()).entryList(QDir::Files))
        if (SnapshotFile::IsSnapshotName(name) && ownFolder() + u'/' + name != target) QFile::remove(ownFolder() + u'/' + name);
    return target;
}

int SyncFolder::compact(int minimum)
{
    const QList<qint64> own = changeFiles(ownFolder());
    if (own.size() < std::max(1, minimum)) return 0;
    // How far every other computer known to the folder has applied this one's files.
    qint64 everyone = own.last();
    // Computers the family said have left are waited for no more.
    const QSet<quint64> left = leftComputers();
    for (quint64 node : computersIn(m_folder)) {
        if (node == m_ledger.node() || left.contains(node)) continue;
        const QString ini = m_folder + u'/' + nodeHex(node) + u'/' + kComputerIni;
        everyone = std::min(everyone, qint64(ReadIniString(ini, QStringLiteral("applied"), m_ledger.nodeHex(), QStringLiteral("0")).toLongLong()));
    }
    const int foldable = int(std::count_if(own.begin(), own.end(), [&](qint64 s) { return s <= everyone; }));
    if (foldable < std::max(1, minimum)) return 0;
    // A joining computer starts from a snapshot that holds the files removed.
    writeSnapshot();
    int removed = 0;
    for (qint64 seq : own)
        if (seq <= everyone && QFile::remove(ownFolder() + u'/' + ChangeFile::FileName(seq))) ++removed;
    return removed;
}

QString SyncFolder::awayMessage() const
{
    // A folder that went away (a network share not mounted, a cloud drive
    // not started) is never made again here: files written into a folder of
    // this disk would never reach the family, and the numbered files written
    // after it would wait for them for good. An empty folder in its place (the
    // mount point of a share not mounted) is no better once this computer
    // has written its own subfolder there. The changes wait in the ledger.
    const bool there = QFileInfo(m_folder).isDir() &&
                       (QFileInfo(ownFolder()).isDir() || m_ledger.stateValue(QStringLiteral("wrotein")) != m_folder);
    if (there) return {};
    return QStringLiteral("同步文件夹 %1 现在不在（网络盘或云盘没有连上？）。本机的修改留在本机，等它回来再同步。")
        .arg(QDir::toNativeSeparators(m_folder));
}

void SyncFolder::requireFolderThere() const
{
    const QString away = awayMessage();
    if (!away.isEmpty()) throw VeloraError(away);
}

SyncFolder::Result SyncFolder::syncNow()
{
    Result r;
    // A folder named for the first time (in my.ini, say) is made; one this
    // computer has written to before is only ever waited for.
    if (!QFileInfo(m_folder).isDir() && m_ledger.stateValue(QStringLiteral("wrotein")) != m_folder)
        QDir().mkpath(m_folder);
    const QString away = awayMessage();
    if (!away.isEmpty()) {
        r.away = true;
        r.problems << away;
        return r;
    }
    if (HasLeft(m_folder, m_ledger.node())) {
        // Removed by the family: nothing more goes out or comes in.
        r.leftFamily = true;
        r.problems << LeftFamilyText();
        return r;
    }
    // A claim of ids settles, or gives way, before anything more goes out.
    settleClaim(r);
    // Settings changed since the last look are captured first, so a remote
    // value of the same key meets them with their stamp.
    SyncSettings(*m_db, m_ledger, userFolder()).capture();
    r.written = exportOutbox();
    // The first computer of a family leaves a ledger to join from (never a
    // computer whose ids are not granted: its records would go with it).
    if (m_ledger.settled() && !FindFamilyLedger(m_folder).valid) writeSnapshot();
    m_contested = false;
    Result in = importChanges();
    if (m_contested) {
        // Another computer's records are in this computer's block: it was
        // granted the block. Ours move to a fresh one, then its files apply.
        m_contested = false;
        giveWay(r, QStringLiteral("另一台电脑"));
        in = importChanges();
        settleClaim(r);
    }
    r.applied = in.applied;
    r.held = in.held;
    r.conflicts = in.conflicts;
    r.problems += in.problems;
    grantClaims();
    writeComputerInfo();
    if (m_ledger.settled()) r.removed = compact();
    return r;
}

SyncFolder::Offer SyncFolder::FindFamilyLedger(const QString &folder)
{
    QList<SnapshotFile> snaps;
    QHash<quint64, QList<qint64>> files;
    for (quint64 node : computersIn(folder)) {
        const QString dir = folder + u'/' + nodeHex(node);
        files.insert(node, changeFiles(dir));
        for (const QString &name : QDir(dir).entryList(QDir::Files)) {
            SnapshotFile s;
            if (SnapshotFile::IsSnapshotName(name) && SnapshotFile::readHeader(dir + u'/' + name, s) && s.node == node)
                snaps << s;
        }
    }
    std::sort(snaps.begin(), snaps.end(), [](const SnapshotFile &a, const SnapshotFile &b) { return a.hlc > b.hlc; });
    // Where the file before each file ended, read from its header once.
    QHash<QPair<quint64, qint64>, qint64> prevs;
    auto previousEnd = [&](quint64 node, qint64 seq) {
        const auto key = qMakePair(node, seq);
        auto found = prevs.constFind(key);
        if (found != prevs.cend()) return *found;
        ChangeFile head;
        qint64 last = 0;
        const bool ok = ChangeFile::readHeader(folder + u'/' + nodeHex(node) + u'/' + ChangeFile::FileName(seq), head, &last);
        // Unreadable (sealed with the family's passphrase): taken to follow
        // the one before; a real gap still waits when the files are applied.
        const qint64 prev = ok && last == seq ? head.prev : -1;
        prevs.insert(key, prev);
        return prev;
    };
    for (const SnapshotFile &s : snaps) {
        // Usable when every computer's files after its position are all there:
        // each file starts where the one before it ended.
        bool usable = true;
        for (auto it = files.cbegin(); it != files.cend() && usable; ++it) {
            qint64 end = s.positions.value(it.key(), 0);
            for (qint64 seq : it.value()) {
                if (seq <= end) continue;
                if (previousEnd(it.key(), seq) > end) {
                    usable = false;
                    break;
                }
                end = seq;
            }
        }
        if (usable) return Offer{true, s};
    }
    return {};
}

void SyncFolder::Join(const QString &folder, const Offer &offer, const QString &ledgerPath, const QString &computerName)
{
    if (!offer.valid) throw VeloraError(QStringLiteral("同步文件夹中没有可以加入的账本。"));
    const SyncCrypto crypto = SyncCrypto::ForUser(QFileInfo(ledgerPath).absolutePath(), folder);
    if (crypto.state() == SyncCrypto::State::Missing) throw VeloraError(SyncCrypto::MissingText());
    const QString temp = ledgerPath + QStringLiteral(".join-tmp");
    QString why;
    if (!SnapshotFile::extract(offer.snapshot.path, temp, &why, crypto))
        throw VeloraError(QStringLiteral("同步文件夹中的账本 %1 已损坏（%2），没有加入。").arg(QDir::toNativeSeparators(offer.snapshot.path), why));
    {
        SqliteDb db(temp, SqliteDb::Mode::Existing);
        const QStringList problems = db.integrityProblems(false);
        if (!problems.isEmpty()) {
            QFile::remove(temp);
            throw VeloraError(QStringLiteral("同步文件夹中的账本未通过完整性检查：%1").arg(problems.join(u'；')));
        }
        SyncLedger::EnsureSchema(db);
        db.exec(SqlClause::Raw(QStringLiteral("DELETE FROM velora_sync_state")));
        db.exec(SqlClause::Raw(QStringLiteral("DELETE FROM velora_sync_applied")));
        db.exec(SqlClause::Raw(QStringLiteral("DELETE FROM velora_sync_grant")));
        db.exec(SqlClause::Raw(QStringLiteral("DELETE FROM velora_sync_left")));
        for (auto it = offer.snapshot.positions.cbegin(); it != offer.snapshot.positions.cend(); ++it)
            db.exec(SyncSql(QStringLiteral("INSERT INTO velora_sync_applied (node, upto, name) VALUES (?, ?, ?)"),
                            {qlonglong(it.key()), qlonglong(it.value()),
                             it.key() == offer.snapshot.node ? offer.snapshot.nodeName : QString()}));
        SyncLedger ledger(db);
        ledger.setName(computerName);
        ledger.clock().observe(offer.snapshot.hlc);
        // A block of ids of its own, claimed in the folder below once the ledger is in place.
        try {
            ledger.claimBlock(ChooseBlock(db, folder, ledger.node()));
        } catch (...) {
            QFile::remove(temp);
            throw;
        }
        ledger.saveClock();
        // The book's lists and rules replace this computer's own.
        SyncSettings::Adopt(db, QFileInfo(ledgerPath).absolutePath());
    }
    // Into the connection the stores share (or a new one on the file): every
    // page in one transaction, so the ledger is the old one or the family's.
    const std::shared_ptr<SqliteDb> target = SqliteDb::Shared(ledgerPath);
    if (SqliteCommitHook *hook = target->commitHook()) hook->connectionClosing(*target);
    target->setCommitHook(nullptr);
    QString failure;
    {
        SqliteDb from(temp, SqliteDb::Mode::ReadOnly);
        sqlite3_backup *b = sqlite3_backup_init(target->handle(), "main", from.handle(), "main");
        int rc = b ? sqlite3_backup_step(b, -1) : sqlite3_errcode(target->handle());
        if (b) sqlite3_backup_finish(b);
        if (rc != SQLITE_DONE) failure = QString::fromUtf8(sqlite3_errmsg(target->handle()));
    }
    target->forgetFileState();
    QFile::remove(temp);
    if (!failure.isEmpty()) throw VeloraError(QStringLiteral("加入账本时写入出错：%1").arg(failure));
    // The claim of the block goes into the folder before this computer can make a record.
    const SyncLedger joined(*target);
    WriteComputerIni(folder, *target, joined);
}
