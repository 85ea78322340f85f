/*
 * Supplies the shared behaviour of every page, delegating to the subclass's store, grid and codes:
 * activation, delete, double-click editing, record lookup, and the date label and print frame
 * defaults.
 */
#include "View.h"

#include "app/TMain.h"
#include "print/GridReport.h"
#include "store/StoreGrid.h"
#include "store/TMoney.h"
#include "widgets/MessageService.h"
#include "widgets/StoreGridView.h"

View::View(ViewHost &host, QWidget *parent) : QWidget(parent), m_host(host) {}

void View::activateAs(int code)
{
    // The code is stored before the frame is told, so `currentCode()` already returns `code` while
    // the host activates the page.
    m_code = code;
    m_host.activate(this, code, captionSuffix(code));
}

bool View::changeAvailable() const
{
    const StoreGridView *g = gridView();
    return hasEntryDialog() && g && g->grid()->rowCount() > 0;
}

void View::deleteSelected()
{
    TMoney *s = store();
    StoreGridView *view = gridView();
    StoreGrid *g = view ? view->grid() : nullptr;
    // Nothing happens without a store, a grid, an entry dialog, or a selected row.
    if (!s || !g || !hasEntryDialog() || g->currentRow() < 0) return;
    const int row = g->currentRow();
    // The view-specific question comes first; the id is then read from column 0 and the common
    // question follows.
    if (!confirmDelete(row)) return;
    const int id = int(g->cellValue(row, 0).toLongLong());
    if (!Messages::question(this, QStringLiteral("请确认是否要删除该记录？"))) return;
    // The delete and the requery run together inside the host's guard; the success message appears
    // only when the guard reports success.
    const bool ok = m_host.guard([&] {
        s->DeleteById(id);
        requery();
    });
    if (!ok) return;
    Messages::information(this, QStringLiteral("记录已经删除"));
}

bool View::showsTable(const QString &table) const
{
    const TMoney *s = store();
    // A store with no table name never matches, and the names are compared without regard to case.
    return s && !s->TableName.isEmpty() && s->TableName.compare(table, Qt::CaseInsensitive) == 0;
}

bool View::showRecord(qlonglong id)
{
    const int code = codes().value(0);
    // When the page already shows its first code, a requery keeps the panes and figures current;
    // otherwise the view is opened.
    if (m_host.app().CurrentView == code && currentCode() == code) requery();
    else open(code);
    // An id of 0 is never searched for, so the result is false.
    return id != 0 && selectRecord(id);
}

bool View::selectRecord(qlonglong id)
{
    StoreGridView *view = gridView();
    StoreGrid *g = view ? view->grid() : nullptr;
    if (!g) return false;
    const int idCol = g->columnIndex(QStringLiteral("id"));
    if (idCol < 0) return false;
    for (int row = 0; row < g->rowCount(); ++row) {
        if (g->cellValue(row, idCol).toLongLong() != id) continue;
        // The selection stays in the current column if there is one, and in column 0 otherwise.
        const QModelIndex at = view->model()->index(row, view->currentIndex().isValid() ? view->currentIndex().column() : 0);
        view->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        view->scrollTo(at);
        g->setCurrentRow(row);
        return true;
    }
    return false;
}

void View::doubleClicked()
{
    if (!editOnDoubleClick()) return;
    TMoney *s = store();
    bool any = false;
    // Counting rows runs in the guard; a failure or an empty table leaves `any` false, so the edit
    // does not start.
    m_host.guard([&] { any = s && s->CountRows(s->TableName) > 0; });
    if (any) m_host.editRecord();
}

void View::connectGrid(StoreGridView *grid)
{
    connect(grid, &StoreGridView::cellDoubleClicked, this, [this] { doubleClicked(); });
}

ReportFrame View::printFrame(const ReportFrame &shown) const { return shown; }

ReportFrame View::allRecordsFrame(const QString &totals)
{
    ReportFrame frame;
    frame.period = QStringLiteral("日期：全部");
    frame.totals = totals;
    return frame;
}

QString LedgerRangeLabel(const TMoney &ledger)
{
    if (ledger.QueryKind == QueryAll) return QStringLiteral("日期：全部");
    const QString b = ledger.BeginDate.toString(QStringLiteral("yyyy-MM-dd"));
    const QString e = ledger.EndDate.toString(QStringLiteral("yyyy-MM-dd"));
    // Equal dates give the single date; otherwise the range reads "从2024-01-01到2024-01-31".
    return b == e ? b : QStringLiteral("从") + b + QStringLiteral("到") + e;
}
