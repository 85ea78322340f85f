#pragma once
#include <QTableView>

class GridModel;
class StoreGrid;

/// The table view every view shows its store's rows in: widths and display
/// positions from the column table, click-to-sort headings, the current row
/// kept in the StoreGrid, and a double-click signal for editing.
class StoreGridView : public QTableView {
    Q_OBJECT
public:
    explicit StoreGridView(QWidget *parent = nullptr);
    StoreGrid *grid() const { return m_grid; }
    GridModel *gridModel() const { return m_model; }
    /// Widens every column whose heading or cells would be cut at its set
    /// width, so amounts always show whole. Of more rows than `maxRows`, the
    /// first and the last maxRows / 2 rows are measured: rows ordered by
    /// amount hold their widest amounts at either end.
    void widenColumnsToFit(int maxRows = 10000);
    /// The column of `field` (the ledger's 说明) takes the width the other
    /// columns leave free in a wide window, never less than its own width.
    void setSpareWidthField(const QString &field);

signals:
    void cellDoubleClicked(int row, int column);
    /// Emitted before a repaint, so views can read their colour settings once.
    void aboutToPaint();

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    /// A cell cut at its column's width ("12,345,6…") shows its whole text
    /// as a tool tip, so no amount is read short.
    bool viewportEvent(QEvent *e) override;

private:
    void applyColumns();
    void syncCurrentFromGrid();
    void giveSpareWidth();
    /// The width `column` has of its own (its column table width, else the default).
    int ownWidth(int column) const;
    void widenIdColumn();

    StoreGrid *m_grid;
    GridModel *m_model;
    bool m_pressOnEmpty = false;
    QString m_spareField;
    int m_spareBase = 0; ///< the width the spare-width column needs of its own
};
