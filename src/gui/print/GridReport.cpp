/*
 * Prints a StoreGridView's rows as a paged A4 table. The constructor takes the columns in the
 * header's display order and leaves out hidden ones and, when there are rows, non-key columns
 * empty in every row. It also notes each column's caption, alignment and whether it holds figures.
 * layout must run before paintPage: it measures widths, picks the body size, splits the columns
 * into bands that fit the width and works out rows per page. Pages advance band by band within
 * each slice of rows, and print drives paintPage over the printer's page range.
 */
#include "GridReport.h"

#include "money/NumberFormat.h"
#include "store/ResultSet.h"
#include "store/StoreGrid.h"
#include "widgets/FrozenColumnsGridView.h"
#include "widgets/GridModel.h"
#include "widgets/StoreGridView.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace {
const QColor kHeaderFill(0xE8, 0xE8, 0xE8);
const QColor kLine(0x80, 0x80, 0x80);
constexpr double kTitlePoints = 14;
constexpr double kTextColumnCapMm = 45; // a long note is shortened beyond this
// The first 200 rows are always measured, then about 800 more evenly stepped. A 10 000-row grid
// gets step 10000/800 = 12, so rows 200, 212, 224 and so on are measured.
constexpr int kSampleHead = 200, kSampleSpread = 800;
} // namespace

namespace {
// True when the cell shows nothing: no value, or an empty text.
bool emptyCell(const ResultSet &rows, int row, int col)
{
    const ResultSet::CellType t = rows.type(row, col);
    return t == ResultSet::Null || (t == ResultSet::Text && rows.textBytes(row, col).empty());
}
} // namespace

GridReport::GridReport(const StoreGridView *view, QString title, QDateTime printTime, ReportFrame frame)
    : m_view(view), m_title(std::move(title)), m_printTime(std::move(printTime)), m_frame(std::move(frame))
{
    const StoreGrid *grid = view->grid();
    const QAbstractItemModel *model = view->model();
    const QHeaderView *header = view->horizontalHeader();
    const std::shared_ptr<const ResultSet> rows = grid->rows();
    m_rowCount = grid->rowCount();
    // The key columns: the grid's fixed columns, else its number and date.
    const auto *frozen = dynamic_cast<const FrozenColumnsGridView *>(view);
    int fixedLeft = frozen ? frozen->frozenColumns() : 0;
    // Empty in every row: no value or an empty text in each.
    auto emptyColumn = [&](int col) {
        // A negative column index counts as empty, so noCurrency then holds whenever there are
        // rows.
        if (col < 0) return true;
        for (int r = 0; r < m_rowCount; ++r)
            if (!emptyCell(*rows, grid->sourceRow(r), col)) return false;
        return true;
    };
    // Without a foreign currency in any row, its rate and amount (zeros) are unused too.
    const bool noCurrency = rows && m_rowCount > 0 && emptyColumn(grid->columnIndex(QStringLiteral("currencymark")));
    auto currencyFigure = [](const QString &field) {
        return field == QStringLiteral("exchangerate") || field == QStringLiteral("foreigncurrency");
    };
    // The columns as the grid shows them: display order, hidden ones left out,
    // and those empty in every row too (unused marks, an unused currency).
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || logical >= grid->columnCount() || header->isSectionHidden(logical)) continue;
        Column c;
        c.data = logical;
        c.caption = model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
        // A column with a format string counts as a figure: right-aligned by default, measured
        // over all rows and never elided.
        c.number = !grid->column(logical).format.isEmpty();
        const QString field = grid->column(logical).field;
        // With frozen columns, the first fixedLeft visible columns in display order are keys;
        // hidden ones were skipped above and use up no count. Without frozen columns, id and date
        // are the keys.
        c.key = frozen ? fixedLeft-- > 0 : (field == QStringLiteral("id") || field == QStringLiteral("date"));
        // Key columns are always kept; with no rows nothing is dropped. Dropped captions are
        // collected in m_emptyCaptions.
        if (!c.key && rows && m_rowCount > 0 && (emptyColumn(logical) || (noCurrency && currencyFigure(field)))) {
            m_emptyCaptions << c.caption;
            continue;
        }
        // Alignment comes from the model's first row; without rows, or when that row gives none,
        // figures align right and text aligns left.
        const QVariant align =
            m_rowCount > 0 ? model->data(model->index(0, logical), Qt::TextAlignmentRole) : QVariant();
        c.align = align.isValid() ? align.toInt() : int((c.number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        m_columns.push_back(c);
    }
    // A single band of every column until layout splits them, so bandCaptions lists all columns
    // before layout runs.
    Band all;
    for (size_t i = 0; i < m_columns.size(); ++i) all.columns.push_back(int(i));
    m_bands.push_back(all);
}

QStringList GridReport::bandCaptions(int band) const
{
    QStringList out;
    // An out-of-range band gives an empty list.
    if (band < 0 || band >= bandCount()) return out;
    for (int i : m_bands[size_t(band)].columns) out << m_columns[size_t(i)].caption;
    return out;
}

void GridReport::SetupPrinter(QPrinter &printer)
{
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setFullPage(true);
    printer.setDocName(QStringLiteral("Velora-理财账本"));
}

QString GridReport::TitleFamily()
{
    const QStringList families = QFontDatabase::families();
    // Takes the first of these families that is installed, matched case-insensitively, else the
    // application font's family.
    for (const QString &f : {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun")})
        if (families.contains(f, Qt::CaseInsensitive)) return f;
    return QApplication::font().family();
}

QColor GridReport::background(int row, int data) const
{
    const QVariant v = m_view->model()->data(m_view->model()->index(row, data), Qt::BackgroundRole);
    if (!v.isValid()) return {};
    // A brush or a colour both yield a colour; an invalid colour means no fill, which paintPage
    // checks.
    return v.canConvert<QBrush>() ? v.value<QBrush>().color() : v.value<QColor>();
}

void GridReport::measureColumns(QPaintDevice *device, const QFont &font, std::vector<double> &widths) const
{
    const QFontMetricsF fm(font, device);
    QFont bold = font;
    bold.setBold(true);
    const QFontMetricsF fb(bold, device);
    const StoreGrid *grid = m_view->grid();
    const std::shared_ptr<const ResultSet> rows = grid->rows();
    // m_mm is set by layout before this runs. At 300 dpi (11.81 px per mm) the cap is about 531
    // px.
    const double cap = kTextColumnCapMm * m_mm;

    // The rows looked at: the first ones and some spread over the whole grid.
    std::vector<int> sample;
    for (int r = 0; r < std::min(m_rowCount, kSampleHead); ++r) sample.push_back(r);
    if (m_rowCount > kSampleHead) {
        const int step = std::max(1, m_rowCount / kSampleSpread);
        for (int r = kSampleHead; r < m_rowCount; r += step) sample.push_back(r);
    }

    widths.assign(m_columns.size(), 0);
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const Column &c = m_columns[i];
        double w = fb.horizontalAdvance(c.caption);
        // The bold caption and the sampled cell texts all compete for the width.
        for (int r : sample) w = std::max(w, fm.horizontalAdvance(grid->cellText(r, c.data)));
        if (c.number && rows) {
            // The widest figure of an amount column is its largest or smallest
            // value: every row is looked at so that no figure is cut.
            double lo = 0, hi = 0;
            const int n = rows->rowCount();
            for (int r = 0; r < n; ++r) {
                // Every row of the result set is scanned, skipping cells that are neither Integer
                // nor Float. lo and hi start at zero, so the range always includes 0.
                if (rows->type(r, c.data) != ResultSet::Float && rows->type(r, c.data) != ResultSet::Integer) continue;
                const double v = rows->number(r, c.data);
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            const QString &format = grid->column(c.data).format;
            // Both extremes are formatted as the grid formats them, because a negative value's
            // sign can make it wider than the largest positive one.
            for (double v : {lo, hi})
                w = std::max(w, fm.horizontalAdvance(FormatAmount(Amount::fromDouble(v), format)));
        } else {
            // Text columns stop at 45 mm; paintPage elides whatever is longer.
            w = std::min(w, cap);
        }
        // Padding on both sides, rounded up. For example, 20.3 px of text plus 2 × 9.45 px of
        // padding at 300 dpi gives ceil(39.2) = 40.
        widths[i] = std::ceil(w + 2 * m_pad);
    }
}

void GridReport::layout(QPaintDevice *device, const QRectF &sheet)
{
    m_sheet = sheet;
    // Pixels per millimetre from the horizontal dpi: 300 dpi gives 11.81.
    m_mm = device->logicalDpiX() / 25.4;
    m_pad = 0.8 * m_mm;
    m_content = sheet.adjusted(kMarginLeft * m_mm, kMarginTop * m_mm, -kMarginRight * m_mm, -kMarginBottom * m_mm);

    const QString family = QApplication::font().family();
    std::vector<double> widths;
    // 10 pt when the columns fit the width, else smaller down to 9 pt.
    for (double points : {kBodyPoints, kSmallestPoints}) {
        m_bodyPoints = points;
        m_body = QFont(family);
        m_body.setPointSizeF(points);
        measureColumns(device, m_body, widths);
        double total = 0;
        for (double w : widths) total += w;
        if (total <= m_content.width()) break;
    }
    m_bold = m_body;
    m_bold.setBold(true);
    m_footer = QFont(family);
    m_footer.setPointSizeF(kSmallestPoints);
    m_titleFont = QFont(TitleFamily());
    m_titleFont.setPointSizeF(kTitlePoints);
    m_titleFont.setBold(true);

    // Columns that do not fit continue in further bands, each printed on
    // pages of its own beside the first and each led by the key columns.
    m_bands.clear();
    double keyWidth = 0;
    for (Column &c : m_columns) {
        // A column wider than the content is cut to the content width so it can sit in one band.
        // Its index comes from the element's position in the vector.
        c.width = std::min(widths[size_t(&c - m_columns.data())], m_content.width());
        if (c.key) keyWidth += c.width;
    }
    // Keys wider than half the sheet would leave no room: then they print once.
    const bool repeatKeys = keyWidth <= m_content.width() / 2;
    Band band;
    double used = 0;
    bool own = false; // the band holds a column of its own, not only repeated keys
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const double w = m_columns[i].width;
        // own blocks a break until the band holds a column of its own, so no band ends up with
        // only keys. With 180 mm of room and widths 20 (key), 100, 70, 50, the bands are {20, 100}
        // and {20, 70, 50}.
        if (own && used + w > m_content.width()) {
            m_bands.push_back(band);
            band = Band();
            used = 0;
            own = false;
            // Only key columns before column i are repeated.
            if (repeatKeys)
                for (size_t k = 0; k < i; ++k)
                    if (m_columns[k].key) {
                        band.columns.push_back(int(k));
                        used += m_columns[k].width;
                    }
        }
        band.columns.push_back(int(i));
        used += w;
        own = true;
    }
    m_bands.push_back(band);

    const QFontMetricsF fm(m_body, device);
    m_rowHeight = std::ceil(fm.height() + 0.8 * m_mm);
    m_headerHeight = m_rowHeight;
    m_titleHeight = std::ceil(QFontMetricsF(m_titleFont, device).height() + 2.5 * m_mm);
    // The period under the title, in the body's size.
    m_periodHeight = m_frame.period.isEmpty() ? 0 : std::ceil(QFontMetricsF(m_footer, device).height() + 1.5 * m_mm);
    // The period's height is counted inside the title height; paintPage subtracts it back to place
    // the title and the period.
    m_titleHeight += m_periodHeight;
    // At least one row per page even when title and header leave no room. For example, (2500 − 120
    // − 60) / 60 gives 38 rows, so 100 rows need 3 row pages, and 0 rows still need 1.
    m_rowsPerPage = std::max(1, int((m_content.height() - m_titleHeight - m_headerHeight) / m_rowHeight));
    m_rowPages = std::max(1, (m_rowCount + m_rowsPerPage - 1) / m_rowsPerPage);
}

void GridReport::paintPage(QPainter &p, int page) const
{
    // The band index changes fastest. With 2 bands, pages 0 and 1 show the first row slice in
    // bands 0 and 1, and page 2 shows the next slice in band 0.
    const int bandIndex = page % int(m_bands.size());
    const int rowPage = page / int(m_bands.size());
    const Band &band = m_bands[size_t(bandIndex)];
    const int firstRow = rowPage * m_rowsPerPage;
    const int lastRow = std::min(m_rowCount, firstRow + m_rowsPerPage); // one past
    const StoreGrid *grid = m_view->grid();

    p.save();
    p.setPen(Qt::black);
    // Title.
    p.setFont(m_titleFont);
    p.drawText(QRectF(m_content.left(), m_content.top(), m_content.width(), m_titleHeight - m_periodHeight),
               Qt::AlignHCenter | Qt::AlignTop, m_title);
    if (!m_frame.period.isEmpty()) {
        p.setFont(m_footer);
        p.drawText(QRectF(m_content.left(), m_content.top() + m_titleHeight - m_periodHeight - 1.5 * m_mm,
                          m_content.width(), m_periodHeight),
                   Qt::AlignHCenter | Qt::AlignTop, m_frame.period);
    }

    double width = 0;
    for (int i : band.columns) width += m_columns[size_t(i)].width;
    const double left = m_content.left();
    double y = m_content.top() + m_titleHeight;

    // Column captions.
    p.setFont(m_bold);
    // The header fill spans only this band's columns.
    p.fillRect(QRectF(left, y, width, m_headerHeight), kHeaderFill);
    double x = left;
    for (int i : band.columns) {
        const Column &c = m_columns[size_t(i)];
        p.drawText(QRectF(x + m_pad, y, c.width - 2 * m_pad, m_headerHeight), Qt::AlignCenter, c.caption);
        x += c.width;
    }
    const double bodyTop = y + m_headerHeight;

    // Rows: backgrounds first, then the texts, then the lines.
    p.setFont(m_body);
    const QFontMetricsF fm(m_body, p.device());
    y = bodyTop;
    for (int r = firstRow; r < lastRow; ++r, y += m_rowHeight) {
        x = left;
        for (int i : band.columns) {
            const Column &c = m_columns[size_t(i)];
            const QColor bg = background(r, c.data);
            if (bg.isValid()) p.fillRect(QRectF(x, y, c.width, m_rowHeight), bg);
            QString text = grid->cellText(r, c.data);
            const double room = c.width - 2 * m_pad;
            // Only text is elided with an ellipsis; figures print unshortened.
            if (!c.number && fm.horizontalAdvance(text) > room) text = fm.elidedText(text, Qt::ElideRight, room);
            p.drawText(QRectF(x + m_pad, y, room, m_rowHeight), c.align | Qt::AlignVCenter, text);
            x += c.width;
        }
    }
    // After the loop, y is the bottom edge of the last row on this page.
    const double bottom = y;
    QList<QLineF> lines;
    lines << QLineF(left, bodyTop - m_headerHeight, left + width, bodyTop - m_headerHeight);
    // One line per row boundary. The 0.5 allowance keeps the last line despite rounding in the
    // sums, and a page with no rows gets one line under the header.
    for (double ly = bodyTop; ly <= bottom + 0.5; ly += m_rowHeight) lines << QLineF(left, ly, left + width, ly);
    x = left;
    lines << QLineF(x, bodyTop - m_headerHeight, x, bottom);
    for (int i : band.columns) {
        x += m_columns[size_t(i)].width;
        lines << QLineF(x, bodyTop - m_headerHeight, x, bottom);
    }
    QPen pen(kLine);
    // At least one pixel wide, otherwise 0.1 mm.
    pen.setWidthF(std::max(1.0, 0.1 * m_mm));
    p.setPen(pen);
    p.drawLines(lines);

    // Print time and page number below the rows, in the bottom margin.
    p.setPen(Qt::black);
    p.setFont(m_footer);
    // The panes' totals first, the figures the rows add up to; then the
    // print time and the page number.
    const double line = QFontMetricsF(m_footer, p.device()).height();
    if (!m_frame.totals.isEmpty())
        p.drawText(QRectF(m_content.left(), m_content.bottom() + 1 * m_mm, m_content.width(), line),
                   Qt::AlignLeft | Qt::AlignTop, m_frame.totals);
    const QRectF foot(m_content.left(), m_content.bottom() + 2 * m_mm + line, m_content.width(), line);
    p.drawText(foot, Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("打印时间：") + m_printTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    p.drawText(foot, Qt::AlignRight | Qt::AlignTop,
               QStringLiteral("页：%1/%2").arg(page + 1).arg(pageCount()));
    p.restore();
}

bool GridReport::print(QPrinter &printer, const std::function<bool(int, int)> &progress)
{
    QPainter p;
    if (!p.begin(&printer)) return false;
    // The whole paper rectangle in device pixels is the sheet; layout takes the margins off it.
    layout(&printer, printer.paperRect(QPrinter::DevicePixel));
    int from = 1, to = pageCount();
    // A dialog range is 1-based and clamped to the pages there are; a toPage of 0 means the last
    // page. Without a range, every page prints.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(1, printer.fromPage());
        to = std::min(pageCount(), printer.toPage() > 0 ? printer.toPage() : pageCount());
    }
    // When from exceeds to, total is 0 and no page prints.
    const int total = std::max(0, to - from + 1);
    for (int page = from; page <= to; ++page) {
        // newPage only goes between pages, so no blank page leads the job.
        if (page > from) printer.newPage();
        paintPage(p, page - 1);
        // progress gets the count of pages printed so far and the total. A false answer aborts the
        // job and ends the painter.
        if (progress && !progress(page - from + 1, total)) {
            printer.abort();
            p.end();
            return false;
        }
    }
    // Ending the painter reports whether the job finished.
    return p.end();
}
