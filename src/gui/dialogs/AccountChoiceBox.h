#pragma once
#include <QString>
#include <QStringList>

class QComboBox;
class QWidget;

/// The 账户 box of the account windows (余额走势, 对账): `cboAccount`, holding
/// `accounts` in the balances table's order, after `all` when one is given
/// (a choice that stands for every account), with `account` chosen (the
/// first entry when it is not there). Its label, made with the box as buddy,
/// names it for assistive technology.
QComboBox *AccountChoiceBox(const QStringList &accounts, const QString &account, const QString &all, QWidget *parent);
