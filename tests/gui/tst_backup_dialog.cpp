#include "AccessibleNames.h"
#include "SyncComputer.h"
#include "GuiFixture.h"
#include "StoreFixture.h"
#include "app/Clock.h"
#include "backup/LedgerBackup.h"
#include "backup/TfrmBackup.h"
#include "settings/IniFile.h"
#include "settings/NumberedList.h"
#include "settings/VeloraError.h"
#include "store/SqliteDb.h"
#include "store/StoreGrid.h"
#include "sync/SyncRestore.h"
#include "sync/SyncSession.h"
#include "views/View.h"
#include "widgets/StoreGridView.h"

#include <QAccessible>
#include <QDirIterator>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBox>
#include <QToolButton>
#include <QTreeWidget>

#include <sqlite3.h>
#include <sys/mount.h>

// "备份与恢复": the command, the day's first backup at login, the dialog's
// list, a backup made and a restore done through it, and a damaged ledger at
// login.
class TestBackupDialog : public QObject {
    Q_OBJECT
private slots:
    void init() { Clock::set(QDateTime(QDate(2026, 12, 12), QTime(9, 0))); }
    void cleanup() { Clock::reset(); }
    void commandInSystemGroup();
    void dailyBackupAtFirstLoginOfTheDay();
    void dialogListsBackupsAndNamesItsControls();
    void restoreRoundTripThroughTheDialog();
    void answeringNoRestoresNothing();
    void restoreOnASyncingComputerAsksAboutTheFamily_data();
    void restoreOnASyncingComputerAsksAboutTheFamily();
    void progressShownForLargeLedger();
    void damagedLedgerAtLoginIsRestored();
    void damagedLedgerNotRestoredEndsTheProgram();
    void damagedLedgerOfASyncingComputerLeavesTheFamily();
    void damagedLedgerWithoutGoodBackupEndsTheProgram();
    void damagedBackupIsRefused();
    void failedBackupIsReported();
    void lostLedgerAtLoginOffersBackupWithRecords_data();
    void lostLedgerAtLoginOffersBackupWithRecords();
    void missingLedgerWithoutRecordsStartsNew();
    void lostLedgerWithoutBackupRecordsIsAsked_data();
    void lostLedgerWithoutBackupRecordsIsAsked();
    void lostLedgerWithOnlyDamagedBackupsEndsTheProgram();
    void backupWithoutLedgerNeverOffered();
    void backupDamagedSinceTurnsRed();
    void damagedNewestBackupSkippedAtLogin();
    void secondFolderThroughTheWindow();
    void namingSecondFolderCopiesEarlierBackups();
    void userFilesArePrivate();
    void readOnlyUserFolderSaidAtLogin();

public:
    static int ledgerRows(TfrmMain *w)
    {
        return w->ShouZhiStore.CountRows("shouzhi");
    }
    static int gridRows(TfrmMain *w)
    {
        return w->ViewFor(ViewShouZhi)->gridView()->grid()->rowCount();
    }
    static void addRecords(TfrmMain *w, int n, int from = 1)
    {
        for (int i = from; i < from + n; ++i)
            StoreFixture::addLedger(w->ShouZhiStore, "2026-12-01", "支出", "餐饮", QString::number(i), QStringLiteral("记录%1").arg(i));
        w->ViewFor(ViewShouZhi)->requery();
    }
    static QStringList rowTexts(QTreeWidget *list, int row)
    {
        QStringList out;
        for (int c = 0; c < list->columnCount(); ++c) out << list->topLevelItem(row)->text(c);
        return out;
    }
    // A login that the program ends: true when the window closed with the login refused.
    static bool loginRefused(GuiFixture &fx)
    {
        fx.skipLoginAs("liming");
        TfrmMain w(fx.app.path());
        w.show();
        return QTest::qWaitFor([&] { return !w.isVisible(); }, 10000) && w.User.LoginState == LoginRefused;
    }
    // A user who logged in, entered `records` records, did `more` and left; the user's folder.
    static QString preparedUser(GuiFixture &fx, int records, const std::function<void(TfrmMain *)> &more = {})
    {
        auto w = fx.loggedIn();
        addRecords(w.get(), records);
        if (more) more(w.get());
        return w->User.UserFolder;
    }
    // Overwrites the top page of the ledger table, as a failing disk might.
    static void damageLedger(const QString &path)
    {
        qint64 page = 0, size = 0;
        {
            SqliteDb db(path, SqliteDb::Mode::ReadOnly);
            page = db.scalar(SqlClause::Raw("SELECT rootpage FROM sqlite_master WHERE name='shouzhi'")).toLongLong();
            size = db.scalar(SqlClause::Raw("PRAGMA page_size")).toLongLong();
        }
        QFile f(path);
        if (!f.open(QIODevice::ReadWrite)) qFatal("cannot open the ledger");
        f.seek((page - 1) * size);
        f.write(QByteArray(int(size), char(0xff)));
    }
};

void TestBackupDialog::commandInSystemGroup()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    QAction *a = w->Action("actFuncBackup");
    QVERIFY(a);
    QCOMPARE(a->text(), QStringLiteral("备份与恢复"));
    QVERIFY(a->isEnabled());
    auto *button = Find<QToolButton>(w.get(), "btnBar_actFuncBackup");
    auto *bar = Find<QToolBox>(w.get(), "barMain");
    QCOMPARE(bar->itemText(bar->indexOf(button->parentWidget())), QStringLiteral("系统/工具"));
}

void TestBackupDialog::dailyBackupAtFirstLoginOfTheDay()
{
    GuiFixture fx;
    {
        auto w = fx.loggedIn();
        addRecords(w.get(), 4);
    }
    const QString folder = fx.app.path() + "users/user1/";
    LedgerBackup backup(folder);
    QCOMPARE(backup.list().size(), 1); // the first login of the day
    QCOMPARE(backup.list()[0].kind, QStringLiteral("daily"));
    {
        auto w = fx.loggedIn(); // the same day: no second one
    }
    QCOMPARE(backup.list().size(), 1);
    Clock::set(QDateTime(QDate(2026, 12, 13), QTime(8, 0)));
    {
        auto w = fx.loggedIn();
    }
    QCOMPARE(backup.list().size(), 2);
    const BackupInfo today = backup.list()[0];
    QCOMPARE(today.made.date(), QDate(2026, 12, 13));
    QVERIFY(today.verified);
    QCOMPARE(today.tableRows.value("shouzhi"), 4);
    QVERIFY(today.files.contains("lumb.sqlite") && today.files.contains("my.ini") && today.files.contains("list.ini"));
    QVERIFY(!GuiFixture::texts().join(' ').contains("没有成功"));
}

void TestBackupDialog::dialogListsBackupsAndNamesItsControls()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    addRecords(w.get(), 3);
    bool checked = false;
    OnModal<TfrmBackup>([&](TfrmBackup *d) {
        QCOMPARE(d->objectName(), QStringLiteral("frmBackup"));
        QCOMPARE(d->windowTitle(), QStringLiteral("Velora-理财账本-备份与恢复"));
        auto *list = Find<QTreeWidget>(d, "lstBackups");
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(rowTexts(list, 0).mid(0, 2), (QStringList{"2026-12-12 09:00:00", "每日备份"}));
        QCOMPARE(list->headerItem()->text(3), QStringLiteral("记录数"));
        // A screen reader names every control.
        QCOMPARE(QAccessible::queryAccessibleInterface(list)->text(QAccessible::Name), QStringLiteral("备份列表"));
        QVERIFY2(UnnamedInputs(d).isEmpty(), qPrintable(UnnamedInputs(d).join("\n")));
        QVERIFY(Find<QLabel>(d, "lblFolder")->text().endsWith(QDir::toNativeSeparators(fx.app.path() + "users/user1/backup/")));
        // The list takes the keyboard when the window opens (activation offscreen may lag).
        QCOMPARE(d->focusWidget(), static_cast<QWidget *>(list));

        Clock::set(QDateTime(QDate(2026, 12, 12), QTime(10, 30, 5)));
        Find<QPushButton>(d, "btnBackupNow")->click();
        QCOMPARE(Messages::last().kind, Messages::Kind::Information);
        QCOMPARE(Messages::last().text, QStringLiteral("备份完成，已经检查无误：2026-12-12 10:30:05，3 条记录。"));
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(rowTexts(list, 0).mid(0, 2), (QStringList{"2026-12-12 10:30:05", "手动备份"}));
        QCOMPARE(rowTexts(list, 0)[3], QStringLiteral("3"));
        QCOMPARE(rowTexts(list, 0)[4], QStringLiteral("完好"));
        QCOMPARE(rowTexts(list, 0)[5], QStringLiteral("本机"));
        // The first login's backup was made before the ledger existed.
        QCOMPARE(rowTexts(list, 1)[3], QStringLiteral("不含账本"));
        QCOMPARE(list->currentItem(), list->topLevelItem(0));
        QVERIFY(Find<QPushButton>(d, "btnRestore")->isEnabled());
        checked = true;
        QTest::keyClick(d, Qt::Key_Escape);
    });
    w->Action("actFuncBackup")->trigger();
    QVERIFY(checked);
    QCOMPARE(LedgerBackup(fx.app.path() + "users/user1/").list().size(), 2);
}

// Keyboard only: the list has the focus, Home picks the newest backup, Tab
// reaches the restore button, Space presses it, Yes to the question.
void TestBackupDialog::restoreRoundTripThroughTheDialog()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    addRecords(w.get(), 3);
    SaveList(w->User.ListIni, "shouzhi", "applyto", {"全家", "孩子"});
    Clock::set(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
    LedgerBackup(w->User.UserFolder).makeBackup("manual");
    addRecords(w.get(), 2, 4);
    SaveList(w->User.ListIni, "shouzhi", "applyto", {"爸爸"});
    QCOMPARE(gridRows(w.get()), 5);

    Clock::set(QDateTime(QDate(2026, 12, 12), QTime(11, 0)));
    QString question;
    OnModal<TfrmBackup>([&](TfrmBackup *d) {
        auto *list = Find<QTreeWidget>(d, "lstBackups");
        QVERIFY(ActivateWindow(d));
        QTest::keyClick(list, Qt::Key_End);
        QTest::keyClick(list, Qt::Key_Home);
        QCOMPARE(rowTexts(list, list->indexOfTopLevelItem(list->currentItem()))[0], QStringLiteral("2026-12-12 10:00:00"));
        QTest::keyClick(list, Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("btnRestore"));
        Messages::setNextAnswer(true);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        question = Messages::shown().value(Messages::shown().size() - 2).text;
        QCOMPARE(Messages::last().text, QStringLiteral("已经恢复到 2026-12-12 10:00:00 的备份。\r\n恢复前的文件另存在：\r\n%1")
                                            .arg(QDir::toNativeSeparators(w->User.UserFolder + "backup/20261212-110000-restore/")));
        // The files kept before the restore are listed, with the records they hold.
        QCOMPARE(list->topLevelItemCount(), 3);
        QCOMPARE(rowTexts(list, 0).mid(0, 2), (QStringList{"2026-12-12 11:00:00", "恢复前的文件"}));
        QCOMPARE(rowTexts(list, 0)[3], QStringLiteral("5"));
        QTest::keyClick(d, Qt::Key_Escape);
    });
    // Ctrl+B opens the window from the keyboard.
    QCOMPARE(w->Action("actFuncBackup")->shortcut(), QKeySequence(QStringLiteral("Ctrl+B")));
    QVERIFY(ActivateWindow(w.get()));
    QTest::keyClick(w.get(), Qt::Key_B, Qt::ControlModifier);
    QCOMPARE(question, QStringLiteral("确认要把账本和设置恢复到 2026-12-12 10:00:00 的备份吗？\r\n"
                                      "这个备份有 3 条记录，恢复后账本里就是这 3 条记录。\r\n\r\n"
                                      "恢复前，现在的账本和设置文件会先另存为一个备份，以后还可以恢复回来。"));
    // The ledger and the lists as they were, and the view shows it.
    QCOMPARE(ledgerRows(w.get()), 3);
    QCOMPARE(gridRows(w.get()), 3);
    QCOMPARE(ReadList(w->User.ListIni, "shouzhi", "applyto"), (QStringList{"全家", "孩子"}));
    // Entering goes on as before.
    addRecords(w.get(), 1, 10);
    QCOMPARE(gridRows(w.get()), 4);
    QVERIFY(LedgerBackup::checkLedger(w->User.UserFolder + "lumb.sqlite").isEmpty());
}

void TestBackupDialog::answeringNoRestoresNothing()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    addRecords(w.get(), 2);
    LedgerBackup(w->User.UserFolder).makeBackup("manual");
    addRecords(w.get(), 2, 3);
    OnModal<TfrmBackup>([&](TfrmBackup *d) {
        Messages::setNextAnswer(false);
        Find<QPushButton>(d, "btnRestore")->click();
        QCOMPARE(Messages::last().kind, Messages::Kind::Question);
        QVERIFY(!d->Restored());
        QCOMPARE(Find<QTreeWidget>(d, "lstBackups")->topLevelItemCount(), 2);
        Find<QPushButton>(d, "btnClose")->click();
    });
    w->Action("actFuncBackup")->trigger();
    QCOMPARE(ledgerRows(w.get()), 4);
    QCOMPARE(LedgerBackup(w->User.UserFolder).list().size(), 2);
}

void TestBackupDialog::restoreOnASyncingComputerAsksAboutTheFamily_data()
{
    QTest::addColumn<bool>("share");
    QTest::newRow("the family gets the restored ledger") << true;
    QTest::newRow("this computer leaves") << false;
}

void TestBackupDialog::restoreOnASyncingComputerAsksAboutTheFamily()
{
    QFETCH(bool, share);
    GuiFixture fx;
    const QString sync = fx.app.path() + "family-sync";
    // A user whose ledger the family shares: the sync starts at login.
    SyncSession::SetFolderSetting(preparedUser(fx, 3), sync);
    auto w = fx.loggedIn();
    QVERIFY(SyncRestore::Note(w->User.UserFolder).joined());
    Clock::set(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
    LedgerBackup(w->User.UserFolder).makeBackup("manual");
    addRecords(w.get(), 2, 4);
    QCOMPARE(ledgerRows(w.get()), 5);
    QDirIterator before(sync, QDir::Files, QDirIterator::Subdirectories);
    QStringList filesBefore;
    while (before.hasNext()) filesBefore << before.next() + u' ' + QString::number(QFileInfo(before.filePath()).size());

    Clock::set(QDateTime(QDate(2026, 12, 12), QTime(11, 0)));
    OnModal<TfrmBackup>([&](TfrmBackup *d) {
        auto *list = Find<QTreeWidget>(d, "lstBackups");
        list->setCurrentItem(list->topLevelItem(0));
        QCOMPARE(rowTexts(list, 0)[0], QStringLiteral("2026-12-12 10:00:00"));
        Messages::setNextAnswer(true);  // restore
        Messages::setNextAnswer(share); // the family's question
        Find<QPushButton>(d, "btnRestore")->click();
        QVERIFY(d->Restored());
        Find<QPushButton>(d, "btnClose")->click();
    });
    w->Action("actFuncBackup")->trigger();
    QCOMPARE(ledgerRows(w.get()), 3);
    const QList<Messages::Shown> shown = Messages::shown();
    const auto asked = std::find_if(shown.cbegin(), shown.cend(), [&](const Messages::Shown &m) {
        return m.kind == Messages::Kind::Question && m.text == SyncRestore::Question(sync);
    });
    QVERIFY(asked != shown.cend());
    QVERIFY(asked->text.contains(QStringLiteral("本机退出家庭账本")));
    if (share) {
        QCOMPARE(SyncSession::FolderSetting(w->User.UserFolder), sync);
        QCOMPARE(Messages::last().text, QStringLiteral("恢复后的账本将送往家里其他电脑（2 条记录有改动），下次同步时它们就改成恢复后的账本。"));
        // The sync went on after the window closed and wrote out every change
        // (the records added before the restore and the restore's difference):
        // a computer joining now ends with the restored records.
        QCOMPARE(w->ShouZhiStore.SharedConnection()->scalar(SqlClause::Raw("SELECT count(*) FROM velora_sync_outbox")).toInt(), 0);
        SyncComputer other(fx.app.path() + "other", QStringLiteral("电脑2"), fx.app.config(), sync);
        other.join();
        other.folder->syncNow();
        QCOMPARE(other.rows().size(), 3);
    } else {
        QCOMPARE(SyncSession::FolderSetting(w->User.UserFolder), QString());
        QCOMPARE(Messages::last().text, QStringLiteral("本机已经退出家庭账本，停止同步。恢复后的账本保持原样，只留在本机。"));
        addRecords(w.get(), 1, 10);
        QDirIterator after(sync, QDir::Files, QDirIterator::Subdirectories);
        QStringList filesAfter;
        while (after.hasNext()) filesAfter << after.next() + u' ' + QString::number(QFileInfo(after.filePath()).size());
        QCOMPARE(filesAfter, filesBefore);
    }
}

void TestBackupDialog::progressShownForLargeLedger()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    {
        // About 10 MB of records, added in one transaction.
        sqlite3 *db = w->ShouZhiStore.Connection().handle();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO shouzhi (date,kind,subkind,money,note) VALUES ('2026-12-01','支出','餐饮',?,?)", -1, &st, nullptr);
        const QByteArray note = QString(150, QChar(u'账')).toUtf8();
        for (int i = 0; i < 12000; ++i) {
            sqlite3_bind_double(st, 1, i / 100.0);
            sqlite3_bind_text(st, 2, note.constData(), int(note.size()), SQLITE_STATIC);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    QVERIFY(QFileInfo(w->User.UserFolder + "lumb.sqlite").size() > 8 * 1024 * 1024);
    QStringList labels;
    OnModal<TfrmBackup>([&](TfrmBackup *d) {
        // The backup runs on this thread; the progress dialog keeps the events going.
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] {
            if (auto *p = d->findChild<QProgressDialog *>("dlgBackupProgress"); p && p->isVisible())
                if (!labels.contains(p->labelText())) labels << p->labelText();
        });
        watch.start(1);
        QVERIFY(d->BackupNow());
        watch.stop();
        Find<QPushButton>(d, "btnClose")->click();
    });
    w->Action("actFuncBackup")->trigger();
    QVERIFY2(labels.contains(QStringLiteral("正在备份账本……")), qPrintable(labels.join(',')));
}

void TestBackupDialog::damagedLedgerAtLoginIsRestored()
{
    GuiFixture fx;
    QString ledger;
    {
        auto w = fx.loggedIn();
        addRecords(w.get(), 6);
        ledger = w->User.UserFolder + "lumb.sqlite";
        Clock::set(QDateTime(QDate(2026, 12, 12), QTime(18, 0)));
        LedgerBackup(w->User.UserFolder).makeBackup("manual");
    }
    damageLedger(ledger);
    Messages::clear();
    bool restored = false;
    OnModal<TfrmBackup>([&](TfrmBackup *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("Velora-理财账本-备份与恢复-账本已损坏"));
        QVERIFY(!Find<QPushButton>(d, "btnBackupNow")->isEnabled());
        auto *list = Find<QTreeWidget>(d, "lstBackups");
        QCOMPARE(rowTexts(list, list->indexOfTopLevelItem(list->currentItem()))[0], QStringLiteral("2026-12-12 18:00:00"));
        Messages::setNextAnswer(true);
        Find<QPushButton>(d, "btnRestore")->click();
        restored = d->Restored();
    }, 10000);
    Clock::set(QDateTime(QDate(2026, 12, 13), QTime(8, 0)));
    auto w = fx.loggedIn();
    QVERIFY(restored);
    QVERIFY2(GuiFixture::texts().value(0).startsWith("账本文件已经损坏，程序不会打开它"), qPrintable(GuiFixture::texts().join('\n')));
    QCOMPARE(Messages::shown().value(0).kind, Messages::Kind::Warning);
    // The engine's findings in short, not its whole list.
    QVERIFY2(!Messages::shown().value(0).text.contains("***"), qPrintable(Messages::shown().value(0).text));
    QCOMPARE(ledgerRows(w.get()), 6);
    QCOMPARE(gridRows(w.get()), 6);
    // The damaged file is kept as it was, and today's backup is of the restored ledger.
    QMap<QString, BackupInfo> today;
    for (const BackupInfo &b : LedgerBackup(w->User.UserFolder).list())
        if (b.made.date() == QDate(2026, 12, 13)) today.insert(b.kind, b);
    QCOMPARE(today.keys(), (QStringList{"daily", "restore"}));
    QCOMPARE(today["daily"].tableRows.value("shouzhi"), 6);
    QVERIFY(today["daily"].verified);
    QVERIFY(!today["restore"].verified);
}

void TestBackupDialog::damagedLedgerOfASyncingComputerLeavesTheFamily()
{
    GuiFixture fx;
    const QString sync = fx.app.path() + "family-sync";
    QString user;
    {
        auto w = fx.loggedIn();
        addRecords(w.get(), 4);
        user = w->User.UserFolder;
    }
    SyncSession::SetFolderSetting(user, sync);
    {
        // The sync starts at login and shares the ledger; a backup of it then.
        auto w = fx.loggedIn();
        QVERIFY(QDir(sync).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() == 1);
        Clock::set(QDateTime(QDate(2026, 12, 12), QTime(18, 0)));
        LedgerBackup(user).makeBackup("manual");
    }
    damageLedger(user + "lumb.sqlite");
    QVERIFY(SyncSession::Check(user + "lumb.sqlite", sync).member);
    Messages::clear();
    OnModal<TfrmBackup>([&](TfrmBackup *d) {
        Messages::setNextAnswer(true);
        Find<QPushButton>(d, "btnRestore")->click();
        QVERIFY(d->Restored());
    }, 10000);
    Clock::set(QDateTime(QDate(2026, 12, 13), QTime(8, 0)));
    auto w = fx.loggedIn();
    QCOMPARE(ledgerRows(w.get()), 4);
    // The ledger of before the restore was damaged: the sync's bookkeeping of
    // before is lost, so this computer left the family ledger and is a new
    // computer to it, should the folder be named again.
    QVERIFY2(GuiFixture::texts().contains(QStringLiteral("恢复前的账本无法读取，本机无法接着与家里其他电脑同步，已经退出家庭账本（停止同步）。\r\n"
                                                         "恢复后的账本只留在本机。要再加入，请在“多台电脑同步”中重新选择同步文件夹。")),
             qPrintable(GuiFixture::texts().join('\n')));
    QCOMPARE(SyncSession::FolderSetting(user), QString());
    QVERIFY(!SyncSession::Check(user + "lumb.sqlite", sync).member);
    QCOMPARE(QDir(sync).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

void TestBackupDialog::damagedLedgerNotRestoredEndsTheProgram()
{
    GuiFixture fx;
    QString ledger;
    {
        auto w = fx.loggedIn();
        addRecords(w.get(), 2);
        ledger = w->User.UserFolder + "lumb.sqlite";
        LedgerBackup(w->User.UserFolder).makeBackup("manual");
    }
    damageLedger(ledger);
    QFile f(ledger);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray damaged = f.readAll();
    f.close();
    Messages::clear();
    OnModal<TfrmBackup>([&](TfrmBackup *d) { Find<QPushButton>(d, "btnClose")->click(); }, 10000);
    QVERIFY(loginRefused(fx));
    QVERIFY2(GuiFixture::texts().last().startsWith("账本没有恢复，程序将关闭。"), qPrintable(GuiFixture::texts().join('\n')));
    // Nothing opened or wrote the damaged file.
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), damaged);
}

// No backup that could be restored: the program says so and ends at once,
// the damaged file left as it is.
void TestBackupDialog::damagedLedgerWithoutGoodBackupEndsTheProgram()
{
    GuiFixture fx;
    QString ledger;
    {
        auto w = fx.loggedIn();
        addRecords(w.get(), 2);
        ledger = w->User.UserFolder + "lumb.sqlite";
        QVERIFY(QDir(w->User.UserFolder + "backup").removeRecursively());
    }
    damageLedger(ledger);
    QFile f(ledger);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray damaged = f.readAll();
    f.close();
    Messages::clear();
    QVERIFY(loginRefused(fx));
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::last().kind, Messages::Kind::Warning);
    QVERIFY2(Messages::last().text.contains("没有可以恢复的完好备份。程序将关闭；损坏的文件仍在原处，没有被改动"),
             qPrintable(Messages::last().text));
    QVERIFY(Messages::last().text.contains(QDir::toNativeSeparators(ledger)));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), damaged);
    QVERIFY(!QFileInfo::exists(ledger + "-journal"));
}

// A backup whose files changed since it was made is refused before anything
// is touched; one that never passed its checks cannot be chosen.
void TestBackupDialog::damagedBackupIsRefused()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    addRecords(w.get(), 3);
    Clock::set(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
    const BackupInfo made = LedgerBackup(w->User.UserFolder).makeBackup("manual");
    addRecords(w.get(), 2, 4);
    {
        QFile copy(made.folder + "lumb.sqlite");
        QVERIFY(copy.open(QIODevice::ReadWrite));
        copy.seek(copy.size() - 100);
        copy.write("x");
    }
    Clock::set(QDateTime(QDate(2026, 12, 12), QTime(11, 0)));
    OnModal<TfrmBackup>([&](TfrmBackup *d) {
        auto *list = Find<QTreeWidget>(d, "lstBackups");
        // The check of the files finds it; chosen anyway, it is refused before anything is touched.
        QVERIFY(QTest::qWaitFor([&] { return !d->Checking(); }, 20000));
        QCOMPARE(rowTexts(list, 0)[4], QStringLiteral("已损坏：文件 lumb.sqlite 已损坏或不见了"));
        QVERIFY(!list->currentItem()); // the other backup holds no ledger: nothing is offered
        list->setCurrentItem(list->topLevelItem(0));
        QVERIFY(!Find<QPushButton>(d, "btnRestore")->isEnabled());
        Messages::setNextAnswer(true);
        QVERIFY(!d->RestoreSelected());
        QCOMPARE(Messages::last().kind, Messages::Kind::Warning);
        QCOMPARE(Messages::last().text, QStringLiteral("这个备份不能用来恢复。\r\n已损坏：文件 lumb.sqlite 已损坏或不见了"));
        QVERIFY(!d->Restored());
        // Restoring it directly runs the full check again.
        QVERIFY_THROWS_EXCEPTION(VeloraError, LedgerBackup(w->User.UserFolder).restore(d->Backups()[0]));
        QCOMPARE(list->topLevelItemCount(), 2); // nothing kept: nothing was touched
        Find<QPushButton>(d, "btnClose")->click();
    });
    w->Action("actFuncBackup")->trigger();
    QCOMPARE(ledgerRows(w.get()), 5);
    QCOMPARE(gridRows(w.get()), 5);

    // A folder that holds no readable backup is listed as such and never offered.
    const QString unchecked = w->User.UserFolder + "backup/20261212-083000-daily/";
    QVERIFY(QDir().mkpath(unchecked));
    QFile manifest(unchecked + "backup.ini");
    QVERIFY(manifest.open(QIODevice::WriteOnly));
    manifest.write("[backup]\r\nmade=2026-12-12 08:30:00\r\nkind=daily\r\nverified=0\r\n");
    manifest.close();
    OnModal<TfrmBackup>([&](TfrmBackup *d) {
        auto *list = Find<QTreeWidget>(d, "lstBackups");
        QCOMPARE(list->topLevelItemCount(), 3);
        QVERIFY(QTest::qWaitFor([&] { return !d->Checking(); }, 20000));
        list->setCurrentItem(list->topLevelItem(2));
        QCOMPARE(rowTexts(list, 2).mid(0, 2), (QStringList{"2026-12-12 08:30:00", "每日备份"}));
        QCOMPARE(rowTexts(list, 2)[4], QStringLiteral("未通过检查"));
        QVERIFY(!Find<QPushButton>(d, "btnRestore")->isEnabled());
        list->setCurrentItem(list->topLevelItem(1));
        QCOMPARE(rowTexts(list, 1)[4], QStringLiteral("完好"));
        QVERIFY(Find<QPushButton>(d, "btnRestore")->isEnabled());
        Find<QPushButton>(d, "btnClose")->click();
    });
    w->Action("actFuncBackup")->trigger();
}

// A backup that cannot be made is reported and nothing else changes; at
// login the user is told and goes on working.
void TestBackupDialog::failedBackupIsReported()
{
    GuiFixture fx;
    QString folder;
    {
        auto w = fx.loggedIn();
        addRecords(w.get(), 2);
        folder = w->User.UserFolder;
    }
    // Something that is no folder stands where the backups go.
    QVERIFY(QDir(folder + "backup").removeRecursively());
    QFile blocker(folder + "backup");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.write("not a folder");
    blocker.close();

    Clock::set(QDateTime(QDate(2026, 12, 13), QTime(8, 0)));
    Messages::clear();
    auto w = fx.loggedIn();
    QCOMPARE(w->User.LoginState, int(LoginOk));
    QCOMPARE(gridRows(w.get()), 2);
    QCOMPARE(Messages::shown().value(0).kind, Messages::Kind::Warning);
    QCOMPARE(Messages::shown().value(0).text,
             QStringLiteral("今天的自动备份没有成功：\r\n备份没有完成：无法建立备份文件夹 %1。\r\n以前的备份都保留着。")
                 .arg(QDir::toNativeSeparators(folder + "backup/")));

    OnModal<TfrmBackup>([&](TfrmBackup *d) {
        QVERIFY(!d->BackupNow());
        QCOMPARE(Messages::last().kind, Messages::Kind::Error);
        QVERIFY(Messages::last().text.startsWith("备份没有完成：无法建立备份文件夹"));
        QCOMPARE(Find<QTreeWidget>(d, "lstBackups")->topLevelItemCount(), 0);
        QVERIFY(!Find<QPushButton>(d, "btnRestore")->isEnabled());
        Find<QPushButton>(d, "btnClose")->click();
    });
    w->Action("actFuncBackup")->trigger();
    QVERIFY(QFileInfo(folder + "backup").isFile());
    QCOMPARE(ledgerRows(w.get()), 2);
}

void TestBackupDialog::lostLedgerAtLoginOffersBackupWithRecords_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("said");
    QTest::newRow("deleted") << "delete" << "账本文件不见了";
    QTest::newRow("cut to 0 bytes") << "truncate" << "账本文件是空的（0 字节）";
    QTest::newRow("no record table") << "drop" << "账本文件里没有记录表";
}

// A ledger that vanished while the backups hold records is never opened as
// a new one: the family is told which file and which backup, and restores it.
void TestBackupDialog::lostLedgerAtLoginOffersBackupWithRecords()
{
    QFETCH(QString, how);
    QFETCH(QString, said);
    GuiFixture fx;
    const QString ledger = preparedUser(fx, 6, [](TfrmMain *w) {
        Clock::set(QDateTime(QDate(2026, 12, 12), QTime(18, 0)));
        LedgerBackup(w->User.UserFolder).makeBackup("manual");
    }) + "lumb.sqlite";
    if (how == "delete") QVERIFY(QFile::remove(ledger));
    if (how == "truncate") QVERIFY(QFile::resize(ledger, 0));
    if (how == "drop") {
        SqliteDb db(ledger, SqliteDb::Mode::Existing);
        db.exec(SqlClause::Raw("DROP TABLE shouzhi"));
    }
    Messages::clear();
    QString question;
    OnModal<TfrmBackup>([&](TfrmBackup *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("Velora-理财账本-备份与恢复-账本不见了"));
        auto *list = Find<QTreeWidget>(d, "lstBackups");
        QCOMPARE(rowTexts(list, list->indexOfTopLevelItem(list->currentItem())).mid(0, 4),
                 (QStringList{"2026-12-12 18:00:00", "手动备份", rowTexts(list, 0)[2], "6"}));
        QCOMPARE(rowTexts(list, 1)[3], QStringLiteral("不含账本"));
        Messages::setNextAnswer(true);
        Find<QPushButton>(d, "btnRestore")->click();
        question = Messages::shown().value(Messages::shown().size() - 2).text;
    }, 10000);
    Clock::set(QDateTime(QDate(2026, 12, 13), QTime(8, 0)));
    auto w = fx.loggedIn();
    const QString first = Messages::shown().value(0).text;
    QCOMPARE(Messages::shown().value(0).kind, Messages::Kind::Warning);
    QVERIFY2(first.startsWith(said + "：\r\n" + QDir::toNativeSeparators(ledger)), qPrintable(first));
    QVERIFY2(first.contains("程序不会把它当作新账本打开") && first.contains("2026-12-12 18:00:00 的备份（6 条记录）"), qPrintable(first));
    QVERIFY2(question.contains("这个备份有 6 条记录"), qPrintable(question));
    QCOMPARE(ledgerRows(w.get()), 6);
    QCOMPARE(gridRows(w.get()), 6);
}

// A new user's ledger, deleted before anything was entered: there is nothing
// to lose; the login says which file is gone and goes on with a new ledger
// when the family says so.
void TestBackupDialog::missingLedgerWithoutRecordsStartsNew()
{
    GuiFixture fx;
    QString ledger;
    {
        auto w = fx.loggedIn();
        ledger = w->User.UserFolder + "lumb.sqlite";
        LedgerBackup(w->User.UserFolder).makeBackup("manual"); // a ledger of no records
    }
    QVERIFY(QFile::remove(ledger));
    Messages::clear();
    Messages::setNextAnswer(true);
    auto w = fx.loggedIn();
    QCOMPARE(w->User.LoginState, int(LoginOk));
    QCOMPARE(GuiFixture::texts().size(), 1);
    QCOMPARE(Messages::last().kind, Messages::Kind::Question);
    QVERIFY2(Messages::last().text.startsWith("账本文件不见了：\r\n" + QDir::toNativeSeparators(ledger)), qPrintable(Messages::last().text));
    QCOMPARE(ledgerRows(w.get()), 0);
}

void TestBackupDialog::lostLedgerWithoutBackupRecordsIsAsked_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("said");
    QTest::addColumn<bool>("answer");
    QTest::newRow("cut to 0 bytes, kept") << "truncate" << "账本文件是空的（0 字节）" << false;
    QTest::newRow("cut to 0 bytes, new ledger") << "truncate" << "账本文件是空的（0 字节）" << true;
    QTest::newRow("deleted, kept") << "delete" << "账本文件不见了" << false;
    QTest::newRow("no record table, new ledger") << "drop" << "账本文件里没有记录表" << true;
}

// Records typed on the first day, whose only backup is the first login's
// (made before the ledger existed), and the ledger lost the same day: no
// backup brings them back, and the login never opens a new ledger over the
// loss without a word. It names the file and asks; "否" ends the program
// and leaves everything as it is, so the file can be put back from elsewhere.
void TestBackupDialog::lostLedgerWithoutBackupRecordsIsAsked()
{
    QFETCH(QString, how);
    QFETCH(QString, said);
    QFETCH(bool, answer);
    GuiFixture fx;
    QString folder = preparedUser(fx, 3);
    const QString ledger = folder + "lumb.sqlite";
    QCOMPARE(LedgerBackup(folder).list().size(), 1);
    QVERIFY(!LedgerBackup(folder).list().first().holdsLedger());
    if (how == "delete") QVERIFY(QFile::remove(ledger));
    if (how == "truncate") QVERIFY(QFile::resize(ledger, 0));
    if (how == "drop") {
        SqliteDb db(ledger, SqliteDb::Mode::Existing);
        db.exec(SqlClause::Raw("DROP TABLE shouzhi"));
    }
    const bool existed = QFileInfo::exists(ledger);
    const qint64 size = QFileInfo(ledger).size();
    Messages::clear();
    Messages::setNextAnswer(answer);
    if (!answer) {
        QVERIFY(loginRefused(fx));
        QCOMPARE(QFileInfo::exists(ledger), existed);
        QCOMPARE(QFileInfo(ledger).size(), size);
        QCOMPARE(LedgerBackup(folder).list().size(), 1);
    } else {
        auto w = fx.loggedIn();
        QCOMPARE(w->User.LoginState, int(LoginOk));
        QCOMPARE(ledgerRows(w.get()), 0);
    }
    const Messages::Shown asked = Messages::shown().value(0);
    QCOMPARE(asked.kind, Messages::Kind::Question);
    QVERIFY2(asked.text.startsWith(said + "：\r\n" + QDir::toNativeSeparators(ledger) + "\r\n\r\n备份里没有含记录的账本"),
             qPrintable(asked.text));
    QVERIFY2(asked.text.contains("请选\"否\"关闭程序") && asked.text.endsWith("要从一个新的空账本开始吗？"), qPrintable(asked.text));
}

// A ledger gone while every backup with records was damaged since: the
// program ends without a change, and the message says what is left to try
// (there is no damaged ledger file to hand on).
void TestBackupDialog::lostLedgerWithOnlyDamagedBackupsEndsTheProgram()
{
    GuiFixture fx;
    const QString ledger = preparedUser(fx, 4, [](TfrmMain *w) {
        Clock::set(QDateTime(QDate(2026, 12, 12), QTime(18, 0)));
        const BackupInfo b = LedgerBackup(w->User.UserFolder).makeBackup("manual");
        QFile f(b.folder + "lumb.sqlite");
        if (f.open(QIODevice::ReadWrite) && f.seek(f.size() - 10)) f.write("xx");
    }) + "lumb.sqlite";
    QVERIFY(QFile::remove(ledger));
    Messages::clear();
    QVERIFY(loginRefused(fx));
    QVERIFY(!QFileInfo::exists(ledger));
    const QString said = Messages::last().text;
    QVERIFY2(said.startsWith("账本文件不见了：\r\n" + QDir::toNativeSeparators(ledger) + "\r\n\r\n备份里有记录，但这些备份的文件都已损坏。"),
             qPrintable(said));
    QVERIFY2(said.contains("没有可以恢复的完好备份。程序将关闭；什么都没有改动；请把备份交给懂电脑的人") &&
                 !said.contains("损坏的文件仍在原处"),
             qPrintable(said));
}

// The first login's backup holds no ledger: listed as such, never offered,
// and the question says what restoring it brings back.
void TestBackupDialog::backupWithoutLedgerNeverOffered()
{
    GuiFixture fx;
    QString ledger;
    {
        auto w = fx.loggedIn();
        addRecords(w.get(), 2);
        ledger = w->User.UserFolder + "lumb.sqlite";
        OnModal<TfrmBackup>([&](TfrmBackup *d) {
            auto *list = Find<QTreeWidget>(d, "lstBackups");
            QCOMPARE(list->topLevelItemCount(), 1);
            QCOMPARE(rowTexts(list, 0)[3], QStringLiteral("不含账本"));
            QVERIFY(!list->currentItem());
            QVERIFY(Find<QLabel>(d, "lblState")->text().contains("没有含账本的完好备份"));
            list->setCurrentItem(list->topLevelItem(0));
            Messages::setNextAnswer(false);
            QVERIFY(!d->RestoreSelected());
            QVERIFY2(Messages::last().text.contains("这个备份不含账本（在账本建立之前做的），恢复后账本是空的，没有记录。"),
                     qPrintable(Messages::last().text));
            Find<QPushButton>(d, "btnClose")->click();
        });
        w->Action("actFuncBackup")->trigger();
    }
    // Damaged before the next day: no backup brings the records back, and none is offered as one.
    damageLedger(ledger);
    Messages::clear();
    QVERIFY(loginRefused(fx));
    QVERIFY2(Messages::last().text.contains("没有可以恢复的完好备份"), qPrintable(Messages::last().text));
}

// A backup damaged since it was made turns red once the window has checked
// it, and the next sound one is offered.
void TestBackupDialog::backupDamagedSinceTurnsRed()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    addRecords(w.get(), 3);
    Clock::set(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
    LedgerBackup(w->User.UserFolder).makeBackup("manual");
    addRecords(w.get(), 2, 4);
    Clock::set(QDateTime(QDate(2026, 12, 12), QTime(11, 0)));
    const BackupInfo newest = LedgerBackup(w->User.UserFolder).makeBackup("manual");
    {
        QFile f(newest.folder + "list.ini");
        QVERIFY(f.open(QIODevice::Append));
        f.write("\r\n");
    }
    OnModal<TfrmBackup>([&](TfrmBackup *d) {
        auto *list = Find<QTreeWidget>(d, "lstBackups");
        QVERIFY(QTest::qWaitFor([&] { return !d->Checking(); }, 20000));
        QCoreApplication::processEvents();
        QCOMPARE(rowTexts(list, 0)[4], QStringLiteral("已损坏：文件 list.ini 已损坏或不见了"));
        // Read whole in the list, not cut to "已损…" (a tool tip is out of a keyboard's reach).
        const int needed = list->fontMetrics().horizontalAdvance(rowTexts(list, 0)[4]);
        QVERIFY2(list->columnWidth(4) > needed, qPrintable(QStringLiteral("%1 <= %2").arg(list->columnWidth(4)).arg(needed)));
        QCOMPARE(list->topLevelItem(0)->foreground(0).color(), QColor(0xC0, 0x20, 0x10));
        QCOMPARE(rowTexts(list, 1)[4], QStringLiteral("完好"));
        QCOMPARE(list->currentItem(), list->topLevelItem(1));
        QVERIFY(Find<QPushButton>(d, "btnRestore")->isEnabled());
        list->setCurrentItem(list->topLevelItem(0));
        QVERIFY(!Find<QPushButton>(d, "btnRestore")->isEnabled());
        Find<QPushButton>(d, "btnClose")->click();
    });
    w->Action("actFuncBackup")->trigger();
}

// At login the backup offered for a damaged ledger is checked first: a
// newest one damaged since is passed over for the next sound one.
void TestBackupDialog::damagedNewestBackupSkippedAtLogin()
{
    GuiFixture fx;
    const QString ledger = preparedUser(fx, 4, [](TfrmMain *w) {
        Clock::set(QDateTime(QDate(2026, 12, 12), QTime(17, 0)));
        LedgerBackup(w->User.UserFolder).makeBackup("manual");
        addRecords(w, 1, 5);
        Clock::set(QDateTime(QDate(2026, 12, 12), QTime(18, 0)));
        const BackupInfo newest = LedgerBackup(w->User.UserFolder).makeBackup("manual");
        QFile f(newest.folder + "lumb.sqlite");
        if (f.open(QIODevice::ReadWrite) && f.seek(f.size() - 10)) f.write("xx");
    }) + "lumb.sqlite";
    damageLedger(ledger);
    Messages::clear();
    OnModal<TfrmBackup>([&](TfrmBackup *d) {
        auto *list = Find<QTreeWidget>(d, "lstBackups");
        QCOMPARE(rowTexts(list, list->indexOfTopLevelItem(list->currentItem()))[0], QStringLiteral("2026-12-12 17:00:00"));
        QCOMPARE(rowTexts(list, 0)[4], QStringLiteral("已损坏：文件 lumb.sqlite 已损坏或不见了"));
        Messages::setNextAnswer(true);
        Find<QPushButton>(d, "btnRestore")->click();
    }, 10000);
    Clock::set(QDateTime(QDate(2026, 12, 13), QTime(8, 0)));
    auto w = fx.loggedIn();
    QVERIFY2(Messages::shown().value(0).text.contains("最新的完好备份：2026-12-12 17:00:00 的备份（4 条记录）（已经选中）"),
             qPrintable(Messages::shown().value(0).text));
    QCOMPARE(ledgerRows(w.get()), 4);
}

// A second folder named in the window gets a checked copy of each backup;
// when it is missing the backup still succeeds and the status bar says so.
void TestBackupDialog::secondFolderThroughTheWindow()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    addRecords(w.get(), 3);
    QTemporaryDir nas;
    const QString stick = nas.path() + "/stick";
    QVERIFY(QDir().mkpath(stick));
    FileDialogs::setScripted(true);
    OnModal<TfrmBackup>([&](TfrmBackup *d) {
        auto *edit = Find<QLineEdit>(d, "edtSecondFolder");
        QCOMPARE(QAccessible::queryAccessibleInterface(edit)->text(QAccessible::Name), QStringLiteral("第二备份文件夹"));
        FileDialogs::setNextFileName(stick);
        QVERIFY(d->ChooseSecondFolder());
        QCOMPARE(edit->text(), stick);
        Clock::set(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
        QVERIFY(d->BackupNow());
        auto *list = Find<QTreeWidget>(d, "lstBackups");
        QStringList places;
        for (int i = 0; i < list->topLevelItemCount(); ++i) places << rowTexts(list, i)[0] + " " + rowTexts(list, i)[5];
        QVERIFY2(places.contains("2026-12-12 10:00:00 本机") && places.contains("2026-12-12 10:00:00 第二备份文件夹"),
                 qPrintable(places.join(',')));
        // The stick pulled out: the backup is made, the status bar says the copy is missing.
        QVERIFY(QDir(stick).removeRecursively());
        Clock::set(QDateTime(QDate(2026, 12, 12), QTime(11, 0)));
        QVERIFY(d->BackupNow());
        QCOMPARE(Messages::last().kind, Messages::Kind::Information);
        Find<QPushButton>(d, "btnClose")->click();
    });
    w->Action("actFuncBackup")->trigger();
    FileDialogs::setScripted(false);
    QCOMPARE(Find<QLabel>(w.get(), "panMessage")->text(),
             QStringLiteral("第二备份文件夹 %1 不在（U 盘没有插上，或网络文件夹没有连上），这次的备份只在本机。").arg(stick));
    QCOMPARE(LedgerBackup(w->User.UserFolder).list().size(), 3);
    QCOMPARE(ReadIniString(w->User.MyIni, "backup", "secondfolder", ""), stick);
}

// A folder typed in (keyboard, no file dialog) gets the backups made before,
// checked; a copy another computer left there for a user1 of its own is
// listed under that computer's name and never chosen for the family.
void TestBackupDialog::namingSecondFolderCopiesEarlierBackups()
{
    GuiFixture fx;
    auto w = fx.loggedIn(); // the day's first backup
    addRecords(w.get(), 3);
    QTemporaryDir nas;
    {
        // The lounge computer's user1, copied there earlier and newer than ours.
        StoreFixture lounge;
        {
            TMoney store;
            store.Open(lounge.folder, "shouzhi");
            StoreFixture::addLedger(store, "2026-12-12", "支出", "餐饮", "30");
        }
        LedgerBackup other(lounge.folder);
        other.setSecondFolder(nas.path());
        LedgerBackup::setComputerName("客厅");
        Clock::set(QDateTime(QDate(2026, 12, 12), QTime(20, 0)));
        other.makeBackup("manual");
        LedgerBackup::setComputerName({});
        QCOMPARE(other.secondCopyProblem(), QString());
    }
    OnModal<TfrmBackup>([&](TfrmBackup *d) {
        Clock::set(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
        QVERIFY(d->BackupNow());
        auto *edit = Find<QLineEdit>(d, "edtSecondFolder");
        edit->setFocus();
        QTest::keyClicks(edit, nas.path());
        QTest::keyClick(edit, Qt::Key_Return);
        auto *list = Find<QTreeWidget>(d, "lstBackups");
        QStringList rows;
        for (int i = 0; i < list->topLevelItemCount(); ++i) rows << rowTexts(list, i)[0] + " " + rowTexts(list, i)[5];
        QCOMPARE(rows, (QStringList{"2026-12-12 20:00:00 第二备份文件夹（客厅 电脑的）",
                                    "2026-12-12 10:00:00 本机", "2026-12-12 10:00:00 第二备份文件夹",
                                    "2026-12-12 09:00:00 本机", "2026-12-12 09:00:00 第二备份文件夹"}));
        QVERIFY2(Find<QLabel>(d, "lblState")->text().endsWith("以前的 2 个备份已经复制过去并检查无误。"),
                 qPrintable(Find<QLabel>(d, "lblState")->text()));
        QVERIFY(QTest::qWaitFor([&] { return !d->Checking(); }, 20000));
        // Ours, the newest of this computer, is the one offered.
        QCOMPARE(rowTexts(list, list->indexOfTopLevelItem(list->currentItem()))[0], QStringLiteral("2026-12-12 10:00:00"));
        QCOMPARE(rowTexts(list, list->indexOfTopLevelItem(list->currentItem()))[5], QStringLiteral("本机"));
        Find<QPushButton>(d, "btnClose")->click();
    });
    w->Action("actFuncBackup")->trigger();
    QVERIFY(Messages::shown().isEmpty() || Messages::last().kind == Messages::Kind::Information);
    QCOMPARE(QDir(LedgerBackup(w->User.UserFolder).secondBackupFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
}

// Folders 0700, files 0600, users.ini with the digests 0600; an older
// installation's looser files are tightened at the next login.
void TestBackupDialog::userFilesArePrivate()
{
    GuiFixture fx;
    QString users;
    const QString folder = preparedUser(fx, 2, [&](TfrmMain *w) { users = w->Main.UsersIni; });
    const QFileDevice::Permissions privateFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const QFileDevice::Permissions privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    auto check = [&] {
        QCOMPARE(QFileInfo(folder).permissions() & 0x7077, privateFolder);
        QCOMPARE(QFileInfo(users).permissions() & 0x7077, privateFile);
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        int files = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            const bool dir = QFileInfo(path).isDir();
            QVERIFY2((QFileInfo(path).permissions() & 0x7077) == (dir ? privateFolder : privateFile), qPrintable(path));
            files += !dir;
        }
        QVERIFY(files >= 5); // ledger, three INI files, a backup's files
    };
    check();
    // An installation from before: everything readable by every account.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile::setPermissions(path, QFileInfo(path).isDir() ? QFileDevice::Permissions(0x7755) : QFileDevice::Permissions(0x6644));
    }
    QFile::setPermissions(folder, QFileDevice::Permissions(0x7755));
    QFile::setPermissions(users, QFileDevice::Permissions(0x6644));
    {
        auto w = fx.loggedIn();
        QCOMPARE(Find<QLabel>(w.get(), "panMessage")->text(), QString());
    }
    check();
}

// A user folder on a disk that turned read-only is said at login, before
// anything is typed (root binds the folder read-only onto itself).
void TestBackupDialog::readOnlyUserFolderSaidAtLogin()
{
    GuiFixture fx;
    const QString folder = preparedUser(fx, 2);
    const QByteArray path = QFile::encodeName(folder);
    if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0)
        QSKIP("binding a folder read-only needs root (CI runs as root)");
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{path};
    QVERIFY(::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0);
    Clock::set(QDateTime(QDate(2026, 12, 13), QTime(8, 0)));
    Messages::clear();
    auto w = fx.loggedIn();
    QCOMPARE(w->User.LoginState, int(LoginOk));
    QCOMPARE(Messages::shown().value(0).kind, Messages::Kind::Warning);
    QVERIFY2(Messages::shown().value(0).text.startsWith(
                 QStringLiteral("用户文件夹不能写入：%1\r\n文件夹只读：").arg(QDir::toNativeSeparators(folder))),
             qPrintable(Messages::shown().value(0).text));
    // The ledger is there to read; no second box about the day's backup.
    QCOMPARE(gridRows(w.get()), 2);
    for (const Messages::Shown &m : Messages::shown()) QVERIFY2(!m.text.contains("自动备份没有成功"), qPrintable(m.text));
    // Said once: nothing the login writes by itself adds an error box of its own.
    for (const Messages::Shown &m : Messages::shown()) QVERIFY2(m.kind != Messages::Kind::Error, qPrintable(m.text));
}

QTEST_MAIN(TestBackupDialog)
#include "tst_backup_dialog.moc"
