#pragma once
#include <QDialog>

#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class NumberBox;
class TMoney;
class ViewHost;
class WidgetInputForm;

/// The budget entry dialog: a monthly budget for one expense sub-category,
/// added (with "继续增加") or changed through the budget store. A year, month
/// and sub-category hold one budget only; once stored only the amount and
/// the note change. While the user types, it shows what was spent so far.
class TfrmBudgetInput : public QDialog {
    Q_OBJECT
public:
    TfrmBudgetInput(ViewHost &host, TMoney &store, QWidget *parent);
    ~TfrmBudgetInput() override;

    /// The store's view of this dialog's numbered controls.
    WidgetInputForm *InputForm() const { return m_form.get(); }
    int exec() override;
    /// Saving; `quit` for "增加后确认"/"修改后确认".
    void Save(bool quit);
    /// The spent amount and percentage of the year, month, sub-category and
    /// budget shown, into the two read-only boxes (both blank without a year
    /// or a month).
    void ShowSpent();
    int EntryCounter() const { return m_counter; }
    /// Run after every save: the view requeries its grid.
    std::function<void()> AfterSave;

    /// The years offered: 2004 to the year after the current one.
    static QStringList Years();

    QComboBox *cboYear, *cboMonth, *cboSubKind;
    NumberBox *txtMoneyBudget, *txtMoneyReal, *txtPercent;
    QLineEdit *txtNote;
    QPushButton *btnSaveQuit, *btnSaveRecord, *btnClose;

private:
    void build();
    void prepareAdd();
    void prepareChange();
    void clearFigures();
    void fillYears();

    ViewHost &m_host;
    TMoney &m_store;
    std::unique_ptr<WidgetInputForm> m_form;
    int m_counter = 1;
};
