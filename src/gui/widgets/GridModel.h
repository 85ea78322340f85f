#pragma once
#include <QAbstractTableModel>
#include <QColor>

#include <functional>

class StoreGrid;

/// Presents a StoreGrid: its rows in their current order, headings from the
/// column table, cells formatted for display (the edit role keeps numbers as
/// numbers) and per-row background colours from a callback each view sets.
/// It holds no per-cell objects.
class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    /// Background of a cell: (display row, data column) → colour, or an invalid colour.
    using RowColour = std::function<QColor(int row, int column)>;

    explicit GridModel(StoreGrid *grid, QObject *parent = nullptr);
    StoreGrid *grid() const { return m_grid; }
    void setRowColour(RowColour colour) { m_colour = std::move(colour); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    StoreGrid *m_grid;
    RowColour m_colour;
};
