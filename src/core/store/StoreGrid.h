#pragma once
#include "ResultSet.h"
#include "money/Amount.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

/// How one grid column is shown: heading, width, number format.
struct GridColumn {
    QString field;       ///< the column's field name in the query
    QString heading;     ///< shown heading; the field name unless the column table gives one
    int width = -1;      ///< pixels; -1 keeps the grid's default width
    QString format;      ///< number pattern of an amount column, empty otherwise
    bool sumInGroups = false; ///< group rows show the sum of this column
};

/// What a grid shows of a store's query: the rows in their current order, the
/// current row, and each column's heading, width, format and display position.
/// It lives in the core so the store can sort and read it without a window;
/// the gui's table model presents it.
class StoreGrid : public QObject {
    Q_OBJECT
public:
    explicit StoreGrid(QObject *parent = nullptr);

    /// Shows new rows in query order; columns get their field names back.
    void setRows(std::shared_ptr<const ResultSet> rows);
    std::shared_ptr<const ResultSet> rows() const { return m_rows; }

    int rowCount() const { return int(m_order.size()); }
    int columnCount() const { return int(m_columns.size()); }
    /// The query row shown at a display row.
    int sourceRow(int displayRow) const { return int(m_order[size_t(displayRow)]); }

    GridColumn &column(int col) { return m_columns[size_t(col)]; }
    const GridColumn &column(int col) const { return m_columns[size_t(col)]; }
    /// Data index of the column named exactly `field`, or -1.
    int columnIndex(const QString &field) const;

    /// Data columns in display order.
    const std::vector<int> &displayOrder() const { return m_display; }
    /// Moves a data column to display position `position` (from 1); the
    /// columns from there on shift right. A position past the last is ignored.
    void moveColumn(int col, int position);

    /// The text a cell shows: amounts in their format, other values as stored.
    QString cellText(int displayRow, int col) const;
    /// The raw value of a cell (numbers stay numbers).
    QVariant cellValue(int displayRow, int col) const;
    /// Exact sum of a column over all rows.
    Amount columnSum(int col) const;

    struct SortKey { int column; bool ascending; };
    /// Drops the current order and sorts by the keys (stable).
    void sortBy(const std::vector<SortKey> &keys);
    /// Sorts by field names, skipping those not in the grid.
    void sortByFields(const QStringList &fields);
    void clearSort();
    const std::vector<SortKey> &sortKeys() const { return m_sortKeys; }

    int currentRow() const { return m_current; }
    void setCurrentRow(int displayRow);

    /// Tells the presenters that headings, widths, formats or positions changed.
    void notifyColumnsChanged() { emit columnsChanged(); }

signals:
    void rowsAboutToReset();
    void rowsReset();
    void orderAboutToChange();
    void orderChanged();
    void columnsChanged();
    void currentRowChanged(int displayRow);

private:
    std::shared_ptr<const ResultSet> m_rows;
    std::vector<uint32_t> m_order;
    std::vector<GridColumn> m_columns;
    std::vector<int> m_display;
    std::vector<SortKey> m_sortKeys;
    int m_current = -1;
};

/// Gives every column of the grid its heading, width and number format from
/// the program's table of field names, moves `applyto` and `source` to their
/// display positions and applies the month-column rule.
void SetupGridColumns(StoreGrid &grid);
/// The heading a grid gives a field ("金额" for money), or the field's own
/// name when no grid shows it.
QString FieldHeading(const QString &field);
/// The display format of a field's numbers (",#0.00" for amounts), or empty.
QString FieldFormat(const QString &field);
