#pragma once
#include "import/BillImport.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableView;
class QTableWidget;
class TMoney;
class ViewHost;
class ImportModel;

/// The import window ("导入账单"): every line of a bill as the ledger record
/// it would become, with its status, in a grid the user corrects with the
/// entry dialog's lists and rules; the mapping rules (kept, listed, removed);
/// the earlier imports (undone as a whole). "导入" writes the kept lines in
/// one transaction.
class TfrmImport : public QDialog {
    Q_OBJECT
public:
    TfrmImport(ViewHost &host, TMoney &ledger, TMoney &trans, QWidget *parent);
    ~TfrmImport() override;

    /// The command "导入账单": asks for the file, reads it (asking for a bank
    /// statement's columns once), and shows the window. True when the ledger
    /// changed (an import, or an import undone).
    static bool Run(ViewHost &host, TMoney &ledger, TMoney &trans, QWidget *parent);

    /// Reads the bill in `path`; a refused file is reported and false returned
    /// (nothing is written). Bank statements with an unknown header ask for
    /// their columns.
    bool LoadFile(const QString &path);
    /// Shows `bill` (read from `fileName`).
    void SetBill(const Bill &bill, const QString &fileName);

    /// Writes the kept lines; false when refused or cancelled.
    bool DoImport();
    /// Keeps the corrections of the selected rows as rules.
    void KeepRules();
    /// Keeps "from now on" for the selected rows' counterparties (or their
    /// bill category with RuleField::Category): always a transfer, or always
    /// skipped. Saved with the other rules and applied at once.
    void KeepActionRule(RuleAction action, RuleField field);
    /// After a value the cell cannot take was typed into it (an amount that
    /// does not read, an account name the settings cannot hold): says why and
    /// opens the cell again with the text typed.
    void CellRefused(int row, int column, const QString &message, const QString &text);
    /// The most characters a money cell takes, as the program's amount boxes.
    static constexpr int MoneyChars = 12;
    void DeleteRule();
    /// A rule of combined conditions, from the line the user is on
    /// ("新建组合规则…"); saved with the other rules and applied at once.
    void NewRule();
    void UndoSelectedImport();
    /// Neutral lines as transfers (true) or left out.
    void SetNeutralAsTransfer(bool on);

    QList<ImportRow> &Rows() { return m_rows; }
    const ImportRules &Rules() const { return m_rules; }
    bool LedgerChanged() const { return m_changed; }
    ImportModel *Model() const { return m_model; }

    /// True when the user changed a line (a cell, or whether it is imported).
    bool HasCorrections() const;
    /// Closing without importing asks first when lines were corrected.
    void reject() override;

    /// The counts above the grid, after an edit.
    Q_INVOKABLE void summaryChanged();

    QLabel *lblBillInfo, *lblSummary;
    /// The window's own status line (rules kept, an import cancelled).
    QLabel *lblImportStatus;
    QCheckBox *chkNeutralAsTransfer, *chkKeepRules;
    QTabWidget *tabImport;
    QTableView *grdImport;
    QListWidget *lstRules;
    QTableWidget *lstImports;
    QPushButton *btnKeepRule, *btnDeleteRule, *btnNewRule, *btnUndoImport, *btnImport, *btnClose;
    QPushButton *btnRuleTransfer, *btnRuleKindTransfer, *btnRuleSkip;

private:
    void build();
    void refreshSummary();
    void refreshRules();
    void refreshImports();
    void reproposeAll();
    QList<int> selectedRows() const;
    void setStatus(const QString &text);
    QString userFolder() const;
    QString rulesFile() const;

    ViewHost &m_host;
    TMoney &m_ledger;
    TMoney &m_trans;
    ImportModel *m_model = nullptr;
    Bill m_bill;
    QString m_fileName;
    QList<ImportRow> m_rows;
    ImportRules m_rules;
    ImportLists m_lists;
    bool m_changed = false;
};
