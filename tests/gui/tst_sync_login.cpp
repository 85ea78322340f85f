// A user whose my.ini names a sync folder that holds a family ledger this
// ledger has not joined: at login the sync starts only after joining. After
// 否 to the join question, or with records of its own (they join only by
// merging, asked in 多台电脑同步), the computer writes nothing into the folder
// and applies nothing from it, and the status bar says how to join.
#include "GuiFixture.h"
#include "StoreFixture.h"
#include "SyncComputer.h"
#include "sync/SyncSession.h"

#include <QDirIterator>
#include <QLabel>
#include <QtTest>

namespace {

/// Every file of the folder with its size: what another computer would receive.
QStringList filesOf(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out << QDir(folder).relativeFilePath(path) + u' ' + QString::number(it.fileInfo().isDir() ? -1 : it.fileInfo().size());
    }
    out.sort();
    return out;
}

} // namespace

class TestSyncLogin : public QObject {
    Q_OBJECT
private slots:
    void aLedgerJoinsAtLoginOnlyWhenItJoins_data();
    void aLedgerJoinsAtLoginOnlyWhenItJoins();
};

void TestSyncLogin::aLedgerJoinsAtLoginOnlyWhenItJoins_data()
{
    QTest::addColumn<int>("ownRecords");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("joins");
    QTest::newRow("empty ledger, 是: joins the family") << 0 << true << true << true;
    QTest::newRow("empty ledger, 否: stays out") << 0 << false << true << false;
    QTest::newRow("ledger with records: stays out until merged") << 2 << true << false << false;
}

void TestSyncLogin::aLedgerJoinsAtLoginOnlyWhenItJoins()
{
    QFETCH(int, ownRecords);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(bool, joins);
    GuiFixture fx;
    const QString sync = fx.app.path() + QStringLiteral("family-sync");
    // The family's first computer shares three records.
    SyncComputer founder(fx.app.path() + QStringLiteral("founder"), QStringLiteral("电脑1"), fx.app.config(), sync);
    founder.open();
    for (int i = 1; i <= 3; ++i) founder.add(QStringLiteral("餐饮"), QString::number(10 + i), QStringLiteral("家里%1").arg(i));
    founder.folder->syncNow();
    const QStringList familyRows = founder.rows();
    const QStringList folderBefore = filesOf(sync);

    // This computer's user, with records of its own or none, names the folder.
    QString userFolder;
    {
        auto w = fx.loggedIn();
        for (int i = 1; i <= ownRecords; ++i)
            StoreFixture::addLedger(w->ShouZhiStore, QStringLiteral("2026-12-01"), QStringLiteral("支出"), QStringLiteral("交通"),
                                    QString::number(i), QStringLiteral("本机%1").arg(i));
        userFolder = w->User.UserFolder;
    }
    SyncSession::SetFolderSetting(userFolder, sync);
    Messages::clear();
    Messages::setNextAnswer(answer);
    auto w = fx.loggedIn();
    QCOMPARE(GuiFixture::texts().contains(SyncSession::JoinQuestion(3)), asked);

    // A syncing computer has looked at the folder once the login is done.
    const int records = w->ShouZhiStore.CountRows("shouzhi");
    if (joins) {
        QCOMPARE(records, 3);
        QVERIFY(filesOf(sync).size() > folderBefore.size()); // its own subfolder and computer.ini
        return;
    }
    // Out of the family: its ledger as it was, the folder as the family left it.
    QCOMPARE(records, ownRecords);
    QCOMPARE(filesOf(sync), folderBefore);
    const QString status = Find<QLabel>(w.get(), QStringLiteral("panMessage"))->text();
    QVERIFY2(status.contains(QStringLiteral("多台电脑同步")), qPrintable(status));
    founder.folder->syncNow();
    QCOMPARE(founder.rows(), familyRows);
}

QTEST_MAIN(TestSyncLogin)
#include "tst_sync_login.moc"
