/*
 * Makes, lists, checks, copies, restores and rotates the backups of one user folder: the SQLite
 * ledger lumb.sqlite and the .ini files beside it. A backup is built in a dot-named partial
 * folder, its files are stamped with size and SHA-256 in backup.ini, and only then is it renamed
 * into place. makeBackup runs makeVerified, then rotate, then the optional copy to the second
 * folder, which copyInto writes the same partial-then-rename way. restore first keeps the current
 * files as a backup, then writes the chosen backup back through the shared connection and checks
 * the result.
 */
#include "LedgerBackup.h"

#include "app/Clock.h"
#include "settings/AtomicFile.h"
#include "settings/FileHelpers.h"
#include "settings/IniFile.h"
#include "settings/VeloraError.h"
#include "store/SqliteDb.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>
#include <QSysInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

// The manifest sits at the root of every backup folder; readInfo, writeManifest and copyInto all
// look for it there.
const QString kManifest = QStringLiteral("backup.ini");
const QString kDatabase = QStringLiteral("lumb.sqlite");
// Folders under construction start with a dot, so backupsIn skips them and they never list as
// backups.
const QString kPartialPrefix = QStringLiteral(".partial-");
// The time is kept to the second only. Two backups made in the same second share `made`, and the
// sorts then fall back to the folder name.
const char *const kMadeFormat = "yyyy-MM-dd HH:mm:ss";
// Pages copied per step of the online backup (4 MB with the usual pages):
// small enough for a smooth progress bar, large enough to cost nothing.
constexpr int kPagesPerStep = 1024;
// Room left on the ledger's disk after a backup, so that settings and records
// can still be written there.
constexpr qint64 kSpareBytes = 8 * 1024 * 1024;
// Room asked for beyond the bytes of a copy in the second folder: nothing else
// of ours is written there, only the file system's own rounding of a few
// files to its clusters (32 KB on a large FAT stick) needs to fit.
constexpr qint64 kSecondFolderSlack = 256 * 1024;
// Bytes hashed between two progress reports when backups are checked.
constexpr qint64 kHashChunk = 4 * 1024 * 1024;

// The key in the [backup] section of the user's my.ini that holds the second backup folder.
const QString kSecondFolderKey = QStringLiteral("secondfolder");

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

// MiB to one decimal; for example 8388608 bytes gives "8.0".
QString megabytes(qint64 bytes) { return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1); }

// "<size> <sha256>" of a file; empty when it cannot be read.
QString fileStamp(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f)) return {};
    // The size is read after hashing; a 3-byte file gives "3 " followed by 64 hex digits. Callers
    // compare whole stamps, so the size and the hash must both match.
    return QStringLiteral("%1 %2").arg(f.size()).arg(QString::fromLatin1(hash.result().toHex()));
}

// The folder's entries (a renamed folder, a new file) reach the disk.
void syncFolder(const QString &folder)
{
    // The open fails on a path that is not a folder. Any failure skips the sync silently, so
    // callers never learn whether the entries reached the disk.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Throws when the disk of `folder` has less than `needed` bytes and `spare` free.
void checkFreeSpaceIn(const QString &folder, qint64 needed, qint64 spare)
{
    QStorageInfo disk(folder);
    disk.refresh();
    // An invalid volume, or a negative bytesAvailable, lets the work go on; only a known shortage
    // throws. For example, 10 MB needed plus 8 MB spare requires 18 MB free.
    if (disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < needed + spare)
        throw VeloraError(QStringLiteral("磁盘空间不足：备份需要约 %1 MB，%2 所在的磁盘只剩 %3 MB。")
                              .arg(megabytes(needed + spare), native(folder), megabytes(disk.bytesAvailable())));
}

// One sentence with its cause inside: the cause's own full stop goes.
QString causeOf(const VeloraError &e)
{
    QString cause = e.message();
    while (cause.endsWith(u'。')) cause.chop(1);
    return cause;
}

// Set by setComputerName and read by computerName; it is empty until set.
QString &computerNameOverride()
{
    static QString name;
    return name;
}

// A name every file system takes as part of a folder name: letters and digits
// of any script, '-', '_' and '.', at most 40 characters.
QString folderSafe(const QString &name)
{
    QString out;
    // " my pc/1 " becomes "my_pc_1": the text is trimmed, then every character other than a
    // letter, a digit, '-', '_' or '.' becomes '_'.
    for (QChar c : name.trimmed()) out += c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'.' ? c : u'_';
    while (out.startsWith(u'.')) out.remove(0, 1);
    return out.left(40);
}

bool processAlive(qint64 pid)
{
    if (pid <= 0) return false;
    if (pid == qint64(::getpid())) return true;
    // Signal 0 only probes. EPERM, meaning the process exists but cannot be signalled, also counts
    // as alive; only ESRCH means it is gone.
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

struct PageCopy {
    // Stays SQLITE_OK on success; otherwise it holds the last engine code, and message holds the
    // engine's text.
    int rc = SQLITE_OK;
    QString message;
};

// Copies every page of `src` into `dst` with SQLite's online backup. The
// destination is written in one transaction: it holds the old content or the
// whole copy, never a part.
PageCopy copyPages(sqlite3 *src, sqlite3 *dst, const BackupProgress &progress)
{
    PageCopy out;
    // When init fails, the error is recorded on the destination handle, so it is read from there.
    sqlite3_backup *b = sqlite3_backup_init(dst, "main", src, "main");
    if (!b) {
        out.rc = sqlite3_errcode(dst);
        out.message = QString::fromUtf8(sqlite3_errmsg(dst));
        return out;
    }
    int rc = SQLITE_OK;
    int busy = 0;
    do {
        rc = sqlite3_backup_step(b, kPagesPerStep);
        if (progress) {
            // Progress is reported after every step, busy ones included; each step refreshes the
            // page count and the remaining count.
            const qint64 total = sqlite3_backup_pagecount(b);
            progress(total - sqlite3_backup_remaining(b), total);
        }
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            // A busy or locked step is retried every 50 ms. The counter is never reset, so 100
            // busy steps over the whole copy end it, and that code is returned as the failure.
            if (++busy > 100) break;
            sqlite3_sleep(50);
        }
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(b);
    // SQLITE_DONE is success and leaves rc at SQLITE_OK. Any other last code is returned with the
    // destination's message, or with the generic text of the code when the destination reports no
    // error.
    if (rc != SQLITE_DONE) {
        out.rc = rc;
        out.message = QString::fromUtf8(sqlite3_errcode(dst) != SQLITE_OK ? sqlite3_errmsg(dst) : sqlite3_errstr(rc));
    }
    return out;
}

QStringList iniFilesOf(const QString &folder)
{
    // Only regular files directly in the folder, sorted by name; subfolders such as backup/ are
    // not included.
    return QDir(folder).entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name);
}

qint64 sumOfSizes(const QString &folder, const QStringList &names)
{
    qint64 total = 0;
    // A missing file adds 0 to the total.
    for (const QString &n : names) total += QFileInfo(folder + n).size();
    return total;
}

qint64 recordsOf(const QMap<QString, qint64> &rows)
{
    qint64 records = 0;
    // Only the five record tables count: other tables in the map are ignored, and a missing table
    // adds 0.
    for (const QString &t : LedgerBackup::recordTables()) records += rows.value(t, 0);
    return records;
}

bool plainFileName(const QString &name)
{
    // Empty names, names starting with '.', names over 255 characters, path separators, ':' and
    // control characters are all refused. A manifest entry can therefore only name a file directly
    // inside its own folder.
    if (name.isEmpty() || name.startsWith(u'.') || name.size() > 255) return false;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 32) return false;
    return true;
}

BackupInfo readInfo(const QString &folder, const QString &name)
{
    // readInfo never throws. A missing or unreadable manifest gives an unverified entry whose note
    // is the error.
    BackupInfo b;
    b.folder = folder;
    b.name = name;
    try {
        const IniDocument m = IniDocument::load(folder + kManifest);
        const QString section = QStringLiteral("backup");
        b.made = QDateTime::fromString(m.readString(section, QStringLiteral("made"), QString()),
                                       QLatin1String(kMadeFormat));
        b.kind = m.readString(section, QStringLiteral("kind"), QString());
        b.verified = m.readInteger(section, QStringLiteral("verified"), 0) == 1;
        b.note = m.readString(section, QStringLiteral("note"), QString());
        // A missing records value reads as -1, which is told apart from a backup that recorded 0;
        // text that is not a number gives 0.
        b.records = m.readString(section, QStringLiteral("records"), QStringLiteral("-1")).toLongLong();
        b.bytes = m.readString(section, QStringLiteral("bytes"), QStringLiteral("0")).toLongLong();
        for (const QString &line : m.sectionLines(QStringLiteral("tables"))) {
            const int eq = line.indexOf(u'=');
            // A line without '=' gives eq -1, so both the key and the value are the whole line.
            b.tableRows.insert(line.left(eq), CleanIniValue(line.mid(eq + 1)).toLongLong());
        }
        for (const QString &line : m.sectionLines(QStringLiteral("files"))) {
            const int eq = line.indexOf(u'=');
            b.files.insert(line.left(eq), CleanIniValue(line.mid(eq + 1)));
        }
        // A manifest with no kind, or with no readable time, is never trusted, whatever its
        // verified flag says.
        if (b.kind.isEmpty() || !b.made.isValid()) {
            b.verified = false;
            b.note = QStringLiteral("说明文件不完整");
        }
        // The names come from a file: only plain names of the folder itself,
        // so that a restore never reads or writes outside it.
        for (const QString &name : b.files.keys()) {
            if (!plainFileName(name)) {
                b.verified = false;
                b.note = QStringLiteral("说明文件中的文件名不合规：%1").arg(name);
                // All names are dropped at the first bad one, and the entry is unverified, so
                // verify and restore read nothing from this backup.
                b.files.clear();
                break;
            }
        }
    } catch (const VeloraError &e) {
        b.verified = false;
        b.note = e.message();
    }
    // A damaged manifest still sorts by a real time: the folder's modification time.
    if (!b.made.isValid()) b.made = QFileInfo(folder).lastModified();
    return b;
}

// The backups in `folder`, newest first.
QList<BackupInfo> backupsIn(const QString &folder, bool second)
{
    QList<BackupInfo> out;
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) return out;
    // Every subfolder that is not hidden lists as a backup. A folder without backup.ini still
    // lists, unverified, with the load error as its note.
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (name.startsWith(u'.')) continue;
        out << readInfo(dir.filePath(name) + u'/', name);
        out.last().secondCopy = second;
    }
    std::sort(out.begin(), out.end(), [](const BackupInfo &a, const BackupInfo &b) {
        // Newest first by `made`, with ties broken by name in descending order. Of "…-daily" and
        // "…-daily-2" made in the same second, "-daily-2" comes first.
        return a.made != b.made ? a.made > b.made : a.name > b.name;
    });
    return out;
}

// Folders of backups that a killed run left half made in `folder`.
void removePartialsIn(const QString &folder)
{
    const QDir dir(folder);
    // QDir::Hidden is needed because the partial names start with '.'.
    for (const QString &name : dir.entryList({kPartialPrefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        bool ok = false;
        // The pid is the text between the prefix and the next '-': ".partial-4242-x" gives 4242.
        const qint64 pid = name.mid(kPartialPrefix.size()).section(u'-', 0, 0).toLongLong(&ok);
        // A folder of another process that is still running is left alone. A folder of this
        // process, of a dead process, or with an unreadable pid is removed.
        if (ok && pid != qint64(::getpid()) && processAlive(pid)) continue;
        QDir(dir.filePath(name)).removeRecursively();
    }
}

void writeManifest(const QString &folder, const BackupInfo &b)
{
    // Whatever `b` holds is written; `made` is kept only to the second, and note is left out when
    // it is empty.
    IniDocument m;
    const QString section = QStringLiteral("backup");
    m.writeString(section, QStringLiteral("made"), b.made.toString(QLatin1String(kMadeFormat)));
    m.writeString(section, QStringLiteral("kind"), b.kind);
    m.writeInteger(section, QStringLiteral("verified"), b.verified ? 1 : 0);
    m.writeString(section, QStringLiteral("records"), QString::number(b.records));
    m.writeString(section, QStringLiteral("bytes"), QString::number(b.bytes));
    if (!b.note.isEmpty()) m.writeString(section, QStringLiteral("note"), b.note);
    for (auto it = b.tableRows.begin(); it != b.tableRows.end(); ++it)
        m.writeString(QStringLiteral("tables"), it.key(), QString::number(it.value()));
    for (auto it = b.files.begin(); it != b.files.end(); ++it)
        m.writeString(QStringLiteral("files"), it.key(), it.value());
    m.save(folder + kManifest);
}

// A backup's files still match the checksums of its manifest.
bool filesMatch(const BackupInfo &b)
{
    // Serves as the `sound` test of rotationVictims. An unverified backup, or one whose files no
    // longer match their stamps, does not count as a guard.
    return LedgerBackup::verifyFiles(b).isEmpty();
}

} // namespace

// A backup made before any ledger existed lists only .ini files and does not hold the ledger.
bool BackupInfo::holdsLedger() const { return files.contains(kDatabase); }

LedgerBackup::LedgerBackup(const QString &userFolder) : m_user(WithTrailingSeparator(userFolder))
{
    // Without my.ini there is no second folder, and the file is not created here.
    if (QFileInfo::exists(m_user + QStringLiteral("my.ini"))) {
        try {
            m_second = ReadIniString(m_user + QStringLiteral("my.ini"), QStringLiteral("backup"), kSecondFolderKey, QString()).trimmed();
        } catch (const VeloraError &) {
            m_second.clear(); // an unreadable my.ini: the login reports it elsewhere
        }
    }
}

void LedgerBackup::setSecondFolder(const QString &folder)
{
    m_second = folder.trimmed();
    // The value is trimmed before writing, so the stored text matches what the constructor reads
    // back.
    WriteIniString(m_user + QStringLiteral("my.ini"), QStringLiteral("backup"), kSecondFolderKey, m_second);
}

QString LedgerBackup::sharedSecondBackupFolder() const
{
    if (m_second.isEmpty()) return {};
    // A second folder of /media/stick and the user folder …/user1/ give
    // /media/stick/velora-user1/. This folder is only read by listAll; copies are written into
    // secondBackupFolder.
    return WithTrailingSeparator(QDir::cleanPath(m_second)) + QStringLiteral("velora-") + QDir(m_user).dirName() + u'/';
}

QString LedgerBackup::secondBackupFolder() const
{
    if (m_second.isEmpty()) return {};
    QString folder = sharedSecondBackupFolder();
    // Drops the trailing '/' and appends the computer's name: /media/stick/velora-user1-mypc/.
    folder.chop(1);
    return folder + u'-' + computerName() + u'/';
}

QString LedgerBackup::computerName()
{
    // The name is tried from the override, then the host name, then the first 12 characters of the
    // machine id, and finally the word "computer".
    QString name = folderSafe(computerNameOverride());
    if (name.isEmpty()) name = folderSafe(QSysInfo::machineHostName());
    if (name.isEmpty()) name = QString::fromLatin1(QSysInfo::machineUniqueId().left(12));
    return name.isEmpty() ? QStringLiteral("computer") : name;
}

void LedgerBackup::setComputerName(const QString &name) { computerNameOverride() = name; }

QString LedgerBackup::backupFolder() const { return m_user + QStringLiteral("backup/"); }

QString LedgerBackup::databasePath() const { return m_user + kDatabase; }

QStringList LedgerBackup::recordTables()
{
    // The tables whose rows count as records, both in recordsOf and in the shrink guards of
    // rotation.
    return {QStringLiteral("shouzhi"), QStringLiteral("trans"), QStringLiteral("budget"),
            QStringLiteral("price"), QStringLiteral("fund")};
}

QList<BackupInfo> LedgerBackup::list() const { return backupsIn(backupFolder(), false); }

QList<BackupInfo> LedgerBackup::listAll() const
{
    QList<BackupInfo> out = list();
    if (!m_second.isEmpty()) {
        // Adds this computer's copies and the shared folder's copies; both are marked as second
        // copies.
        out << backupsIn(secondBackupFolder(), true) << backupsIn(sharedSecondBackupFolder(), true);
        // Copies other computers made of a user folder of this name, say after
        // this computer replaced one whose disk failed: listed with the
        // computer's name, never rotated here.
        const QString own = QDir(secondBackupFolder()).dirName();
        const QString prefix = QDir(sharedSecondBackupFolder()).dirName() + u'-';
        const QDir second(m_second);
        for (const QString &name : second.entryList({prefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            // This computer's own folder is already listed above, so it is skipped here.
            if (name == own) continue;
            for (BackupInfo b : backupsIn(second.filePath(name) + u'/', true)) {
                b.computer = name.mid(prefix.size());
                out << b;
            }
        }
    }
    // A stable sort keeps the order of the lists for entries that tie on both time and name.
    std::stable_sort(out.begin(), out.end(), [](const BackupInfo &a, const BackupInfo &b) {
        return a.made != b.made ? a.made > b.made : a.name > b.name;
    });
    return out;
}

bool LedgerBackup::hasBackupOn(const QDate &day) const
{
    for (const BackupInfo &b : list())
        if (b.verified && b.made.date() == day && b.kind == QLatin1String("daily")) return true;
    return false;
}

QString LedgerBackup::partialFolder() const
{
    // The pid lets removePartialsIn in another run spare this one, and the time to the millisecond
    // keeps two partial folders of one run apart.
    return backupFolder() + kPartialPrefix +
           QStringLiteral("%1-%2/").arg(::getpid()).arg(Clock::now().toString(QStringLiteral("yyyyMMddHHmmsszzz")));
}

void LedgerBackup::removePartials() const { removePartialsIn(backupFolder()); }

QString LedgerBackup::finalName(const QString &kind) const
{
    const QString base = Clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss")) + u'-' + kind;
    QString name = base;
    // The first free name wins; a second daily backup in the same second gets "-2", then "-3", and
    // so on.
    for (int n = 2; QFileInfo::exists(backupFolder() + name); ++n) name = base + QStringLiteral("-%1").arg(n);
    return name;
}

void LedgerBackup::checkFreeSpace(qint64 needed) const { checkFreeSpaceIn(backupFolder(), needed, kSpareBytes); }

QStringList LedgerBackup::verifyDatabaseCopy(const QString &path, const QMap<QString, qint64> &expectedRows)
{
    QStringList problems;
    try {
        // The copy is opened read-only. A failing integrity check returns its own problems alone.
        // After that, every expected table must exist with its exact row count, and no other table
        // may exist. An empty expectation therefore demands a database with no tables.
        SqliteDb db(path, SqliteDb::Mode::ReadOnly);
        problems = db.integrityProblems(false);
        if (!problems.isEmpty()) return problems;
        const QMap<QString, qint64> rows = db.tableRowCounts();
        for (auto it = expectedRows.begin(); it != expectedRows.end(); ++it) {
            if (!rows.contains(it.key()))
                problems << QStringLiteral("表 %1 不见了").arg(it.key());
            else if (rows.value(it.key()) != it.value())
                problems << QStringLiteral("表 %1 有 %2 行，应有 %3 行").arg(it.key()).arg(rows.value(it.key())).arg(it.value());
        }
        for (auto it = rows.begin(); it != rows.end(); ++it)
            if (!expectedRows.contains(it.key())) problems << QStringLiteral("多出了表 %1").arg(it.key());
    } catch (const VeloraError &e) {
        problems << e.message();
    }
    return problems;
}

BackupInfo LedgerBackup::makeVerified(const QString &kind, const BackupProgress &progress)
{
    // Builds a verified backup or throws after removing its partial folder; existing backups are
    // never touched here.
    if (!QDir().mkpath(backupFolder()))
        throw VeloraError(QStringLiteral("无法建立备份文件夹 %1。").arg(QDir::toNativeSeparators(backupFolder())));
    removePartials();
    const QStringList inis = iniFilesOf(m_user);
    const bool hasDb = QFileInfo(databasePath()).isFile();
    // The space needed is the ledger's size plus the sizes of all .ini files; checkFreeSpace adds
    // kSpareBytes on top.
    checkFreeSpace((hasDb ? QFileInfo(databasePath()).size() : 0) + sumOfSizes(m_user, inis));

    const QString part = partialFolder();
    if (!QDir().mkpath(part))
        throw VeloraError(QStringLiteral("无法建立备份文件夹 %1。").arg(QDir::toNativeSeparators(part)));
    BackupInfo b;
    b.kind = kind;
    b.made = Clock::now();
    try {
        if (hasDb) {
            SqliteDb source(databasePath(), SqliteDb::Mode::Existing);
            {
                SqliteDb copy(part + kDatabase, SqliteDb::Mode::Create);
                const PageCopy pc = copyPages(source.handle(), copy.handle(), progress);
                if (pc.rc != SQLITE_OK) throw VeloraError(QStringLiteral("复制账本数据库时出错：") + pc.message);
            }
            // Rows are counted on the source after the copy, so a write that lands between the two
            // makes the check fail rather than pass a copy that does not match.
            b.tableRows = source.tableRowCounts();
            b.records = recordsOf(b.tableRows);
            const QStringList problems = verifyDatabaseCopy(part + kDatabase, b.tableRows);
            if (!problems.isEmpty())
                throw VeloraError(QStringLiteral("数据库副本没有通过检查：") + briefly(problems));
            b.files.insert(kDatabase, fileStamp(part + kDatabase));
        }
        for (const QString &name : inis) {
            CopyFileBytes(m_user + name, part + name);
            const QString stamp = fileStamp(part + name);
            // Each .ini copy is compared by stamp with its original, so a file that changes or
            // cannot be read during the copy aborts the backup.
            if (stamp.isEmpty() || stamp != fileStamp(m_user + name))
                throw VeloraError(QStringLiteral("设置文件 %1 的副本与原文件不一致。").arg(name));
            b.files.insert(name, stamp);
        }
        // bytes is the sum of the sizes in the stamps: a stamp of "4096 …" adds 4096.
        for (auto it = b.files.begin(); it != b.files.end(); ++it) b.bytes += it.value().section(u' ', 0, 0).toLongLong();
        b.verified = true;
        // The manifest is written and the folder synced before the rename. A crash therefore
        // leaves either a partial folder, which the next run removes, or a complete backup that
        // lists.
        writeManifest(part, b);
        syncFolder(part);
        const QString name = finalName(kind);
        if (!QDir().rename(part, backupFolder() + name))
            throw VeloraError(QStringLiteral("无法把备份放进 %1。").arg(QDir::toNativeSeparators(backupFolder())));
        syncFolder(backupFolder());
        // The backup is read back from disk, so the caller sees exactly what later listings will
        // show.
        return readInfo(backupFolder() + name + u'/', name);
    } catch (const VeloraError &) {
        QDir(part).removeRecursively();
        throw;
    }
}

BackupInfo LedgerBackup::makeBackup(const QString &kind, const BackupProgress &progress)
{
    BackupInfo made;
    m_secondProblem.clear();
    try {
        made = makeVerified(kind, progress);
    } catch (const VeloraError &e) {
        // A failed local backup throws before rotation, so no older backup is removed.
        throw VeloraError(QStringLiteral("备份没有完成：%1\r\n以前的备份都保留着。").arg(e.message()));
    }
    rotate();
    // A failed second copy only sets m_secondProblem. It is empty on success, and also when no
    // second folder is set.
    m_secondProblem = m_second.isEmpty() ? QString() : copyToSecondFolder(made);
    return made;
}

bool LedgerBackup::copyInto(const QString &target, const BackupInfo &made, const BackupProgress &progress)
{
    // The partial name carries both the pid and the backup's name, so removePartialsIn in another
    // run spares a copy that is still in progress.
    const QString part = target + kPartialPrefix + QStringLiteral("%1-").arg(::getpid()) + made.name + u'/';
    try {
        if (!QDir().mkpath(target)) throw VeloraError(QStringLiteral("无法建立文件夹 %1").arg(native(target)));
        removePartialsIn(target);
        // A backup already present under its name is not copied again and gives false; its
        // contents are not compared.
        if (QFileInfo::exists(target + made.name)) return false;
        // Every file and the manifest, each checked against the backup's own after copying.
        QMap<QString, QString> expected = made.files;
        // The manifest is stamped now and copied along, so the copy lists with the same data as
        // the original.
        expected.insert(kManifest, fileStamp(made.folder + kManifest));
        qint64 total = 0, done = 0;
        for (const QString &stamp : expected) total += stamp.section(u' ', 0, 0).toLongLong();
        // The space asked for is the sum of the stamped sizes plus 256 KB of slack, without the
        // spare margin used on the ledger's disk.
        checkFreeSpaceIn(target, total, kSecondFolderSlack);
        if (!QDir().mkpath(part)) throw VeloraError(QStringLiteral("无法建立文件夹 %1").arg(native(part)));
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            CopyFileBytes(made.folder + it.key(), part + it.key());
            // An empty stamp always fails here, so a file that could not be read when the backup
            // was made is never copied.
            if (it.value().isEmpty() || fileStamp(part + it.key()) != it.value())
                throw VeloraError(QStringLiteral("文件 %1 的副本与备份不一致").arg(it.key()));
            done += it.value().section(u' ', 0, 0).toLongLong();
            // Progress counts the stamped bytes of finished files only.
            if (progress) progress(done, total);
        }
        syncFolder(part);
        if (!QDir().rename(part, target + made.name))
            throw VeloraError(QStringLiteral("无法把备份放进 %1").arg(native(target)));
        syncFolder(target);
    } catch (const VeloraError &) {
        QDir(part).removeRecursively();
        throw;
    }
    return true;
}

QString LedgerBackup::copyToSecondFolder(const BackupInfo &made)
{
    const QString shown = native(m_second);
    // A missing folder is reported, not created, and the local backup stands.
    if (!QFileInfo(m_second).isDir())
        return QStringLiteral("第二备份文件夹 %1 不在（U 盘没有插上，或网络文件夹没有连上），这次的备份只在本机。").arg(shown);
    try {
        copyInto(secondBackupFolder(), made);
    } catch (const VeloraError &e) {
        return QStringLiteral("没有复制到第二备份文件夹 %1：%2。这次的备份只在本机。").arg(shown, causeOf(e));
    }
    // Rotation in the second folder runs only after a successful copy.
    rotateSecondFolder();
    return {};
}

void LedgerBackup::rotateSecondFolder()
{
    const QString target = secondBackupFolder();
    // Rotation there is judged by this computer's ledger record count, the same as at home.
    const qint64 now = ledgerRecords(databasePath());
    for (const BackupInfo &b : rotationVictims(backupsIn(target, true), now, filesMatch))
        QDir(b.folder).removeRecursively();
    syncFolder(target);
}

SecondCopyReport LedgerBackup::copyAllToSecondFolder(const BackupProgress &progress)
{
    SecondCopyReport report;
    if (m_second.isEmpty()) return report;
    if (!QFileInfo(m_second).isDir()) {
        report.problems << QStringLiteral("第二备份文件夹 %1 不在（U 盘没有插上，或网络文件夹没有连上）").arg(native(m_second));
        return report;
    }
    // Oldest first, so that what rotation keeps there is decided as at home.
    QList<BackupInfo> todo;
    for (const BackupInfo &b : list())
        if (b.verified) todo.prepend(b);
    qint64 total = 0, before = 0;
    for (const BackupInfo &b : todo) total += b.bytes;
    const QString target = secondBackupFolder();
    for (const BackupInfo &b : todo) {
        const QString when = b.made.toString(QLatin1String(kMadeFormat));
        try {
            // A damaged file never reaches the copy: it fails the check against the manifest.
            const bool copied = copyInto(target, b, [&](qint64 done, qint64) {
                // The progress within one backup is offset by the bytes of the backups before it,
                // and capped both at this backup's size and at the overall total.
                if (progress) progress(qMin(total, before + qMin(done, b.bytes)), total);
            });
            // copied counts new copies, and present counts those already in place.
            ++(copied ? report.copied : report.present);
        } catch (const VeloraError &e) {
            report.problems << QStringLiteral("%1 的备份没有复制：%2").arg(when, causeOf(e));
        }
        // A backup that failed still moves the progress on by its size.
        before += b.bytes;
        if (progress) progress(qMin(total, before), total);
    }
    rotateSecondFolder();
    return report;
}

bool LedgerBackup::makeDailyBackup(const BackupProgress &progress)
{
    // At most one verified daily backup per calendar day; gives false when today already has one.
    if (hasBackupOn(Clock::today())) return false;
    makeBackup(QStringLiteral("daily"), progress);
    return true;
}

QStringList LedgerBackup::verifyFiles(const BackupInfo &backup, const BackupProgress &progress,
                                      const std::atomic<bool> *stop)
{
    QStringList problems;
    // An unverified backup fails at once with its note, or with a general sentence when it has
    // none.
    if (!backup.verified) {
        problems << (backup.note.isEmpty() ? QStringLiteral("备份没有通过检查") : backup.note);
        return problems;
    }
    qint64 total = 0, done = 0;
    for (const QString &stamp : backup.files) total += stamp.section(u' ', 0, 0).toLongLong();
    for (auto it = backup.files.begin(); it != backup.files.end(); ++it) {
        // A stop between files returns the problems found so far. After a stop, an empty list
        // means only that no problem was found before it.
        if (stop && stop->load()) break;
        // Read in pieces: the progress moves and a stop is seen within a large ledger.
        QFile f(backup.folder + it.key());
        QCryptographicHash hash(QCryptographicHash::Sha256);
        bool read = f.open(QIODevice::ReadOnly);
        const qint64 before = done;
        QByteArray chunk;
        while (read && !f.atEnd()) {
            if (stop && stop->load()) return problems;
            chunk = f.read(kHashChunk);
            // A read error ends the loop and leaves the stamp empty, so the file is reported as
            // damaged.
            if (chunk.isEmpty() && f.error() != QFileDevice::NoError) read = false;
            hash.addData(chunk);
            done += chunk.size();
            if (progress) progress(qMin(done, total), total);
        }
        const QString stamp = read ? QStringLiteral("%1 %2").arg(f.size()).arg(QString::fromLatin1(hash.result().toHex()))
                                   : QString();
        if (stamp != it.value()) problems << QStringLiteral("文件 %1 已损坏或不见了").arg(it.key());
        // Progress is set to where this file's stamped size says it ends, so a file that has grown
        // or shrunk does not skew the total.
        done = before + it.value().section(u' ', 0, 0).toLongLong();
        if (progress) progress(qMin(done, total), total);
    }
    return problems;
}

QStringList LedgerBackup::verify(const BackupInfo &backup, const BackupProgress &progress) const
{
    // The file stamps are checked first; the ledger copy is opened for integrity and row counts
    // only when every stamp matches.
    QStringList problems = verifyFiles(backup, progress);
    if (!backup.verified) return problems;
    if (problems.isEmpty() && backup.files.contains(kDatabase))
        problems << verifyDatabaseCopy(backup.folder + kDatabase, backup.tableRows);
    return problems;
}

// Copies the .ini files and the ledger, with any -journal, -wal and -shm beside it, byte for byte
// without opening the database. They are kept as an unverified "restore" backup whose note gives
// the reason.
BackupInfo LedgerBackup::keepFilesAsTheyAre(const QString &why)
{
    QDir().mkpath(backupFolder());
    removePartials();
    QStringList names = iniFilesOf(m_user);
    // Each ledger file present is added to the names; a missing suffix file is skipped.
    for (const QString &suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (QFileInfo(databasePath() + suffix).isFile()) names << kDatabase + suffix;
    checkFreeSpace(sumOfSizes(m_user, names));
    const QString part = partialFolder();
    if (!QDir().mkpath(part))
        throw VeloraError(QStringLiteral("无法建立备份文件夹 %1。").arg(QDir::toNativeSeparators(part)));
    BackupInfo b;
    b.kind = QStringLiteral("restore");
    b.made = Clock::now();
    b.verified = false;
    b.note = QStringLiteral("恢复前的原样文件（没有通过检查：%1）").arg(why);
    try {
        for (const QString &name : names) {
            CopyFileBytes(m_user + name, part + name);
            b.files.insert(name, fileStamp(part + name));
            b.bytes += QFileInfo(part + name).size();
        }
        writeManifest(part, b);
        syncFolder(part);
        const QString name = finalName(b.kind);
        if (!QDir().rename(part, backupFolder() + name))
            throw VeloraError(QStringLiteral("无法把备份放进 %1。").arg(QDir::toNativeSeparators(backupFolder())));
        syncFolder(backupFolder());
        return readInfo(backupFolder() + name + u'/', name);
    } catch (const VeloraError &) {
        QDir(part).removeRecursively();
        throw;
    }
}

BackupInfo LedgerBackup::restore(const BackupInfo &backup, const BackupProgress &progress)
{
    // Throws, with nothing changed yet, when the chosen backup fails verify.
    const QStringList problems = verify(backup);
    if (!problems.isEmpty())
        throw VeloraError(QStringLiteral("这个备份不能用来恢复：%1").arg(problems.join(QStringLiteral("；"))));

    // The current files first: checked like any backup when the ledger is
    // sound, kept byte for byte as they are when it is not. A ledger with a
    // journal beside it, or one that is no database at all, is copied as it
    // is before anything opens it (opening would play the journal back).
    BackupInfo kept;
    try {
        QString why;
        for (const QString &suffix : {QStringLiteral("-journal"), QStringLiteral("-wal")})
            if (QFileInfo::exists(databasePath() + suffix)) why = QStringLiteral("账本旁边有未完成的日志文件");
        QFile db(databasePath());
        // A non-empty ledger that does not start with the 16-byte SQLite header is kept raw; a
        // file that cannot be opened is not flagged here.
        if (db.exists() && db.size() > 0 && db.open(QIODevice::ReadOnly) && db.read(16) != QByteArray("SQLite format 3", 16))
            why = QStringLiteral("账本不是 SQLite 数据库文件");
        db.close();
        if (why.isEmpty()) {
            try {
                kept = makeVerified(QStringLiteral("restore"), {});
            } catch (const VeloraError &e) {
                // When a sound-looking ledger still cannot give a verified backup, the error
                // becomes the reason for the raw copy.
                why = e.message();
            }
        }
        if (!why.isEmpty()) kept = keepFilesAsTheyAre(why);
    } catch (const VeloraError &e) {
        throw VeloraError(QStringLiteral("没有恢复：现在的文件无法先保存下来（%1）。").arg(e.message()));
    }

    try {
        // Only .ini files are copied directly, and the ledger goes through the page copy below;
        // settings files that the backup lacks are left as they are.
        for (auto it = backup.files.begin(); it != backup.files.end(); ++it)
            if (it.key().endsWith(QLatin1String(".ini"))) CopyFileBytes(backup.folder + it.key(), m_user + it.key());
        // A backup made before the ledger existed gives back an empty ledger.
        const bool hasLedger = backup.files.contains(kDatabase);
        // An empty in-memory database as the source turns the ledger into a database with no
        // tables.
        const QString source = hasLedger ? backup.folder + kDatabase : QStringLiteral(":memory:");
        PageCopy pc;
        {
            // Into the connection the stores share, when they have one:
            // they see the restored ledger at once.
            SqliteDb from(source, hasLedger ? SqliteDb::Mode::ReadOnly : SqliteDb::Mode::Create);
            const std::shared_ptr<SqliteDb> target = SqliteDb::Shared(databasePath());
            pc = copyPages(from.handle(), target->handle(), progress);
            target->forgetFileState();
        }
        // Any other failure throws. On these two codes, when the backup holds no ledger, the file
        // is replaced by an empty one instead.
        if (pc.rc == SQLITE_NOTADB || pc.rc == SQLITE_CORRUPT) {
            // The ledger file is beyond the engine's reach: it is replaced
            // whole. Its journal goes first, so that it can never be played
            // back onto the restored file (the kept copy holds both).
            for (const QString &suffix : {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
                QFile::remove(databasePath() + suffix);
            if (hasLedger) CopyFileBytes(source, databasePath());
            else if (!AtomicFile::replace(databasePath(), QByteArray()))
                throw VeloraError(QStringLiteral("Unable to write to %1").arg(databasePath()));
        } else if (pc.rc != SQLITE_OK) {
            throw VeloraError(QStringLiteral("写回账本数据库时出错：") + pc.message);
        }
        // Checked again after writing: against the backup's row counts when it held a ledger, and
        // otherwise for no tables at all.
        const QStringList after = verifyDatabaseCopy(databasePath(), hasLedger ? backup.tableRows : QMap<QString, qint64>());
        if (!after.isEmpty())
            throw VeloraError(QStringLiteral("恢复后的账本没有通过检查：") + briefly(after));
    } catch (const VeloraError &e) {
        // From here on the failure names the folder of the kept copy, because the user's files may
        // already be partly replaced.
        throw VeloraError(QStringLiteral("恢复没有完成：%1\r\n恢复前的文件保存在 %2。")
                              .arg(e.message(), QDir::toNativeSeparators(kept.folder)));
    }
    // Rotation runs only after a successful restore.
    rotate();
    return kept;
}

// Returns the backups to delete and removes nothing itself. Kept are the newest daily per day for
// kDailyKept days, then one per ISO week for kWeeklyKept weeks before those days, the newest
// kManualKept manual and kRestoreKept restore backups, and the guards against a shrunken ledger.
QList<BackupInfo> LedgerBackup::rotationVictims(const QList<BackupInfo> &all, qint64 ledgerRecords,
                                                const std::function<bool(const BackupInfo &)> &sound)
{
    QList<BackupInfo> sorted = all;
    std::sort(sorted.begin(), sorted.end(), [](const BackupInfo &a, const BackupInfo &b) {
        return a.made != b.made ? a.made > b.made : a.name > b.name;
    });
    auto daily = [](const BackupInfo &b) { return b.verified && b.kind == QLatin1String("daily"); };
    auto weekOf = [](const QDate &d) {
        int year = 0;
        const int week = d.weekNumber(&year);
        // The ISO week is keyed as year*100+week: week 52 of year 2000 gives 200052. The ISO year
        // keeps the days around New Year in the right week.
        return year * 100 + week;
    };
    // The newest daily backup of each of the last 7 days.
    QSet<QString> keep;
    QSet<QDate> days;
    QSet<int> coveredWeeks;
    for (const BackupInfo &b : sorted) {
        // sorted is newest first, so the first daily backup met for each date is that day's
        // newest.
        if (!daily(b) || days.contains(b.made.date()) || days.size() >= kDailyKept) continue;
        days.insert(b.made.date());
        coveredWeeks.insert(weekOf(b.made.date()));
        keep.insert(b.name);
    }
    // Then the newest of each of the 4 weeks before those days.
    QSet<int> weeks;
    const QDate oldestDay = days.isEmpty() ? QDate() : *std::min_element(days.begin(), days.end());
    for (const BackupInfo &b : sorted) {
        // Weekly picks start only once all kDailyKept days are filled, and only for days older
        // than the oldest day kept.
        if (!daily(b) || days.size() < kDailyKept || b.made.date() >= oldestDay) continue;
        const int w = weekOf(b.made.date());
        // A week that already holds one of the daily picks gets no extra weekly one.
        if (coveredWeeks.contains(w) || weeks.contains(w) || weeks.size() >= kWeeklyKept) continue;
        weeks.insert(w);
        keep.insert(b.name);
    }
    // The last 5 backups made with "立即备份" and the files kept before the last 3 restores.
    int manual = 0, restores = 0;
    for (const BackupInfo &b : sorted) {
        // The post-increment counts only matching backups, so the newest of each kind are the ones
        // kept; a restore backup need not be verified.
        if (b.verified && b.kind == QLatin1String("manual") && manual++ < kManualKept) keep.insert(b.name);
        if (b.kind == QLatin1String("restore") && restores++ < kRestoreKept) keep.insert(b.name);
    }

    // A ledger that lost its records (deleted, cut to nothing, restored from
    // the wrong copy) never takes the last backups that hold them along: the
    // newest with records while the ledger holds none, and the newest holding
    // far more than the ledger now does.
    // A damaged copy is passed over: it would protect nothing. The check
    // reads files only in this rare case, never in an ordinary rotation.
    if (ledgerRecords >= 0) {
        // A ledgerRecords of -1, meaning the ledger could not be read, skips both guards. Without
        // a sound test, every candidate counts as sound.
        const auto isSound = [&](const BackupInfo &b) { return !sound || sound(b); };
        for (const BackupInfo &b : sorted)
            if (b.verified && b.holdsRecords() && ledgerRecords == 0 && isSound(b)) {
                keep.insert(b.name);
                break;
            }
        for (const BackupInfo &b : sorted)
            if (b.verified && b.holdsLedger() && b.records >= kFewRecords && b.records > kShrinkFactor * ledgerRecords &&
                isSound(b)) {
                keep.insert(b.name);
                break;
            }
    }

    QList<BackupInfo> victims;
    for (const BackupInfo &b : sorted) {
        // Only what this program made and rotation governs; anything else stays.
        const bool governed = daily(b) || (b.verified && b.kind == QLatin1String("manual")) ||
                              b.kind == QLatin1String("restore");
        if (governed && !keep.contains(b.name)) victims << b;
    }
    return victims;
}

void LedgerBackup::rotate()
{
    // The current ledger's record count feeds the shrink guards.
    const qint64 now = ledgerRecords(databasePath());
    for (const BackupInfo &b : rotationVictims(list(), now, filesMatch)) QDir(b.folder).removeRecursively();
    syncFolder(backupFolder());
}

QString LedgerBackup::briefly(const QStringList &problems, int shown)
{
    QStringList lines;
    for (const QString &p : problems)
        for (const QString &line : p.split(u'\n', Qt::SkipEmptyParts))
            // "*** in database main ***" heads the engine's list; it names no problem.
            if (!line.trimmed().startsWith(QLatin1String("***"))) lines << line.trimmed();
    // With 7 lines and shown at 3, the first three lines are joined and followed by "等 7 处问题".
    if (lines.size() <= shown) return lines.join(QStringLiteral("；"));
    return QStringLiteral("%1 等 %2 处问题").arg(lines.mid(0, shown).join(QStringLiteral("；"))).arg(lines.size());
}

QStringList LedgerBackup::checkLedger(const QString &databasePath)
{
    // No ledger yet is not a problem, so the list is empty.
    if (!QFileInfo::exists(databasePath)) return {};
    try {
        SqliteDb db(databasePath, SqliteDb::Mode::Existing);
        return db.integrityProblems(true);
    } catch (const VeloraError &e) {
        // A ledger that cannot be opened reports its open error as the only problem.
        return {e.message()};
    }
}

QString LedgerBackup::ledgerLoss(const QString &databasePath)
{
    const QFileInfo file(databasePath);
    // An empty string means no loss was found. Only a missing file, a 0-byte file, or a database
    // without the shouzhi table is named as a loss.
    if (!file.exists()) return QStringLiteral("账本文件不见了");
    if (file.size() == 0) return QStringLiteral("账本文件是空的（0 字节）");
    try {
        SqliteDb db(databasePath, SqliteDb::Mode::ReadOnly);
        const qint64 tables =
            db.scalar(SqlClause::Raw("SELECT count(*) FROM sqlite_master WHERE type='table' AND name='shouzhi'")).toLongLong();
        if (tables == 0) return QStringLiteral("账本文件里没有记录表");
    } catch (const VeloraError &) {
        // A file the engine cannot read is the integrity check's finding.
    }
    return {};
}

qint64 LedgerBackup::ledgerRecords(const QString &databasePath)
{
    const QFileInfo file(databasePath);
    // A missing or empty file counts as 0 records. A file that cannot be opened gives -1, which
    // turns the shrink guards of rotationVictims off.
    if (!file.exists() || file.size() == 0) return 0;
    try {
        SqliteDb db(databasePath, SqliteDb::Mode::ReadOnly);
        return recordsOf(db.tableRowCounts());
    } catch (const VeloraError &) {
        return -1;
    }
}
