#pragma once
#include <QDialog>

#include <functional>
#include <memory>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class NumberBox;
class TMoney;
class ViewHost;
class WidgetInputForm;

/// The goods price entry dialog: the unit price of a goods on a date, added
/// (with "继续增加") or changed through the price store. Choosing a goods
/// that was priced before brings its unit; new goods and units join their
/// lists for the next time.
class TfrmPriceInput : public QDialog {
    Q_OBJECT
public:
    TfrmPriceInput(ViewHost &host, TMoney &store, QWidget *parent);
    ~TfrmPriceInput() override;

    /// The store's view of this dialog's numbered controls.
    WidgetInputForm *InputForm() const { return m_form.get(); }
    int exec() override;
    /// Saving; `quit` for "增加后确认"/"修改后确认".
    void Save(bool quit);
    /// Choosing a goods: its unit from the latest price stored for it.
    void GoodsChosen();
    int EntryCounter() const { return m_counter; }
    /// Run after every save: the view requeries its grid.
    std::function<void()> AfterSave;

    QDateEdit *datDate;
    QComboBox *cboGoodsName, *cboUnitName;
    NumberBox *txtMoney;
    QLineEdit *txtNote;
    QPushButton *btnSaveQuit, *btnSaveRecord, *btnClose;

private:
    void build();
    void prepareAdd();
    void prepareChange();
    /// Leaving a goods or unit box: the quote refusal, then a new entry joins its list.
    void leaveNameBox(QComboBox *box, const QString &list);

    ViewHost &m_host;
    TMoney &m_store;
    std::unique_ptr<WidgetInputForm> m_form;
    int m_counter = 1;
};
