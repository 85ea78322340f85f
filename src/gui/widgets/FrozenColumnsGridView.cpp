/*
 * Keeps the leading columns of a store grid in place while the rest scroll sideways, by laying a
 * second table view over the grid's left edge. Both views share one model and one selection model,
 * and their vertical scroll bars drive each other, so rows and selection line up. Which columns
 * the overlay hides, their widths and their order are worked out again from the grid's header
 * after a column move, a model reset or a change to the store's columns; the overlay's geometry is
 * recomputed after each resize or header layout.
 */
#include "FrozenColumnsGridView.h"

#include "GridModel.h"
#include "store/StoreGrid.h"

#include <QHeaderView>
#include <QScrollBar>

FrozenColumnsGridView::FrozenColumnsGridView(int frozenColumns, QWidget *parent)
    : StoreGridView(parent), m_count(frozenColumns)
{
    m_frozen = new QTableView(this);
    m_frozen->setObjectName(QStringLiteral("frozenColumns"));
    // Sharing the model and the selection model means a row picked in either view is selected in
    // both.
    m_frozen->setModel(model());
    m_frozen->setSelectionModel(selectionModel());
    m_frozen->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_frozen->setSelectionMode(QAbstractItemView::SingleSelection);
    m_frozen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The overlay never takes focus, so keyboard movement stays in the main grid, whose moveCursor
    // and scrollTo deal with the fixed columns.
    m_frozen->setFocusPolicy(Qt::NoFocus);
    m_frozen->setWordWrap(false);
    m_frozen->verticalHeader()->hide();
    m_frozen->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_frozen->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    m_frozen->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_frozen->horizontalHeader()->setHighlightSections(false);
    m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_frozen->setStyleSheet(QStringLiteral("QTableView { border: none; }"));
    // Drawn above the grid's cells, below its scroll bars.
    viewport()->stackUnder(m_frozen);
    m_frozen->show();

    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        m_frozen->setColumnWidth(logical, size);
        updateFrozenGeometry();
    });
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { syncColumns(); });
    // The two bars are linked both ways; QAbstractSlider emits valueChanged only when the value
    // really changes, so the pair settles instead of looping.
    connect(m_frozen->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(), &QAbstractSlider::setValue);
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, m_frozen->verticalScrollBar(), &QAbstractSlider::setValue);
    connect(model(), &QAbstractItemModel::modelReset, this, [this] { syncColumns(); });
    connect(grid(), &StoreGrid::columnsChanged, this, [this] { syncColumns(); });
    connect(m_frozen, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &i) { emit cellDoubleClicked(i.row(), i.column()); });
    syncColumns();
}

void FrozenColumnsGridView::syncColumns()
{
    // The fixed part shows the first columns as the grid places them.
    QHeaderView *h = horizontalHeader();
    const int columns = model()->columnCount();
    for (int c = 0; c < columns; ++c) {
        // With m_count 2, the columns at visual positions 0 and 1 stay visible in the overlay and
        // every other column is hidden there, whatever its logical number.
        const bool fixed = h->visualIndex(c) >= 0 && h->visualIndex(c) < m_count;
        m_frozen->setColumnHidden(c, !fixed);
        m_frozen->setColumnWidth(c, columnWidth(c));
        // The overlay's own header is reordered to match, otherwise a moved column would show in
        // one place on top and another underneath.
        const int at = m_frozen->horizontalHeader()->visualIndex(c);
        if (at != h->visualIndex(c) && at >= 0 && h->visualIndex(c) >= 0)
            m_frozen->horizontalHeader()->moveSection(at, h->visualIndex(c));
    }
    updateFrozenGeometry();
}

int FrozenColumnsGridView::frozenWidth() const
{
    int w = 0;
    QHeaderView *h = horizontalHeader();
    for (int v = 0; v < m_count && v < h->count(); ++v) w += columnWidth(h->logicalIndex(v));
    return w;
}

void FrozenColumnsGridView::updateFrozenGeometry()
{
    // Placed past the row header and the frame, and tall enough to take in the column header, so
    // the overlay's header covers the grid's.
    m_frozen->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), frozenWidth(),
                          viewport()->height() + horizontalHeader()->height());
    m_frozen->setVisible(model()->columnCount() > 0);
}

void FrozenColumnsGridView::resizeEvent(QResizeEvent *e)
{
    StoreGridView::resizeEvent(e);
    updateFrozenGeometry();
}

void FrozenColumnsGridView::updateGeometries()
{
    StoreGridView::updateGeometries();
    updateFrozenGeometry();
}

QModelIndex FrozenColumnsGridView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = StoreGridView::moveCursor(cursorAction, modifiers);
    // Moving left into columns hidden under the fixed part scrolls them out.
    if (cursorAction == MoveLeft && current.isValid() && horizontalHeader()->visualIndex(current.column()) >= m_count) {
        // x is in viewport coordinates: with frozenWidth 150 and the cell starting at x 100, the
        // scroll bar goes back 50 pixels, so the cell starts right at the overlay's edge.
        const int x = visualRect(current).topLeft().x();
        if (x < frozenWidth())
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + x - frozenWidth());
    }
    return current;
}

void FrozenColumnsGridView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    // The fixed columns never scroll sideways.
    if (index.isValid() && horizontalHeader()->visualIndex(index.column()) < m_count) {
        // Only the vertical part of the base scroll is kept; the horizontal position is put back,
        // so reaching a fixed column never shifts the scrolling part.
        const int h = horizontalScrollBar()->value();
        StoreGridView::scrollTo(index, hint);
        horizontalScrollBar()->setValue(h);
        return;
    }
    StoreGridView::scrollTo(index, hint);
}
