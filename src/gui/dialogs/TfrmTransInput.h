#pragma once
#include "store/RepeatRule.h"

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
class RepeatEditor;
class WidgetInputForm;

/// The transfer entry dialog: adds transfers between the user's own accounts
/// (with "继续增加") and changes the selected one through the transfer store.
/// Both account boxes offer the list trans_fromkind; a new account typed
/// into "转出" or "转入" joins that list at once, so it has a balance.
class TfrmTransInput : public QDialog {
    Q_OBJECT
public:
    TfrmTransInput(ViewHost &host, TMoney &store, QWidget *parent);
    ~TfrmTransInput() override;

    /// The store's view of this dialog's numbered controls.
    WidgetInputForm *InputForm() const { return m_form.get(); }
    int exec() override;
    /// Saving; `quit` for "增加后确认"/"修改后确认".
    void Save(bool quit);
    int EntryCounter() const { return m_counter; }
    /// Run after every save: the view requeries its grid.
    std::function<void()> AfterSave;

    QDateEdit *datDate;
    QComboBox *cboFromKind, *cboToKind;
    NumberBox *txtMoney;
    QLineEdit *txtNote;
    /// The 重复 boxes; the rule is kept in the table transrepeat.
    RepeatEditor *panRepeat;
    QComboBox *cboRepeat;
    QPushButton *btnSaveQuit, *btnSaveRecord, *btnClose;

private:
    void build();
    void prepareAdd();
    void prepareChange();
    void fillAccounts(bool selectFirst);
    /// Leaving "转出" or "转入": a name no account can have is refused, a new
    /// account joins the list.
    void leaveAccount(QComboBox *box);
    /// Why `name` cannot name an account (a quote, AccountName's rules); empty when it can.
    QString accountProblem(const QString &name);
    /// The box's text, trimmed, joins the account list when it is new; both
    /// boxes then offer it. False when the list could not be written.
    bool joinAccountList(QComboBox *box);
    /// In change mode, `name` is the account the record holds in that box.
    bool keptAsStored(QComboBox *box, const QString &name) const;
    QString listIni() const;

    ViewHost &m_host;
    TMoney &m_store;
    std::unique_ptr<WidgetInputForm> m_form;
    int m_counter = 1;
    /// The rule and date the transfer had when it was opened for change.
    RepeatRule m_oldRule;
    QDate m_oldDate;
};
