#include "SyncFolder.h"

#include "ChangeApplier.h"
#include "ChangeFile.h"
#include "SyncHeld.h"
#include "SyncLedger.h"
#include "SyncSettings.h"
#include "SyncSql.h"
#include "SyncValues.h"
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
    if (!QDir().mkpath(ownFolder())) throw VeloraError(QStringLiteral("Unable to write to %1").arg(ownFolder()));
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
    }
    ini.writeString(QStringLiteral("computer"), QStringLiteral("lastfile"), ledger.stateValue(QStringLiteral("lastfile")));
    db.query(SqlClause::Raw(QStringLiteral("SELECT node, upto FROM velora_sync_applied ORDER BY node")), [&](sqlite3_stmt *s) {
        ini.writeString(QStringLiteral("applied"), nodeHex(quint64(sqlite3_column_int64(s, 0))),
                        QString::number(sqlite3_column_int64(s, 1)));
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

void SyncFolder::resolveClaim(Result &r)
{
    if (m_ledger.block() < 0) return;
    for (quint64 node : computersIn(m_folder)) {
        if (node == m_ledger.node()) continue;
        const QString ini = m_folder + u'/' + nodeHex(node) + u'/' + kComputerIni;
        if (ReadIniInteger(ini, QStringLiteral("computer"), QStringLiteral("block"), -1) != m_ledger.block()) continue;
        const SyncStamp theirs{ReadIniString(ini, QStringLiteral("computer"), QStringLiteral("claimed"), QStringLiteral("0")).toLongLong(), node};
        const SyncStamp mine{m_ledger.claimed(), m_ledger.node()};
        // The same rule on both computers: the later claim gives way.
        if (theirs > mine) continue;
        const int old = m_ledger.block();
        // Records it made in the block keep their ids (ids never change); the report says so.
        const bool used = RecordsIn(*m_db, old);
        m_ledger.claimBlock(ChooseBlock(*m_db, m_folder, m_ledger.node()));
        writeComputerInfo();
        if (used)
            r.problems << QStringLiteral("本机与另一台电脑（%1）同时选了同一段记录编号；本机已改用新的编号段，已经记下的记录编号不变。")
                              .arg(ReadIniString(ini, QStringLiteral("computer"), QStringLiteral("name"), nodeHex(node)));
        return resolveClaim(r);
    }
}

bool SyncFolder::RecordsIn(SqliteDb &db, int block)
{
    const QVariantList range{qlonglong(SyncLedger::BlockLow(block)), qlonglong(SyncLedger::BlockHigh(block))};
    const QVariant v = db.scalar(SyncSql(QStringLiteral("SELECT 1 FROM velora_sync_row WHERE id BETWEEN ? AND ? LIMIT 1"), range));
    return v.isValid() && !v.isNull();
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
                              "velora_sync_state", "velora_sync_applied"}) {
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
    for (quint64 node : computersIn(m_folder)) {
        if (node == m_ledger.node()) continue;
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

SyncFolder::Result SyncFolder::syncNow()
{
    Result r;
    // A block of ids another computer claimed first is left before anything more goes out.
    resolveClaim(r);
    // Settings changed since the last look are captured first, so a remote
    // value of the same key meets them with their stamp.
    SyncSettings(*m_db, m_ledger, userFolder()).capture();
    r.written = exportOutbox();
    // The first computer of a family leaves a ledger to join from.
    if (!FindFamilyLedger(m_folder).valid) writeSnapshot();
    const Result in = importChanges();
    r.applied = in.applied;
    r.held = in.held;
    r.conflicts = in.conflicts;
    r.problems = in.problems;
    writeComputerInfo();
    r.removed = compact();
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
