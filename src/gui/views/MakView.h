#pragma once
#include "View.h"

class FrozenColumnsGridView;
class QLabel;
class QSpinBox;
class QToolBar;
class TMAK;

/// The annual analysis view (page tabMAK): one year's sub-categories of
/// expense or income against the twelve months, with the year's total and a
/// last row "小计" of the whole kind.
class MakView : public View {
    Q_OBJECT
public:
    MakView(ViewHost &host, TMAK &store, QWidget *parent);

    // The view contract.
    QList<int> codes() const override { return {ViewMak}; }
    QString openCommand() const override { return QStringLiteral("actFuncMAK"); }
    TMoney *store() const override;
    StoreGridView *gridView() const override;
    QString captionSuffix(int code) const override;
    void open(int code) override;
    /// Computes the analysis shown again for the year in the spin box.
    void requery() override;
    ViewPanes panes() override;

    /// Computes the table of `kind` ("支出" or "收入") for the year in spinMAKYear.
    void RunAnnual(const QString &kind);
    QString Kind() const { return m_kind; }
    QToolBar *toolbar() const { return RzToolbar3; }

private:
    void buildToolbar();

    TMAK &m_store;
    QToolBar *RzToolbar3;
    QSpinBox *spinMAKYear;
    QLabel *lblMAKYear;
    FrozenColumnsGridView *grdMak;
    QString m_kind = QStringLiteral("支出");
};
