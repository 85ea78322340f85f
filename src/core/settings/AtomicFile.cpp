#include "AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString errnoText(int e) { return QString::fromLocal8Bit(std::strerror(e)); }

// True while a process of that number runs (or cannot be asked about).
bool processAlive(qint64 pid)
{
    if (pid <= 0) return false;
    if (pid == qint64(::getpid())) return true;
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

} // namespace

QString AtomicFile::tempMarker() { return QStringLiteral(".vtmp-"); }

AtomicFile::AtomicFile(const QString &target)
{
    const QFileInfo info(target);
    // A link is followed, so the file it names is replaced and the link stays.
    m_target = info.isSymLink() ? info.symLinkTarget() : target;
}

AtomicFile::~AtomicFile() { cancel(); }

bool AtomicFile::fail(const QString &what)
{
    m_error = what;
    m_failed = true;
    return false;
}

void AtomicFile::removeLeftovers(const QString &target)
{
    const QFileInfo info(target);
    const QDir dir = info.absoluteDir();
    const QString prefix = info.fileName() + tempMarker();
    const QStringList names = dir.entryList({prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        // <name>.vtmp-<pid>-<random>: only files of runs that are gone.
        const QString rest = name.mid(prefix.size());
        bool ok = false;
        const qint64 pid = rest.section(u'-', 0, 0).toLongLong(&ok);
        if (ok && processAlive(pid)) continue;
        QFile::remove(dir.filePath(name));
    }
}

bool AtomicFile::open()
{
    cancel();
    m_failed = false;
    m_error.clear();
    const QByteArray target = QFile::encodeName(m_target);
    struct stat st {};
    const bool exists = ::stat(target.constData(), &st) == 0;
    if (exists) {
        if (S_ISDIR(st.st_mode)) return fail(QStringLiteral("is a folder"));
        if (::access(target.constData(), W_OK) != 0) return fail(errnoText(errno));
        if (!(st.st_mode & S_IWUSR)) return fail(QStringLiteral("marked read-only"));
    }
    removeLeftovers(m_target);
    const QFileInfo info(m_target);
    m_temp = info.absoluteDir().filePath(info.fileName() + tempMarker() +
                                         QStringLiteral("%1-%2").arg(::getpid()).arg(
                                             QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
    const QByteArray temp = QFile::encodeName(m_temp);
    // A new file gets the usual permissions (the umask applies); a replaced one
    // keeps its own, and its owner when root replaces a user's file.
    m_fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
    if (m_fd < 0) {
        const int e = errno;
        m_temp.clear();
        return fail(errnoText(e));
    }
    if (exists) {
        if (::fchmod(m_fd, st.st_mode & 07777) != 0) return fail(errnoText(errno));
        // Best effort: a file that cannot be handed back stays root's.
        if (::geteuid() == 0 && (st.st_uid != 0 || st.st_gid != 0) && ::fchown(m_fd, st.st_uid, st.st_gid) != 0) {
        }
    }
    return true;
}

bool AtomicFile::write(const char *data, qint64 size)
{
    if (m_fd < 0 || m_failed) return false;
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errnoText(errno));
        }
        if (n == 0) return fail(QStringLiteral("nothing written"));
        data += n;
        size -= n;
    }
    return true;
}

bool AtomicFile::commit()
{
    if (m_fd < 0 || m_failed) {
        cancel();
        return false;
    }
    // The bytes must be on the disk before the name points at them: a full
    // disk or an I/O error can first show here.
    if (::fsync(m_fd) != 0 && errno != EINVAL) {
        const int e = errno;
        cancel();
        return fail(errnoText(e));
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        const int e = errno;
        cancel();
        return fail(errnoText(e));
    }
    const QByteArray temp = QFile::encodeName(m_temp);
    const QByteArray target = QFile::encodeName(m_target);
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int e = errno;
        cancel();
        return fail(errnoText(e));
    }
    m_temp.clear();
    // The rename itself reaches the disk with the folder's entry.
    const QByteArray folder = QFile::encodeName(QFileInfo(m_target).absolutePath());
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

void AtomicFile::cancel()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.isEmpty()) {
        ::unlink(QFile::encodeName(m_temp).constData());
        m_temp.clear();
    }
}

bool AtomicFile::replace(const QString &target, const QByteArray &bytes, QString *error)
{
    AtomicFile f(target);
    const bool ok = f.open() && f.write(bytes) && f.commit();
    if (!ok && error) *error = f.errorString();
    return ok;
}
