#pragma once
#include <QColor>
#include <QDialog>
#include <QList>
#include <QStringList>

class QBarSeries;
class QCategoryAxis;
class QChart;
class QChartView;
class QGraphicsRectItem;
class QGraphicsTextItem;
class QLineSeries;
class QPieSeries;
class QPrinter;
class QPushButton;
class QScrollArea;
class QToolBar;
class QValueAxis;
class TMoney;
struct TChart;

/// The chart window ("Lumbrook-图表"): the analysis shown in the category
/// analysis view drawn as a bar, pie or line chart. The settings come from
/// the user's chart.ini, section "chart_<ChartId>", and are only read: the
/// series buttons change the chart of this showing alone. The points are the
/// rows the analysis grid shows, in its order: labels from the column named
/// XLabel, values from the column named YValues.
class TfrmChart : public QDialog {
    Q_OBJECT
public:
    /// `myIni`, the user's my.ini, keeps the window's size between openings.
    TfrmChart(TChart &chart, const TMoney &analysis, const QString &chartIni, QWidget *parent = nullptr,
              const QString &myIni = QString());
    ~TfrmChart() override;

    /// Reads the chart's section of chart.ini (defaults for missing keys),
    /// then draws. Runs when the window is shown.
    void LoadSettings();
    /// Draws the series of SeriesType from the grid's rows; the two others are hidden.
    void Draw();
    /// Switches the series (4000 bar, 4001 pie, 4002 line) and draws again.
    void SetSeriesType(int type);

    /// The labels and values of the points, in the grid's order.
    const QStringList &PointLabels() const { return m_labels; }
    const QList<double> &PointValues() const { return m_values; }
    /// The colour of point i.
    static QColor PointColour(int i);
    /// More points than this are drawn without value marks: their marks
    /// could not be told apart, and thousands of marks take seconds to lay out.
    static constexpr int kMaxMarkedPoints = 500;
    /// A pie of more points than kMaxMarkedPoints joins neighbouring points
    /// into slices of at least one kMaxPieSlices-th of the pie (half a degree),
    /// so it has at most kMaxPieSlices + 1 slices.
    static constexpr int kMaxPieSlices = 720;
    /// A run of neighbouring points drawn as one slice of the pie: from point
    /// `first`, `count` points, their sum and the room they take (the sum of
    /// their sizes).
    struct PieRun {
        int first, count;
        double value, size;
    };
    /// The slices of a pie of `values`: one per point while every point can
    /// be told apart (up to kMaxMarkedPoints), else runs of neighbours.
    static QList<PieRun> PieRuns(const QList<double> &values);
    /// A pie of more slices than this has no legend: the entries would not fit.
    static constexpr int kMaxLegendEntries = 24;
    /// Slices smaller than this share of the pie have no label of their own:
    /// the legend names them.
    static constexpr double kLeastLabelledShare = 0.02;
    /// The label of a slice and its legend entry: "餐饮 1,234.00 (23.5%)".
    static QString SliceText(const QString &name, double value, double share);
    /// The window's size as the user's my.ini remembers it (734 × 481 at first),
    /// within the screen.
    QSize RememberedSize() const;

    /// The chart as a picture of its window size.
    QImage ChartImage() const;
    /// Saves the chart as a PNG file; false when the file cannot be written.
    bool SaveImage(const QString &file) const;
    /// Prints the chart on one page of `printer`, inside its print margins.
    void PrintChart(QPrinter *printer) const;
    /// Puts the chart on the clipboard as a picture.
    void CopyToClipboard() const;
    /// The value marks of the bars shown now, left to right: amounts as ",#0.00".
    QList<QGraphicsTextItem *> ValueMarks() const;
    /// How the marks stand: 0 upright, -90 on their side, 1 none (too many or too narrow bars).
    int MarkAngle() const { return m_markAngle; }
    /// The colours the bars are filled with now, left to right (after the chart was laid out).
    QList<QColor> BarFillColours() const;

    QChart *chart() const { return m_chart; }
    QChartView *DBChart1;
    QBarSeries *barseries1;
    QPieSeries *pieSeries1;
    QLineSeries *lineSeries1;
    QCategoryAxis *axisX;
    QValueAxis *axisY;
    QToolBar *toolbarChart;
    QScrollArea *scrChart;
    QPushButton *btnBar, *btnPie, *btnLine, *btnClose;

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void saveImageCommand();
    void printCommand();
    void updateAxisLabels();
    void updateBarMarks();
    void updateLineColours();
    void colourBars();
    void placeBarMarks(const QList<QGraphicsRectItem *> &bars);
    void clearBarMarks();
    /// Leaves off the labels of the pie that would overlap a larger slice's label.
    void SeparatePieLabels();
    int LabelPitch() const;
    /// The height a pie's chart needs for a legend of `entries` lines.
    int LegendHeight(int entries) const;

    TChart &m_settings;
    const TMoney &m_analysis;
    QString m_chartIni;
    QString m_myIni;
    QChart *m_chart;
    QStringList m_labels;
    QList<double> m_values;
    int m_labelStep = 0;
    int m_markAngle = 1;
    QList<QGraphicsTextItem *> m_marks;
    bool m_loaded = false;
};
