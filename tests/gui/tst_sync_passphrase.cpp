// The passphrase field of 多台电脑同步: typed before choosing a new folder it
// locks the folder (after a question); a computer joining is told when the
// passphrase is missing or wrong, its typing kept, and joins with the right
// one; a folder that already holds plain files is not locked afterwards.
#include "GuiFixture.h"
#include "SyncDesk.h"
#include "StoreFixture.h"
#include "store/SqliteDb.h"
#include "store/TMoney.h"
#include "sync/SyncCrypto.h"
#include "sync/SyncFolder.h"
#include "sync/SyncSession.h"
#include "sync/TfrmSync.h"

#include <QDirIterator>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kPassphrase = QStringLiteral("sunday books 2026");

using Desk = SyncDesk;

void copyFolder(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + u'/' + QDir(from).relativeFilePath(path);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(path, target);
    }
}

bool anyFileHolds(const QString &folder, const QByteArray &bytes)
{
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(bytes)) return true;
    }
    return false;
}

} // namespace

class TestSyncPassphrase : public QObject {
    Q_OBJECT
private slots:
    void aFamilyFolderWithAPassphrase();
    void aFolderWithPlainFilesIsNotLockedLater();
};

void TestSyncPassphrase::aFamilyFolderWithAPassphrase()
{
    GuiFixture fx;
    QTemporaryDir dir;
    const QString folderA = dir.path() + QStringLiteral("/cloudA"), folderB = dir.path() + QStringLiteral("/cloudB");
    Desk a(dir.path() + QStringLiteral("/a"), fx.app.config());
    for (int i = 0; i < 3; ++i)
        StoreFixture::addLedger(*a.store, QStringLiteral("2026-12-0%1").arg(i + 1), QStringLiteral("支出"), QStringLiteral("餐饮"),
                                QString::number(12 + i), QStringLiteral("早市"));

    // The founder types the passphrase, then chooses a new folder: asked, locked, sealed.
    a.type(kPassphrase);
    Messages::setNextAnswer(true);
    QVERIFY(a.dialog->ChooseFolder(folderA));
    QVERIFY(GuiFixture::texts().join(u'\n').contains(QStringLiteral("将为这个同步文件夹设口令")));
    QVERIFY(SyncCrypto::FolderLocked(folderA));
    QVERIFY(a.dialog->edtPassphrase->text().isEmpty());
    QVERIFY(SyncFolder::FindFamilyLedger(folderA).valid);
    QVERIFY(!anyFileHolds(folderA, QStringLiteral("早市").toUtf8()));
    QVERIFY(!anyFileHolds(a.user, kPassphrase.toUtf8()));
    QVERIFY(!anyFileHolds(folderA, kPassphrase.toUtf8()));

    // The second computer's copy of the folder.
    copyFolder(folderA, folderB);
    Desk b(dir.path() + QStringLiteral("/b"), fx.app.config());
    Messages::clear();
    QVERIFY(!b.dialog->ChooseFolder(folderB));
    QVERIFY(GuiFixture::texts().join(u'\n').contains(QStringLiteral("这个同步文件夹设了口令")));
    QCOMPARE(b.records(), 0);
    // A wrong passphrase is told, and what was typed stays for correcting.
    b.type(QStringLiteral("sunday books 2025"));
    Messages::clear();
    QVERIFY(!b.dialog->ChooseFolder(folderB));
    QVERIFY2(GuiFixture::texts().join(u'\n').startsWith(QStringLiteral("口令不对")), qPrintable(GuiFixture::texts().join(u'\n')));
    QCOMPARE(b.dialog->edtPassphrase->text(), QStringLiteral("sunday books 2025"));
    QCOMPARE(b.records(), 0);
    // The right one: the join question, then the family ledger.
    b.type(kPassphrase);
    Messages::clear();
    Messages::setNextAnswer(true);
    QVERIFY(b.dialog->ChooseFolder(folderB));
    QVERIFY(GuiFixture::texts().contains(SyncSession::JoinQuestion(3)));
    QCOMPARE(b.records(), 3);
    QVERIFY(b.session->active());
}

void TestSyncPassphrase::aFolderWithPlainFilesIsNotLockedLater()
{
    GuiFixture fx;
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/shared");
    Desk a(dir.path() + QStringLiteral("/a"), fx.app.config());
    StoreFixture::addLedger(*a.store, QStringLiteral("2026-12-01"), QStringLiteral("支出"), QStringLiteral("餐饮"), QStringLiteral("5"));
    QVERIFY(a.dialog->ChooseFolder(folder));
    QVERIFY(!SyncCrypto::FolderLocked(folder));
    // 使用口令 on the plain family folder: refused with the way to do it, nothing locked.
    a.type(kPassphrase);
    Messages::clear();
    QVERIFY(!a.dialog->UsePassphrase());
    QVERIFY(GuiFixture::texts().join(u'\n').contains(QStringLiteral("换一个新的空文件夹")));
    QVERIFY(!SyncCrypto::FolderLocked(folder));
    QCOMPARE(a.dialog->edtPassphrase->text(), kPassphrase);
    QVERIFY(a.dialog->SyncNow());
}

QTEST_MAIN(TestSyncPassphrase)
#include "tst_sync_passphrase.moc"
