#pragma once
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QPainter;
class QPaintDevice;
class QPrinter;
class StoreGridView;

/// What a printout says about the figures beside the rows: the period shown
/// (the view's date range, "日期：全部" …) under the title, and the totals
/// of the panes ("收入: 1,234.00  支出: …") in the foot of every page.
struct ReportFrame {
    QString period;
    QString totals;
};

/// The grid report: prints the rows a grid shows, in the grid's order, with
/// its column captions, display formats, alignment and row colours, on A4
/// with margins of 7 mm (left, right, top) and 15 mm (bottom). Every page
/// carries the title and the period, the column captions, and below the rows
/// the panes' totals, the print time ("打印时间：") and the page number
/// ("页："). Body text is 10 pt, made smaller down to 9 pt when the columns
/// do not fit the width; columns that still do not fit continue on further
/// pages beside the first ones, each of which repeats the grid's key columns
/// (its fixed columns, or 序号 and 日期) so that every figure has its row.
/// Columns empty in every row are left out.
///
/// Pages are painted one at a time, each from the grid's rows in hand, so a
/// grid of any length costs only the pages actually painted.
class GridReport {
public:
    static constexpr double kMarginLeft = 7, kMarginRight = 7, kMarginTop = 7, kMarginBottom = 15; // mm
    static constexpr double kBodyPoints = 10, kSmallestPoints = 9;

    GridReport(const StoreGridView *view, QString title, QDateTime printTime, ReportFrame frame = {});

    /// A4 portrait, the whole sheet addressed (the report keeps its own margins).
    static void SetupPrinter(QPrinter &printer);
    /// The font family of the title: 宋体 where installed, else the body's.
    static QString TitleFamily();

    /// Lays the report out for pages of `device` (its full sheet in device pixels).
    void layout(QPaintDevice *device, const QRectF &sheet);
    int pageCount() const { return m_rowPages * int(m_bands.size()); }
    /// The body font size the layout chose (points).
    double bodyPoints() const { return m_bodyPoints; }
    /// Number of column bands (pages side by side for one block of rows).
    int bandCount() const { return int(m_bands.size()); }
    int rowsPerPage() const { return m_rowsPerPage; }
    /// The captions printed on the pages of band `band`, left to right.
    QStringList bandCaptions(int band) const;
    /// The captions of the columns left out because every row is empty there.
    const QStringList &emptyColumns() const { return m_emptyCaptions; }
    /// Where row `row` (0-based on its page) of a page lies, in device pixels.
    QRectF rowRect(int row) const
    {
        return {m_content.left(), m_content.top() + m_titleHeight + m_headerHeight + row * m_rowHeight,
                m_content.width(), m_rowHeight};
    }

    /// Paints page `page` (0-based) of the layout.
    void paintPage(QPainter &p, int page) const;

    /// Prints on `printer` (already set up and laid out by this call) the
    /// pages of its page range, or all. `progress(done, total)` is asked after
    /// every page; false cancels the job. Returns false when cancelled or the
    /// printer refused.
    bool print(QPrinter &printer, const std::function<bool(int done, int total)> &progress = {});

private:
    struct Column {
        int data;          // data column of the grid
        QString caption;
        int align;         // Qt alignment flags
        bool number;
        double width = 0;  // device pixels, at the body size chosen
        bool key = false;  // repeated on every band
    };
    struct Band {
        std::vector<int> columns; // indexes into m_columns, left to right
    };

    void measureColumns(QPaintDevice *device, const QFont &font, std::vector<double> &widths) const;
    QColor background(int row, int data) const;

    const StoreGridView *m_view;
    QString m_title;
    QDateTime m_printTime;
    ReportFrame m_frame;
    QStringList m_emptyCaptions;
    std::vector<Column> m_columns;
    std::vector<Band> m_bands;
    QRectF m_sheet, m_content;
    QFont m_body, m_bold, m_titleFont, m_footer;
    double m_bodyPoints = kBodyPoints;
    double m_rowHeight = 0, m_headerHeight = 0, m_titleHeight = 0, m_periodHeight = 0, m_pad = 0, m_mm = 1;
    int m_rowsPerPage = 1;
    int m_rowPages = 1;
    int m_rowCount = 0;
};
