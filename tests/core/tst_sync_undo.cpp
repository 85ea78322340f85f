// Undo on a computer of a family ledger: other computers' changes arrive as
// steps of the history ("同步：来自 …") at any moment, so 撤销 takes back this
// computer's own newest step, not the other computer's. When another computer
// changed that step's rows since, the undo is refused with the reason and
// nothing changes; when it changed other rows, the undo goes ahead and the
// other computer's change stays, on both computers.
#include "SyncComputer.h"
#include "TempAppFolder.h"
#include "store/History.h"
#include "store/SqliteDb.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

QString cell(SyncComputer &c, qint64 id, const QString &column)
{
    SqlClause s = SqlClause::Raw(QStringLiteral("SELECT %1 FROM shouzhi WHERE id=?").arg(QuoteIdent(column)));
    s.binds << qlonglong(id);
    return c.db->scalar(s).toString();
}

} // namespace

class TestSyncUndo : public QObject {
    Q_OBJECT
    TempAppFolder m_app;
private slots:
    void undoTakesBackThisComputersOwnStep_data();
    void undoTakesBackThisComputersOwnStep();
};

void TestSyncUndo::undoTakesBackThisComputersOwnStep_data()
{
    QTest::addColumn<qint64>("remoteRecord");
    QTest::addColumn<bool>("refused");
    QTest::newRow("the other computer changed the same record since: refused") << qint64(1) << true;
    QTest::newRow("the other computer changed another record: undone") << qint64(2) << false;
}

void TestSyncUndo::undoTakesBackThisComputersOwnStep()
{
    QFETCH(qint64, remoteRecord);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    SyncComputer a(dir.path(), QStringLiteral("妈妈的电脑"), m_app.config());
    SyncComputer b(dir.path(), QStringLiteral("爸爸的电脑"), m_app.config());
    a.open();
    a.add(QStringLiteral("餐饮"), QStringLiteral("25.5"), QStringLiteral("早饭"));
    a.add(QStringLiteral("买菜"), QStringLiteral("120"), QStringLiteral("超市"));
    a.folder->syncNow();
    b.receiveFrom(a);
    b.join();
    b.folder->syncNow();

    // B changes record 1's amount; A, not having seen it, changes a note.
    SetColumn(b, 1, QStringLiteral("money"), 121.0);
    b.folder->syncNow();
    SetColumn(a, remoteRecord, QStringLiteral("note"), QStringLiteral("早饭和咖啡"));
    a.folder->syncNow();
    b.receiveFrom(a);
    b.folder->syncNow(); // the newest step on B is now "同步：来自 妈妈的电脑"
    QCOMPARE(cell(b, remoteRecord, QStringLiteral("note")), QStringLiteral("早饭和咖啡"));

    const HistoryOutcome out = History(*b.store).Undo();
    QCOMPARE(out.refused, refused);
    QCOMPARE(out.done, !refused);
    if (refused) {
        QVERIFY2(out.message.contains(QStringLiteral("又被修改过")), qPrintable(out.message));
        QCOMPARE(cell(b, 1, QStringLiteral("money")).toDouble(), 121.0);
    } else {
        QCOMPARE(out.item.view, QStringLiteral("收支"));
        QCOMPARE(cell(b, 1, QStringLiteral("money")).toDouble(), 25.5);
    }
    // The other computer's change stays, here and, after the next look, there.
    QCOMPARE(cell(b, remoteRecord, QStringLiteral("note")), QStringLiteral("早饭和咖啡"));
    b.folder->syncNow();
    a.receiveFrom(b);
    a.folder->syncNow();
    QCOMPARE(cell(a, remoteRecord, QStringLiteral("note")), QStringLiteral("早饭和咖啡"));
    QCOMPARE(a.rows(), b.rows());
}

QTEST_GUILESS_MAIN(TestSyncUndo)
#include "tst_sync_undo.moc"
