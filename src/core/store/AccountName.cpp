/*
 * Checks a proposed account name against characters an INI key cannot hold and against case-only
 * clashes, returning a Chinese refusal or empty.
 */
#include "AccountName.h"

namespace AccountName {

QString Problem(const QString &name, const QStringList &others)
{
    if (name.contains(u'='))
        return QStringLiteral("账户名称“%1”中有“=”，这个符号不能用在账户名称中，请重新输入。").arg(name);
    if (name.startsWith(u'['))
        return QStringLiteral("账户名称“%1”以“[”开头，账户名称不能以这个符号开头，请重新输入。").arg(name);
    for (const QString &o : others) {
        // An exact match is the account itself; only a case-only match such as "VISA" beside
        // "Visa" is refused.
        if (o == name || o.compare(name, Qt::CaseInsensitive) != 0) continue;
        return QStringLiteral("已经有账户“%1”，“%2”和它只是字母大小写不同，两者的期初金额会混在一起。\r\n"
                              "请直接使用“%1”，或者换一个名称。")
            .arg(o, name);
    }
    return {};
}

QString RenameProblem(const QString &newName, const QStringList &entries, int self)
{
    for (int i = 0; i < entries.size(); ++i) {
        if (i == self || entries[i].compare(newName, Qt::CaseInsensitive) != 0) continue;
        return QStringLiteral("已经有账户“%1”，不能再用“%2”作为账户名称：两个账户的转账会合并，"
                              "其中一个的期初金额会丢失。\r\n请换一个名称。")
            .arg(entries[i], newName);
    }
    // The clash loop above already covered every other entry, so Problem here adds only the "="
    // and "[" checks.
    QStringList others = entries;
    if (self >= 0 && self < others.size()) others.removeAt(self);
    return Problem(newName, others);
}

} // namespace AccountName
