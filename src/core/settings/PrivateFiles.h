#pragma once
#include <QString>
#include <QStringList>

/// A family's ledgers, backups and password digests are readable by the
/// account that owns them only: folders 0700, files 0600. Tightening only
/// takes rights away (read and write for others and the group); it never
/// makes a read-only file or folder writable.
namespace PrivateFiles {
/// Removes the group's and others' rights from `path` (a file or a folder,
/// not followed when it is a link). False when that was refused.
bool makePrivate(const QString &path);
/// Makes `folder` and everything below it private. Returns the paths that
/// could not be tightened (empty when all are private).
QStringList tighten(const QString &folder);
/// Files and folders the program creates from now on are private (umask 077).
void forNewFiles();
} // namespace PrivateFiles
