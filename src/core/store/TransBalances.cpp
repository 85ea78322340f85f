#include "TransBalances.h"

#include "settings/IniFile.h"
#include "store/SqliteDb.h"
#include "store/TMoney.h"

QList<TransBalance> ComputeTransBalances(TMoney &trans, const QStringList &accounts, const QString &myIni)
{
    QList<TransBalance> out;
    if (accounts.isEmpty()) return out;
    const QString table = trans.TableName;
    const QHash<QString, Amount> fromSums = trans.SumsBy(table, QStringLiteral("money"), QStringLiteral("fromkind"));
    const QHash<QString, Amount> toSums = trans.SumsBy(table, QStringLiteral("money"), QStringLiteral("tokind"));
    for (const QString &a : accounts) {
        TransBalance b;
        b.account = a;
        b.opening = Amount::fromDouble(ReadIniFloat(myIni, TransFirstMoneySection(), a, 0));
        b.out = fromSums.value(a);
        b.in = toSums.value(a);
        b.balance = b.opening - b.out + b.in;
        out << b;
    }
    return out;
}

void WriteTransBalances(TMoney &transbal, const QList<TransBalance> &balances)
{
    SqliteTransaction tx(transbal.Connection());
    if (transbal.TableExists(transbal.TableName)) transbal.DropTable();
    transbal.CreateTable();
    for (const TransBalance &b : balances)
        transbal.InsertValues({b.account, b.opening.toPlainText(), b.out.toPlainText(), b.in.toPlainText(),
                               b.balance.toPlainText()});
    tx.commit();
}
