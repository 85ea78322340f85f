/*
 * Adapts a StoreGrid to Qt's item views. It forwards the grid's reset and reorder signals as model
 * resets and layout changes, and reads counts, cells and headings straight from the grid on each
 * call.
 */
#include "GridModel.h"

#include "store/StoreGrid.h"

GridModel::GridModel(StoreGrid *grid, QObject *parent) : QAbstractTableModel(parent), m_grid(grid)
{
    connect(grid, &StoreGrid::rowsAboutToReset, this, [this] { beginResetModel(); });
    connect(grid, &StoreGrid::rowsReset, this, [this] { endResetModel(); });
    connect(grid, &StoreGrid::orderAboutToChange, this, [this] { emit layoutAboutToBeChanged(); });
    connect(grid, &StoreGrid::orderChanged, this, [this] { emit layoutChanged(); });
    // A change to the column table refreshes all headings and all cells rather than tracking which
    // column changed.
    connect(grid, &StoreGrid::columnsChanged, this, [this] {
        if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
        if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    });
}

int GridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_grid->rowCount();
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_grid->columnCount();
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid()) return {};
    switch (role) {
    case Qt::DisplayRole: return m_grid->cellText(index.row(), index.column());
    case Qt::EditRole: return m_grid->cellValue(index.row(), index.column());
    case Qt::BackgroundRole:
        // With no callback, or when the callback returns an invalid colour, the view's default
        // background is used.
        if (m_colour) {
            const QColor c = m_colour(index.row(), index.column());
            if (c.isValid()) return c;
        }
        return {};
    case Qt::TextAlignmentRole:
        // Alignment depends only on whether the column has a format, never on the cell's value.
        if (!m_grid->column(index.column()).format.isEmpty())
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || section >= m_grid->columnCount()) return {};
    return m_grid->column(section).heading;
}

void GridModel::sort(int column, Qt::SortOrder order)
{
    // A header click passes a single sort key: this column, with true for ascending.
    m_grid->sortBy({{column, order == Qt::AscendingOrder}});
}
