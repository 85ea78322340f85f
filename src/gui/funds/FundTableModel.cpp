/*
 * Provides a read-only table model over rows of strings, and a tab bar that paints chosen tabs in
 * their own colour. setRows replaces all rows in one model reset. data serves each cell's text, a
 * background taken from the same row's return column, and right alignment for the number columns.
 * ColouredTabBar keeps index/colour pairs and paints each tab in layers: the style's shape, the
 * colour, the label, then a focus frame on the current tab.
 */
#include "FundTableModel.h"

#include <QStyleOptionTab>
#include <QStylePainter>

FundTableModel::FundTableModel(const QStringList &headings, int returnColumn, const QList<int> &numberColumns,
                               QObject *parent)
    : QAbstractTableModel(parent), m_headings(headings), m_returnColumn(returnColumn), m_numberColumns(numberColumns)
{
}

void FundTableModel::setRows(const QList<QStringList> &rows)
{
    // A reset makes attached views drop every cached row and re-read the count.
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

QColor FundTableModel::RowColour(const QString &returnText)
{
    // Any text not starting with "-", the empty text included, gets the peach colour.
    return returnText.startsWith(u'-') ? QColor(0xC0, 0xDC, 0xC0) : QColor(0xFF, 0xE4, 0xD0);
}

// A valid parent has no children, which keeps the model a flat table.
int FundTableModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int FundTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headings.size());
}

QVariant FundTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid()) return {};
    switch (role) {
    // value() turns an out-of-range row or column into an empty string, not an error.
    case Qt::DisplayRole: return text(index.row(), index.column());
    // Every cell is coloured from its own row's return column, so a whole row shares one
    // background.
    case Qt::BackgroundRole: return RowColour(text(index.row(), m_returnColumn));
    case Qt::TextAlignmentRole:
        return int((m_numberColumns.contains(index.column()) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    default: return {};
    }
}

QVariant FundTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return m_headings.value(section);
    return {};
}

void ColouredTabBar::setTabColour(int index, const QColor &colour)
{
    // The pair is appended and no earlier pair for the same index is removed; tabColour returns
    // the first match.
    m_colours.append({index, colour});
    update();
}

QColor ColouredTabBar::tabColour(int index) const
{
    for (const auto &[i, c] : m_colours)
        if (i == index) return c;
    // An invalid colour means the tab has none, and paintEvent then skips the fill.
    return {};
}

void ColouredTabBar::paintEvent(QPaintEvent *)
{
    // The style draws each tab's shape; a coloured tab gets its colour over
    // the shape (inside its frame), then the style draws its label.
    QStylePainter p(this);
    for (int i = 0; i < count(); ++i) {
        QStyleOptionTab opt;
        initStyleOption(&opt, i);
        p.drawControl(QStyle::CE_TabBarTabShape, opt);
        const QColor c = tabColour(i);
        // The fill is inset 2 px to stay inside the frame. The current tab's fill runs to the
        // bottom edge; the others stop 1 px short.
        if (c.isValid()) p.fillRect(opt.rect.adjusted(2, 2, -2, i == currentIndex() ? 0 : -1), c);
        p.drawControl(QStyle::CE_TabBarTabLabel, opt);
        if (i == currentIndex() && hasFocus()) {
            // Keyboard users see which tab the arrow keys move.
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            // The frame is the tab's text area widened by 3 px on each side and 1 px above and
            // below.
            focus.rect = style()->subElementRect(QStyle::SE_TabBarTabText, &opt, this).adjusted(-3, -1, 3, 1);
            p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }
}
