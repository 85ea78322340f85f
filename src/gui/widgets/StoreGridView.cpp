#include "StoreGridView.h"

#include "GridModel.h"
#include "store/ResultSet.h"
#include "store/StoreGrid.h"

#include <QHeaderView>

#include <algorithm>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

StoreGridView::StoreGridView(QWidget *parent) : QTableView(parent)
{
    m_grid = new StoreGrid(this);
    m_model = new GridModel(m_grid, this);
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setWordWrap(false);
    // Tab leaves the grid for the next control (arrows move between cells),
    // so a keyboard user is never caught in it.
    setTabKeyNavigation(false);
    // Fixed row heights keep a million rows cheap to lay out and scroll.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // Clicking a heading sorts by it; clicking it again turns the order round.
        const auto &keys = m_grid->sortKeys();
        const bool ascending = !(keys.size() == 1 && keys[0].column == section && keys[0].ascending);
        m_grid->sortBy({{section, ascending}});
        horizontalHeader()->setSortIndicatorShown(true);
        horizontalHeader()->setSortIndicator(section, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    });
    connect(m_grid, &StoreGrid::columnsChanged, this, &StoreGridView::applyColumns);
    connect(m_grid, &StoreGrid::rowsReset, this, [this] {
        horizontalHeader()->setSortIndicatorShown(false);
        syncCurrentFromGrid();
    });
    connect(m_grid, &StoreGrid::orderChanged, this, &StoreGridView::syncCurrentFromGrid);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { m_grid->setCurrentRow(current.isValid() ? current.row() : -1); });
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &i) { emit cellDoubleClicked(i.row(), i.column()); });
}

void StoreGridView::applyColumns()
{
    QHeaderView *h = horizontalHeader();
    const int defaultWidth = h->defaultSectionSize();
    for (int c = 0; c < m_grid->columnCount(); ++c) {
        const int w = m_grid->column(c).width;
        h->resizeSection(c, w > 0 ? w : defaultWidth);
    }
    const auto &order = m_grid->displayOrder();
    for (int pos = 0; pos < int(order.size()); ++pos) {
        const int from = h->visualIndex(order[size_t(pos)]);
        if (from != pos) h->moveSection(from, pos);
    }
    widenIdColumn();
    const int spare = m_spareField.isEmpty() ? -1 : m_grid->columnIndex(m_spareField);
    m_spareBase = spare >= 0 ? ownWidth(spare) : 0;
    giveSpareWidth();
}

void StoreGridView::widenIdColumn()
{
    // Record numbers of a ledger shared by several computers run to ten
    // digits: 序号 is made wide enough for the largest shown.
    const int col = m_grid->columnIndex(QStringLiteral("id"));
    const std::shared_ptr<const ResultSet> rows = m_grid->rows();
    if (col < 0 || !rows) return;
    const int rc = rows->columnIndex(QStringLiteral("id"));
    if (rc < 0) return;
    qint64 largest = 0;
    for (int r = 0; r < rows->rowCount(); ++r) largest = std::max(largest, rows->integer(r, rc));
    const int need = fontMetrics().horizontalAdvance(QString::number(largest)) + 12;
    if (need > horizontalHeader()->sectionSize(col)) horizontalHeader()->resizeSection(col, need);
}

int StoreGridView::ownWidth(int column) const
{
    // The column table's width, not the header's: the header may not hold
    // the column yet, or hold it hidden, and would answer 0.
    const int w = m_grid->column(column).width;
    return w > 0 ? w : horizontalHeader()->defaultSectionSize();
}

void StoreGridView::setSpareWidthField(const QString &field)
{
    m_spareField = field;
    const int col = m_grid->columnIndex(field);
    m_spareBase = col >= 0 ? ownWidth(col) : 0;
    giveSpareWidth();
}

void StoreGridView::giveSpareWidth()
{
    const int col = m_spareField.isEmpty() ? -1 : m_grid->columnIndex(m_spareField);
    if (col < 0 || isColumnHidden(col)) return;
    QHeaderView *h = horizontalHeader();
    int others = 0;
    for (int c = 0; c < h->count(); ++c)
        if (c != col && !h->isSectionHidden(c)) others += h->sectionSize(c);
    // Never narrower than its own width: a grid wider than the window
    // scrolls, it does not squeeze 说明 away.
    const int width = std::max({m_spareBase, ownWidth(col), viewport()->width() - others});
    if (width != h->sectionSize(col)) h->resizeSection(col, width);
}

void StoreGridView::resizeEvent(QResizeEvent *e)
{
    QTableView::resizeEvent(e);
    giveSpareWidth();
}

void StoreGridView::syncCurrentFromGrid()
{
    const int row = m_grid->currentRow();
    if (row < 0) {
        selectionModel()->clearCurrentIndex();
        return;
    }
    const QModelIndex i = m_model->index(row, currentIndex().isValid() ? currentIndex().column() : 0);
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void StoreGridView::paintEvent(QPaintEvent *e)
{
    emit aboutToPaint();
    QTableView::paintEvent(e);
}

void StoreGridView::widenColumnsToFit(int maxRows)
{
    QHeaderView *h = horizontalHeader();
    const QFontMetrics cells(font());
    const QFontMetrics heads(h->font());
    const int rows = m_grid->rowCount();
    const int head = rows > maxRows ? maxRows / 2 : rows;
    const int tail = rows > maxRows ? rows - (maxRows - head) : rows;
    auto measure = [&](int r, int c) { return cells.horizontalAdvance(m_grid->cellText(r, c)) + 10; };
    for (int c = 0; c < m_grid->columnCount(); ++c) {
        int need = heads.horizontalAdvance(m_grid->column(c).heading) + 12;
        for (int r = 0; r < head; ++r) need = std::max(need, measure(r, c));
        for (int r = tail; r < rows; ++r) need = std::max(need, measure(r, c));
        if (c == m_grid->columnIndex(m_spareField)) m_spareBase = std::max(m_spareBase, need);
        if (need > h->sectionSize(c)) h->resizeSection(c, need);
    }
    giveSpareWidth();
}

// A click on the empty space below the rows or beside the columns keeps the
// current row selected: change and delete act on a row the user can see.
void StoreGridView::mousePressEvent(QMouseEvent *e)
{
    m_pressOnEmpty = !indexAt(e->position().toPoint()).isValid();
    if (m_pressOnEmpty) {
        setFocus(Qt::MouseFocusReason);
        e->accept();
        return;
    }
    QTableView::mousePressEvent(e);
}

void StoreGridView::mouseReleaseEvent(QMouseEvent *e)
{
    if (m_pressOnEmpty) {
        m_pressOnEmpty = false;
        e->accept();
        return;
    }
    QTableView::mouseReleaseEvent(e);
}

bool StoreGridView::viewportEvent(QEvent *e)
{
    if (e->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(e);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid() && index.data(Qt::ToolTipRole).isNull()) {
            const QString text = index.data(Qt::DisplayRole).toString();
            const QRect cell = visualRect(index);
            // The cell's own margins: a text that needs more than the cell is drawn cut.
            if (fontMetrics().horizontalAdvance(text) + 8 > cell.width()) QToolTip::showText(help->globalPos(), text, viewport(), cell);
            else QToolTip::hideText();
            return true;
        }
    }
    return QTableView::viewportEvent(e);
}
