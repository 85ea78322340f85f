#pragma once
#include <QDialog>

class QListWidget;
class QPushButton;
class NumberBox;
class ViewHost;

/// The opening balances of the transfer accounts: one amount per account of
/// trans_fromkind, kept in my.ini [trans_firstmoney] under the account's name.
/// Several accounts can be set one after the other; the balances shown in
/// the main window take them up the next time they are computed.
class TfrmTransInputFirstMoney : public QDialog {
    Q_OBJECT
public:
    TfrmTransInputFirstMoney(ViewHost &host, QWidget *parent);

    /// Shows the opening balance of the selected account.
    void ShowSelected();
    /// "保存": writes the amount under the selected account. Returns whether
    /// something was written; when nothing was, the message says why.
    bool Save();

    QListWidget *lstTransKind;
    NumberBox *txtMoney;
    QPushButton *btnSaveQuit, *btnClose;

    /// The lowest opening balance the box takes (a credit card's debt).
    static constexpr double kLowest = -99999999;

private:
    ViewHost &m_host;
};
