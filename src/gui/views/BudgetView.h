#pragma once
#include "View.h"

class QFrame;
class QSpinBox;
class QToolBar;
class QToolButton;
class StoreGridView;
class TfrmBudgetInput;
class TMoney;

/// The budget view (page tabBudget): the budgets of one month with what was
/// spent in each sub-category and the share of the budget used, coloured by
/// that share; the month is chosen in the floating panel panBudgetDateRange.
class BudgetView : public View {
    Q_OBJECT
public:
    BudgetView(ViewHost &host, TMoney &store, QWidget *parent);

    StoreGridView *grid() const { return grdBudget; }
    TfrmBudgetInput *entryDialog() const { return frmBudgetInput; }
    QFrame *monthPanel() const { return panBudgetDateRange; }

    // The view contract.
    QList<int> codes() const override { return {ViewBudget}; }
    QString openCommand() const override { return QStringLiteral("actFuncBudget"); }
    bool showsTable(const QString &table) const override { return table == QLatin1String("budget"); }
    bool showRecord(qlonglong id) override;
    TMoney *store() const override { return &m_store; }
    StoreGridView *gridView() const override { return grdBudget; }
    QString captionSuffix(int) const override { return QStringLiteral("-预算"); }
    void open(int code) override;
    void requery() override;
    ViewPanes panes() override;
    bool hasEntryDialog() const override { return true; }
    void runEntryDialog(int mode) override;
    void hideFloatingPanels() override;

    /// Shows the month of the two spin boxes.
    void ShowMonth();
    /// "设定显示月份": shows the month panel below its button, or hides it.
    void ToggleMonthPanel();
    /// The background of a row by its rounded percentage.
    QColor RowColour(int row) const;
    int ShownYear() const { return m_year; }
    int ShownMonth() const { return m_month; }

private:
    void buildToolbar();
    void buildMonthPanel(QWidget *floatingParent);

    TMoney &m_store;
    TfrmBudgetInput *frmBudgetInput;
    QToolBar *RzToolbar5;
    QToolButton *btnBudgetDateRange;
    StoreGridView *grdBudget;
    QFrame *panBudgetDateRange;
    QSpinBox *spinBudgetYear, *spinBudgetMonth;
    int m_year = 0, m_month = 0;
};
