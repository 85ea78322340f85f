// Writes settings, copies, records and backups onto a full disk: a small tmpfs
// mounted for the test (root only, as CI runs; skipped with a message
// otherwise). Every refused write reports the failure and leaves every file
// as it was.
#include "StoreFixture.h"
#include "backup/LedgerBackup.h"
#include "settings/FileHelpers.h"
#include "settings/IniFile.h"
#include "settings/NumberedList.h"
#include "settings/VeloraError.h"
#include "users/UserAccounts.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <functional>

namespace {

// A tmpfs of the given size, unmounted when the object goes.
struct TmpfsMount {
    QTemporaryDir parent;
    QString path;
    QString error;
    bool mounted = false;
    explicit TmpfsMount(const QByteArray &size)
    {
        path = parent.path() + QStringLiteral("/disk/");
        QDir().mkpath(path);
        if (::geteuid() != 0) {
            error = QStringLiteral("not root");
            return;
        }
        const QByteArray options = "size=" + size + ",mode=0755";
        if (::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0)
            mounted = true;
        else
            error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~TmpfsMount()
    {
        if (mounted) ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
    }
    qint64 freeBytes() const
    {
        struct statvfs s {};
        ::statvfs(QFile::encodeName(path).constData(), &s);
        return qint64(s.f_bavail) * qint64(s.f_frsize);
    }
    /// Fills the disk to the last byte, leaving `keep` bytes free.
    void fill(qint64 keep = 0)
    {
        const int fd = ::open(QFile::encodeName(path + "filler").constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        static char block[4096];
        while (freeBytes() > keep) {
            const qint64 n = qMin<qint64>(sizeof block, freeBytes() - keep);
            if (::write(fd, block, size_t(n)) <= 0) break;
        }
        ::close(fd);
    }
    void unfill() { QFile::remove(path + "filler"); }
};

QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> out;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        if (name == QLatin1String("filler")) continue;
        QFile f(folder + name);
        f.open(QIODevice::ReadOnly);
        out.insert(name, f.readAll());
    }
    return out;
}

#define SKIP_UNLESS_MOUNTED(m)                                                                                  \
    if (!(m).mounted)                                                                                           \
        QSKIP(qPrintable(QStringLiteral("the full-disk tests mount a small tmpfs and need root (CI runs as root): %1") \
                             .arg((m).error)))

} // namespace

class TestFullDisk : public QObject {
    Q_OBJECT
private slots:
    void settingsWriteOnFullDiskKeepsFile_data();
    void settingsWriteOnFullDiskKeepsFile();
    void copyOnFullDiskKeepsTarget();
    void ledgerOnFullDiskKeepsEveryCommittedRecord();
    void backupOnFullDiskKeepsTheGoodOne();
    void fullSecondFolderDoesNotFailTheBackup();
    void nearlyFullStickTakesACopyThatFits();
};

void TestFullDisk::settingsWriteOnFullDiskKeepsFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("op");
    QTest::newRow("users.ini at start-up (last login)") << "users.ini" << "value";
    QTest::newRow("new key") << "users.ini" << "newkey";
    QTest::newRow("new section") << "my.ini" << "section";
    QTest::newRow("save a list") << "list.ini" << "save";
    QTest::newRow("append to a list") << "list.ini" << "append";
    QTest::newRow("erase a section") << "list.ini" << "erase";
    QTest::newRow("new user registered") << "users.ini" << "register";
}

void TestFullDisk::settingsWriteOnFullDiskKeepsFile()
{
    QFETCH(QString, file);
    QFETCH(QString, op);
    TmpfsMount disk("256k");
    SKIP_UNLESS_MOUNTED(disk);
    TempAppFolder app;
    // A program folder on the small disk: config with the installation data.
    const QString config = disk.path + "config/";
    QDir().mkpath(config);
    QDir().mkpath(disk.path + "users");
    for (const QString &n : QDir(app.config()).entryList(QDir::Files)) QVERIFY(QFile::copy(app.config() + n, config + n));
    TMain main;
    main.SetAppFolder(disk.path);
    TUser first;
    QCOMPARE(RegisterNewUser(main, "liming", "secret1", "", first), NewUserOutcome::Created);
    main.SetUserCount(1);
    WriteIniString(main.UsersIni, "login", "lastlogin", "liming");
    const QString path = file == "users.ini" ? main.UsersIni : first.UserFolder + file;
    if (file == "my.ini") QVERIFY(QFile::exists(path));
    else if (file == "list.ini") QVERIFY(QFile::exists(path));
    const QString folder = QFileInfo(path).absolutePath() + u'/';
    const auto before = snapshot(folder);

    disk.fill();
    QCOMPARE(disk.freeBytes(), 0);
    try {
        if (op == "value") WriteIniString(path, "login", "lastlogin", "wangfang");
        else if (op == "newkey") WriteIniBool(path, "login", "skiplogin", true);
        else if (op == "section") WriteIniFloat(path, "shouzhi", "showbig", 1000);
        else if (op == "save") SaveList(path, "shouzhi", "paymode", {"现金", "信用卡", "借记卡", "消费卡"});
        else if (op == "append") AppendToList("孩子", "shouzhi", path, "applyto");
        else if (op == "erase") EraseIniSection(path, "shouzhi_paymode");
        else if (op == "register") {
            TUser second;
            RegisterNewUser(main, "wangfang", "secret2", "", second);
        }
        QFAIL("a write on a full disk reported success");
    } catch (const VeloraError &e) {
        // A new user's first write is the copy of the entry in the new folder.
        const QString refused = op == "register" ? main.UsersFolder + "user2/my.ini" : path;
        QCOMPARE(e.message(), QStringLiteral("Unable to write to %1").arg(refused));
    }
    disk.unfill();
    // The old file whole, and no temporary file left.
    QCOMPARE(snapshot(folder), before);
    QCOMPARE(main.GetUserCount(), 1);
    QCOMPARE(ReadIniString(main.UsersIni, "user1", "NickName", ""), QStringLiteral("liming"));
    if (op == "register") {
        // No half-made folder stands in the way of the next try.
        QVERIFY(!QFileInfo::exists(main.UsersFolder + "user2"));
        TUser second;
        QCOMPARE(RegisterNewUser(main, "wangfang", "secret2", "", second), NewUserOutcome::Created);
        QVERIFY(QFileInfo::exists(second.UserFolder + "db.ini"));
    }
    // With room again the same write goes through.
    WriteIniString(path, "login", "lastlogin", "wangfang");
    QCOMPARE(ReadIniString(path, "login", "lastlogin", ""), QStringLiteral("wangfang"));
}

void TestFullDisk::copyOnFullDiskKeepsTarget()
{
    TmpfsMount disk("256k");
    SKIP_UNLESS_MOUNTED(disk);
    TempAppFolder app;
    // An older, shorter definitions file in the user folder; the new template
    // on the program's disk.
    const QString target = disk.path + "db.ini";
    TempAppFolder::writeIni(target, "[version]\r\nver=1\r\n[table_price]\r\nFieldCount=2\r\nField1=id,integer,primary key,autoincrement\r\nField2=date,varchar(10)\r\n");
    const auto before = snapshot(disk.path);
    disk.fill(2048); // room for a little, not for the whole template
    try {
        CopyFileBytes(app.config() + "db.ini", target);
        QFAIL("a copy on a full disk reported success");
    } catch (const VeloraError &e) {
        QCOMPARE(e.message(), QStringLiteral("Unable to write to %1").arg(target));
    }
    QCOMPARE(snapshot(disk.path), before);
    disk.unfill();
    CopyFileBytes(app.config() + "db.ini", target);
    QCOMPARE(ReadIniInteger(target, "table_shouzhi", "FieldCount", 0), 18);
}

void TestFullDisk::ledgerOnFullDiskKeepsEveryCommittedRecord()
{
    TmpfsMount disk("256k");
    SKIP_UNLESS_MOUNTED(disk);
    TempAppFolder app;
    QVERIFY(QFile::copy(app.config() + "db.ini", disk.path + "db.ini"));
    TMoney store;
    store.Open(disk.path, "shouzhi");
    const QString note(400, QChar(u'账'));
    int committed = 0;
    QString failure;
    for (int i = 1; i <= 2000 && failure.isEmpty(); ++i) {
        try {
            StoreFixture::addLedger(store, "2026-03-14", "支出", "餐饮", QString::number(i), note + QString::number(i));
            ++committed;
        } catch (const StoreError &e) {
            failure = e.message();
        }
    }
    QVERIFY2(failure.contains("disk is full"), qPrintable(failure));
    QVERIFY(committed > 10);
    // A fresh connection finds a sound file with every committed record.
    {
        SqliteDb db(disk.path + "lumb.sqlite", SqliteDb::Mode::Existing);
        QCOMPARE(db.integrityProblems(false), QStringList());
        QCOMPARE(db.scalar(SqlClause::Raw("SELECT count(*) FROM shouzhi")).toInt(), committed);
        QCOMPARE(db.scalar(SqlClause::Raw("SELECT max(money) FROM shouzhi")).toInt(), committed);
    }
    QCOMPARE(store.CountRows("shouzhi"), committed);
    QVERIFY(!QFile::exists(disk.path + "lumb.sqlite-journal"));
}

void TestFullDisk::backupOnFullDiskKeepsTheGoodOne()
{
    // Room for the ledger and one backup, with the 8 MB left spare.
    TmpfsMount disk("64m");
    SKIP_UNLESS_MOUNTED(disk);
    TempAppFolder app;
    QVERIFY(QFile::copy(app.config() + "db.ini", disk.path + "db.ini"));
    QVERIFY(QFile::copy(app.config() + "list.ini", disk.path + "list.ini"));
    {
        TMoney store;
        store.Open(disk.path, "shouzhi");
        SqliteDb &db = store.Connection();
        db.begin();
        const QString note(300, QChar(u'账'));
        for (int i = 1; i <= 6500; ++i)
            StoreFixture::addLedger(store, "2026-03-14", "支出", "餐饮", QString::number(i), note);
        db.commit();
    }
    LedgerBackup backup(disk.path);
    const BackupInfo good = backup.makeBackup("manual");
    QVERIFY(QFileInfo(disk.path + "lumb.sqlite").size() > 5 * 1024 * 1024); // several steps of the copy

    // The disk fills while the copy runs (another program, say).
    int steps = 0;
    try {
        backup.makeBackup("manual", [&](qint64, qint64) {
            if (++steps == 1) disk.fill();
        });
        QFAIL("a backup on a full disk reported success");
    } catch (const VeloraError &e) {
        QVERIFY2(e.message().contains("备份没有完成") && e.message().contains("disk is full"), qPrintable(e.message()));
    }
    QVERIFY(steps >= 1);
    QCOMPARE(backup.list().size(), 1);
    QCOMPARE(backup.list()[0].name, good.name);
    QCOMPARE(QDir(backup.backupFolder()).entryList({".partial-*"}, QDir::Dirs | QDir::Hidden), QStringList());
    disk.unfill();
    QVERIFY(backup.verify(backup.list()[0]).isEmpty());

    // Too little room from the start: refused before anything is written.
    disk.fill(2 * 1024 * 1024);
    try {
        backup.makeBackup("manual");
        QFAIL("a backup without room reported success");
    } catch (const VeloraError &e) {
        QVERIFY2(e.message().contains("磁盘空间不足"), qPrintable(e.message()));
    }
    QCOMPARE(backup.list().size(), 1);
    disk.unfill();
    QVERIFY(LedgerBackup::checkLedger(disk.path + "lumb.sqlite").isEmpty());
}

// A USB stick as the second backup folder that fills up: the backup is made
// and kept on the computer, the copy is said to be missing (one sentence, its
// cause within), and the stick keeps the copy it had, with nothing half written.
void TestFullDisk::fullSecondFolderDoesNotFailTheBackup()
{
    TmpfsMount stick("16m");
    SKIP_UNLESS_MOUNTED(stick);
    StoreFixture l;
    {
        TMoney store;
        store.Open(l.folder, "shouzhi");
        for (int i = 1; i <= 3; ++i) StoreFixture::addLedger(store, "2026-03-14", "支出", "餐饮", QString::number(i));
    }
    LedgerBackup backup(l.folder);
    backup.setSecondFolder(stick.path);
    const BackupInfo first = backup.makeBackup("manual");
    QCOMPARE(backup.secondCopyProblem(), QString());
    const QString copies = backup.secondBackupFolder();
    const auto kept = snapshot(copies + first.name + "/");
    QVERIFY(kept.contains("lumb.sqlite"));

    stick.fill(64 * 1024);
    const BackupInfo second = backup.makeBackup("manual");
    QVERIFY(second.verified);
    QCOMPARE(backup.list().size(), 2);
    const QString problem = backup.secondCopyProblem();
    QVERIFY2(problem.startsWith(QStringLiteral("没有复制到第二备份文件夹 %1：磁盘空间不足").arg(stick.path)), qPrintable(problem));
    QVERIFY2(problem.endsWith("这次的备份只在本机。") && !problem.contains("。。"), qPrintable(problem));
    QCOMPARE(QDir(copies).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{first.name});
    QCOMPARE(snapshot(copies + first.name + "/"), kept);
}

// The spare room kept on the ledger's own disk is for its settings and
// records; a stick holds only copies, so a copy that fits with a little room
// for the file system goes on, on a stick with a couple of MB free.
void TestFullDisk::nearlyFullStickTakesACopyThatFits()
{
    TmpfsMount stick("16m");
    SKIP_UNLESS_MOUNTED(stick);
    StoreFixture l;
    {
        TMoney store;
        store.Open(l.folder, "shouzhi");
        StoreFixture::addLedger(store, "2026-03-14", "支出", "餐饮", "12.5");
    }
    LedgerBackup backup(l.folder);
    backup.setSecondFolder(stick.path);
    stick.fill(2 * 1024 * 1024);
    const BackupInfo made = backup.makeBackup("manual");
    QVERIFY(made.bytes < 1024 * 1024);
    QCOMPARE(backup.secondCopyProblem(), QString());
    QVERIFY(QFileInfo::exists(backup.secondBackupFolder() + made.name + "/lumb.sqlite"));
}

QTEST_GUILESS_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
