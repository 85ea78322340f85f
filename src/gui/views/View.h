#pragma once
#include "ViewHost.h"
#include "money/Amount.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QToolBar;
struct ReportFrame;
class StoreGridView;
class TMoney;

/// View codes: the value of CurrentView while the view is shown.
enum ViewCodes {
    ViewShouZhi = 1,
    ViewSZKind = 2,
    ViewTrans = 3,
    ViewBudget = 4,
    ViewPrice = 6,
    ViewFund = 7,
    ViewFundList = 8,
    ViewMak = 200,
    ViewTransBal = 201,
    ViewTrend = 202,
};

/// What a view puts into the information panel below the pages.
struct ViewPanes {
    /// One total pane: left as it was, cleared, or its prefix ("收入: ",
    /// "支出: ") followed by the amount in ",#0.00".
    struct Total {
        enum Mode { Keep, Clear, Show } mode = Keep;
        Amount amount;
        static Total keep() { return {}; }
        static Total clear() { return {Clear, {}}; }
        static Total show(Amount a) { return {Show, a}; }
    };
    Total income;   ///< panShouru
    Total expense;  ///< panZhichu
    /// lblDateRange; no value leaves it as it was.
    std::optional<QString> dateLabel;
};

/// The date label of the views that show the ledger's range: "日期：全部"
/// while all records are shown, else "从<begin>到<end>", or the single date
/// when both are the same.
QString LedgerRangeLabel(const TMoney &ledger);

/// One page of the main window. The frame knows a view only through this
/// interface: it keeps the views in its registry, opens them from the group
/// bar, and dispatches add, change, delete, double-click, the panes and the
/// range-panel broadcast to the current one. A page may serve more than one
/// view code (transfers and account balances share a page).
class View : public QWidget {
    Q_OBJECT
public:
    View(ViewHost &host, QWidget *parent);

    /// The view codes this page serves; the first is the one the group bar opens.
    virtual QList<int> codes() const = 0;
    /// Object name of the group-bar command that opens the view (empty: none).
    virtual QString openCommand() const { return {}; }

    /// The store behind the current code, or null (a view without a table).
    virtual TMoney *store() const = 0;
    /// The grid of the current code, or null.
    virtual StoreGridView *gridView() const = 0;
    /// The caption suffix of `code` ("-收支").
    virtual QString captionSuffix(int code) const = 0;

    /// Opens the view under `code`: activates its page, points the store at
    /// the user's database, queries, sets up the grid, refreshes the panes.
    virtual void open(int code) = 0;
    /// The store's query again with its conditions, then the same grid set-up,
    /// order and panes as after opening. Every path that reopens the query
    /// (ranges, searches, saves of the entry dialog, delete) ends here.
    virtual void requery() = 0;
    /// The panes and date label for the current code.
    virtual ViewPanes panes() = 0;

    /// True when add and change work in the current code (an entry dialog).
    virtual bool hasEntryDialog() const { return false; }
    /// Shows the entry dialog modally in `mode` (1000 add, 1001 change); the
    /// dialog saves through the store and asks the view to requery after
    /// every save.
    virtual void runEntryDialog(int mode) { Q_UNUSED(mode); }
    /// After the entry dialog closed: the grid as after a query (columns,
    /// order or the view's own figures). The frame refreshes the panes.
    virtual void afterEntryDialog() { requery(); }
    /// Deletes the selected record after the questions (Ctrl+D). The default
    /// asks "请确认是否要删除该记录？" after `confirmDelete`, deletes by the
    /// first column's id, requeries and confirms.
    virtual void deleteSelected();
    /// True when double-click opens the change command in the current code.
    virtual bool editOnDoubleClick() const { return hasEntryDialog(); }

    /// Hides the view's floating panels ("close the range panels").
    virtual void hideFloatingPanels() {}

    /// True when change and delete are available: an entry dialog and a row shown.
    virtual bool changeAvailable() const;
    /// True when add is available in the current code.
    virtual bool addAvailable() const { return hasEntryDialog(); }

    /// A toolbar of the view that the user arranges (actFuncCustomToolbar),
    /// with the information shown once its layout is saved.
    struct CustomToolbar {
        QToolBar *bar = nullptr;
        QString savedMessage;
    };
    /// The view's customisable toolbar; none by default (the command does nothing).
    virtual CustomToolbar customToolbar() const { return {}; }
    /// The grid that the CSV export writes whatever view is current (the
    /// ledger's, as it shows its rows); null in every other view.
    virtual StoreGridView *exportGrid() const { return nullptr; }
    /// What a printout of the current code says beside its rows: `shown`
    /// holds the date label and the panes as they read now. A view whose
    /// label or panes speak of other rows (the ledger's range kept on a page
    /// that shows all its records) says its own period and totals.
    virtual ReportFrame printFrame(const ReportFrame &shown) const;
    /// The settings dialog saved display settings; a view that shows them
    /// reopens itself (the ledger and its large-expense colour).
    virtual void settingsSaved() {}

    /// Called for every view, in registration order, once a user logged in
    /// (toolbar layouts, default ranges, tables the view needs from the start).
    virtual void loggedIn() {}
    /// Called for every view when the main window closes.
    virtual void closing() {}

    /// The view code the page shows now (one of codes()).
    int currentCode() const { return m_code; }

    /// True when the view shows and edits the records of `table` (undo and
    /// the history window show a restored record there). The default asks
    /// the store; a view whose store opens only with the view says it itself.
    virtual bool showsTable(const QString &table) const;
    /// Shows record `id` of that table selected: opens the view under its
    /// first code (or queries again when it is shown, so panes and figures
    /// follow) and selects the row. A view with ranges or months brings the
    /// record into sight first. False when the record is not among the rows shown.
    virtual bool showRecord(qlonglong id);

protected:
    /// Selects the row of record `id` in the grid of the current code and
    /// scrolls it into sight; false when the grid does not show it.
    bool selectRecord(qlonglong id);

    /// A view-specific question before the common one (the ledger asks about
    /// mirrored records); false ends the delete.
    virtual bool confirmDelete(int row) { Q_UNUSED(row); return true; }
    /// The printout of a page that shows all its records, whatever the
    /// ledger's range: "日期：全部" and the page's own totals (none: no foot
    /// of another view's panes).
    static ReportFrame allRecordsFrame(const QString &totals = {});
    /// Records the code the page shows and tells the frame.
    void activateAs(int code);
    /// Double-click on a cell of `grid` runs the change command when the
    /// view edits on double-click and its table holds a row.
    void connectGrid(StoreGridView *grid);
    void doubleClicked();

    ViewHost &m_host;

private:
    int m_code = 0;
};
