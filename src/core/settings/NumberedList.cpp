#include "NumberedList.h"

#include "IniFile.h"


QString ListSection(const QString &group, const QString &name) { return group + u'_' + name; }

QStringList ReadList(const IniDocument &doc, const QString &section)
{
    // One pass over the section's lines instead of count + 1 lookups: the
    // work follows the lines the file holds, not the count it claims.
    const QStringList lines = doc.sectionLines(section);
    QString countText;
    bool countSeen = false;
    for (const QString &line : lines) {
        const int eq = line.indexOf(u'=');
        if (line.left(eq).compare(QLatin1String("count"), Qt::CaseInsensitive) == 0) {
            countText = line.mid(eq + 1);
            countSeen = true;
            break;
        }
    }
    int count = 0;
    if (!countSeen || !ParseIniInteger(CleanIniValue(countText), count) || count < 0) count = 0;
    count = qMin(count, kMaxListCount);
    // Missing entries read as empty text; of two keys alike the first counts.
    QStringList items(count);
    QList<bool> filled(count, false);
    for (const QString &line : lines) {
        const int eq = line.indexOf(u'=');
        if (eq < 2 || (line[0] != u's' && line[0] != u'S')) continue;
        const QString digits = line.mid(1, eq - 1);
        bool ok = false;
        const int n = digits.toInt(&ok);
        if (!ok || n < 1 || n > count || digits != QString::number(n) || filled[n - 1]) continue;
        items[n - 1] = CleanIniValue(line.mid(eq + 1));
        filled[n - 1] = true;
    }
    return items;
}

QStringList ReadList(const QString &file, const QString &group, const QString &name)
{
    return ReadList(IniDocument::load(file), ListSection(group, name));
}

void SaveList(const QString &file, const QString &group, const QString &name,
              const QStringList &items)
{
    const QString section = ListSection(group, name);
    IniDocument doc = IniDocument::loadForWrite(file);
    doc.writeInteger(section, QStringLiteral("count"), int(items.size()));
    for (int i = 0; i < items.size(); ++i)
        doc.writeString(section, QStringLiteral("s%1").arg(i + 1), items[i]);
    doc.save(file);
}

void AppendToList(const QString &value, const QString &group, const QString &file,
                  const QString &name)
{
    const QString section = ListSection(group, name);
    IniDocument doc = IniDocument::loadForWrite(file);
    // A damaged count (negative, or beyond any real list) is read as the reader reads it.
    const int n = qBound(0, doc.readInteger(section, QStringLiteral("count"), 0), kMaxListCount);
    doc.writeString(section, QStringLiteral("s%1").arg(n + 1), value);
    doc.writeInteger(section, QStringLiteral("count"), n + 1);
    doc.save(file);
}
