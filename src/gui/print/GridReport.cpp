#include "GridReport.h"

#include "money/NumberFormat.h"
#include "store/ResultSet.h"
#include "store/StoreGrid.h"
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
constexpr int kSampleHead = 200, kSampleSpread = 800;
} // namespace

GridReport::GridReport(const StoreGridView *view, QString title, QDateTime printTime)
    : m_view(view), m_title(std::move(title)), m_printTime(std::move(printTime))
{
    const StoreGrid *grid = view->grid();
    const QAbstractItemModel *model = view->model();
    const QHeaderView *header = view->horizontalHeader();
    m_rowCount = grid->rowCount();
    // The columns as the grid shows them: display order, hidden ones left out.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || logical >= grid->columnCount() || header->isSectionHidden(logical)) continue;
        Column c;
        c.data = logical;
        c.caption = model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
        c.number = !grid->column(logical).format.isEmpty();
        const QVariant align =
            m_rowCount > 0 ? model->data(model->index(0, logical), Qt::TextAlignmentRole) : QVariant();
        c.align = align.isValid() ? align.toInt() : int((c.number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        m_columns.push_back(c);
    }
    m_bands.push_back({0, int(m_columns.size()) - 1});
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
    for (const QString &f : {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun")})
        if (families.contains(f, Qt::CaseInsensitive)) return f;
    return QApplication::font().family();
}

QColor GridReport::background(int row, int data) const
{
    const QVariant v = m_view->model()->data(m_view->model()->index(row, data), Qt::BackgroundRole);
    if (!v.isValid()) return {};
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
        for (int r : sample) w = std::max(w, fm.horizontalAdvance(grid->cellText(r, c.data)));
        if (c.number && rows) {
            // The widest figure of an amount column is its largest or smallest
            // value: every row is looked at so that no figure is cut.
            double lo = 0, hi = 0;
            const int n = rows->rowCount();
            for (int r = 0; r < n; ++r) {
                if (rows->type(r, c.data) != ResultSet::Float && rows->type(r, c.data) != ResultSet::Integer) continue;
                const double v = rows->number(r, c.data);
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            const QString &format = grid->column(c.data).format;
            for (double v : {lo, hi})
                w = std::max(w, fm.horizontalAdvance(FormatAmount(Amount::fromDouble(v), format)));
        } else {
            w = std::min(w, cap);
        }
        widths[i] = std::ceil(w + 2 * m_pad);
    }
}

void GridReport::layout(QPaintDevice *device, const QRectF &sheet)
{
    m_sheet = sheet;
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
    // pages of its own beside the first.
    m_bands.clear();
    double used = 0;
    int first = 0;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        m_columns[i].width = std::min(widths[i], m_content.width());
        if (used + m_columns[i].width > m_content.width() && int(i) > first) {
            m_bands.push_back({first, int(i) - 1});
            first = int(i);
            used = 0;
        }
        used += m_columns[i].width;
    }
    m_bands.push_back({first, int(m_columns.size()) - 1});

    const QFontMetricsF fm(m_body, device);
    m_rowHeight = std::ceil(fm.height() + 0.8 * m_mm);
    m_headerHeight = m_rowHeight;
    m_titleHeight = std::ceil(QFontMetricsF(m_titleFont, device).height() + 2.5 * m_mm);
    m_rowsPerPage = std::max(1, int((m_content.height() - m_titleHeight - m_headerHeight) / m_rowHeight));
    m_rowPages = std::max(1, (m_rowCount + m_rowsPerPage - 1) / m_rowsPerPage);
}

void GridReport::paintPage(QPainter &p, int page) const
{
    const int bandIndex = page % int(m_bands.size());
    const int rowPage = page / int(m_bands.size());
    const Band band = m_bands[size_t(bandIndex)];
    const int firstRow = rowPage * m_rowsPerPage;
    const int lastRow = std::min(m_rowCount, firstRow + m_rowsPerPage); // one past
    const StoreGrid *grid = m_view->grid();

    p.save();
    p.setPen(Qt::black);
    // Title.
    p.setFont(m_titleFont);
    p.drawText(QRectF(m_content.left(), m_content.top(), m_content.width(), m_titleHeight),
               Qt::AlignHCenter | Qt::AlignTop, m_title);

    double width = 0;
    for (int i = band.first; i <= band.last; ++i) width += m_columns[size_t(i)].width;
    const double left = m_content.left();
    double y = m_content.top() + m_titleHeight;

    // Column captions.
    p.setFont(m_bold);
    p.fillRect(QRectF(left, y, width, m_headerHeight), kHeaderFill);
    double x = left;
    for (int i = band.first; i <= band.last; ++i) {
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
        for (int i = band.first; i <= band.last; ++i) {
            const Column &c = m_columns[size_t(i)];
            const QColor bg = background(r, c.data);
            if (bg.isValid()) p.fillRect(QRectF(x, y, c.width, m_rowHeight), bg);
            QString text = grid->cellText(r, c.data);
            const double room = c.width - 2 * m_pad;
            if (!c.number && fm.horizontalAdvance(text) > room) text = fm.elidedText(text, Qt::ElideRight, room);
            p.drawText(QRectF(x + m_pad, y, room, m_rowHeight), c.align | Qt::AlignVCenter, text);
            x += c.width;
        }
    }
    const double bottom = y;
    QList<QLineF> lines;
    lines << QLineF(left, bodyTop - m_headerHeight, left + width, bodyTop - m_headerHeight);
    for (double ly = bodyTop; ly <= bottom + 0.5; ly += m_rowHeight) lines << QLineF(left, ly, left + width, ly);
    x = left;
    lines << QLineF(x, bodyTop - m_headerHeight, x, bottom);
    for (int i = band.first; i <= band.last; ++i) {
        x += m_columns[size_t(i)].width;
        lines << QLineF(x, bodyTop - m_headerHeight, x, bottom);
    }
    QPen pen(kLine);
    pen.setWidthF(std::max(1.0, 0.1 * m_mm));
    p.setPen(pen);
    p.drawLines(lines);

    // Print time and page number below the rows, in the bottom margin.
    p.setPen(Qt::black);
    p.setFont(m_footer);
    const QRectF foot(m_content.left(), m_content.bottom() + 3 * m_mm, m_content.width(), 6 * m_mm);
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
    layout(&printer, printer.paperRect(QPrinter::DevicePixel));
    int from = 1, to = pageCount();
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(1, printer.fromPage());
        to = std::min(pageCount(), printer.toPage() > 0 ? printer.toPage() : pageCount());
    }
    const int total = std::max(0, to - from + 1);
    for (int page = from; page <= to; ++page) {
        if (page > from) printer.newPage();
        paintPage(p, page - 1);
        if (progress && !progress(page - from + 1, total)) {
            printer.abort();
            p.end();
            return false;
        }
    }
    return p.end();
}
