#pragma once
#include "import/BillReader.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

/// Asks once what the columns of a bank statement mean: date, a signed
/// amount or income and expense columns, description, counterparty,
/// transaction number, card, and the encoding (detected first). Shows the
/// first lines as they would read. The caller remembers the mapping for
/// files with the same header.
class TfrmBankMapping : public QDialog {
    Q_OBJECT
public:
    /// `bytes` are the file's; `bill` is what ReadBill made of them.
    TfrmBankMapping(const QByteArray &bytes, const Bill &bill, const QString &appTitle, QWidget *parent);

    /// The mapping as the user set it.
    BankMapping Mapping() const;
    /// The bill read with that mapping (after OK).
    const Bill &MappedBill() const { return m_bill; }

    QComboBox *cboMapEncoding, *cboMapDate, *cboMapAmount, *cboMapIncome, *cboMapExpense, *cboMapNote,
        *cboMapCounterparty, *cboMapNumber, *cboMapCard;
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
    void setMapping(const BankMapping &m);
    void encodingChanged();
    void refreshPreview();

    QByteArray m_bytes;
    Bill m_bill;
};
