/*
 * Takes group and other rights off paths: makePrivate handles one path without following links,
 * tighten applies it to a folder and each entry below, and forNewFiles sets the process-wide
 * umask.
 */
#include "PrivateFiles.h"

#include <QDirIterator>
#include <QFile>

#include <sys/stat.h>

namespace PrivateFiles {

bool makePrivate(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) return true; // the link's target is not ours to change
    if ((st.st_mode & 077) == 0) return true;
    // Keeps the owner, set-id and sticky bits, so 0644 becomes 0600 and 0755 becomes 0700.
    return ::chmod(name.constData(), st.st_mode & 07700) == 0;
}

QStringList tighten(const QString &folder)
{
    QStringList refused;
    if (!makePrivate(folder)) refused << folder;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!makePrivate(path)) refused << path;
    }
    return refused;
}

void forNewFiles() { ::umask(077); }

} // namespace PrivateFiles
