/*
 * Small file helpers: folder paths with a trailing separator, and a whole-file copy through
 * AtomicFile, so the target is replaced only after every block is written and committed.
 */
#include "FileHelpers.h"

#include "AtomicFile.h"
#include "VeloraError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

QString WithTrailingSeparator(const QString &folder)
{
    if (folder.endsWith(u'/') || folder.endsWith(u'\\')) return folder;
    return folder + u'/';
}

QString AppFolderPath()
{
    return WithTrailingSeparator(QCoreApplication::applicationDirPath());
}

void CopyFileBytes(const QString &source, const QString &target)
{
    const QString readError = QStringLiteral("Unable to read %1").arg(source);
    const QString writeError = QStringLiteral("Unable to write to %1").arg(target);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) throw VeloraError(readError);
    AtomicFile out(target);
    if (!out.open()) throw VeloraError(writeError);
    char block[2048];
    for (;;) {
        const qint64 got = in.read(block, sizeof block);
        // A throw here or below destroys `out`, whose destructor cancels it: the temporary file is
        // removed and the target stays as it was.
        if (got < 0) throw VeloraError(readError);
        if (got == 0) break;
        if (!out.write(block, got)) throw VeloraError(writeError);
    }
    if (!out.commit()) throw VeloraError(writeError);
}
