// The family's computers in 多台电脑同步, by keyboard: each listed with its
// last look and state, a newcomer told why its records wait, and a computer
// that left for good removed after the question, so that it no longer holds
// the family up and is told to join again if it comes back.
#include "GuiFixture.h"
#include "StoreFixture.h"
#include "SyncComputer.h"
#include "SyncDesk.h"
#include "sync/SyncFolder.h"
#include "sync/SyncLedger.h"
#include "sync/SyncSession.h"
#include "sync/TfrmSync.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

class TestSyncMembers : public QObject {
    Q_OBJECT
private slots:
    void aComputerThatLeftIsRemovedAfterTheQuestion();
    void aNewcomerSaysWhyItsRecordsWait();
};

void TestSyncMembers::aComputerThatLeftIsRemovedAfterTheQuestion()
{
    GuiFixture fx;
    QTemporaryDir dir;
    SyncDesk d(dir.path(), fx.app.config());
    StoreFixture::addLedger(*d.store, QStringLiteral("2026-12-01"), QStringLiteral("支出"), QStringLiteral("餐饮"), QStringLiteral("38"));
    // This computer founds the family in a new folder; the study's computer joins it.
    const QString folder = dir.path() + QStringLiteral("/family");
    FileDialogs::setNextFileName(folder);
    d.press(d.dialog->btnChooseFolder);
    QVERIFY(d.session->active());
    d.session->ledger()->setName(QStringLiteral("客厅电脑"));
    SyncComputer study(dir.path(), QStringLiteral("书房电脑"), fx.app.config(), QDir::cleanPath(folder));
    study.join();
    study.folder->syncNow();

    // 立即同步 lists both: this one first, the newcomer waiting for its ids.
    d.press(d.dialog->btnSyncNow);
    QTreeWidget *list = d.dialog->lstComputers;
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("客厅电脑"));
    QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("本机"));
    QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("书房电脑"));
    QCOMPARE(list->topLevelItem(1)->text(2), QStringLiteral("新加入，记录编号待确认"));
    QVERIFY(QDateTime::fromString(list->topLevelItem(1)->text(1), QStringLiteral("yyyy-MM-dd HH:mm")).isValid());
    // The granted newcomer settles at its next look.
    study.folder->syncNow();
    QVERIFY(study.ledger->settled());
    d.press(d.dialog->btnSyncNow);
    QCOMPARE(list->topLevelItem(1)->text(2), QString());

    // This computer cannot be removed; the other can, after the question (No keeps it).
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(0));
    QVERIFY(!d.dialog->btnRemoveComputer->isEnabled());
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentItem()->text(0), QStringLiteral("书房电脑"));
    QVERIFY(d.dialog->btnRemoveComputer->isEnabled());
    Messages::setNextAnswer(false);
    d.press(d.dialog->btnRemoveComputer);
    QVERIFY(Messages::last().text.contains(QStringLiteral("“书房电脑”最近一次同步")));
    QVERIFY(!SyncFolder::HasLeft(folder, study.ledger->node()));
    QCOMPARE(list->topLevelItem(1)->text(2), QString());
    Messages::setNextAnswer(true);
    d.press(d.dialog->btnRemoveComputer);
    QVERIFY(SyncFolder::HasLeft(folder, study.ledger->node()));
    QCOMPARE(list->topLevelItem(1)->text(2), QStringLiteral("已移出"));
    QCOMPARE(d.dialog->lblState->text(), QStringLiteral("已把“书房电脑”移出家庭账本。"));
    QVERIFY(!d.dialog->btnRemoveComputer->isEnabled());

    // The study's computer, back again, is told to join again and sends nothing.
    study.add(QStringLiteral("交通"), QStringLiteral("5"));
    const SyncFolder::Result back = study.folder->syncNow();
    QVERIFY(back.leftFamily);
    QCOMPARE(back.written, 0);

    // Both new controls are named for assistive technology and reached by Tab.
    for (QWidget *w : {static_cast<QWidget *>(list), static_cast<QWidget *>(d.dialog->btnRemoveComputer)}) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
        QVERIFY(a);
        QVERIFY2(!a->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(w->objectName()));
        QVERIFY2(w->focusPolicy() & Qt::TabFocus, qPrintable(w->objectName()));
    }
}

void TestSyncMembers::aNewcomerSaysWhyItsRecordsWait()
{
    GuiFixture fx;
    QTemporaryDir dir;
    // The living room's computer shares its ledger and is then away.
    const QString folder = dir.path() + QStringLiteral("/family");
    SyncComputer living(dir.path(), QStringLiteral("客厅电脑"), fx.app.config(), folder);
    living.open();
    living.add(QStringLiteral("餐饮"), QStringLiteral("12"));
    living.folder->syncNow();
    living.close();
    // This computer joins it through the window and keeps records meanwhile.
    SyncDesk d(dir.path(), fx.app.config());
    Messages::setNextAnswer(true);
    FileDialogs::setNextFileName(folder);
    d.press(d.dialog->btnChooseFolder);
    QVERIFY(d.session->active());
    QCOMPARE(d.records(), 1);
    StoreFixture::addLedger(*d.store, QStringLiteral("2026-12-02"), QStringLiteral("支出"), QStringLiteral("交通"), QStringLiteral("3"));
    d.press(d.dialog->btnSyncNow);
    const QString state = d.dialog->lblState->text();
    QVERIFY2(state.contains(QStringLiteral("本机新记的账暂时留在本机：正在等待客厅电脑确认本机的记录编号")), qPrintable(state));
    QCOMPARE(d.dialog->lstComputers->topLevelItem(0)->text(2), QStringLiteral("本机；记录编号待家里其他电脑确认，新记的账暂留本机"));
    QCOMPARE(d.records(), 2);
}

QTEST_MAIN(TestSyncMembers)
#include "tst_sync_members.moc"
