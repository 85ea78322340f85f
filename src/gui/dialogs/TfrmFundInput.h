#pragma once
#include <QDialog>

#include <functional>
#include <memory>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class FundNumberBox;
class TMoney;
class ViewHost;
class WidgetInputForm;
struct ExactDecimal;

/// The fund transaction entry dialog: adds records (with "继续增加") and
/// changes the selected one through the fund store. It fills the fund name
/// from the fund list held, fetches the NAV of the fund on the trade date,
/// computes the shares bought and the money paid out with their fees, and
/// keeps the fee a purchase would save through Velora in the hidden vlr.
class TfrmFundInput : public QDialog {
    Q_OBJECT
public:
    TfrmFundInput(ViewHost &host, TMoney &store, QWidget *parent);
    ~TfrmFundInput() override;

    /// The store's view of this dialog's numbered controls.
    WidgetInputForm *InputForm() const { return m_form.get(); }
    int exec() override;
    void done(int result) override;

    /// The operation rules: which boxes and which calculator the operation allows.
    void OperationRules();
    /// Fills the operation list for the kind chosen.
    void KindRule();
    /// The name of the code in the code box, from the fund list held.
    void LookupName();
    /// The NAV of the fund on the trade date from the fund server; the NAV
    /// box changes only when the query succeeded. The focus then goes to the
    /// fee ratio.
    void QueryNav();
    /// "自动计算认购份额" and "自动计算赎回金额".
    void CalculateShares();
    void CalculateMoney();
    /// The code search panel: "搜索" and a double-click (or Enter) on a line.
    void SearchFund();
    void TakeSearchLine();
    /// "增加后确认"/"修改后确认" (`quit`) and "继续增加".
    void Save(bool quit);
    int EntryCounter() const { return m_counter; }
    /// Run after every save: the view requeries its grid.
    std::function<void()> AfterSave;

    QDateEdit *datDate;
    QComboBox *cboFundKind, *cboOpKind, *cboFundCode, *cboFundRatio, *cboQianHouDuan, *cboBonusKind;
    QLineEdit *txtFundName, *txtNote, *txtSearchFund;
    FundNumberBox *txtFundNet, *txtFundMoney, *txtFundShare, *txtVLR;
    QLabel *lblVLR;
    /// Beside the NAV box: "1.3083（2026-12-11 的净值）" when the server sent the
    /// NAV of another day than the trade date; hidden otherwise.
    QLabel *lblFundNetDate;
    QPushButton *btnSearchFundCode, *btnSearchFundNet, *btnCalFundShare, *btnCalFundMoney;
    QPushButton *btnSearchFund, *btnSaveQuit, *btnSaveRecord, *btnClose;
    QGroupBox *panFundNameShort;
    QListWidget *lstFundCodeName;
    QTabWidget *pageFundHelp;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void prepareAdd();
    void prepareChange();
    void fillFromRow();
    void leaveBox(QWidget *box);
    void codeLeft();
    void appendNewEntry(QComboBox *box, const QString &list);
    void refuse(QWidget *box, const QString &text);
    /// Refuses at once (message, text selected, focus back).
    void refuseNow(QWidget *box);
    /// The first box of the record whose text holds "'", or null.
    QWidget *boxWithQuote() const;
    bool readRatio(ExactDecimal &ratio);
    /// The checks every save makes: no "'", a fee ratio of 0 to 100, a NAV
    /// that is not negative. False (with the message said) when one fails.
    bool checkBeforeSave();
    void showNetDate(const QString &netDate);
    QString listIni() const;

    ViewHost &m_host;
    TMoney &m_store;
    std::unique_ptr<WidgetInputForm> m_form;
    int m_counter = 1;
    bool m_inLeave = false;
    /// A refusal queued by a box losing the focus, not yet shown.
    bool m_refusalPending = false;
    bool m_closing = false;
};
