#include "UpdateInfo.h"

#include "settings/IniFile.h"

#include <QTemporaryDir>
#include <QFile>

#include <algorithm>

std::optional<UpdateInfo> UpdateInfo::Parse(const QByteArray &bytes)
{
    // Read with the program's own INI rules (GB18030, names without regard to
    // case, blanks and enclosing quotes dropped) through a scratch copy.
    QTemporaryDir dir;
    if (!dir.isValid()) return std::nullopt;
    const QString file = dir.filePath(QStringLiteral("update.inf"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return std::nullopt;
    }
    const QString s = QStringLiteral("update");
    UpdateInfo info;
    info.number = ReadIniInteger(file, s, QStringLiteral("number"), 0);
    info.version = ReadIniString(file, s, QStringLiteral("version"), QString());
    info.url = ReadIniString(file, s, QStringLiteral("url"), QString());
    info.date = ReadIniString(file, s, QStringLiteral("date"), QString());
    // What is new: a numbered list; a server file is not trusted with a huge count.
    const QString notes = QStringLiteral("update_notes");
    const int count = std::min(ReadIniInteger(file, notes, QStringLiteral("count"), 0), 50);
    for (int i = 1; i <= count; ++i) info.notes << ReadIniString(file, notes, QStringLiteral("s%1").arg(i), QString());
    if (info.number <= 0 || info.url.isEmpty()) return std::nullopt;
    if (info.version.isEmpty()) info.version = QString::number(info.number);
    return info;
}
