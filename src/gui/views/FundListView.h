#pragma once
#include "View.h"

class QLabel;
class QTabWidget;
class QTableView;
class QToolBar;
class FundTableModel;

/// The fund list view (page tabFundList): the nine fund lists of the fund
/// server on the pages of pageFundlist, one at a time in grdFundList with the
/// date of the lists held; a double-click (or Enter) on a fund fetches its
/// recent NAVs into grdFundDetail. It has no table and no entry dialog.
class FundListView : public View {
    Q_OBJECT
public:
    FundListView(ViewHost &host, QWidget *parent);

    QList<int> codes() const override { return {ViewFundList}; }
    QString openCommand() const override { return QStringLiteral("actFundList"); }
    TMoney *store() const override { return nullptr; }
    StoreGridView *gridView() const override { return nullptr; }
    QString captionSuffix(int) const override { return QStringLiteral("-基金列表"); }
    void open(int code) override;
    void requery() override;
    ViewPanes panes() override { return {}; }

    /// Shows list `n` (the page of that number).
    void ShowPage(int n);
    /// Fetches and shows the recent NAVs of the fund in display row `row`.
    void ShowDetails(int row);

    QToolBar *toolbarFundList;
    QTabWidget *pageFundlist;
    QTableView *grdFundList, *grdFundDetail;
    FundTableModel *fundListModel, *fundDetailModel;
    QLabel *lblFundListDate, *lblFundName, *lblFundNote;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_showing = false;
    QString m_openStatus; ///< what the opening's download said, while it opens
};
