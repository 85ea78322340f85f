#include "NumberedList.h"

#include "IniFile.h"

#include <QHash>

QString ListSection(const QString &group, const QString &name) { return group + u'_' + name; }

QStringList ReadList(const IniDocument &doc, const QString &section)
{
    // One pass over the section instead of count + 1 lookups.
    QHash<QString, QString> values;
    for (const QString &line : doc.sectionLines(section)) {
        const int eq = line.indexOf(u'=');
        const QString key = line.left(eq).toLower();
        if (!values.contains(key)) values.insert(key, line.mid(eq + 1));
    }
    int count = 0;
    if (!ParseIniInteger(CleanIniValue(values.value(QStringLiteral("count"))), count) || count < 0)
        count = 0;
    count = qMin(count, kMaxListCount);
    QStringList items;
    items.reserve(count);
    for (int i = 1; i <= count; ++i) items << CleanIniValue(values.value(QStringLiteral("s%1").arg(i)));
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
