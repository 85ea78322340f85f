#pragma once
#include "View.h"

class QFrame;
class QLineEdit;
class QToolBar;
class StoreGridView;
class TfrmPriceInput;
class TMoney;

/// The goods price view (page tabPrice): the unit prices the family noted,
/// with a search by goods name in the strip panPriceSearch. It is opened once
/// at login, before the ledger, so the price table exists for the ledger's
/// entry dialog.
class PriceView : public View {
    Q_OBJECT
public:
    PriceView(ViewHost &host, TMoney &store, QWidget *parent);

    StoreGridView *grid() const { return grdPrice; }
    TfrmPriceInput *entryDialog() const { return frmPriceInput; }

    // The view contract.
    QList<int> codes() const override { return {ViewPrice}; }
    QString openCommand() const override { return QStringLiteral("actFuncPrice"); }
    bool showsTable(const QString &table) const override { return table == QLatin1String("price"); }
    bool showRecord(qlonglong id) override;
    TMoney *store() const override { return &m_store; }
    StoreGridView *gridView() const override { return grdPrice; }
    QString captionSuffix(int) const override { return QStringLiteral("-物品单价"); }
    void open(int code) override;
    void requery() override;
    ViewPanes panes() override { return {}; } // the panes and the label keep their text
    ReportFrame printFrame(const ReportFrame &shown) const override;
    bool hasEntryDialog() const override { return true; }
    void runEntryDialog(int mode) override;
    void loggedIn() override;

    /// "搜索" on the toolbar: shows the strip and puts the focus into the
    /// keyword, or hides it (a search in force stays).
    void ToggleSearch();
    /// Searches the goods names for the keyword (an empty one does nothing).
    void Search();
    /// "关闭" of the strip: hides it and shows all prices again.
    void CloseSearch();
    QColor RowColour(int row) const;

private:
    void buildToolbar();
    void buildSearchStrip();

    TMoney &m_store;
    /// The goods name searched for while the search is in force.
    QString m_searchWord;
    TfrmPriceInput *frmPriceInput;
    QToolBar *toolbarPrice;
    QFrame *panPriceSearch;
    QLineEdit *txtPriceGoodsName;
    StoreGridView *grdPrice;
};
