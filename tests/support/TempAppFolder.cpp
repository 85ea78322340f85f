#include "TempAppFolder.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

TempAppFolder::TempAppFolder()
{
    QDir root(m_dir.path());
    root.mkpath(QStringLiteral("config"));
    root.mkpath(QStringLiteral("users"));
    root.mkpath(QStringLiteral("fund"));
    const QDir source(QStringLiteral(VELORA_CONFIG_DIR));
    for (const QString &name : source.entryList(QDir::Files))
        QFile::copy(source.filePath(name), config() + name);
}

TMain TempAppFolder::main() const
{
    TMain m;
    m.SetAppFolder(path());
    return m;
}

void TempAppFolder::writeIni(const QString &file, const QString &text)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write fixture %s", qPrintable(file));
    QStringEncoder enc("GB18030");
    f.write(enc.encode(text));
}
