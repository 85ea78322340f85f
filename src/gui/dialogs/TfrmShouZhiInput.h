#pragma once
#include "store/RepeatRule.h"
#include "widgets/DateBox.h"

#include <QDialog>

#include <functional>
#include <memory>

class QComboBox;
class QFrame;
class GoodsPricePanel;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolButton;
class NumberBox;
class QuickInputSlots;
class RepeatEditor;
class ViewHost;
class TMoney;
class WidgetInputForm;

/// The income and expense entry dialog: adds records (with "继续增加") and
/// changes the selected one through the ledger store, grows the choice lists,
/// checks foreign-currency input and zero amounts, shows the budget of the
/// month, and hosts the quick-input slots and note suggestions.
class TfrmShouZhiInput : public QDialog {
    Q_OBJECT
public:
    TfrmShouZhiInput(ViewHost &host, TMoney &store, QWidget *parent);
    ~TfrmShouZhiInput() override;

    /// The store's view of this dialog's numbered controls.
    WidgetInputForm *InputForm() const { return m_form.get(); }
    QString MyIni() const;
    QString ListIni() const;

    int exec() override;
    void done(int result) override;

    /// Kind rule: the sub-category list of the kind shown.
    void KindRule();
    /// Payment-mode rule: the card box and its list.
    void PaymodeRule();
    /// Saving; `quit` for "增加后确认"/"修改后确认".
    void Save(bool quit);
    void ToggleBudget();
    void ToggleExtendWin();
    void ToggleAdvancedInput();
    /// The status-bar hint for a user who never collapsed or expanded the groups.
    static QString FirstTimeHint();
    int EntryCounter() const { return m_counter; }
    /// Run after every save: the view requeries its grid.
    std::function<void()> AfterSave;

    DateBox *datDate;
    QComboBox *cboKind, *cboSubKind, *cboPaymode, *cboCardType, *cboRepeat, *cboCurrencyMark, *cboApplyTo;
    NumberBox *txtMoney, *txtExchangeRate, *txtForeignCurrency;
    QLineEdit *txtNote, *txtSource;
    /// The 重复 boxes, and the hidden box holding the stored rule (column `repeat`).
    RepeatEditor *panRepeat;
    QLineEdit *txtRepeatRule;
    QLabel *lblCardType;
    QPushButton *btnSaveRecord, *btnSaveQuit, *btnClose, *btnBudget;
    QToolButton *btnExtendWin, *btnShowAdvancedInput;
    QFrame *panBudget;
    QLabel *lblMoneyBudget, *lblMoneyReal, *lblBudgetPercent;
    QGroupBox *groupForeignCurrency, *groupAdvance;
    QTabWidget *pageShouzhi;
    QListWidget *lstNoteMatch;
    QuickInputSlots *Slots = nullptr;
    /// The goods price panel and the tool button that opens it.
    QToolButton *btnPrincMode = nullptr;
    GoodsPricePanel *PricePanel = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    /// Tab and Shift+Tab pass over the boxes a shown panel covers.
    bool focusNextPrevChild(bool next) override;

private:
    void build();
    void prepareAdd();
    void prepareChange();
    bool leaveBox(QWidget *box);
    /// Blanks at the ends of the editable choice boxes go.
    void trimChoiceBoxes();
    void appendNewEntry(QComboBox *box);
    QString listOf(QComboBox *box) const;
    void fillFromRow();
    void applyWindowFlags();
    void noteTyped();
    void takeSuggestion();
    void buildPricePanel(QWidget *recordGroup, class QGridLayout *grid);
    void togglePricePanel();
    /// The suggestion list under the note box (above it when the window has
    /// no room below), tall enough for its entries at the font's row height.
    void placeSuggestions();
    /// Enter in `from`: the next entry box, "增加后确认" after the last one; a
    /// focused button is pressed.
    void enterPressed(QWidget *from);
    /// True for a control of the dialog that lies under a shown floating
    /// panel (goods prices, budget): the user cannot see it, so it takes no focus.
    bool underPanel(const QWidget *w) const;
    TMoney &store() const;

    ViewHost &m_host;
    TMoney &m_store;
    std::unique_ptr<WidgetInputForm> m_form;
    int m_counter = 1;
    /// The rule and date the record had when it was opened for change.
    RepeatRule m_oldRule;
    QDate m_oldDate;
    bool m_extendWin = false;
    bool m_advanced = true;
    bool m_inLeave = false;
    bool m_closing = false;
};
