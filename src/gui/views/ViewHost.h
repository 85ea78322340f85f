#pragma once
#include <QString>

#include <functional>

class QAction;
class QWidget;
class TMain;
class TMoney;
class TUser;
class View;

/// What a view, and the entry dialog it shows, may ask of the main window.
/// Views never see the main window itself: only this narrow host.
class ViewHost {
public:
    virtual ~ViewHost() = default;

    /// The application record (folders, title, the current view code).
    virtual TMain &app() = 0;
    /// The logged-in user (folder and settings files).
    virtual TUser &user() = 0;
    /// The main window: parent of dialogs and floating panels, owner of the
    /// views' keyboard shortcuts.
    virtual QWidget *frame() = 0;
    /// A command the frame shares between views (actInsertRecord,
    /// actEditRecord, actDeleteRecord …), for a view's toolbar; null if unknown.
    virtual QAction *sharedAction(const QString &name) = 0;

    /// Shows `view`'s page as the current view under `code` and sets the
    /// window caption to the application title followed by `captionSuffix`.
    virtual void activate(View *view, int code, const QString &captionSuffix) = 0;
    /// Refreshes the total panes, the date label and the balance from the
    /// current view, then the availability of change and delete.
    virtual void refreshPanes() = 0;
    /// The "close the range panels" broadcast: every view hides its floating panels.
    virtual void closeRangePanels() = 0;
    /// Runs the shared change command on the current view (double-click).
    virtual void editRecord() = 0;
    /// Runs `f`; a refused statement or settings write is reported in the
    /// application's error box and false is returned.
    virtual bool guard(const std::function<void()> &f) = 0;
    /// A short text in the status bar's message pane.
    virtual void showStatus(const QString &text) = 0;
    /// The shared store that serves `table` ("price" …), or null: a dialog
    /// that also writes another table (the ledger's price panel) reaches it here.
    virtual TMoney *sharedStore(const QString &table) { (void)table; return nullptr; }
    /// Shows the view of record table `table` with record `id` selected (id
    /// 0: the view alone). False when no view shows the table or the record
    /// is not among its rows. A host without views shows nothing.
    virtual bool showRecord(const QString &table, qlonglong id)
    {
        (void)table;
        (void)id;
        return false;
    }
};
