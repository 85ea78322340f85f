#include "TfrmChart.h"

#include "ChartFigures.h"

#include "app/TChart.h"
#include "money/NumberFormat.h"
#include "settings/IniFile.h"
#include "store/ResultSet.h"
#include "store/StoreGrid.h"
#include "store/TMoney.h"
#include "widgets/KeyboardToolbar.h"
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
#include <QScreen>
#include <QScrollArea>
#include <QGraphicsTextItem>
#include <QHideEvent>
#include <QTextDocument>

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

TfrmChart::TfrmChart(TChart &chart, const TMoney &analysis, const QString &chartIni, QWidget *parent,
                     const QString &myIni)
    : QDialog(parent), m_settings(chart), m_analysis(analysis), m_chartIni(chartIni), m_myIni(myIni)
{
    setObjectName(QStringLiteral("frmChart"));
    setWindowTitle(QStringLiteral("Lumbrook-图表"));
    setSizeGripEnabled(true);
    resize(RememberedSize());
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
    // Reached with Tab, marked when focused, pressed with Enter too.
    MakeToolbarKeyboardReachable(toolbarChart);
    layout->addWidget(toolbarChart);

    m_chart = new QChart;
    m_chart->legend()->hide();
    UseAmountFigures(m_chart); // value marks and axes as ",#0.00"
    m_chart->setAnimationOptions(QChart::NoAnimation);
    QFont title = m_chart->titleFont();
    title.setPointSize(title.pointSize() + 3);
    title.setBold(true);
    m_chart->setTitleFont(title);
    DBChart1 = new ChartView(m_chart, this, [this] { colourBars(); });
    DBChart1->setObjectName(QStringLiteral("DBChart1"));
    DBChart1->setRenderHint(QPainter::Antialiasing);
    // A chart of more names than fit side by side widens beyond the window
    // and scrolls sideways, so that every name is written.
    scrChart = new QScrollArea(this);
    scrChart->setObjectName(QStringLiteral("scrChart"));
    scrChart->setWidgetResizable(true);
    scrChart->setFrameShape(QFrame::NoFrame);
    // Upward only when a pie's legend needs more lines than the window is high.
    scrChart->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrChart->setWidget(DBChart1);
    layout->addWidget(scrChart, 1);

    barseries1 = new QBarSeries;
    barseries1->setObjectName(QStringLiteral("barseries1"));
    barseries1->setBarWidth(0.7);
    barseries1->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    barseries1->setLabelsFormat(QStringLiteral("@value"));
    barseries1->setLabelsPrecision(2);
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
        // The bars and the pie's labels are laid out anew after the plot area changed.
        QMetaObject::invokeMethod(this, [this] { colourBars(); SeparatePieLabels(); }, Qt::QueuedConnection);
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

TfrmChart::~TfrmChart() { clearBarMarks(); }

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
    // Names are text: "<", ">" and "&" show as themselves, never as markup.
    m_chart->setTitle(m_settings.Title.toHtmlEscaped());
    // The points: the rows the grid shows, in its order; the days of a date
    // analysis in time order, whatever order the grid shows them in.
    m_labels.clear();
    m_values.clear();
    if (const std::shared_ptr<const ResultSet> rows = m_analysis.Rows()) {
        const StoreGrid *grid = m_analysis.Grid && m_analysis.Grid->rows() == rows ? m_analysis.Grid : nullptr;
        const int xCol = rows->columnIndex(m_settings.XLabel);
        const int yCol = rows->columnIndex(m_settings.YValues);
        const int dateCol = rows->columnIndex(QStringLiteral("date"));
        const int n = grid ? grid->rowCount() : rows->rowCount();
        if (yCol >= 0) {
            std::vector<int> order(size_t(std::max(n, 0)));
            for (int r = 0; r < n; ++r) order[size_t(r)] = grid ? grid->sourceRow(r) : r;
            if (dateCol >= 0)
                std::stable_sort(order.begin(), order.end(),
                                 [&](int a, int b) { return rows->compare(a, b, dateCol) < 0; });
            m_labels.reserve(n);
            m_values.reserve(n);
            for (int r = 0; r < n; ++r) {
                const int source = order[size_t(r)];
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
    clearBarMarks();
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
        // Amounts as ",#0.00": the locale of the chart adds the separators.
        axisY->setLabelFormat(QStringLiteral("%.2f"));
        axisX->setRange(-0.5, std::max(n, 1) - 0.5);
        m_labelStep = 0;
        updateAxisLabels();
    }
    // Names that do not fit the window side by side, even on their side,
    // widen the chart: the window scrolls sideways to them.
    const int pitch = LabelPitch();
    DBChart1->setMinimumWidth(axes && n <= kMaxMarkedPoints ? n * pitch + 160 : 0);
    // A pie's legend names every slice: the chart grows taller for its
    // lines, and the window scrolls to them.
    DBChart1->setMinimumHeight(type == ChartPie && n <= kMaxLegendEntries ? LegendHeight(n) : 0);

    if (type == ChartPie) {
        // A slice is as large as its amount; a negative sum (refunds) takes the
        // room of its size and keeps its sign in the mark.
        double whole = 0;
        for (double v : m_values) whole += std::fabs(v);
        const QList<PieRun> runs = PieRuns(m_values);
        QList<QPieSlice *> slices;
        slices.reserve(runs.size());
        for (const PieRun &run : runs) {
            // One point: its name, amount and share; a run of many days: its amount.
            const QString text = run.count == 1 ? SliceText(m_labels[run.first], run.value, whole ? run.size / whole : 0)
                                                : FormatNumber(run.value, QStringLiteral(",#0.00"));
            auto *slice = new QPieSlice(text.toHtmlEscaped(), run.size);
            // Slices of a pie of thousands are slivers: a gradient and an
            // outline would not show on them, and cost their drawing time.
            if (marks) {
                slice->setBrush(sliceBrush(PointColour(run.first)));
                slice->setPen(QPen(Qt::white, 1));
            } else {
                slice->setBrush(PointColour(run.first));
                slice->setPen(Qt::NoPen);
            }
            // A label where it can be read: slices of at least 2 per cent;
            // the smaller ones are named in the legend alone.
            slice->setLabelVisible(marks && whole > 0 && run.size / whole >= kLeastLabelledShare);
            slices << slice;
        }
        // The legend names each slice with its amount and share; it shows
        // while its entries fit beside the pie. Detached from the chart it
        // does not lay out an entry per slice of a large pie, which takes
        // longer than the pie itself.
        const bool legend = n > 0 && n <= kMaxLegendEntries;
        if (legend) m_chart->legend()->attachToChart();
        else m_chart->legend()->detachFromChart();
        // One call for all the slices.
        pieSeries1->append(slices);
        pieSeries1->setVisible(true);
        if (legend) m_chart->legend()->setAlignment(Qt::AlignRight);
        m_chart->legend()->setVisible(legend);
        // Once the labels are laid out, those that would collide are left off.
        QMetaObject::invokeMethod(this, [this] { SeparatePieLabels(); }, Qt::QueuedConnection);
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

int TfrmChart::LegendHeight(int entries) const
{
    // A line of the legend's font and its spacing per entry, the title and
    // the chart's margins above and below.
    const QFontMetrics line(m_chart->legend()->font());
    const QFontMetrics title(m_chart->titleFont());
    return entries * (line.height() + 10) + title.height() + 120;
}

int TfrmChart::LabelPitch() const
{
    // A name on its side takes a line of text and the axis's padding on
    // either side; less, and the chart shortens it to "…".
    return QFontMetrics(axisX->labelsFont()).height() + 20;
}

void TfrmChart::updateAxisLabels()
{
    if (!axisX->isVisible()) return;
    const int n = int(m_labels.size());
    const QFontMetrics fm(axisX->labelsFont());
    int widest = 1;
    const int probe = std::min(n, kMaxMarkedPoints);
    for (int i = 0; i < probe; ++i) widest = std::max(widest, fm.horizontalAdvance(m_labels[i]));
    const double width = m_chart->plotArea().width() > 0 ? m_chart->plotArea().width() : 600;
    // Upright while the names fit side by side, else on their side.
    const bool upright = width / std::max(n, 1) >= widest + 12;
    axisX->setLabelsAngle(upright ? 0 : -90);
    // Every point is named: the chart widens for them (Draw). Only the days
    // of a range of years, more than can be marked, are named at even steps
    // in time order, as many as fit on their side.
    int step = 1;
    if (n > kMaxMarkedPoints) {
        const int fit = std::max(1, int(width / LabelPitch()) - 1);
        step = std::max(1, (n + fit - 1) / fit);
    }
    if (step == m_labelStep) return;
    m_labelStep = step;
    for (const QString &l : axisX->categoriesLabels()) axisX->remove(l);
    QStringList shown;
    QList<int> at;
    for (int i = 0; i < n; i += step) {
        shown << m_labels[i].toHtmlEscaped();
        at << i;
    }
    shown = distinctLabels(shown);
    axisX->setStartValue(-0.5);
    for (int k = 0; k < shown.size(); ++k) axisX->append(shown[k], at[k]);
}

QString TfrmChart::SliceText(const QString &name, double value, double share)
{
    return QStringLiteral("%1 %2 (%3%)")
        .arg(name, FormatNumber(value, QStringLiteral(",#0.00")), QString::number(share * 100, 'f', 1));
}

void TfrmChart::SeparatePieLabels()
{
    if (!pieSeries1->isVisible() || !m_chart->scene()) return;
    // The labels as the chart laid them out, each with its slice: a label
    // that would overlap a larger slice's label is left off (its slice is
    // named in the legend).
    QHash<QString, QGraphicsTextItem *> items;
    for (QGraphicsItem *item : m_chart->scene()->items()) {
        auto *text = qgraphicsitem_cast<QGraphicsTextItem *>(item);
        if (!text || !text->isVisible()) continue;
        const QGraphicsObject *owner = nullptr;
        for (QGraphicsItem *p = text->parentItem(); p && !owner; p = p->parentItem()) owner = p->toGraphicsObject();
        if (!owner || !QByteArray(owner->metaObject()->className()).endsWith("PieSliceItem")) continue;
        items.insert(text->toPlainText(), text);
    }
    QList<QPieSlice *> slices;
    for (QPieSlice *slice : pieSeries1->slices())
        if (slice->isLabelVisible()) slices << slice;
    std::stable_sort(slices.begin(), slices.end(), [](QPieSlice *a, QPieSlice *b) { return a->value() > b->value(); });
    // A label without room beside the pie is drawn shortened ("房租物业 803,..."):
    // it belongs to the slice whose label begins with what is left of it.
    auto itemOf = [&items](const QString &label) -> QGraphicsTextItem * {
        if (QGraphicsTextItem *whole = items.value(label)) return whole;
        for (auto it = items.cbegin(); it != items.cend(); ++it) {
            QString shown = it.key();
            if (shown.endsWith(QStringLiteral("..."))) shown.chop(3);
            else if (shown.endsWith(QChar(0x2026))) shown.chop(1);
            else continue;
            if (!shown.isEmpty() && label.startsWith(shown)) return it.value();
        }
        return nullptr;
    };
    QList<QRectF> kept;
    for (QPieSlice *slice : slices) {
        QTextDocument doc;
        doc.setHtml(slice->label());
        QGraphicsTextItem *item = itemOf(doc.toPlainText());
        if (!item) continue;
        const QRectF r = item->sceneBoundingRect();
        const bool collides = std::any_of(kept.begin(), kept.end(), [&](const QRectF &k) { return k.intersects(r); });
        if (collides) slice->setLabelVisible(false);
        else kept << r;
    }
}

QSize TfrmChart::RememberedSize() const
{
    QSize size(734, 481);
    if (!m_myIni.isEmpty()) {
        size.setWidth(ReadIniInteger(m_myIni, QStringLiteral("chart"), QStringLiteral("Width"), size.width()));
        size.setHeight(ReadIniInteger(m_myIni, QStringLiteral("chart"), QStringLiteral("Height"), size.height()));
    }
    // Never larger than the screen, never too small to hold the buttons.
    QSize room(1024, 768);
    if (const QScreen *screen = QApplication::primaryScreen()) room = screen->availableGeometry().size();
    return size.boundedTo(room).expandedTo(QSize(320, 240));
}

void TfrmChart::hideEvent(QHideEvent *e)
{
    // The size the family gave the window is the size of its next opening.
    if (!m_myIni.isEmpty() && !isMaximized() && !isMinimized()) {
        try {
            WriteIniInteger(m_myIni, QStringLiteral("chart"), QStringLiteral("Width"), width());
            WriteIniInteger(m_myIni, QStringLiteral("chart"), QStringLiteral("Height"), height());
        } catch (const std::exception &) {
            // A settings file that cannot be written only loses the window's size.
        }
    }
    QDialog::hideEvent(e);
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
        widest = std::max(widest, fm.horizontalAdvance(FormatNumber(m_values[i], QStringLiteral(",#0.00"))));
    const double width = m_chart->plotArea().width() > 0 ? m_chart->plotArea().width() : 600;
    const double perBar = width / std::max(n, 1);
    const bool upright = perBar >= widest + 4;
    const bool sideways = !upright && perBar >= fm.height() + 2;
    const bool marks = n <= kMaxMarkedPoints && (upright || sideways);
    barseries1->setLabelsAngle(upright ? 0 : -90);
    // The chart's own marks can only write the plain value: the window writes
    // its own, in the amount format, above the bars (placeBarMarks).
    barseries1->setLabelsVisible(false);
    m_markAngle = !marks ? 1 : upright ? 0 : -90;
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
    placeBarMarks(bars);
}

void TfrmChart::clearBarMarks()
{
    qDeleteAll(m_marks);
    m_marks.clear();
}

void TfrmChart::placeBarMarks(const QList<QGraphicsRectItem *> &bars)
{
    const bool shown = m_markAngle != 1 && barseries1->isVisible() && bars.size() == m_values.size();
    if (!shown) {
        for (QGraphicsTextItem *m : m_marks) m->setVisible(false);
        return;
    }
    const QFont font = barseries1->barSets().isEmpty() ? this->font() : barseries1->barSets()[0]->labelFont();
    // Each bar's amount as ",#0.00", written as plain text above the bar
    // (below it for a negative amount), upright or on its side.
    while (m_marks.size() < bars.size()) {
        auto *mark = new QGraphicsTextItem(m_chart);
        mark->setFont(font);
        mark->setDefaultTextColor(Qt::black);
        mark->setZValue(1000);
        mark->document()->setDocumentMargin(0);
        mark->setPlainText(FormatNumber(m_values[m_marks.size()], QStringLiteral(",#0.00")));
        m_marks << mark;
    }
    for (int i = 0; i < bars.size(); ++i) {
        QGraphicsTextItem *mark = m_marks[i];
        const QRectF bar = bars[i]->mapRectToItem(m_chart, bars[i]->rect());
        const QRectF text = mark->boundingRect();
        const bool up = m_values[i] >= 0;
        QPointF at;
        if (m_markAngle == 0) {
            mark->setRotation(0);
            at = QPointF(bar.center().x() - text.width() / 2, up ? bar.top() - text.height() - 2 : bar.bottom() + 2);
        } else {
            // Turned on its side, the text runs upward from its origin.
            mark->setRotation(-90);
            at = QPointF(bar.center().x() - text.height() / 2, up ? bar.top() - 3 : bar.bottom() + text.width() + 3);
        }
        if (mark->pos() != at) mark->setPos(at);
        if (!mark->isVisible()) mark->setVisible(true);
    }
}

QList<QGraphicsTextItem *> TfrmChart::ValueMarks() const
{
    QList<QGraphicsTextItem *> out;
    for (QGraphicsTextItem *m : m_marks)
        if (m->isVisible()) out << m;
    return out;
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
