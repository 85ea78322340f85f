#pragma once
#include "import/BillImport.h"
#include "import/ImportRules.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

/// Makes a mapping rule that combines conditions: a field that contains a
/// text, optionally a second field and text, the line's 收/支 and a range of
/// the amount; and what the rule sets (sub-category, assignee) or does
/// (skip, transfer). Starts from the line the user is on.
class TfrmImportRule : public QDialog {
    Q_OBJECT
public:
    TfrmImportRule(const ImportRow *from, const ImportLists &lists, const QString &appTitle, QWidget *parent);

    /// The rule as set (after 确定).
    ImportRule Rule() const { return m_rule; }

    QComboBox *cboRuleField, *cboRuleField2, *cboRuleDirection, *cboRuleKind, *cboRuleSubkind, *cboRuleApplyto,
        *cboRuleAction;
    QLineEdit *txtRuleText, *txtRuleText2, *txtRuleMin, *txtRuleMax;
    QPushButton *btnRuleOk, *btnRuleCancel;

    /// Checks the boxes; says what is wrong and keeps the dialog open.
    void accept() override;

private:
    const ImportLists &m_lists;
    ImportRule m_rule;
};
