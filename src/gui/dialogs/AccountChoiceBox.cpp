/*
 * Builds the account choice box and selects the given account by exact, case-sensitive match.
 */
#include "AccountChoiceBox.h"

#include <QComboBox>

QComboBox *AccountChoiceBox(const QStringList &accounts, const QString &account, const QString &all, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("cboAccount"));
    if (!all.isEmpty()) box->addItem(all);
    box->addItems(accounts);
    box->setMinimumWidth(200);
    // An empty account or no exact match leaves index 0, which is `all` when one is given.
    const int at = account.isEmpty() ? -1 : box->findText(account, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    box->setCurrentIndex(at >= 0 ? at : 0);
    return box;
}
