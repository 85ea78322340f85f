#pragma once
#include "import/BillReader.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

/// Asks once what the columns of a bank statement mean: date and its order,
/// a signed amount, or an amount with a direction column (收/支, 借/贷), or
/// income and expense columns; description, counterparty, transaction
/// number, card, the bank's status, and the encoding (detected first). Shows
/// the first lines as they would read. The caller remembers the mapping for
/// files with the same header and reads the bill again with it.
class TfrmBankMapping : public QDialog {
    Q_OBJECT
public:
    /// `bytes` are the file's; `bill` is what ReadBill made of them (the
    /// first rows of the table).
    TfrmBankMapping(const QByteArray &bytes, const Bill &bill, const QString &appTitle, QWidget *parent);

    /// The mapping as the user set it.
    BankMapping Mapping() const;

    QComboBox *cboMapEncoding, *cboMapDate, *cboMapDateOrder, *cboMapAmount, *cboMapDirection, *cboMapIncome,
        *cboMapExpense, *cboMapNote, *cboMapCounterparty, *cboMapNumber, *cboMapCard, *cboMapStatus;
    QCheckBox *chkMapExpensePositive;
    QLineEdit *txtMapName;
    QTableWidget *grdMapPreview;
    QLabel *lblMapProblem;
    QPushButton *btnMapOk, *btnMapCancel;

    void accept() override;

protected:
    /// The name box takes the focus, its text selected: the first thing to
    /// give is the name the bill goes by.
    void showEvent(QShowEvent *event) override;

private:
    void fillColumns();
    QList<QComboBox *> columnBoxes() const;
    void setMapping(const BankMapping &m);
    void encodingChanged();
    void refreshPreview();

    QByteArray m_bytes;
    Bill m_bill;
};
