#pragma once
#include "GridReport.h"

#include <QDialog>
#include <QImage>

#include <memory>

class QAction;
class QLabel;
class QPrinter;
class QScrollArea;
class QSpinBox;
class QToolBar;
class StoreGridView;

/// The modal print preview of a grid report. Pages are painted when they are
/// shown, one at a time, so the first page of a grid of any length appears at
/// once; the toolbar pages through the report, zooms, turns the sheet and
/// prints.
class TfrmPrintPreview : public QDialog {
    Q_OBJECT
public:
    TfrmPrintPreview(const StoreGridView *grid, const QString &title, QWidget *parent = nullptr,
                     const ReportFrame &frame = {}, const QString &myIni = {});
    ~TfrmPrintPreview() override;

    int pageCount() const;
    /// The page shown (0-based).
    int currentPage() const { return m_page; }
    void showPage(int page);
    /// The page shown as painted on screen.
    const QImage &pageImage() const { return m_image; }
    GridReport &report() { return *m_report; }
    QPrinter &printer() { return *m_printer; }
    void setLandscape(bool landscape);
    /// Zoom as a factor of the sheet's size on a 96-dpi screen.
    void setZoom(double zoom);
    double zoom() const { return m_zoom; }
    /// Fits the sheet's width into the window.
    void fitWidth();

    QToolBar *toolbarPreview;
    QSpinBox *spinPreviewPage;
    QLabel *lblPreviewPages;
    QLabel *lblPreviewPage; ///< shows the page image

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void relayout();
    void render();

    const StoreGridView *m_grid;
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<GridReport> m_report;
    QScrollArea *m_scroll;
    QImage m_image;
    int m_page = 0;
    double m_zoom = 1.0;
    bool m_fitWidth = true;
    QString m_title;
    ReportFrame m_frame;
    QString m_myIni;
};
