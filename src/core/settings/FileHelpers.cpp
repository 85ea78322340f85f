#include "FileHelpers.h"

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
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw VeloraError(QStringLiteral("Unable to read %1").arg(source));
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw VeloraError(QStringLiteral("Unable to write to %1").arg(target));
    char block[2048];
    for (;;) {
        const qint64 got = in.read(block, sizeof block);
        if (got < 0) throw VeloraError(QStringLiteral("Unable to read %1").arg(source));
        if (got == 0) break;
        if (out.write(block, got) != got)
            throw VeloraError(QStringLiteral("Unable to write to %1").arg(target));
    }
    if (!out.flush()) throw VeloraError(QStringLiteral("Unable to write to %1").arg(target));
}
