#include "TfrmChart.h"

#include "app/TChart.h"
#include "money/NumberFormat.h"
#include "settings/IniFile.h"
#include "store/ResultSet.h"
#include "store/StoreGrid.h"
#include "store/TMoney.h"
#include "widgets/MessageService.h"

#include <QAction>
#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QDir>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

namespace {

// The chart view of the window: gives the window a chance to colour the bars
// of the bar series each one its own way before a frame is drawn (the bar
// series itself knows only one fill for all its bars).
class ChartView : public QChartView {
public:
    ChartView(QChart *chart, QWidget *parent, std::function<void()> beforePaint)
        : QChartView(chart, parent), m_beforePaint(std::move(beforePaint)) {}

protected:
    void paintEvent(QPaintEvent *e) override
    {
        m_beforePaint();
        QChartView::paintEvent(e);
    }

private:
    std::function<void()> m_beforePaint;
};

// The bars of the bar series as the chart laid them out, left to right.
QList<QGraphicsRectItem *> barItems(QChart *chart)
{
    QList<QGraphicsRectItem *> bars;
    if (!chart->scene()) return bars;
    for (QGraphicsItem *item : chart->scene()->items()) {
        auto *rect = qgraphicsitem_cast<QGraphicsRectItem *>(item);
        if (!rect || !rect->parentItem()) continue;
        const QGraphicsObject *owner = rect->parentItem()->toGraphicsObject();
        if (!owner || !QByteArray(owner->metaObject()->className()).endsWith("BarChartItem")) continue;
        bars << rect;
    }
    std::stable_sort(bars.begin(), bars.end(), [](QGraphicsRectItem *a, QGraphicsRectItem *b) {
        return a->rect().center().x() < b->rect().center().x();
    });
    return bars;
}

// A bar's fill: its colour at the top, lighter towards the base.
QBrush barBrush(const QColor &c)
{
    QLinearGradient g(0, 0, 0, 1);
    g.setCoordinateMode(QGradient::ObjectBoundingMode);
    g.setColorAt(0, c);
    g.setColorAt(1, c.lighter(170));
    return g;
}

// A slice's fill: lighter at the middle of the pie, its colour at the rim.
QBrush sliceBrush(const QColor &c)
{
    QRadialGradient g(0.5, 0.5, 0.5);
    g.setCoordinateMode(QGradient::ObjectBoundingMode);
    g.setColorAt(0, c.lighter(160));
    g.setColorAt(1, c);
    return g;
}

// Labels of a category axis must differ from each other: a repeated text
// gets invisible zero-width spaces behind it.
QStringList distinctLabels(const QStringList &labels)
{
    QStringList out;
    QSet<QString> seen;
    for (QString l : labels) {
        while (seen.contains(l)) l += QChar(0x200B);
        seen.insert(l);
        out << l;
    }
    return out;
}

} // namespace

TfrmChart::TfrmChart(TChart &chart, const TMoney &analysis, const QString &chartIni, QWidget *parent)
    : QDialog(parent), m_settings(chart), m_analysis(analysis), m_chartIni(chartIni)
{
    setObjectName(QStringLiteral("frmChart"));
    setWindowTitle(QStringLiteral("Lumbrook-图表"));
    resize(734, 481);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    // The tool strip: what the chart is for once drawn — kept as a picture,
    // printed, or pasted into another program.
    toolbarChart = new QToolBar(this);
    toolbarChart->setObjectName(QStringLiteral("toolbarChart"));
    toolbarChart->setIconSize(QSize(16, 16));
    QStyle *st = style();
    auto tool = [&](const char *name, const QString &caption, QStyle::StandardPixmap icon, const QString &hint) {
        auto *a = new QAction(st->standardIcon(icon), caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        auto *b = new QToolButton(toolbarChart);
        b->setObjectName(QStringLiteral("btn") + QString::fromLatin1(name).mid(3));
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toolbarChart->addWidget(b);
        return a;
    };
    QAction *save = tool("actChartSave", QStringLiteral("保存图片"), QStyle::SP_DialogSaveButton,
                         QStringLiteral("把图表保存为PNG图片文件"));
    QAction *print = tool("actChartPrint", QStringLiteral("打印"), QStyle::SP_FileDialogContentsView,
                          QStringLiteral("打印图表"));
    QAction *copy = tool("actChartCopy", QStringLiteral("复制"), QStyle::SP_FileDialogNewFolder,
                         QStringLiteral("把图表复制到剪贴板，可以粘贴到其他程序中"));
    copy->setShortcut(QKeySequence::Copy);
    addAction(copy);
    connect(save, &QAction::triggered, this, &TfrmChart::saveImageCommand);
    connect(print, &QAction::triggered, this, &TfrmChart::printCommand);
    connect(copy, &QAction::triggered, this, &TfrmChart::CopyToClipboard);
    layout->addWidget(toolbarChart);

    m_chart = new QChart;
    m_chart->legend()->hide();
    m_chart->setAnimationOptions(QChart::NoAnimation);
    QFont title = m_chart->titleFont();
    title.setPointSize(title.pointSize() + 3);
    title.setBold(true);
    m_chart->setTitleFont(title);
    DBChart1 = new ChartView(m_chart, this, [this] { colourBars(); });
    DBChart1->setObjectName(QStringLiteral("DBChart1"));
    DBChart1->setRenderHint(QPainter::Antialiasing);
    layout->addWidget(DBChart1, 1);

    barseries1 = new QBarSeries;
    barseries1->setObjectName(QStringLiteral("barseries1"));
    barseries1->setBarWidth(0.7);
    barseries1->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    barseries1->setLabelsFormat(QStringLiteral("@value"));
    barseries1->setLabelsPrecision(15);
    pieSeries1 = new QPieSeries;
    pieSeries1->setObjectName(QStringLiteral("pieSeries1"));
    pieSeries1->setPieSize(0.75);
    lineSeries1 = new QLineSeries;
    lineSeries1->setObjectName(QStringLiteral("lineSeries1"));
    lineSeries1->setPointsVisible(false);
    lineSeries1->setPointLabelsVisible(false);
    m_chart->addSeries(barseries1);
    m_chart->addSeries(pieSeries1);
    m_chart->addSeries(lineSeries1);
    axisX = new QCategoryAxis;
    axisX->setObjectName(QStringLiteral("axisX"));
    axisX->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axisY = new QValueAxis;
    axisY->setObjectName(QStringLiteral("axisY"));
    m_chart->addAxis(axisX, Qt::AlignBottom);
    m_chart->addAxis(axisY, Qt::AlignLeft);
    for (QAbstractSeries *s : {static_cast<QAbstractSeries *>(barseries1), static_cast<QAbstractSeries *>(lineSeries1)}) {
        s->attachAxis(axisX);
        s->attachAxis(axisY);
    }
    for (QAbstractSeries *s : m_chart->series()) s->setVisible(false);
    connect(m_chart, &QChart::plotAreaChanged, this, [this] {
        updateAxisLabels();
        updateBarMarks();
        updateLineColours();
        // The bars are laid out anew after the plot area changed.
        QMetaObject::invokeMethod(this, [this] { colourBars(); }, Qt::QueuedConnection);
    });

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("panChartButtons"));
    auto *buttons = new QHBoxLayout(panel);
    buttons->setContentsMargins(0, 0, 0, 0);
    auto button = [&](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, panel);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    btnBar = button("btnBar", QStringLiteral("条形图"));
    btnPie = button("btnPie", QStringLiteral("饼状图"));
    btnLine = button("btnLine", QStringLiteral("折线图"));
    btnClose = button("btnClose", QStringLiteral("关闭"));
    buttons->addWidget(btnBar);
    buttons->addWidget(btnPie);
    buttons->addWidget(btnLine);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    layout->addWidget(panel);
    connect(btnBar, &QPushButton::clicked, this, [this] { SetSeriesType(ChartBar); });
    connect(btnPie, &QPushButton::clicked, this, [this] { SetSeriesType(ChartPie); });
    connect(btnLine, &QPushButton::clicked, this, [this] { SetSeriesType(ChartLine); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmChart::~TfrmChart() = default;

void TfrmChart::showEvent(QShowEvent *e)
{
    if (!m_loaded) {
        m_loaded = true;
        LoadSettings();
    }
    QDialog::showEvent(e);
}

void TfrmChart::LoadSettings()
{
    const QString section = QStringLiteral("chart_%1").arg(m_settings.ChartId);
    m_settings.Title = ReadIniString(m_chartIni, section, QStringLiteral("ChartTitle"), QString());
    // An assignee's analysis names the assignee behind the title.
    if (m_analysis.QueryKind == 2112 || m_analysis.QueryKind == 2113)
        m_settings.Title += QStringLiteral("-") + m_analysis.ApplyToFilter;
    m_settings.SeriesType = ReadIniInteger(m_chartIni, section, QStringLiteral("SeriesType"), ChartBar);
    m_settings.XLabel = ReadIniString(m_chartIni, section, QStringLiteral("XLabel"), QString());
    m_settings.YValues = ReadIniString(m_chartIni, section, QStringLiteral("YValues"), QString());
    Draw();
}

void TfrmChart::SetSeriesType(int type)
{
    // This showing only: chart.ini keeps the kind it names.
    m_settings.SeriesType = type;
    Draw();
}

QColor TfrmChart::PointColour(int i)
{
    static const QColor palette[] = {
        QColor(0xE0, 0x40, 0x40), QColor(0x40, 0x90, 0xE0), QColor(0x50, 0xB0, 0x50), QColor(0xF0, 0xA0, 0x30),
        QColor(0x90, 0x60, 0xC0), QColor(0x30, 0xB0, 0xB0), QColor(0xD0, 0x60, 0xA0), QColor(0x80, 0x80, 0x30),
        QColor(0x60, 0x70, 0x90), QColor(0xC0, 0x80, 0x50), QColor(0x20, 0x70, 0x50), QColor(0xB0, 0x30, 0x60),
    };
    constexpr int n = int(sizeof(palette) / sizeof(palette[0]));
    return palette[((i % n) + n) % n];
}

QList<TfrmChart::PieRun> TfrmChart::PieRuns(const QList<double> &values)
{
    QList<PieRun> runs;
    const int n = int(values.size());
    double whole = 0;
    for (double v : values) whole += std::fabs(v);
    if (n <= kMaxMarkedPoints) {
        runs.reserve(n);
        for (int i = 0; i < n; ++i) runs << PieRun{i, 1, values[i], std::fabs(values[i])};
        return runs;
    }
    // Thousands of points would be slices narrower than a pixel, each a
    // drawing item of its own: neighbouring points join into one slice until
    // it fills half a degree of the pie. The angles stay exact.
    const double least = whole / kMaxPieSlices;
    PieRun run{0, 0, 0, 0};
    for (int i = 0; i < n; ++i) {
        if (run.count == 0) run.first = i;
        ++run.count;
        run.value += values[i];
        run.size += std::fabs(values[i]);
        if (run.size > 0 && run.size >= least) {
            runs << run;
            run = PieRun{i + 1, 0, 0, 0};
        }
    }
    if (run.count > 0) runs << run;
    return runs;
}

void TfrmChart::Draw()
{
    // A chart of thousands of points takes a moment.
    const bool busy = m_analysis.Rows() && m_analysis.Rows()->rowCount() > kMaxMarkedPoints;
    if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([busy] {
        if (busy) QApplication::restoreOverrideCursor();
    });
    m_chart->setTitle(m_settings.Title);
    // The points: the rows the grid shows, in its order.
    m_labels.clear();
    m_values.clear();
    if (const std::shared_ptr<const ResultSet> rows = m_analysis.Rows()) {
        const StoreGrid *grid = m_analysis.Grid && m_analysis.Grid->rows() == rows ? m_analysis.Grid : nullptr;
        const int xCol = rows->columnIndex(m_settings.XLabel);
        const int yCol = rows->columnIndex(m_settings.YValues);
        const int n = grid ? grid->rowCount() : rows->rowCount();
        if (yCol >= 0) {
            m_labels.reserve(n);
            m_values.reserve(n);
            for (int r = 0; r < n; ++r) {
                const int source = grid ? grid->sourceRow(r) : r;
                m_labels << (xCol >= 0 ? rows->text(source, xCol) : QString::number(r + 1));
                m_values << rows->number(source, yCol);
            }
        }
    }
    const int n = int(m_values.size());
    const bool marks = n <= kMaxMarkedPoints;
    const int type = m_settings.SeriesType;

    // Only the series of the chosen kind holds the points and shows.
    for (QAbstractSeries *s : m_chart->series()) s->setVisible(false);
    barseries1->clear();
    pieSeries1->clear();
    lineSeries1->clear();
    m_chart->legend()->setVisible(false);
    const bool axes = type != ChartPie;
    axisX->setVisible(axes);
    axisY->setVisible(axes);
    if (axes) {
        double lo = 0, hi = 0;
        for (double v : m_values) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        if (lo == hi) hi = lo + 1;
        // Room above the highest bar for its value mark.
        axisY->setRange(lo < 0 ? lo * 1.08 : 0, hi > 0 ? hi * 1.08 : 0);
        axisY->applyNiceNumbers();
        axisY->setLabelFormat(axisY->max() - axisY->min() >= 10 ? QStringLiteral("%.0f") : QStringLiteral("%.2f"));
        axisX->setRange(-0.5, std::max(n, 1) - 0.5);
        m_labelStep = 0;
        updateAxisLabels();
    }

    if (type == ChartPie) {
        // A slice is as large as its amount; a negative sum (refunds) takes the
        // room of its size and keeps its sign in the mark.
        double whole = 0;
        for (double v : m_values) whole += std::fabs(v);
        const QList<PieRun> runs = PieRuns(m_values);
        QList<QPieSlice *> slices;
        slices.reserve(runs.size());
        for (const PieRun &run : runs) {
            auto *slice = new QPieSlice(FormatNumber(run.value, QStringLiteral(",#0.00")), run.size);
            // Slices of a pie of thousands are slivers: a gradient and an
            // outline would not show on them, and cost their drawing time.
            if (marks) {
                slice->setBrush(sliceBrush(PointColour(run.first)));
                slice->setPen(QPen(Qt::white, 1));
            } else {
                slice->setBrush(PointColour(run.first));
                slice->setPen(Qt::NoPen);
            }
            // A mark where it can be read: slices of at least 1.5 per cent.
            slice->setLabelVisible(marks && whole > 0 && run.size / whole >= 0.015);
            slices << slice;
        }
        // The legend names each slice by its label, while the slices show
        // values; it shows while its entries fit beside the pie. Detached
        // from the chart it does not lay out an entry per slice of a large
        // pie, which takes longer than the pie itself.
        const bool legend = n > 0 && n <= kMaxLegendEntries;
        if (legend) m_chart->legend()->attachToChart();
        else m_chart->legend()->detachFromChart();
        // One call for all the slices.
        pieSeries1->append(slices);
        pieSeries1->setVisible(true);
        if (legend) {
            const QList<QLegendMarker *> markers = m_chart->legend()->markers(pieSeries1);
            for (int i = 0; i < markers.size() && i < n; ++i) markers[i]->setLabel(m_labels[i]);
            m_chart->legend()->setAlignment(Qt::AlignRight);
        }
        m_chart->legend()->setVisible(legend);
        btnPie->setFocus();
    } else if (type == ChartLine) {
        QList<QPointF> points;
        points.reserve(n);
        for (int i = 0; i < n; ++i) points << QPointF(i, m_values[i]);
        lineSeries1->replace(points);
        lineSeries1->setVisible(true);
        updateLineColours();
        btnLine->setFocus();
    } else {
        auto *set = new QBarSet(m_settings.YValues);
        set->append(m_values);
        set->setBrush(barBrush(PointColour(0)));
        set->setLabelColor(Qt::black);
        barseries1->append(set);
        barseries1->setVisible(true);
        updateBarMarks();
        btnBar->setFocus();
    }
    DBChart1->update();
}

void TfrmChart::updateAxisLabels()
{
    if (!axisX->isVisible()) return;
    const int n = int(m_labels.size());
    // As many labels as fit side by side; the others are left out.
    const QFontMetrics fm(axisX->labelsFont());
    int widest = 1;
    const int probe = std::min(n, 200);
    for (int i = 0; i < probe; ++i) widest = std::max(widest, fm.horizontalAdvance(m_labels[i]));
    const double width = m_chart->plotArea().width() > 0 ? m_chart->plotArea().width() : 600;
    // The axis gives each of k labels a k+1-th of its width, less padding.
    const int fit = std::max(1, int(width / (widest + 16)) - 1);
    const int step = std::max(1, (n + fit - 1) / fit);
    if (step == m_labelStep) return;
    m_labelStep = step;
    for (const QString &l : axisX->categoriesLabels()) axisX->remove(l);
    QStringList shown;
    QList<int> at;
    for (int i = 0; i < n; i += step) {
        shown << m_labels[i];
        at << i;
    }
    shown = distinctLabels(shown);
    axisX->setStartValue(-0.5);
    for (int k = 0; k < shown.size(); ++k) axisX->append(shown[k], at[k]);
}

void TfrmChart::updateBarMarks()
{
    if (!barseries1->isVisible()) return;
    const int n = int(m_values.size());
    // Value marks where they can be read: upright while they fit across a
    // bar, turned on their side while a line of text fits, else none (and
    // thousands of marks would take seconds to lay out).
    const QFontMetrics fm(barseries1->barSets().isEmpty() ? font() : barseries1->barSets()[0]->labelFont());
    int widest = 1;
    for (int i = 0; i < std::min(n, kMaxMarkedPoints); ++i)
        widest = std::max(widest, fm.horizontalAdvance(QString::number(m_values[i], 'g', 15)));
    const double width = m_chart->plotArea().width() > 0 ? m_chart->plotArea().width() : 600;
    const double perBar = width / std::max(n, 1);
    const bool upright = perBar >= widest + 4;
    const bool sideways = !upright && perBar >= fm.height() + 2;
    const bool marks = n <= kMaxMarkedPoints && (upright || sideways);
    barseries1->setLabelsAngle(upright ? 0 : -90);
    barseries1->setLabelsVisible(marks);
    // A bar a few pixels wide would be all outline: only its colour then.
    if (!barseries1->barSets().isEmpty())
        barseries1->barSets()[0]->setPen(perBar * barseries1->barWidth() >= 4 ? QPen(QColor(0x40, 0x40, 0x40), 0)
                                                                                : QPen(Qt::NoPen));
    // Room above the highest bar for its mark: a mark on its side is as tall
    // as the amount is wide, more than the axis leaves above the bar.
    const double height = m_chart->plotArea().height();
    double hi = 0;
    for (double v : m_values) hi = std::max(hi, v);
    if (!marks || height <= 0 || hi <= 0) return;
    const double room = ((upright ? fm.height() : widest) + 8) / height;
    if (room >= 0.8) return;
    const double lo = axisY->min();
    const double top = lo + (hi - lo) / (1 - room);
    if (axisY->max() >= top) return;
    // A higher top lays the chart out again and comes back here with room to spare.
    axisY->setMax(top);
    axisY->applyNiceNumbers();
}

void TfrmChart::updateLineColours()
{
    const int n = int(m_values.size());
    const double width = m_chart->plotArea().width();
    QPen pen(PointColour(0), 2);
    if (n > 1 && width > 0) {
        // Each stretch of the line takes the colour of the point it leads to:
        // a gradient across the plot with a sharp change at every point.
        QLinearGradient g(0, 0, width, 0);
        QGradientStops stops;
        stops.reserve(2 * n);
        auto at = [&](double x) { return std::clamp((x + 0.5) / n, 0.0, 1.0); };
        stops << QGradientStop(0, PointColour(1));
        for (int i = 1; i < n; ++i) {
            const double from = at(i - 1);
            stops << QGradientStop(from, PointColour(i));
            stops << QGradientStop(std::min(1.0, at(i)) - 1e-9, PointColour(i));
        }
        stops << QGradientStop(1, PointColour(n - 1));
        g.setStops(stops);
        pen.setBrush(g);
    }
    lineSeries1->setPen(pen);
}

void TfrmChart::colourBars()
{
    if (!barseries1->isVisible()) return;
    const QList<QGraphicsRectItem *> bars = barItems(m_chart);
    if (bars.size() != m_values.size()) return;
    for (int i = 0; i < bars.size(); ++i) bars[i]->setBrush(barBrush(PointColour(i)));
}

QList<QColor> TfrmChart::BarFillColours() const
{
    QList<QColor> out;
    for (QGraphicsRectItem *bar : barItems(m_chart)) {
        const QBrush b = bar->brush();
        out << (b.gradient() && !b.gradient()->stops().isEmpty() ? b.gradient()->stops().front().second : b.color());
    }
    return out;
}

QImage TfrmChart::ChartImage() const { return DBChart1->grab().toImage(); }

bool TfrmChart::SaveImage(const QString &file) const { return ChartImage().save(file, "PNG"); }

void TfrmChart::PrintChart(QPrinter *printer) const
{
    QPainter p(printer);
    const QRectF page = printer->pageLayout().paintRectPixels(printer->resolution());
    // Margins in per cent of the page: left 15, top 24, right 15, bottom 24.
    const QRectF target(page.width() * 0.15, page.height() * 0.24, page.width() * 0.70, page.height() * 0.52);
    DBChart1->render(&p, target, DBChart1->viewport()->rect(), Qt::KeepAspectRatio);
}

void TfrmChart::CopyToClipboard() const { QApplication::clipboard()->setImage(ChartImage()); }

void TfrmChart::saveImageCommand()
{
    QString base = m_settings.Title.isEmpty() ? QStringLiteral("图表") : m_settings.Title;
    for (QChar &c : base)
        if (QStringLiteral("\\/:*?\"<>|").contains(c)) c = u'_';
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    QString file = FileDialogs::saveFileName(this, QStringLiteral("保存图表"), folder + u'/' + base + QStringLiteral(".png"),
                                             QStringLiteral("PNG图片(*.png)"));
    if (file.isEmpty()) return;
    if (!file.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) file += QStringLiteral(".png");
    if (SaveImage(file)) Messages::information(this, QStringLiteral("图表已经保存。"));
    else Messages::warning(this, QStringLiteral("图表保存失败，请检查保存位置是否可以写入。"));
}

void TfrmChart::printCommand()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("打印图表"));
    if (dialog.exec() == QDialog::Accepted) PrintChart(&printer);
}
