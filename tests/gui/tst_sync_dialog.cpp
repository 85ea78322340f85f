// 多台电脑同步 driven by keyboard alone: the folder chosen through the
// file-dialog service, 本机名称, 立即同步, the 同步冲突 list with its restore
// key, and 停止同步; every control carries a name for assistive technology.
#include "GuiFixture.h"
#include "SyncDesk.h"
#include "StoreFixture.h"
#include "store/SqliteDb.h"
#include "store/TMoney.h"
#include "sync/SyncLedger.h"
#include "sync/SyncSession.h"
#include "sync/SyncValues.h"
#include "sync/TfrmSync.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

class TestSyncDialog : public QObject {
    Q_OBJECT
private slots:
    void everyControlIsNamed();
    void keyboardOnlyFromFolderToStop();
    void folderNeverHoldsTheLedger_data();
    void folderNeverHoldsTheLedger();
};

namespace {

using Desk = SyncDesk;

} // namespace

void TestSyncDialog::everyControlIsNamed()
{
    GuiFixture fx;
    QTemporaryDir dir;
    Desk d(dir.path(), fx.app.config());
    const QList<QWidget *> controls{d.dialog->edtFolder, d.dialog->edtComputerName, d.dialog->btnChooseFolder,
                                    d.dialog->btnSyncNow, d.dialog->btnStopSync, d.dialog->btnRestore,
                                    d.dialog->btnClose, d.dialog->lstConflicts, d.dialog->edtPassphrase,
                                    d.dialog->btnPassphrase};
    for (QWidget *w : controls) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
        QVERIFY(a);
        QVERIFY2(!a->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(w->objectName()));
        QVERIFY2(w->focusPolicy() & Qt::TabFocus, qPrintable(w->objectName()));
    }
}

void TestSyncDialog::keyboardOnlyFromFolderToStop()
{
    GuiFixture fx;
    QTemporaryDir dir;
    Desk d(dir.path(), fx.app.config());
    StoreFixture::addLedger(*d.store, QStringLiteral("2026-12-01"), QStringLiteral("支出"), QStringLiteral("餐饮"), QStringLiteral("38"),
                            QStringLiteral("早市"));
    // The folder comes from the file-dialog service; a new folder asks nothing.
    const QString folder = dir.path() + QStringLiteral("/family");
    FileDialogs::setNextFileName(folder);
    d.press(d.dialog->btnChooseFolder);
    QVERIFY(d.session->active());
    QCOMPARE(SyncSession::FolderSetting(d.user), QDir::cleanPath(folder));
    QCOMPARE(QDir::fromNativeSeparators(d.dialog->edtFolder->text()), QDir::cleanPath(folder));
    QVERIFY(fx.texts().isEmpty());

    // 本机名称: typed, and kept when focus moves on.
    d.dialog->edtComputerName->setFocus();
    d.dialog->edtComputerName->selectAll();
    QTest::keyClicks(d.dialog->edtComputerName, QStringLiteral("study-pc"));
    QTest::keyClick(d.dialog->edtComputerName, Qt::Key_Tab);
    QCOMPARE(d.session->ledger()->name(), QStringLiteral("study-pc"));

    // 立即同步 says what it did.
    d.press(d.dialog->btnSyncNow);
    QVERIFY2(d.dialog->lblState->text().startsWith(QStringLiteral("已同步")), qPrintable(d.dialog->lblState->text()));

    // A version that lost to another computer: listed, and Enter on it brings it back.
    SqliteDb &db = *d.store->SharedConnection();
    SqlClause lost = SqlClause::Raw(QStringLiteral("INSERT INTO velora_sync_conflict (hlc, node, nodename, tbl, id, what, columns, vals) "
                                                   "VALUES (?, 7, '客厅', 'shouzhi', 1, '修改', 'money', ?)"));
    lost.binds << qlonglong(1) << EncodeValues({40.0});
    db.exec(lost);
    d.dialog->RefreshConflicts();
    QCOMPARE(d.dialog->lstConflicts->topLevelItemCount(), 1);
    QCOMPARE(d.dialog->lstConflicts->topLevelItem(0)->text(1), QStringLiteral("客厅"));
    // The lost version as the grid names and shows it.
    QCOMPARE(d.dialog->lstConflicts->topLevelItem(0)->text(4), QStringLiteral("金额 40.00"));
    d.press(d.dialog->lstConflicts, Qt::Key_Return);
    QCOMPARE(db.scalar(SqlClause::Raw(QStringLiteral("SELECT money FROM shouzhi WHERE id=1"))).toDouble(), 40.0);
    QCOMPARE(d.dialog->lstConflicts->topLevelItem(0)->text(5), QStringLiteral("已恢复"));
    QVERIFY(!d.dialog->btnRestore->isEnabled());

    // 停止同步 after its question; No keeps the sync, Yes stops it.
    Messages::setNextAnswer(false);
    d.press(d.dialog->btnStopSync);
    QVERIFY(d.session->active());
    Messages::setNextAnswer(true);
    d.press(d.dialog->btnStopSync);
    QVERIFY(!d.session->active());
    QVERIFY(SyncSession::FolderSetting(d.user).isEmpty());
    QVERIFY(d.dialog->edtFolder->text().isEmpty());
    QVERIFY(!d.dialog->btnSyncNow->isEnabled());
}

void TestSyncDialog::folderNeverHoldsTheLedger_data()
{
    // The ledger lives in <root>/user/. Folders are compared by whole names.
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("the ledger's own folder") << "/user" << false;
    QTest::newRow("inside it") << "/user/sync" << false;
    QTest::newRow("around it") << "" << false;
    QTest::newRow("a folder beside it, named alike") << "/user同步" << true;
    QTest::newRow("another beside it, named alike") << "/user2" << true;
}

void TestSyncDialog::folderNeverHoldsTheLedger()
{
    QFETCH(QString, chosen);
    QFETCH(bool, accepted);
    GuiFixture fx;
    QTemporaryDir dir;
    Desk d(dir.path(), fx.app.config());
    Messages::setNextAnswer(true);
    QCOMPARE(d.dialog->ChooseFolder(dir.path() + chosen), accepted);
    QCOMPARE(d.session->active(), accepted);
    if (!accepted) QVERIFY(fx.texts().value(0).contains(QStringLiteral("不能是账本所在的文件夹")));
}

QTEST_MAIN(TestSyncDialog)
#include "tst_sync_dialog.moc"
