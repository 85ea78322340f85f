#pragma once
#include "StoreFixture.h"
#include "store/History.h"
#include "store/SqliteDb.h"
#include "store/TMoney.h"
#include "sync/SyncFolder.h"
#include "sync/SyncLedger.h"

#include <sqlite3.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>

#include <memory>

/// One computer of a family for sync tests: its user folder with the ledger
/// and the sync folder as that computer sees it (a copy the test delivers
/// files into, or one a real sync engine keeps).
struct SyncComputer {
    QString name;
    QString user;
    QString sync;
    std::unique_ptr<TMoney> store;
    std::shared_ptr<SqliteDb> db;
    std::shared_ptr<SyncLedger> ledger;
    std::unique_ptr<SyncFolder> folder;

    SyncComputer(const QString &root, const QString &n, const QString &configDir, const QString &syncFolder = {}) : name(n)
    {
        user = root + u'/' + n + QStringLiteral("/user/");
        sync = syncFolder.isEmpty() ? root + u'/' + n + QStringLiteral("/sync") : syncFolder;
        QDir().mkpath(user);
        QDir().mkpath(sync);
        QFile::copy(configDir + QStringLiteral("db.ini"), user + QStringLiteral("db.ini"));
        QFile::copy(configDir + QStringLiteral("list.ini"), user + QStringLiteral("list.ini"));
        QFile::setPermissions(user + QStringLiteral("list.ini"), QFile::ReadOwner | QFile::WriteOwner);
    }
    ~SyncComputer() { close(); }
    QString ledgerPath() const { return user + QStringLiteral("lumb.sqlite"); }
    void open()
    {
        store = std::make_unique<TMoney>();
        store->Open(user, QStringLiteral("shouzhi"));
        db = store->SharedConnection();
        ledger = SyncLedger::Attach(db);
        if (ledger->name().isEmpty()) ledger->setName(name);
        folder = std::make_unique<SyncFolder>(db, *ledger, sync);
    }
    void close()
    {
        folder.reset();
        if (ledger) ledger->detach();
        ledger.reset();
        db.reset();
        store.reset();
    }
    /// Joins the family ledger its sync folder offers.
    void join()
    {
        const SyncFolder::Offer offer = SyncFolder::FindFamilyLedger(sync);
        QVERIFY(offer.valid);
        SyncFolder::Join(sync, offer, ledgerPath(), name);
        open();
    }
    /// One look here, the family's settled computers (`granters`) see this
    /// computer's claim of ids and grant it, and the grants come back: its
    /// records may go out. The granters then see it settled.
    void settleWith(const QList<SyncComputer *> &granters)
    {
        folder->syncNow();
        for (SyncComputer *g : granters) {
            g->receiveFrom(*this);
            g->folder->syncNow();
            receiveFrom(*g);
        }
        folder->syncNow();
        QVERIFY(ledger->settled());
        for (SyncComputer *g : granters) g->receiveFrom(*this);
    }
    void settleWith(SyncComputer &granter) { settleWith(QList<SyncComputer *>{&granter}); }
    void add(const QString &subkind, const QString &money, const QString &note = {})
    {
        StoreFixture::addLedger(*store, QStringLiteral("2026-12-01"), QStringLiteral("支出"), subkind, money, note);
    }
    /// Makes this computer's copy of the sync folder hold every file of
    /// `from`'s copy that differs (what the sync engine does), except its own subfolder.
    void receiveFrom(const SyncComputer &from) const
    {
        QDirIterator it(from.sync, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString rel = QDir(from.sync).relativeFilePath(path);
            if (ledger && rel.startsWith(ledger->nodeHex())) continue;
            const QString target = sync + u'/' + rel;
            const QByteArray bytes = ReadAll(path);
            if (ReadAll(target) == bytes) continue;
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(f.write(bytes), bytes.size());
        }
    }
    static QByteArray ReadAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    /// The ledger's records as text, in id order.
    QStringList rows() const
    {
        QStringList out;
        QStringList cols;
        db->query(SqlClause::Raw(QStringLiteral("PRAGMA table_info(shouzhi)")), [&](sqlite3_stmt *s) {
            cols << QStringLiteral("quote(%1)").arg(QuoteIdent(SqliteDb::columnValue(s, 1).toString()));
        });
        db->query(SqlClause::Raw(QStringLiteral("SELECT %1 FROM shouzhi ORDER BY id").arg(cols.join(QStringLiteral("||'|'||")))),
                  [&](sqlite3_stmt *s) { out << SqliteDb::columnValue(s, 0).toString(); });
        return out;
    }
};

/// Sets one column of a ledger record on computer `c`, as one step of its
/// history (a change a family makes in the entry dialog).
inline void SetColumn(SyncComputer &c, qint64 id, const QString &column, const QVariant &value)
{
    HistoryStep step(*c.db, QStringLiteral("收支"), QStringLiteral("修改"));
    SqlClause s = SqlClause::Raw(QStringLiteral("UPDATE shouzhi SET %1=? WHERE id=?").arg(QuoteIdent(column)));
    s.binds << value << qlonglong(id);
    c.db->exec(s);
    step.commit();
}
