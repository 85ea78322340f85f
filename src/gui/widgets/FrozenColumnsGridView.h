#pragma once
#include "StoreGridView.h"

/// A store grid whose first columns stay in place when it scrolls sideways:
/// a second view over the same rows and selection shows those columns on top
/// of the grid's left edge and scrolls only up and down with it.
class FrozenColumnsGridView : public StoreGridView {
    Q_OBJECT
public:
    FrozenColumnsGridView(int frozenColumns, QWidget *parent = nullptr);
    /// The view that shows the fixed columns.
    QTableView *frozenView() const { return m_frozen; }
    int frozenColumns() const { return m_count; }

protected:
    void resizeEvent(QResizeEvent *e) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    void updateGeometries() override;

private:
    void syncColumns();
    void updateFrozenGeometry();
    int frozenWidth() const;

    QTableView *m_frozen;
    int m_count;
};
