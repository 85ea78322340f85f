// The family ledger on several computers: every commit's changes captured in
// the outbox with the commit, ids in each computer's own range, numbered
// files in the sync folder, joining from a snapshot, the later change
// winning with the loser kept, and convergence of three computers under
// random operations and a folder that delivers late, twice and half-written.
#include "SyncComputer.h"
#include "StoreFixture.h"
#include "TempAppFolder.h"
#include "settings/IniFile.h"
#include "store/History.h"
#include "store/SqliteDb.h"
#include "store/TMoney.h"
#include "sync/ChangeFile.h"
#include "sync/SyncConflicts.h"
#include "sync/SyncFolder.h"
#include "sync/SyncLedger.h"
#include "sync/SyncSession.h"
#include "sync/SyncSettings.h"
#include "sync/SyncSql.h"
#include "sync/SyncValues.h"
#include "sync/ChangesetBuilder.h"
#include "app/Clock.h"

#define SQLITE_ENABLE_SESSION 1
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

/// One computer of the family (its user folder with the ledger, and its own
/// copy of the sync folder), with what these tests compare besides its records.
struct Computer : SyncComputer {
    using SyncComputer::SyncComputer;
    /// The choice lists as "section|key=value", sorted (key order aside).
    QStringList lists() const
    {
        QStringList out;
        const IniDocument ini = IniDocument::load(user + QStringLiteral("list.ini"));
        for (const QString &section : ini.sectionNames())
            if (section.toLower() != QLatin1String("version"))
                for (const QString &line : ini.sectionLines(section)) out << section.toLower() + u'|' + line;
        out.sort();
        return out;
    }
    QList<qint64> ids() const
    {
        QList<qint64> out;
        db->query(SqlClause::Raw(QStringLiteral("SELECT id FROM shouzhi ORDER BY id")),
                  [&](sqlite3_stmt *s) { out << sqlite3_column_int64(s, 0); });
        return out;
    }
    qint64 scalar(const QString &sql) const { return db->scalar(SqlClause::Raw(sql)).toLongLong(); }
};

/// Makes `to`'s copy of the sync folder hold every file of `from`'s copy
/// (what the sync engine does), except `to`'s own subfolder.
void deliverAll(const Computer &from, const Computer &to)
{
    QDirIterator it(from.sync, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(from.sync).relativeFilePath(path);
        if (rel.startsWith(to.ledger->nodeHex())) continue;
        const QString target = to.sync + u'/' + rel;
        const QByteArray bytes = readAll(path);
        if (readAll(target) != bytes) writeAll(target, bytes);
    }
}

/// Every file of one folder copied into another (a computer's first look at the family's folder).
void copyAll(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        writeAll(to + u'/' + QDir(from).relativeFilePath(path), readAll(path));
    }
}


/// A column value one computer wrote to a record with one of its commits.
struct Written {
    qint64 id;
    int column;
    QVariant value;
};

/// Every column value the computers' own commits wrote to the ledger (from
/// all their change files), and every value a commit replaced or deleted
/// while it stood in the writer's ledger: a value there was seen and
/// knowingly replaced, so it lost nothing.
void writesOf(const QList<const Computer *> &family, QList<Written> &written, QList<Written> &seen)
{
    for (const Computer *c : family) {
        const QString own = c->sync + u'/' + c->ledger->nodeHex();
        for (const QString &name : QDir(own).entryList({QStringLiteral("c*.vchg")}, QDir::Files, QDir::Name)) {
            ChangeFile f;
            QVERIFY2(ChangeFile::decode(readAll(own + u'/' + name), f), qPrintable(name));
            for (const ChangeFile::Entry &e : std::as_const(f.entries)) {
                if (e.kind != ChangeFile::Records) continue;
                sqlite3_changeset_iter *it = nullptr;
                QCOMPARE(sqlite3changeset_start(&it, int(e.payload.size()), const_cast<char *>(e.payload.constData())), SQLITE_OK);
                while (sqlite3changeset_next(it) == SQLITE_ROW) {
                    const char *table = nullptr;
                    int n = 0, op = 0, indirect = 0;
                    sqlite3changeset_op(it, &table, &n, &op, &indirect);
                    if (QString::fromUtf8(table) != QLatin1String("shouzhi")) continue;
                    sqlite3_value *key = nullptr;
                    if (op == SQLITE_INSERT) sqlite3changeset_new(it, 0, &key);
                    else sqlite3changeset_old(it, 0, &key);
                    const qint64 id = sqlite3_value_int64(key);
                    for (int col = 1; col < n; ++col) {
                        sqlite3_value *v = nullptr;
                        if (op != SQLITE_DELETE && sqlite3changeset_new(it, col, &v) == SQLITE_OK && v)
                            written << Written{id, col, ChangesetBuilder::fromValue(v)};
                        v = nullptr;
                        if (op != SQLITE_INSERT && sqlite3changeset_old(it, col, &v) == SQLITE_OK && v)
                            seen << Written{id, col, ChangesetBuilder::fromValue(v)};
                    }
                }
                sqlite3changeset_finalize(it);
            }
        }
    }
}

/// Whether a conflict list holds `w`'s value as a lost version of its record.
bool listed(const QList<SyncConflict> &conflicts, const QStringList &columns, const Written &w)
{
    for (const SyncConflict &c : conflicts) {
        if (c.table != QLatin1String("shouzhi") || c.id != w.id) continue;
        const qsizetype at = c.columns.indexOf(columns.value(w.column));
        if (at >= 0 && at < c.values.size() && SameValue(c.values.at(at), w.value)) return true;
    }
    return false;
}

/// A record and a transfer that refers to it, with a repeat rule of the
/// transfer, made on `c` in one step (ids from the computer's own range).
void addWithTransfer(Computer &c, const QString &who)
{
    c.add(QStringLiteral("交通"), QStringLiteral("10"), who + QStringLiteral("的车费"));
    const qint64 expense = c.ids().last();
    HistoryStep step(*c.db, QStringLiteral("转账记录"), QStringLiteral("新增"));
    const long long trans = c.db->newRecordId(QStringLiteral("trans"));
    c.db->exec(SyncSql(QStringLiteral("INSERT INTO trans (id, date, fromkind, tokind, money, note, sz_id) VALUES (?, '2026-12-01', '现金', '银行', 100, ?, ?)"),
                       {trans, who + QStringLiteral("的转账"), qlonglong(expense)}));
    const long long rule = c.db->newRecordId(QStringLiteral("transrepeat"));
    c.db->exec(SyncSql(QStringLiteral("INSERT INTO transrepeat (id, transid, repeat) VALUES (?, ?, '每月')"), {rule, trans}));
    step.commit();
}

/// The transfers as "transfer note → its record's note ← its rule".
QStringList transfers(Computer &c)
{
    QStringList out;
    c.db->query(SqlClause::Raw(QStringLiteral("SELECT t.note, s.note, (SELECT count(*) FROM transrepeat r WHERE r.transid = t.id) "
                                              "FROM trans t LEFT JOIN shouzhi s ON s.id = t.sz_id ORDER BY t.note")),
                [&](sqlite3_stmt *st) {
                    out << QStringLiteral("%1→%2←%3").arg(SqliteDb::columnValue(st, 0).toString(), SqliteDb::columnValue(st, 1).toString())
                               .arg(sqlite3_column_int(st, 2));
                });
    return out;
}

/// Copies only the change files of `from`'s own subfolder to `to` (files
/// that arrive before the computer.ini beside them).
void deliverChangeFiles(const Computer &from, const Computer &to)
{
    const QString own = from.folder->ownFolder();
    for (const QString &name : QDir(own).entryList({QStringLiteral("c*.vchg")}, QDir::Files))
        writeAll(to.sync + u'/' + from.ledger->nodeHex() + u'/' + name, readAll(own + u'/' + name));
}
} // namespace

class TestSync : public QObject {
    Q_OBJECT
private slots:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    void cleanup() { m_dir.reset(); }

    void everyCommitLandsInTheOutboxWithIt();
    void newRowsTakeIdsOfTheComputersOwnRange();
    void aContestedBlockOfIdsGoesToTheEarlierClaim_data();
    void aContestedBlockOfIdsGoesToTheEarlierClaim();
    void simultaneousClaimsNeverShareIds_data();
    void simultaneousClaimsNeverShareIds();
    void aComputerAwayKeepsANewcomersRecordsWaiting();
    void aJoiningComputerTakesTheSnapshotAndLaterChanges();
    void incompleteOrDamagedFilesWaitForLater();
    void waitingFilesApplyTogetherEachWholeOrNot();
    void laterChangeWinsAndTheLoserCanBeRestored();
    void changesOfDifferentColumnsBothStay();
    void deletionAgainstChange_data();
    void deletionAgainstChange();
    void oldFilesFoldIntoASnapshot();
    void settingsTravelKeyByKey();
    void aLedgerWithRecordsJoinsByMerging();
    void threeComputersConverge_data();
    void threeComputersConverge();

private:
    TempAppFolder m_app;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString root() const { return m_dir->path(); }
    /// A founder with `rows` records, shared; the others joined from its
    /// folder, each (when `settle`) with its ids granted by the founder.
    std::vector<std::unique_ptr<Computer>> family(int computers, int rows, bool settle = true);
};

std::vector<std::unique_ptr<Computer>> TestSync::family(int computers, int rows, bool settle)
{
    std::vector<std::unique_ptr<Computer>> out;
    for (int i = 0; i < computers; ++i)
        out.push_back(std::make_unique<Computer>(root(), QStringLiteral("电脑%1").arg(i + 1), m_app.config()));
    Computer &a = *out[0];
    a.open();
    for (int i = 0; i < rows; ++i) a.add(QStringLiteral("餐饮"), QString::number(10 + i));
    a.folder->syncNow();
    for (int i = 1; i < computers; ++i) {
        QDir().mkpath(out[size_t(i)]->sync);
        // The founder's files reach the new computer's folder.
        QDirIterator it(a.sync, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            writeAll(out[size_t(i)]->sync + u'/' + QDir(a.sync).relativeFilePath(path), readAll(path));
        }
        out[size_t(i)]->join();
        out[size_t(i)]->folder->syncNow();
        QList<SyncComputer *> granters;
        for (int g = 0; g < i; ++g) granters << out[size_t(g)].get();
        if (settle) out[size_t(i)]->settleWith(granters);
    }
    return out;
}

void TestSync::everyCommitLandsInTheOutboxWithIt()
{
    Computer a(root(), QStringLiteral("甲"), m_app.config());
    a.open();
    const auto outbox = [&] { return a.scalar(QStringLiteral("SELECT count(*) FROM velora_sync_outbox")); };
    a.add(QStringLiteral("餐饮"), QStringLiteral("38"));
    QCOMPARE(outbox(), 1);
    {
        // A step that is dropped leaves neither records nor an outbox entry.
        HistoryStep step(*a.store, QStringLiteral("收支"), QStringLiteral("导入"));
        a.add(QStringLiteral("交通"), QStringLiteral("5"));
        a.add(QStringLiteral("交通"), QStringLiteral("6"));
    }
    QCOMPARE(a.ids().size(), 1);
    QCOMPARE(outbox(), 1);
    // An import of several rows is one commit, one entry; an undo is one more.
    {
        HistoryStep step(*a.store, QStringLiteral("收支"), QStringLiteral("导入"));
        a.add(QStringLiteral("交通"), QStringLiteral("5"));
        a.add(QStringLiteral("交通"), QStringLiteral("6"));
        step.commit();
    }
    QCOMPARE(outbox(), 2);
    QVERIFY(History(*a.store).Undo().done);
    QCOMPARE(outbox(), 3);
    // A rename across the ledger (settings path) is captured too.
    a.store->ReplaceValues(QStringLiteral("shouzhi"), {QStringLiteral("subkind")}, QStringLiteral("吃饭"), QStringLiteral("餐饮"));
    QCOMPARE(outbox(), 4);
    // The four changes go out together in one file named by the last, and the outbox is then empty.
    QCOMPARE(a.folder->exportOutbox(), 4);
    QCOMPARE(outbox(), 0);
    const QStringList files = QDir(a.folder->ownFolder()).entryList({QStringLiteral("c*.vchg")}, QDir::Files);
    QCOMPARE(files, QStringList{ChangeFile::FileName(4)});
    ChangeFile f;
    QVERIFY(ChangeFile::decode(readAll(a.folder->ownFolder() + u'/' + files.first()), f));
    QCOMPARE(f.node, a.ledger->node());
    QCOMPARE(f.prev, 0);
    QCOMPARE(f.entries.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(f.entries[i].seq, i + 1);
        // Stamps grow with every commit.
        if (i > 0) QVERIFY(f.entries[i].hlc > f.entries[i - 1].hlc);
    }
    // The next flush starts a new file where this one ended.
    a.add(QStringLiteral("餐饮"), QStringLiteral("12"));
    QCOMPARE(a.folder->exportOutbox(), 1);
    ChangeFile g;
    QVERIFY(ChangeFile::decode(readAll(a.folder->ownFolder() + u'/' + ChangeFile::FileName(5)), g));
    QCOMPARE(g.prev, 4);
    QCOMPARE(g.last(), 5);
}

void TestSync::newRowsTakeIdsOfTheComputersOwnRange()
{
    auto fam = family(2, 3);
    Computer &a = *fam[0], &b = *fam[1];
    QCOMPARE(a.ledger->block(), -1);
    // The first computer of a folder waits for nobody.
    QVERIFY(a.ledger->settled());
    QCOMPARE(a.ledger->lowId(), 1);
    QVERIFY(b.ledger->block() >= 0);
    const qint64 low = b.ledger->lowId();
    QVERIFY(low >= SyncLedger::kBlockBase);
    QVERIFY(b.ledger->highId() < (qint64(1) << 31));
    // The claim is in the folder with the join, before B made any record.
    QCOMPARE(ReadIniInteger(b.folder->ownFolder() + QStringLiteral("/computer.ini"), QStringLiteral("computer"), QStringLiteral("block"), -1),
             b.ledger->block());
    b.add(QStringLiteral("交通"), QStringLiteral("4"));
    QCOMPARE(b.ids().last(), low);
    // The founder keeps numbering after its own ids, though B's are higher.
    b.folder->syncNow();
    deliverAll(b, a);
    a.folder->syncNow();
    QCOMPARE(a.ids().size(), 4);
    a.add(QStringLiteral("交通"), QStringLiteral("9"));
    QCOMPARE(a.ids().at(3), 4);
    // And B after A's rows.
    a.folder->syncNow();
    deliverAll(a, b);
    b.folder->syncNow();
    b.add(QStringLiteral("交通"), QStringLiteral("7"));
    QCOMPARE(b.ids().last(), low + 1);
    QVERIFY(b.ids().last() < (qint64(1) << 31));
}

void TestSync::aContestedBlockOfIdsGoesToTheEarlierClaim_data()
{
    QTest::addColumn<bool>("sameMoment");
    QTest::newRow("the later claim gives way") << false;
    QTest::newRow("claimed at the same moment: the higher computer id gives way") << true;
}

void TestSync::aContestedBlockOfIdsGoesToTheEarlierClaim()
{
    QFETCH(bool, sameMoment);
    // B and C join from A's folder, neither seeing the other's claim, and met in the same block.
    auto fam = family(3, 1, false);
    Computer &a = *fam[0], &b = *fam[1], &c = *fam[2];
    const int block = b.ledger->block();
    c.ledger->claimBlock(block); // later than B's claim
    if (sameMoment) {
        const qlonglong at = c.ledger->claimed();
        for (Computer *x : {&b, &c}) {
            x->ledger->setStateValue(QStringLiteral("claimed"), at);
            x->close();
            x->open();
        }
    }
    Computer &loser = !sameMoment || c.ledger->node() > b.ledger->node() ? c : b;
    Computer &winner = &loser == &c ? b : c;
    QCOMPARE(b.ledger->block(), c.ledger->block());
    for (Computer *x : {&b, &c}) x->folder->writeComputerInfo();
    deliverAll(b, c);
    deliverAll(c, b);
    for (Computer *x : {&b, &c}) x->folder->syncNow();
    // The same decision on both: the winner keeps the block, the loser takes
    // one nobody claims, before it made a record there.
    QCOMPARE(winner.ledger->block(), block);
    QVERIFY(loser.ledger->block() != block);
    QVERIFY(loser.ledger->block() >= 0);
    QCOMPARE(ReadIniInteger(loser.folder->ownFolder() + QStringLiteral("/computer.ini"), QStringLiteral("computer"), QStringLiteral("block"), -1),
             loser.ledger->block());
    // Their records get ids of their own blocks, and every computer ends with all of them.
    winner.add(QStringLiteral("交通"), QStringLiteral("1"));
    loser.add(QStringLiteral("交通"), QStringLiteral("2"));
    QCOMPARE(winner.ids().last(), SyncLedger::BlockLow(block));
    QCOMPARE(loser.ids().last(), SyncLedger::BlockLow(loser.ledger->block()));
    for (int pass = 0; pass < 2; ++pass)
        for (auto &from : fam)
            for (auto &to : fam) {
                from->folder->syncNow();
                if (from != to) deliverAll(*from, *to);
            }
    for (auto &x : fam) x->folder->syncNow();
    QCOMPARE(a.ids().size(), 3);
    QCOMPARE(b.rows(), a.rows());
    QCOMPARE(c.rows(), a.rows());
    // Seeing the winner's claim again changes nothing.
    QCOMPARE(winner.ledger->block(), block);
}

void TestSync::simultaneousClaimsNeverShareIds_data()
{
    QTest::addColumn<int>("order");
    QTest::newRow("the founder sees B's claim first") << 0;
    QTest::newRow("the founder sees C's claim first") << 1;
    QTest::newRow("C's claim twice, its records reach B before the grant") << 2;
}

void TestSync::simultaneousClaimsNeverShareIds()
{
    QFETCH(int, order);
    auto fam = family(1, 2);
    Computer &a = *fam[0];
    for (const QString &table : {QStringLiteral("trans"), QStringLiteral("transrepeat")}) TMoney().Open(a.user, table);
    a.folder->writeSnapshot();
    // B and C join at the same moment from the same folder and, by the
    // 1-in-1,952 chance, claim the same block of ids.
    Computer b(root(), QStringLiteral("电脑2"), m_app.config()), c(root(), QStringLiteral("电脑3"), m_app.config());
    for (Computer *x : {&b, &c}) {
        copyAll(a.sync, x->sync);
        x->join();
        for (const QString &table : {QStringLiteral("trans"), QStringLiteral("transrepeat")}) TMoney().Open(x->user, table);
    }
    const int block = b.ledger->block();
    c.ledger->claimBlock(block);
    c.folder->writeComputerInfo();
    // Before either looks again, both make records: the same ids on both.
    addWithTransfer(b, QStringLiteral("B"));
    addWithTransfer(c, QStringLiteral("C"));
    QCOMPARE(b.ids().last(), SyncLedger::BlockLow(block));
    QCOMPARE(c.ids().last(), b.ids().last());
    // Their looks send nothing that names those ids, and say why.
    for (Computer *x : {&b, &c}) {
        const SyncFolder::Result r = x->folder->syncNow();
        QCOMPARE(r.written, 0);
        QVERIFY2(r.waiting.contains(QStringLiteral("电脑1")), qPrintable(r.waiting));
    }
    Computer &first = order == 0 ? b : c, &second = order == 0 ? c : b;
    deliverAll(first, a);
    if (order == 2) deliverAll(first, a); // twice
    a.folder->syncNow();
    deliverAll(second, a);
    a.folder->syncNow();
    if (order == 2) {
        // The granted C settles and sends its records; they reach B before
        // anything else of C or of the founder: B's records move away first.
        deliverAll(a, c);
        c.folder->syncNow();
        QVERIFY(c.ledger->settled());
        deliverChangeFiles(c, b);
        const SyncFolder::Result r = b.folder->syncNow();
        QVERIFY(b.ledger->block() != block);
        QVERIFY2(r.problems.join(u'\n').contains(QStringLiteral("改用本机的新编号")), qPrintable(r.problems.join(u'\n')));
        QCOMPARE(b.ids().size(), 4);
    }
    for (int pass = 0; pass < 4; ++pass)
        for (Computer *from : {&a, &b, &c}) {
            from->folder->syncNow();
            for (Computer *to : {&a, &b, &c})
                if (from != to) deliverAll(*from, *to);
        }
    for (Computer *x : {&a, &b, &c}) x->folder->syncNow();
    // Every record on every computer, none overwritten; each transfer and
    // rule still points at its own record.
    Computer &winner = order == 0 ? b : c, &loser = order == 0 ? c : b;
    QCOMPARE(winner.ledger->block(), block);
    QVERIFY(loser.ledger->block() != block);
    for (Computer *x : {&a, &b, &c}) {
        QVERIFY(x->ledger->settled());
        QCOMPARE(x->ids().size(), 4);
        QCOMPARE(x->rows(), a.rows());
        QCOMPARE(transfers(*x), (QStringList{QStringLiteral("B的转账→B的车费←1"), QStringLiteral("C的转账→C的车费←1")}));
    }
    const qint64 moved = a.scalar(QStringLiteral("SELECT id FROM shouzhi WHERE note='%1的车费'").arg(&loser == &b ? QStringLiteral("B") : QStringLiteral("C")));
    QCOMPARE(moved, SyncLedger::BlockLow(loser.ledger->block()));
    // The loser's history follows the new ids: undoing its transfer takes
    // away the moved transfer and rule, and redo brings them back.
    QVERIFY(History(loser.db).Undo().done);
    QCOMPARE(loser.scalar(QStringLiteral("SELECT count(*) FROM trans")), 1);
    // Brought back by redo, or, when other computers' steps came after it
    // (the undo was then a step of its own), by undoing that undo.
    History again(loser.db);
    QVERIFY(again.CanRedo() ? again.Redo().done : again.Undo().done);
    QCOMPARE(transfers(loser), transfers(a));
}

void TestSync::aComputerAwayKeepsANewcomersRecordsWaiting()
{
    // A and B share a ledger; B then goes away and never looks again.
    auto fam = family(2, 1);
    Computer &a = *fam[0], &b = *fam[1];
    for (int i = 0; i < 4; ++i) {
        a.add(QStringLiteral("交通"), QString::number(i));
        a.folder->syncNow();
    }
    const int files = int(QDir(a.folder->ownFolder()).entryList({QStringLiteral("c*.vchg")}, QDir::Files).size());
    QVERIFY(files >= 4);
    // C joins: the founder grants its ids, B cannot.
    Computer c(root(), QStringLiteral("电脑3"), m_app.config());
    copyAll(a.sync, c.sync);
    c.join();
    c.folder->syncNow();
    deliverAll(c, a);
    a.folder->syncNow();
    deliverAll(a, c);
    c.add(QStringLiteral("日用"), QStringLiteral("8"), QStringLiteral("新电脑的一笔"));
    for (int look = 0; look < 2; ++look) {
        const SyncFolder::Result r = c.folder->syncNow();
        QVERIFY(!c.ledger->settled());
        QCOMPARE(r.written, 0);
        QVERIFY2(r.waiting.contains(QStringLiteral("电脑2")) && !r.waiting.contains(QStringLiteral("电脑1")), qPrintable(r.waiting));
    }
    // C works on: its records stay here meanwhile.
    QCOMPARE(c.ids().size(), 6);
    // B also keeps A's files made since it went away from being folded.
    const auto ownFiles = [&] { return int(QDir(a.folder->ownFolder()).entryList({QStringLiteral("c*.vchg")}, QDir::Files).size()); };
    a.folder->compact(1);
    QVERIFY(ownFiles() >= 4);
    // The family says B has left, on A: every computer learns it from A's computer.ini.
    const QList<SyncFolder::Member> members = a.folder->members();
    QCOMPARE(members.size(), 3);
    QVERIFY(members.first().self);
    QCOMPARE(members.at(1).name, QStringLiteral("电脑2"));
    QVERIFY(members.at(1).lastSeen.isValid());
    QVERIFY(!members.at(1).left);
    a.folder->markLeft(b.ledger->node());
    QVERIFY(a.folder->members().at(1).left);
    deliverAll(a, c);
    c.folder->syncNow(); // settles, then sends
    QVERIFY(c.ledger->settled());
    QVERIFY(c.folder->syncNow().waiting.isEmpty());
    deliverAll(c, a);
    a.folder->syncNow();
    QCOMPARE(a.rows(), c.rows());
    QCOMPARE(a.ids().size(), 6);
    // Old files fold now that only C must apply them.
    QVERIFY(a.folder->compact(1) >= 4);
    QCOMPARE(ownFiles(), 0);
    // B comes back: it is told it was removed and sends nothing more.
    deliverAll(a, b);
    b.add(QStringLiteral("餐饮"), QStringLiteral("3"));
    const SyncFolder::Result back = b.folder->syncNow();
    QVERIFY(back.leftFamily);
    QCOMPARE(back.problems.value(0), SyncFolder::LeftFamilyText());
    QCOMPARE(back.written, 0);
    QCOMPARE(b.scalar(QStringLiteral("SELECT count(*) FROM velora_sync_outbox")), 1);
    // Named again, its folder is one to join (its records merged in), not its own.
    b.close();
    QVERIFY(!SyncSession::Check(b.ledgerPath(), b.sync).member);
}

void TestSync::aJoiningComputerTakesTheSnapshotAndLaterChanges()
{
    auto fam = family(2, 5);
    Computer &a = *fam[0], &b = *fam[1];
    QCOMPARE(b.rows(), a.rows());
    a.add(QStringLiteral("交通"), QStringLiteral("4"));
    SetColumn(a, 1, QStringLiteral("note"), QStringLiteral("早饭"));
    a.folder->syncNow();
    deliverAll(a, b);
    const SyncFolder::Result r = b.folder->syncNow();
    QCOMPARE(r.applied, 2);
    QCOMPARE(b.rows(), a.rows());
    // Remote changes are steps of the change history, labelled with the computer.
    const QList<HistoryItem> items = History(b.db).Items();
    QVERIFY(!items.isEmpty());
    QCOMPARE(items.first().what, QStringLiteral("同步：来自 电脑1"));
    // Applied again (delivered twice): nothing changes.
    deliverAll(a, b);
    QCOMPARE(b.folder->syncNow().applied, 0);
    QCOMPARE(b.rows(), a.rows());
    // The joined ledger has no history of the founder and no outbox to resend.
    QCOMPARE(b.scalar(QStringLiteral("SELECT count(*) FROM velora_sync_outbox")), 0);
}

void TestSync::incompleteOrDamagedFilesWaitForLater()
{
    auto fam = family(2, 1);
    Computer &a = *fam[0], &b = *fam[1];
    // Two flushes: two files, the second after the first.
    a.add(QStringLiteral("交通"), QStringLiteral("4"));
    a.folder->syncNow();
    a.add(QStringLiteral("交通"), QStringLiteral("5"));
    a.folder->syncNow();
    const QString rel = a.ledger->nodeHex() + u'/';
    // The two files after the snapshot B joined from.
    const QStringList names = QDir(a.sync + u'/' + rel).entryList({QStringLiteral("c*.vchg")}, QDir::Files, QDir::Name);
    QVERIFY(names.size() >= 2);
    const QString firstName = names.at(names.size() - 2), secondName = names.last();
    const QByteArray first = readAll(a.sync + u'/' + rel + firstName);
    const QByteArray second = readAll(a.sync + u'/' + rel + secondName);
    QFile::remove(b.sync + u'/' + rel + firstName);
    QFile::remove(b.sync + u'/' + rel + secondName);
    QCOMPARE(b.folder->syncNow().applied, 0);
    // The second arrives first; the first half-written.
    writeAll(b.sync + u'/' + rel + secondName, second);
    writeAll(b.sync + u'/' + rel + firstName, first.left(first.size() / 2));
    SyncFolder::Result r = b.folder->syncNow();
    QCOMPARE(r.applied, 0);
    QCOMPARE(r.held, 1);
    QCOMPARE(b.ids().size(), 1);
    // A flipped byte fails the checksum.
    QByteArray bad = first;
    bad[bad.size() / 2] = char(bad[bad.size() / 2] ^ 0x20);
    writeAll(b.sync + u'/' + rel + firstName, bad);
    r = b.folder->syncNow();
    QCOMPARE(r.applied, 0);
    QVERIFY(r.problems.join(u'\n').contains(QStringLiteral("校验和不符")));
    writeAll(b.sync + u'/' + rel + firstName, first);
    r = b.folder->syncNow();
    QCOMPARE(r.applied, 2);
    QCOMPARE(b.rows(), a.rows());
}

void TestSync::waitingFilesApplyTogetherEachWholeOrNot()
{
    auto fam = family(2, 1);
    Computer &a = *fam[0], &b = *fam[1];
    const QString own = a.folder->ownFolder() + u'/', theirs = b.sync + u'/' + a.ledger->nodeHex() + u'/';
    a.add(QStringLiteral("交通"), QStringLiteral("1"));
    a.folder->syncNow();
    const qint64 firstSeq = a.scalar(QStringLiteral("SELECT value FROM velora_sync_state WHERE key='lastfile'"));
    a.add(QStringLiteral("交通"), QStringLiteral("2"));
    a.add(QStringLiteral("交通"), QStringLiteral("3"));
    a.folder->syncNow();
    a.add(QStringLiteral("交通"), QStringLiteral("4"));
    a.folder->syncNow();
    deliverAll(a, b);
    // The first file as a program writing one change per file left it.
    ChangeFile f;
    QVERIFY(ChangeFile::decode(readAll(own + ChangeFile::FileName(firstSeq)), f));
    QCOMPARE(f.entries.size(), 1);
    QByteArray single = QByteArrayLiteral("VELORA-CHANGES-1\n");
    {
        QDataStream s(&single, QIODevice::WriteOnly | QIODevice::Append);
        s.setVersion(QDataStream::Qt_6_4);
        s << quint64(f.node) << f.nodeName << qint64(f.entries[0].seq) << qint64(f.entries[0].hlc) << qint32(f.entries[0].kind)
          << f.entries[0].payload;
    }
    single += QCryptographicHash::hash(single, QCryptographicHash::Sha256);
    writeAll(theirs + ChangeFile::FileName(firstSeq), single);
    // The last file arrives damaged.
    const QString lastName = ChangeFile::FileName(a.scalar(QStringLiteral("SELECT value FROM velora_sync_state WHERE key='lastfile'")));
    QByteArray damaged = readAll(own + lastName);
    damaged[damaged.size() - 40] = char(damaged[damaged.size() - 40] ^ 0x01);
    writeAll(theirs + lastName, damaged);
    const int stepsBefore = int(History(b.db).Items().size());
    SyncFolder::Result r = b.folder->syncNow();
    // The first three changes are in, with the position after them; the damaged file waits.
    QCOMPARE(r.applied, 3);
    QCOMPARE(r.held, 1);
    QCOMPARE(b.ids().size(), 4);
    QCOMPARE(b.scalar(QStringLiteral("SELECT upto FROM velora_sync_applied WHERE node=%1").arg(qlonglong(a.ledger->node()))),
             firstSeq + 2);
    // One step of the change history for all of them.
    QCOMPARE(int(History(b.db).Items().size()), stepsBefore + 1);
    deliverAll(a, b);
    r = b.folder->syncNow();
    QCOMPARE(r.applied, 1);
    QCOMPARE(r.held, 0);
    QCOMPARE(b.rows(), a.rows());
}

void TestSync::laterChangeWinsAndTheLoserCanBeRestored()
{
    auto fam = family(2, 1);
    Computer &a = *fam[0], &b = *fam[1];
    Clock::set(QDateTime::currentDateTime().addSecs(60));
    SetColumn(a, 1, QStringLiteral("money"), 40.0);
    Clock::set(QDateTime::currentDateTime().addSecs(120));
    SetColumn(b, 1, QStringLiteral("money"), 45.5); // later
    Clock::reset();
    a.folder->syncNow();
    b.folder->syncNow();
    deliverAll(a, b);
    deliverAll(b, a);
    a.folder->syncNow();
    b.folder->syncNow();
    QCOMPARE(a.rows(), b.rows());
    QCOMPARE(a.db->scalar(SqlClause::Raw(QStringLiteral("SELECT money FROM shouzhi WHERE id=1"))).toDouble(), 45.5);
    // A keeps its lost version in the conflict list, with the computer.
    const QList<SyncConflict> lost = SyncConflicts::List(*a.db);
    QCOMPARE(lost.size(), 1);
    QCOMPARE(lost[0].nodeName, QStringLiteral("电脑1"));
    QCOMPARE(lost[0].columns, QStringList{QStringLiteral("money")});
    QCOMPARE(lost[0].values.at(0).toDouble(), 40.0);
    // B saw A's change lose: also listed there.
    QCOMPARE(SyncConflicts::List(*b.db).size(), 1);
    // One key brings it back, as a new change that reaches B.
    SyncConflicts::Restore(*a.db, lost[0].seq);
    QCOMPARE(a.db->scalar(SqlClause::Raw(QStringLiteral("SELECT money FROM shouzhi WHERE id=1"))).toDouble(), 40.0);
    QVERIFY(SyncConflicts::List(*a.db).at(0).restored);
    a.folder->syncNow();
    deliverAll(a, b);
    b.folder->syncNow();
    QCOMPARE(b.rows(), a.rows());
}

void TestSync::changesOfDifferentColumnsBothStay()
{
    auto fam = family(2, 1);
    Computer &a = *fam[0], &b = *fam[1];
    SetColumn(a, 1, QStringLiteral("note"), QStringLiteral("早饭"));
    SetColumn(b, 1, QStringLiteral("money"), 12.0);
    a.folder->syncNow();
    b.folder->syncNow();
    deliverAll(a, b);
    deliverAll(b, a);
    a.folder->syncNow();
    b.folder->syncNow();
    QCOMPARE(a.rows(), b.rows());
    QVERIFY(a.rows().at(0).contains(QStringLiteral("早饭")));
    QVERIFY(a.rows().at(0).contains(QStringLiteral("12.0")));
    QCOMPARE(SyncConflicts::List(*a.db).size(), 0);
}

void TestSync::deletionAgainstChange_data()
{
    QTest::addColumn<bool>("deleteFirst");
    QTest::newRow("deleted, then changed elsewhere") << true;
    QTest::newRow("changed, then deleted elsewhere") << false;
}

void TestSync::deletionAgainstChange()
{
    QFETCH(bool, deleteFirst);
    auto fam = family(2, 2);
    Computer &a = *fam[0], &b = *fam[1];
    const QDateTime first = QDateTime::currentDateTime().addSecs(60), second = first.addSecs(60);
    Clock::set(deleteFirst ? first : second);
    a.store->DeleteById(1);
    Clock::set(deleteFirst ? second : first);
    SetColumn(b, 1, QStringLiteral("note"), QStringLiteral("改过"));
    Clock::reset();
    a.folder->syncNow();
    b.folder->syncNow();
    deliverAll(a, b);
    deliverAll(b, a);
    a.folder->syncNow();
    b.folder->syncNow();
    QCOMPARE(a.rows(), b.rows());
    // The deletion stands; the changed version is in the list on both.
    QCOMPARE(a.ids().size(), 1);
    QVERIFY(!SyncConflicts::List(*b.db).isEmpty());
    // Restoring on B brings the record back everywhere.
    const QList<SyncConflict> lost = SyncConflicts::List(*b.db);
    SyncConflicts::Restore(*b.db, lost.last().seq);
    QCOMPARE(b.ids().size(), 2);
    b.folder->syncNow();
    deliverAll(b, a);
    a.folder->syncNow();
    QCOMPARE(a.rows(), b.rows());
}

void TestSync::oldFilesFoldIntoASnapshot()
{
    auto fam = family(2, 1);
    Computer &a = *fam[0], &b = *fam[1];
    for (int i = 0; i < 12; ++i) {
        a.add(QStringLiteral("交通"), QString::number(i));
        a.folder->syncNow();
    }
    // B is known to A's folder and has not applied them yet: nothing may go.
    deliverAll(b, a);
    QCOMPARE(a.folder->compact(5), 0);
    deliverAll(a, b);
    b.folder->syncNow();
    deliverAll(b, a);
    const int files = QDir(a.folder->ownFolder()).entryList({QStringLiteral("c*.vchg")}, QDir::Files).size();
    QVERIFY(files >= 12);
    const int removed = a.folder->compact(5);
    QCOMPARE(removed, files);
    QDir own(a.folder->ownFolder());
    QCOMPARE(own.entryList({QStringLiteral("c*.vchg")}, QDir::Files).size(), 0);
    // Two more changes after the fold; a third computer joins from the new
    // snapshot and those files, and is equal.
    a.add(QStringLiteral("交通"), QStringLiteral("99"));
    a.add(QStringLiteral("交通"), QStringLiteral("98"));
    a.folder->syncNow();
    Computer c(root(), QStringLiteral("电脑3"), m_app.config());
    QDirIterator it(a.sync, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        writeAll(c.sync + u'/' + QDir(a.sync).relativeFilePath(path), readAll(path));
    }
    c.join();
    c.folder->syncNow();
    QCOMPARE(c.rows(), a.rows());
    QCOMPARE(c.ids().size(), 15);
}

void TestSync::settingsTravelKeyByKey()
{
    auto fam = family(2, 1);
    Computer &a = *fam[0], &b = *fam[1];
    QCOMPARE(b.lists(), a.lists());
    const QString list = QStringLiteral("list.ini"), pay = QStringLiteral("shouzhi_paymode");
    const QDateTime soon = QDateTime::currentDateTime().addSecs(60);
    Clock::set(soon);
    WriteIniString(a.user + list, pay, QStringLiteral("s2"), QStringLiteral("花呗"));
    WriteIniString(a.user + list, pay, QStringLiteral("s3"), QStringLiteral("储蓄卡"));
    a.folder->syncNow();
    Clock::set(soon.addSecs(300));
    WriteIniString(b.user + list, pay, QStringLiteral("s3"), QStringLiteral("工资卡")); // later: wins
    WriteIniString(b.user + list, QStringLiteral("shouzhi_zhichu"), QStringLiteral("s1"), QStringLiteral("吃饭"));
    b.folder->syncNow();
    deliverAll(a, b);
    deliverAll(b, a);
    a.folder->syncNow();
    b.folder->syncNow();
    Clock::reset();
    QCOMPARE(a.lists(), b.lists());
    QCOMPARE(ReadIniString(a.user + list, pay, QStringLiteral("s2"), {}), QStringLiteral("花呗"));
    QCOMPARE(ReadIniString(a.user + list, pay, QStringLiteral("s3"), {}), QStringLiteral("工资卡"));
    QCOMPARE(ReadIniString(a.user + list, QStringLiteral("shouzhi_zhichu"), QStringLiteral("s1"), {}), QStringLiteral("吃饭"));
    // A's lost 储蓄卡 is in its list, and comes back with one key.
    const QList<SyncConflict> lost = SyncConflicts::List(*a.db);
    QCOMPARE(lost.size(), 1);
    QCOMPARE(lost[0].table, QStringLiteral("设置"));
    QCOMPARE(lost[0].values.value(0).toString(), QStringLiteral("储蓄卡"));
    SyncConflicts::Restore(*a.db, lost[0].seq);
    a.folder->syncNow();
    deliverAll(a, b);
    b.folder->syncNow();
    QCOMPARE(ReadIniString(b.user + list, pay, QStringLiteral("s3"), {}), QStringLiteral("储蓄卡"));
    // This computer's own settings stay: window sizes are not the book's.
    QVERIFY(!SyncSettings::Travels(QStringLiteral("my.ini"), QStringLiteral("sync")));
    QVERIFY(!SyncSettings::Travels(QStringLiteral("import.ini"), QStringLiteral("import")));
}

void TestSync::aLedgerWithRecordsJoinsByMerging()
{
    auto fam = family(1, 3);
    Computer &a = *fam[0];
    Computer b(root(), QStringLiteral("电脑2"), m_app.config());
    b.open();
    b.add(QStringLiteral("交通"), QStringLiteral("7"));
    b.add(QStringLiteral("交通"), QStringLiteral("8"), QStringLiteral("加油"));
    // Both computers have the transfer tables (the program makes them at login).
    for (Computer *c : {&a, &b})
        for (const QString &table : {QStringLiteral("trans"), QStringLiteral("transrepeat")}) TMoney().Open(c->user, table);
    {
        // A transfer that refers to B's second record, and a repeat rule of that transfer.
        HistoryStep step(*b.db, QStringLiteral("转账记录"), QStringLiteral("新增"));
        b.db->exec(SqlClause::Raw(QStringLiteral("INSERT INTO trans (id, date, fromkind, tokind, money, note, sz_id) "
                                                 "VALUES (5, '2026-12-01', '现金', '银行', 100, '存钱', 2)")));
        b.db->exec(SqlClause::Raw(QStringLiteral("INSERT INTO transrepeat (transid, repeat) VALUES (5, '每月')")));
        step.commit();
    }
    b.close();
    copyAll(a.sync, b.sync);
    SyncSession::JoinCheck c = SyncSession::Check(b.ledgerPath(), b.sync);
    QVERIFY(c.familyThere);
    QVERIFY(!c.member);
    QCOMPARE(c.familyRecords, 3);
    QCOMPARE(c.localRecords, 4);
    QCOMPARE(SyncSession::JoinQuestion(c.familyRecords), QStringLiteral("同步文件夹中有一份账本（共 3 条记录）。加入这份账本吗？"));
    // Merged: B's own records become new records of B's range, sent to A.
    QCOMPARE(SyncSession::Join(b.ledgerPath(), b.sync, QStringLiteral("电脑2"), true), 4);
    b.open();
    QCOMPARE(b.ids().size(), 5);
    QVERIFY(b.ids().last() >= SyncLedger::kRangeSize);
    QVERIFY(SyncSession::Check(b.ledgerPath(), b.sync).member);
    // They wait on B until the family granted B's ids.
    QCOMPARE(b.folder->syncNow().written, 0);
    QVERIFY(!b.folder->syncNow().waiting.isEmpty());
    b.settleWith(a);
    deliverAll(b, a);
    a.folder->syncNow();
    QCOMPARE(a.rows(), b.rows());
    // The links follow the renumbered records, on both computers: the
    // transfer names 加油's new id, the rule the transfer's.
    for (Computer *c : {&a, &b}) {
        QCOMPARE(c->db->scalar(SqlClause::Raw(QStringLiteral("SELECT s.note FROM trans t JOIN shouzhi s ON s.id = t.sz_id "
                                                             "WHERE t.note = '存钱'"))).toString(),
                 QStringLiteral("加油"));
        QCOMPARE(c->db->scalar(SqlClause::Raw(QStringLiteral("SELECT t.note FROM transrepeat r JOIN trans t ON t.id = r.transid"))).toString(),
                 QStringLiteral("存钱"));
        QVERIFY(c->scalar(QStringLiteral("SELECT sz_id FROM trans")) >= SyncLedger::kRangeSize);
    }
}

void TestSync::threeComputersConverge_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::newRow("seed 1") << 1u;
    QTest::newRow("seed 2") << 2u;
    QTest::newRow("seed 3") << 3u;
}

void TestSync::threeComputersConverge()
{
    QFETCH(quint32, seed);
    QRandomGenerator rng(seed);
    auto fam = family(3, 20);
    const QStringList subkinds{QStringLiteral("餐饮"), QStringLiteral("交通"), QStringLiteral("买菜"), QStringLiteral("医疗")};
    // Each computer's pending deliveries: files another computer's folder
    // has, copied over late, twice, or half first.
    auto deliverSome = [&](Computer &from, Computer &to) {
        QStringList files;
        QDirIterator it(from.sync, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString rel = QDir(from.sync).relativeFilePath(path);
            if (!rel.startsWith(to.ledger->nodeHex())) files << rel;
        }
        if (files.isEmpty()) return;
        const int count = 1 + int(rng.bounded(4));
        for (int k = 0; k < count; ++k) {
            const QString rel = files.at(int(rng.bounded(files.size())));
            const QByteArray bytes = readAll(from.sync + u'/' + rel);
            if (rng.bounded(4) == 0) writeAll(to.sync + u'/' + rel, bytes.left(int(rng.bounded(bytes.size()))));
            else writeAll(to.sync + u'/' + rel, bytes);
        }
    };
    int operations = 0;
    for (int round = 0; round < 450; ++round) {
        Computer &c = *fam[size_t(rng.bounded(3))];
        const QList<qint64> ids = c.ids();
        const int op = int(rng.bounded(10));
        if (op <= 2 || ids.isEmpty()) {
            c.add(subkinds.at(int(rng.bounded(subkinds.size()))), QString::number(rng.bounded(500)));
        } else if (op <= 4) {
            const qint64 id = ids.at(int(rng.bounded(ids.size())));
            if (rng.bounded(2)) SetColumn(c, id, QStringLiteral("money"), double(rng.bounded(10000)) / 100.0);
            else SetColumn(c, id, QStringLiteral("note"), QStringLiteral("备注%1").arg(rng.bounded(50)));
        } else if (op == 5) {
            c.store->DeleteById(int(ids.at(int(rng.bounded(ids.size())))));
        } else if (op == 6) {
            HistoryStep step(*c.store, QStringLiteral("收支"), QStringLiteral("导入账单"));
            for (int k = 0; k < 3; ++k) c.add(QStringLiteral("买菜"), QString::number(rng.bounded(100)));
            step.commit();
        } else if (op == 7) {
            History(*c.store).Undo(); // refused when a remote change touched the rows since
        } else if (op == 8) {
            if (rng.bounded(2))
                WriteIniString(c.user + QStringLiteral("list.ini"), QStringLiteral("shouzhi_paymode"),
                               QStringLiteral("s%1").arg(1 + rng.bounded(5)), QStringLiteral("方式%1").arg(rng.bounded(20)));
            c.folder->syncNow();
        } else {
            Computer &to = *fam[size_t(rng.bounded(3))];
            if (&to != &c) deliverSome(c, to);
        }
        ++operations;
    }
    // The folders finally agree: everything arrives, and every computer looks twice.
    for (int pass = 0; pass < 3; ++pass) {
        for (auto &c : fam) c->folder->syncNow();
        for (auto &from : fam)
            for (auto &to : fam)
                if (from != to) deliverAll(*from, *to);
    }
    for (auto &c : fam) c->folder->syncNow();
    QCOMPARE(fam[1]->rows(), fam[0]->rows());
    QCOMPARE(fam[2]->rows(), fam[0]->rows());
    QCOMPARE(fam[1]->lists(), fam[0]->lists());
    QCOMPARE(fam[2]->lists(), fam[0]->lists());
    QVERIFY(operations >= 450);
    QVERIFY(fam[0]->rows().size() > 20);

    // Nothing is lost: every value a computer wrote is the ledger's now, or
    // was seen and replaced by a later commit, or lost to another computer's
    // later change and is in the conflict list.
    QList<Written> written, seen;
    writesOf({fam[0].get(), fam[1].get(), fam[2].get()}, written, seen);
    const QStringList columns = TableColumns(*fam[0]->db, QStringLiteral("shouzhi"));
    QList<SyncConflict> conflicts;
    for (auto &c : fam) conflicts += SyncConflicts::List(*c->db);
    auto in = [](const QList<Written> &list, const Written &w) {
        return std::any_of(list.cbegin(), list.cend(), [&](const Written &x) {
            return x.id == w.id && x.column == w.column && SameValue(x.value, w.value);
        });
    };
    int checked = 0, lost = 0;
    for (const Written &w : std::as_const(written)) {
        const QVariantList now = RowValues(*fam[0]->db, QStringLiteral("shouzhi"), w.id, int(columns.size()));
        if (!now.isEmpty() && SameValue(now.at(w.column), w.value)) continue;
        if (in(seen, w)) continue;
        ++checked;
        if (!listed(conflicts, columns, w)) {
            ++lost;
            qWarning("record %lld column %s: value %s is neither kept nor listed", w.id, qPrintable(columns.value(w.column)),
                     qPrintable(w.value.toString()));
        }
    }
    qInfo("%d values lost to another computer's later change, checked against the conflict lists", checked);
    QVERIFY2(checked > 0, "no value lost to another computer: the check tested nothing");
    QCOMPARE(lost, 0);
}

QTEST_GUILESS_MAIN(TestSync)
#include "tst_sync.moc"
