/*
 * Maps a ledger record's payment mode and card to an account: the constructor indexes an explicit
 * map by both trimmed texts, AccountOf falls back to the card name, then cash, then unassigned,
 * and ReadMap and WriteMap keep that map numbered in the account_map section.
 */
#include "AccountRule.h"

#include "settings/IniFile.h"
#include "settings/NumberedList.h"

namespace {
const QString kSection = QStringLiteral("account_map");
// The line break separates the two texts, so ("AB", "C") and ("A", "BC") make different keys.
QString pairKey(const QString &paymode, const QString &card) { return paymode.trimmed() + u'\n' + card.trimmed(); }
} // namespace

AccountRule::AccountRule(const QStringList &accounts, const QList<AccountMapEntry> &map) : m_accounts(accounts)
{
    for (const AccountMapEntry &e : map)
        if (!e.account.trimmed().isEmpty()) m_map.insert(pairKey(e.paymode, e.card), e.account.trimmed());
}

AccountRule AccountRule::ForUser(const QString &myIni, const QString &listIni)
{
    return AccountRule(ReadList(listIni, QStringLiteral("trans"), QStringLiteral("fromkind")), ReadMap(myIni));
}

QString AccountRule::AccountOf(const QString &paymode, const QString &card) const
{
    const auto it = m_map.constFind(pairKey(paymode, card));
    if (it != m_map.cend()) return *it;
    const QString c = card.trimmed();
    // The card counts only when it is exactly a listed account name; failing that, a paymode equal
    // to Cash() maps to Cash().
    if (!c.isEmpty() && m_accounts.contains(c)) return c;
    if (paymode.trimmed() == Cash()) return Cash();
    return Unassigned();
}

QList<AccountMapEntry> AccountRule::ReadMap(const QString &myIni)
{
    QList<AccountMapEntry> out;
    // Each ReadIniString opens the file again, three reads per entry; a count of 0 or below reads
    // none, and entries without an account are dropped.
    const int n = ReadIniInteger(myIni, kSection, QStringLiteral("count"), 0);
    for (int i = 1; i <= n; ++i) {
        AccountMapEntry e;
        e.paymode = ReadIniString(myIni, kSection, QStringLiteral("paymode%1").arg(i), QString());
        e.card = ReadIniString(myIni, kSection, QStringLiteral("card%1").arg(i), QString());
        e.account = ReadIniString(myIni, kSection, QStringLiteral("account%1").arg(i), QString());
        if (!e.account.isEmpty()) out << e;
    }
    return out;
}

void AccountRule::WriteMap(const QString &myIni, const QList<AccountMapEntry> &map)
{
    IniDocument doc = IniDocument::loadForWrite(myIni);
    // Erasing first means keys of a longer earlier map do not remain past the new count.
    doc.eraseSection(kSection);
    doc.writeInteger(kSection, QStringLiteral("count"), int(map.size()));
    for (int i = 0; i < map.size(); ++i) {
        doc.writeString(kSection, QStringLiteral("paymode%1").arg(i + 1), map[i].paymode);
        doc.writeString(kSection, QStringLiteral("card%1").arg(i + 1), map[i].card);
        doc.writeString(kSection, QStringLiteral("account%1").arg(i + 1), map[i].account);
    }
    doc.save(myIni);
}
