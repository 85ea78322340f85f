#pragma once
#include "View.h"

class QToolBar;
class TfrmFundInput;

/// The fund records view (page tabFund): the user's fund transactions in
/// grdFund, rows coloured by their operation, with add, change, delete,
/// print, the default order and the fund data download on its toolbar. The
/// first opening in a run (or after the fund list view) downloads the fund data.
class FundView : public View {
    Q_OBJECT
public:
    /// The columns the fund grid leaves out.
    static QString HiddenColumns()
    {
        return QStringLiteral("mark1,mark2,mark3,mark4,mark5,vlr,shouxufei,totalshare,avgvalue,value,marketmoney,"
                              "holdrate,hold,totalprofit");
    }

    FundView(ViewHost &host, TMoney &store, QWidget *parent);

    StoreGridView *grid() const { return grdFund; }
    TfrmFundInput *entryDialog() const { return frmFundInput; }

    QList<int> codes() const override { return {ViewFund}; }
    QString openCommand() const override { return QStringLiteral("actFuncFund"); }
    TMoney *store() const override { return &m_store; }
    StoreGridView *gridView() const override { return grdFund; }
    QString captionSuffix(int) const override { return QStringLiteral("-基金"); }
    void open(int code) override;
    void requery() override;
    ViewPanes panes() override { return {}; }
    /// All fund records: "日期：全部", no foot of the panes it keeps.
    ReportFrame printFrame(const ReportFrame &shown) const override;
    bool hasEntryDialog() const override { return true; }
    void runEntryDialog(int mode) override;
    /// A run starts without the list of all funds in memory, however the last
    /// one ended: csv2array is set back to false at login.
    void loggedIn() override;

    /// "下载数据": the fund data download.
    void DownloadData();
    /// The background of a row by its operation.
    QColor RowColour(int row) const;

    QToolBar *toolbarFund;

private:
    TMoney &m_store;
    StoreGridView *grdFund;
    TfrmFundInput *frmFundInput;
};
