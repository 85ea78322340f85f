#pragma once
#include "View.h"

#include <QDate>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class QSpinBox;
class QToolBar;
class QToolButton;
class NumberBox;
class StoreGridView;
class TfrmShouZhiInput;
class TMoney;

/// The income and expense view (page tabShouZhi): the ledger grid with its
/// date ranges, quick ranges, daily strip, note and amount searches, default
/// sort and row colours.
class ShouZhiView : public View {
    Q_OBJECT
public:
    ShouZhiView(ViewHost &host, TMoney &store, QWidget *parent);

    StoreGridView *grid() const { return grdShouZhi; }
    TfrmShouZhiInput *entryDialog() const { return frmShouZhiInput; }

    // The view contract.
    QList<int> codes() const override { return {ViewShouZhi}; }
    QString openCommand() const override { return QStringLiteral("actFuncShouZhi"); }
    TMoney *store() const override { return &m_store; }
    StoreGridView *gridView() const override { return grdShouZhi; }
    QString captionSuffix(int) const override { return QStringLiteral("-收支"); }
    void open(int) override { OpenView(); }
    void requery() override { Requery(); }
    ViewPanes panes() override;
    bool hasEntryDialog() const override { return true; }
    void runEntryDialog(int mode) override;
    void afterEntryDialog() override { AfterRecordChanged(); }
    void hideFloatingPanels() override { HideRangePanel(); }
    void loggedIn() override;
    CustomToolbar customToolbar() const override
    {
        return {toolbarShouZhi, QStringLiteral("收支工具栏自定义已经保存。")};
    }
    StoreGridView *exportGrid() const override { return grdShouZhi; }
    void settingsSaved() override { OpenView(); }

    /// Opens the view: the store on shouzhi, the query, then the range in force.
    void OpenView();
    /// Applies the range of the date boxes (or the day of the daily strip).
    void ApplyRange(bool dayMode = false);
    /// Shows all records (the search alone when it is on).
    void ShowAll();
    /// Quick ranges: 1 this month, 2 last month, 3 this year, 4 last year,
    /// 1001 … 1012 a month of the current year.
    void QuickRange(int code);
    /// The default range saved in my.ini, applied at login.
    void ApplyStartupRange();
    void HideRangePanel();
    void ToggleRangePanel();
    /// The store's query again with its conditions: columns, default order,
    /// panes and availability.
    void Requery();
    /// After the entry dialog closed: columns, order, panes, availability.
    void AfterRecordChanged();
    void RestoreToolbarLayout();

    // Daily strip.
    void ShowDayStrip();
    void DayMoved(int day);
    void DayOk();
    void DayClose();
    // Searches.
    void ToggleSearch();
    void SearchNote();
    void SearchMoney();
    void SearchClose();
    /// "默认排序".
    void SortDefault();

    /// The background of a cell by the row's kind, amount and origin.
    QColor RowColour(int row, int column) const;

protected:
    bool confirmDelete(int row) override;

private:
    void buildToolbar();
    void buildRangePanel(QWidget *floatingParent);
    void buildDayStrip();
    void buildSearchStrip();
    void spinsChanged();
    void afterQuery();
    void readColourSettings();
    void setRangeImage(bool inForce);

    TMoney &m_store;
    TfrmShouZhiInput *frmShouZhiInput;

    QToolBar *toolbarShouZhi;
    QToolButton *btnSZQueryMonth, *btnSZDateRange;
    QMenu *mnuShouZhiQueryMonth;
    StoreGridView *grdShouZhi;

    QFrame *panShouZhiDateRange;
    QSpinBox *spinShouzhiYear, *spinShouzhiMonth;
    QDateEdit *dateShouZhiBegin, *dateShouZhiEnd;

    QFrame *panShouZhiDay;
    QSlider *trackSZDay;
    QSpinBox *spinSZDayYear, *spinSZDayMonth;

    QFrame *panShouZhiSearch;
    QLineEdit *txtSZSearchNoteKeyword;
    NumberBox *txtSZSearchMoney1, *txtSZSearchMoney2;
    QComboBox *cboSZSearchMoney;
    QLabel *lblSZSearchMoney2;

    QAction *actShouZhiDateRange = nullptr;
    bool m_settingDay = false;
    bool m_showBigColor = true;
    double m_showBig = 1000;
};
