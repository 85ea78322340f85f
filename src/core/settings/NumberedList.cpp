#include "NumberedList.h"

#include "IniFile.h"
#include "TextHelpers.h"

QString ListSection(const QString &group, const QString &name) { return group + u'_' + name; }

QStringList ReadList(const QString &file, const QString &group, const QString &name)
{
    // One parse of the section instead of count + 1 file reads.
    const QStringList lines = IniSectionLines(file, ListSection(group, name));
    QHash<QString, QString> values;
    for (const QString &line : lines) {
        const int eq = line.indexOf(u'=');
        const QString key = line.left(eq).toLower();
        if (!values.contains(key)) values.insert(key, line.mid(eq + 1));
    }
    auto clean = [](QString v) {
        v = TrimBoth(v);
        if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
            v = v.mid(1, v.size() - 2);
        return v;
    };
    int count = 0;
    if (!ParseIniInteger(clean(values.value(QStringLiteral("count"))), count) || count < 0)
        count = 0;
    QStringList items;
    items.reserve(count);
    for (int i = 1; i <= count; ++i) items << clean(values.value(QStringLiteral("s%1").arg(i)));
    return items;
}

void SaveList(const QString &file, const QString &group, const QString &name,
              const QStringList &items)
{
    const QString section = ListSection(group, name);
    WriteIniInteger(file, section, QStringLiteral("count"), int(items.size()));
    for (int i = 0; i < items.size(); ++i)
        WriteIniString(file, section, QStringLiteral("s%1").arg(i + 1), items[i]);
}

void AppendToList(const QString &value, const QString &group, const QString &file,
                  const QString &name)
{
    const QString section = ListSection(group, name);
    const int n = ReadIniInteger(file, section, QStringLiteral("count"), 0);
    WriteIniString(file, section, QStringLiteral("s%1").arg(n + 1), value);
    WriteIniInteger(file, section, QStringLiteral("count"), n + 1);
}
