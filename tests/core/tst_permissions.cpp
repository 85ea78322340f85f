// Settings, copies, the ledger and backups in a read-only folder and with an
// unreadable file, as an unprivileged user (root may read and write anything).
// Run as root (as CI does), the test runs its checks again as the user nobody
// through setpriv; run as a normal user, it checks directly.
#include "StoreFixture.h"
#include "backup/LedgerBackup.h"
#include "settings/FileHelpers.h"
#include "settings/IniFile.h"
#include "settings/NumberedList.h"
#include "settings/PrivateFiles.h"
#include "settings/VeloraError.h"
#include "settings/WriteFailure.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <unistd.h>

#include <functional>

namespace {

// Reads a whole file for before-and-after comparisons; a file that cannot be opened yields an
// empty array.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The message a refused call threw, or "" when it did not throw.
QString thrown(const std::function<void()> &f)
{
    // Only VeloraError is caught, so any other exception ends the test. An error with an empty
    // message would look like no throw, which is why the checks compare full messages or require a
    // non-empty one.
    try {
        f();
    } catch (const VeloraError &e) {
        return e.message();
    }
    return {};
}

// The owner may list and enter the folder but not create, delete or rename in it. Any save that
// replaces a file there is refused, while reads still work.
const QFileDevice::Permissions kReadOnlyFolder = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
// Gives the owner write access back so the temporary folder can be removed afterwards.
const QFileDevice::Permissions kOpenFolder = kReadOnlyFolder | QFileDevice::WriteOwner;

// Effective user id 0 passes every permission check, so the refusals these slots expect would not
// happen.
#define SKIP_WHEN_ROOT()                                                                                   \
    if (::geteuid() == 0) QSKIP("checked as an unprivileged user (root may read and write anything): see asUnprivilegedUser")

} // namespace

class TestPermissions : public QObject {
    Q_OBJECT
private slots:
    void asUnprivilegedUser();
    void unreadableFileIsAnErrorNotEmpty();
    void readOnlyFolderKeepsEveryFile();
    void ledgerInReadOnlyFolder();
    void backupIntoReadOnlyFolder();
    void writeFailureNamesItsCause();
    void tighteningTakesRightsAwayOnly();
};

void TestPermissions::asUnprivilegedUser()
{
    // Only a root run spawns the unprivileged child; as a normal user, the other slots run their
    // checks themselves.
    if (::geteuid() != 0) QSKIP("already unprivileged: the checks run directly");
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    if (setpriv.isEmpty()) QSKIP("setpriv (util-linux) is not installed: the unprivileged checks are skipped");
    // The child copies the installation's config files out of the build folder; a checkout
    // inside a folder only its owner may enter (mktemp -d makes 0700 folders) hides them.
    QProcess probe;
    // The probe and the child start in /tmp, a folder the user nobody can enter.
    probe.setWorkingDirectory("/tmp");
    // Runs sh as uid and gid 65534, the user nobody named in the skip messages, with no
    // supplementary groups. The path after the script becomes $0, so test -r checks that this user
    // can read the config file.
    probe.start(setpriv, QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--", "/bin/sh", "-c",
                                     "test -r \"$0\"", QStringLiteral(VELORA_CONFIG_DIR "/list.ini")});
    QVERIFY2(probe.waitForFinished(30000), "the reachability probe did not finish");
    // A failed probe means a folder on the path is closed to nobody. The child's checks would then
    // fail for that reason alone, so the test skips instead.
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        QSKIP(qPrintable(QStringLiteral("the user nobody cannot read the build folder's config files (" VELORA_CONFIG_DIR
                                        "): a folder on the way is closed to others, so the unprivileged checks are skipped")));
    // These are the slots guarded by SKIP_WHEN_ROOT. tighteningTakesRightsAwayOnly is left out
    // because it has no such guard and runs in the root process itself.
    const QStringList checks{"unreadableFileIsAnErrorNotEmpty", "readOnlyFolderKeepsEveryFile", "ledgerInReadOnlyFolder",
                             "backupIntoReadOnlyFolder", "writeFailureNamesItsCause"};
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME and TMPDIR point to /tmp, so QTemporaryDir and per-user paths land where nobody can
    // write rather than in root's folders.
    env.insert("HOME", "/tmp");
    env.insert("TMPDIR", "/tmp");
    child.setProcessEnvironment(env);
    // Output and errors are merged, so the checks below search one text and a failure message
    // shows both.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setWorkingDirectory("/tmp");
    // Runs this same test program as nobody, passing the slot names so that QtTest runs only those
    // slots.
    child.start(setpriv, QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                     QCoreApplication::applicationFilePath()} + checks);
    QVERIFY2(child.waitForFinished(120000), "the unprivileged run did not finish");
    const QString out = QString::fromUtf8(child.readAll());
    // If nobody may not even run the binary, the error appears with no PASS line. That is treated
    // as a setting of the machine, not a failure.
    if (out.contains("Permission denied") && !out.contains("PASS"))
        QSKIP(qPrintable("the user nobody cannot run the test program here: " + out.left(300)));
    // Exit code 0 alone is not enough, because a slot that skips also exits 0; the loop below
    // requires each slot's PASS line.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(out));
    for (const QString &c : checks)
        QVERIFY2(out.contains("PASS   : TestPermissions::" + c), qPrintable(out));
    qInfo("%s", qPrintable("checked as nobody: " + checks.join(", ")));
}

void TestPermissions::unreadableFileIsAnErrorNotEmpty()
{
    SKIP_WHEN_ROOT();
    QTemporaryDir dir;
    const QString file = dir.path() + "/list.ini";
    // The file holds a list and a second section. The byte comparison at the end shows that every
    // refused call left it exactly as it was.
    TempAppFolder::writeIni(file, "[shouzhi_applyto]\r\ncount=2\r\ns1=全家\r\ns2=孩子\r\n[user]\r\nNickName=liming\r\n");
    const QByteArray before = bytesOf(file);
    // Write-only: the owner can no longer read the file, though a write could still replace its
    // contents.
    QVERIFY(QFile::setPermissions(file, QFileDevice::WriteOwner));
    const QString readError = "Unable to read " + file, writeError = "Unable to write to " + file;
    // Each read throws with the path instead of returning the default, so an unreadable file is
    // never taken as empty.
    QCOMPARE(thrown([&] { ReadIniString(file, "user", "NickName", "default"); }), readError);
    QCOMPARE(thrown([&] { IniValueExists(file, "user", "NickName"); }), readError);
    QCOMPARE(thrown([&] { ReadList(file, "shouzhi", "applyto"); }), readError);
    // A write never replaces a file it could not read with only the new key.
    QCOMPARE(thrown([&] { WriteIniString(file, "user", "Email", "a@b.c"); }), writeError);
    // Appending needs the existing list, so it is refused too, with the write message.
    QCOMPARE(thrown([&] { AppendToList("老人", "shouzhi", file, "applyto"); }), writeError);
    QCOMPARE(thrown([&] { EraseIniSection(file, "user"); }), writeError);
    // The copy fails at reading its source and leaves no destination file behind.
    QCOMPARE(thrown([&] { CopyFileBytes(file, dir.path() + "/copy.ini"); }), readError);
    QVERIFY(!QFile::exists(dir.path() + "/copy.ini"));
    // Read access comes back before the bytes are compared.
    QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(bytesOf(file), before);

    // A folder that refuses to be searched hides whether the file is there: an error too.
    const QString sub = dir.path() + "/closed/";
    QVERIFY(QDir().mkpath(sub));
    TempAppFolder::writeIni(sub + "my.ini", "[a]\r\nk=1\r\n");
    // Read and write but no execute: the names in the folder can be listed, but the file inside
    // cannot be reached.
    QVERIFY(QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(thrown([&] { ReadIniString(sub + "my.ini", "a", "k", "d"); }), "Unable to read " + sub + "my.ini");
    // Execute comes back so the folder can be removed.
    QVERIFY(QFile::setPermissions(sub, kOpenFolder));
}

void TestPermissions::readOnlyFolderKeepsEveryFile()
{
    SKIP_WHEN_ROOT();
    TempAppFolder app;
    QTemporaryDir dir;
    const QString folder = dir.path() + "/user1/";
    QVERIFY(QDir().mkpath(folder));
    // Copies of real config files sit beside my.ini, so the snapshot covers the kinds of file the
    // program writes.
    for (const char *f : {"list.ini", "db.ini"}) QVERIFY(QFile::copy(app.config() + f, folder + f));
    TempAppFolder::writeIni(folder + "my.ini", "[user]\r\nNickName=liming\r\n");
    QMap<QString, QByteArray> before;
    // Hidden files are included, so a temporary file left behind by a refused save would show up
    // as an extra entry.
    for (const QString &n : QDir(folder).entryList(QDir::Files | QDir::Hidden)) before.insert(n, bytesOf(folder + n));
    QVERIFY(QFile::setPermissions(folder, kReadOnlyFolder));
    const QString my = folder + "my.ini", list = folder + "list.ini";
    // Each message names the file even though the file itself is writable; only the folder
    // refuses.
    QCOMPARE(thrown([&] { WriteIniString(my, "user", "NickName", "x"); }), "Unable to write to " + my);
    QCOMPARE(thrown([&] { WriteIniBool(my, "login", "skiplogin", true); }), "Unable to write to " + my);
    QCOMPARE(thrown([&] { SaveList(list, "shouzhi", "paymode", {"现金"}); }), "Unable to write to " + list);
    QCOMPARE(thrown([&] { AppendToList("x", "shouzhi", list, "applyto"); }), "Unable to write to " + list);
    // Copying to a new name needs a new entry in the folder.
    QCOMPARE(thrown([&] { CopyFileBytes(app.config() + "chart.ini", folder + "chart.ini"); }), "Unable to write to " + folder + "chart.ini");
    // db.ini already exists and is writable, yet copying over it is refused as well.
    QCOMPARE(thrown([&] { CopyFileBytes(app.config() + "db.ini", folder + "db.ini"); }), "Unable to write to " + folder + "db.ini");
    // Reading is as before.
    QCOMPARE(ReadIniString(my, "user", "NickName", ""), QStringLiteral("liming"));
    QVERIFY(QFile::setPermissions(folder, kOpenFolder));
    QMap<QString, QByteArray> after;
    for (const QString &n : QDir(folder).entryList(QDir::Files | QDir::Hidden)) after.insert(n, bytesOf(folder + n));
    // The same names with the same bytes: nothing was changed, added or removed.
    QCOMPARE(after, before);
}

void TestPermissions::ledgerInReadOnlyFolder()
{
    SKIP_WHEN_ROOT();
    StoreFixture f;
    {
        TMoney s;
        s.Open(f.folder, "shouzhi");
        for (int i = 1; i <= 3; ++i) StoreFixture::addLedger(s, "2026-03-14", "支出", "餐饮", QString::number(i));
    }
    const QByteArray before = bytesOf(f.dbPath());
    QVERIFY(QFile::setPermissions(f.folder, kReadOnlyFolder));
    // Opening and reading the ledger still work in the read-only folder.
    TMoney s;
    s.Open(f.folder, "shouzhi");
    QCOMPARE(s.CountRows("shouzhi"), 3);
    // A change needs its journal beside the file: refused with the engine's message.
    const QString error = thrown([&] { StoreFixture::addLedger(s, "2026-03-15", "支出", "餐饮", "4"); });
    QVERIFY2(!error.isEmpty(), "a change in a read-only folder reported success");
    // The refused row left no trace in the row count.
    QCOMPARE(s.CountRows("shouzhi"), 3);
    QVERIFY(QFile::setPermissions(f.folder, kOpenFolder));
    QCOMPARE(bytesOf(f.dbPath()), before);
    // checkLedger reports no problem with the file afterwards.
    QVERIFY(LedgerBackup::checkLedger(f.dbPath()).isEmpty());
}

void TestPermissions::backupIntoReadOnlyFolder()
{
    SKIP_WHEN_ROOT();
    StoreFixture f;
    {
        TMoney s;
        s.Open(f.folder, "shouzhi");
        StoreFixture::addLedger(s, "2026-03-14", "支出", "餐饮", "1");
    }
    LedgerBackup backup(f.folder);
    // The first backup is made while the folder is writable, and it is kept to try a restore
    // later.
    const BackupInfo good = backup.makeBackup("manual");
    // Only the backup folder loses write access; the ledger folder stays writable.
    QVERIFY(QFile::setPermissions(backup.backupFolder(), kReadOnlyFolder));
    const QString error = thrown([&] { backup.makeBackup("manual"); });
    // The message is only checked for the failure wording, not compared as a whole.
    QVERIFY2(error.contains("备份没有完成"), qPrintable(error));
    // The failed attempt left no second entry, and the first backup still verifies.
    QCOMPARE(backup.list().size(), 1);
    QVERIFY(backup.verify(backup.list()[0]).isEmpty());
    // A restore that cannot keep the current files first does not start.
    const QString restoreError = thrown([&] { backup.restore(good); });
    QVERIFY2(restoreError.startsWith("没有恢复"), qPrintable(restoreError));
    QVERIFY(QFile::setPermissions(backup.backupFolder(), kOpenFolder));
    // Giving write access back does not turn up a half-made backup: the list still holds one.
    QCOMPARE(backup.list().size(), 1);
}

// The English text stays, and the cause found on the disk follows it in Chinese.
void TestPermissions::writeFailureNamesItsCause()
{
    SKIP_WHEN_ROOT();
    QTemporaryDir dir;
    const QString folder = dir.path() + "/user1";
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + "/my.ini";
    TempAppFolder::writeIni(file, "[user]\r\nNickName=liming\r\n");
    // A writable folder has no problem to report.
    QCOMPARE(WriteFailure::folderProblem(folder), QString());
    // Text with no recognised cause comes back unchanged.
    QCOMPARE(WriteFailure::explained("别的问题"), QString("别的问题"));

    QVERIFY(QFile::setPermissions(folder, kReadOnlyFolder));
    const QString readOnly = WriteFailure::folderProblem(folder);
    QVERIFY2(readOnly.startsWith("文件夹只读：" + folder), qPrintable(readOnly));
    // A new file cannot be created in the read-only folder, so this write is refused.
    const QString refused = thrown([&] { WriteIniString(file + ".new", "user", "Email", "a@b.c"); });
    const QString shown = WriteFailure::explained(refused);
    QVERIFY2(shown.startsWith("Unable to write to " + file + ".new\r\n文件夹只读："), qPrintable(shown));
    // Explaining text that already carries a cause adds nothing more.
    QCOMPARE(WriteFailure::explained(shown), shown); // said once
    // An engine message names no path; explained() checks the folder set here for such messages.
    WriteFailure::setLedgerFolder(folder + "/");
    QVERIFY(WriteFailure::explained("attempt to write a readonly database").contains("\r\n文件夹只读：" + folder));
    QVERIFY(QFile::setPermissions(folder, kOpenFolder));

    // A file of the user's that is read-only itself.
    QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner));
    // The folder is writable again, so the cause found is the file itself, under the same
    // read-only wording.
    QVERIFY(WriteFailure::explained("Unable to write to " + file).contains("\r\n文件夹只读：" + file));
    QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // A folder of another account.
    QVERIFY(WriteFailure::folderProblem("/").startsWith("没有权限：当前的系统账户不能写入 /"));
    // The folder of the path in the message, / here, is the one examined.
    QVERIFY(WriteFailure::explained("Unable to write to /velora.csv").contains("\r\n没有权限："));
    // The engine's full disk.
    QVERIFY(WriteFailure::explained("database or disk is full").contains("\r\n磁盘已满："));
}

// Others' and the group's rights go; a read-only file stays read-only.
void TestPermissions::tighteningTakesRightsAwayOnly()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/user1";
    // The nested folder shows that tightening reaches into subfolders, not only the top folder.
    QVERIFY(QDir().mkpath(folder + "/backup/20261212-090000-daily"));
    for (const QString &name : {QString("/my.ini"), QString("/backup/20261212-090000-daily/my.ini"), QString("/kept.ini")}) {
        QFile f(folder + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // In Qt's flags, 0x6644 is read and write for the owner and the current user, and read for
    // group and others.
    const auto open = QFileDevice::Permissions(0x6644);
    for (const QString &name : {QString("/my.ini"), QString("/backup/20261212-090000-daily/my.ini")})
        QVERIFY(QFile::setPermissions(folder + name, open));
    // Readable by all and writable by no one.
    QVERIFY(QFile::setPermissions(folder + "/kept.ini", QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // 0x7755 in Qt's flags: all rights for the owner and the current user, read and enter for
    // group and others.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7755)));
    // An empty list is expected back for this folder.
    QCOMPARE(PrivateFiles::tighten(folder), QStringList());
    // 0x7077 keeps the owner, group and other bits and drops Qt's current-user bits, which depend
    // on who runs the test.
    auto bits = [](const QString &path) { return QFileInfo(path).permissions() & 0x7077; };
    // Folders keep full owner rights and lose all group and other rights.
    QCOMPARE(bits(folder), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(bits(folder + "/backup"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(bits(folder + "/my.ini"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(bits(folder + "/backup/20261212-090000-daily/my.ini"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Group and other read were removed, but owner write was not added.
    QCOMPARE(bits(folder + "/kept.ini"), QFileDevice::Permissions(QFileDevice::ReadOwner));
}

QTEST_GUILESS_MAIN(TestPermissions)
#include "tst_permissions.moc"
