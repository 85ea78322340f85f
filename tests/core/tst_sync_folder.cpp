// A sync folder that is away for a while (a network share not mounted, a
// cloud drive not started) is waited for: nothing is written while it is
// away, no folder is made in its place, and the changes made meanwhile reach
// the family once it is back.
#include "SyncComputer.h"
#include "TempAppFolder.h"

#include <QTemporaryDir>
#include <QtTest>

class TestSyncFolder : public QObject {
    Q_OBJECT
    TempAppFolder m_app;
private slots:
    void folderAwayIsWaitedFor();
};

void TestSyncFolder::folderAwayIsWaitedFor()
{
    QTemporaryDir dir;
    SyncComputer a(dir.path(), QStringLiteral("妈妈的电脑"), m_app.config());
    a.open();
    a.add(QStringLiteral("餐饮"), QStringLiteral("25.5"), QStringLiteral("早饭"));
    QVERIFY(!a.folder->syncNow().away);
    const QString away = a.sync + QStringLiteral("-away");
    QVERIFY(QDir().rename(a.sync, away));

    // Gone: nothing done, nothing made in its place, the reason given.
    a.add(QStringLiteral("买菜"), QStringLiteral("120"), QStringLiteral("不在时记的"));
    SyncFolder::Result r = a.folder->syncNow();
    QVERIFY(r.away);
    QVERIFY2(r.problems.value(0).contains(QStringLiteral("现在不在")), qPrintable(r.problems.value(0)));
    QVERIFY(!QFileInfo::exists(a.sync));

    // An empty folder in its place (the mount point of a share not mounted):
    // still away, and it stays empty.
    QVERIFY(QDir().mkpath(a.sync));
    r = a.folder->syncNow();
    QVERIFY(r.away);
    QVERIFY(QDir(a.sync).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

    // Back: the record made meanwhile goes out, and a computer joining from
    // the folder gets both records.
    QVERIFY(QDir(a.sync).removeRecursively());
    QVERIFY(QDir().rename(away, a.sync));
    r = a.folder->syncNow();
    QVERIFY(!r.away);
    QVERIFY(r.written > 0);
    SyncComputer b(dir.path(), QStringLiteral("爸爸的电脑"), m_app.config());
    b.receiveFrom(a);
    b.join();
    b.folder->syncNow();
    QCOMPARE(b.rows(), a.rows());
    QCOMPARE(b.rows().size(), 2);
}

QTEST_GUILESS_MAIN(TestSyncFolder)
#include "tst_sync_folder.moc"
