/*
 * Adds a Chinese cause line to a write failure's text, found by looking at the disk. explained
 * recognizes the database engine's two messages and the program's "Unable to write to" text, picks
 * a path (the ledger folder stored by setLedgerFolder, or the path in the text) and asks causeFor.
 * causeFor runs cheap checks on rights, mount and free space before folderProblem tries a real
 * write. setLedgerFolder must run before a database message arrives for that folder to be probed.
 */
#include "WriteFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Set by setLedgerFolder and read by explained; empty until set.
QString g_ledgerFolder;

const QString kFull = QStringLiteral("磁盘已满：%1 所在的磁盘没有空间了。请删除不用的文件，腾出空间后再试。");
const QString kReadOnly = QStringLiteral("文件夹只读：%1 不能写入。请取消它的只读设置（或把磁盘重新以可写方式接上）后再试。");
const QString kNoRight = QStringLiteral("没有权限：当前的系统账户不能写入 %1。请用这个文件夹的主人的账户登录，或请管理员把它交给你的账户。");
// Less than this free on the disk counts as full.
constexpr qint64 kNearlyFull = 1024 * 1024;

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

// The folder a path lives in (the path itself when it is a folder); the
// nearest existing one above a path not yet made.
QString folderOf(const QString &path)
{
    QFileInfo info(path);
    QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    // Walks up one parent at a time, stopping at the first existing folder or the root: for
    // /a/b/new.ini with only /a present, /a/b fails and /a is returned.
    while (!folder.isEmpty() && !QFileInfo(folder).isDir() && folder != QDir::rootPath())
        folder = QFileInfo(folder).absolutePath();
    return folder;
}

bool diskFull(const QString &folder)
{
    QStorageInfo disk(folder);
    disk.refresh();
    return disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < kNearlyFull;
}

// Read-only by its own settings or its disk, or not the user's to write.
QString refusal(const QString &target, int error)
{
    const QByteArray name = QFile::encodeName(target);
    struct stat st {};
    if (error == EROFS) return kReadOnly.arg(native(target));
    // A target owned by the effective user but lacking the owner write bit is read-only by its own
    // setting, which its owner can change; any other refusal counts as a lack of rights.
    if (::stat(name.constData(), &st) == 0 && st.st_uid == ::geteuid() && !(st.st_mode & S_IWUSR))
        return kReadOnly.arg(native(target));
    return kNoRight.arg(native(target));
}

} // namespace

namespace WriteFailure {

void setLedgerFolder(const QString &folder) { g_ledgerFolder = folder; }

QString causeFor(const QString &path)
{
    const QString folder = folderOf(path);
    if (folder.isEmpty()) return {};
    const QFileInfo file(path);
    // errno is passed on right after access fails, before another call can change it.
    if (file.exists() && !file.isDir() && ::access(QFile::encodeName(path).constData(), W_OK) != 0)
        return refusal(path, errno);
    if (QStorageInfo(folder).isReadOnly()) return kReadOnly.arg(native(folder));
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0) return refusal(folder, errno);
    if (diskFull(folder)) return kFull.arg(native(folder));
    // Rights the access check cannot see (root on a folder without write
    // bits is allowed; a disk that turned read-only is not): a real write.
    return folderProblem(folder);
}

QString folderProblem(const QString &folder)
{
    const QString probe = QDir(folder).filePath(QStringLiteral(".velora-write-probe-%1").arg(::getpid()));
    const QByteArray name = QFile::encodeName(probe);
    // O_EXCL never opens or overwrites an existing file, and the process id keeps two running
    // copies from sharing a probe name.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOSPC || error == EDQUOT) return kFull.arg(native(folder));
        if (error == ENOENT) return kNoRight.arg(native(folder));
        return refusal(folder, error);
    }
    const bool written = ::write(fd, "v", 1) == 1;
    const int error = written ? 0 : errno;
    ::close(fd);
    ::unlink(name.constData());
    if (!written && (error == ENOSPC || error == EDQUOT)) return kFull.arg(native(folder));
    return {};
}

QString explained(const QString &text)
{
    static const QString unable = QStringLiteral("Unable to write to ");
    QString cause;
    if (text.contains(QLatin1String("database or disk is full"))) {
        cause = kFull.arg(native(g_ledgerFolder.isEmpty() ? QStringLiteral("账本") : g_ledgerFolder));
    } else if (text.contains(QLatin1String("attempt to write a readonly database"))) {
        if (!g_ledgerFolder.isEmpty()) cause = causeFor(g_ledgerFolder + QStringLiteral("lumb.sqlite"));
        if (cause.isEmpty())
            cause = QStringLiteral("文件夹只读或没有权限：账本文件不能写入。请检查账本所在的文件夹是否只读、是否属于当前的系统账户。");
    } else if (const int at = text.indexOf(unable); at >= 0) {
        const QString path = text.mid(at + unable.size()).section(u'\n', 0, 0).trimmed();
        cause = causeFor(path);
        if (cause.isEmpty())
            cause = QStringLiteral("无法写入：请检查磁盘是否已满、文件夹是否只读、当前的系统账户是否有权限写入 %1。").arg(native(path));
    }
    // A cause the text already holds is not added again, so explaining twice still leaves one
    // cause line.
    if (cause.isEmpty() || text.contains(cause)) return text;
    return text + QStringLiteral("\r\n") + cause;
}

} // namespace WriteFailure
