/*
 * Shows a grid report one page at a time in a modal dialog, each page painted into an image at the
 * printer's resolution and scaled to the screen. The QPrinter held by the dialog carries the
 * orientation and the printer chosen for printing; relayout rebuilds the report for that printer
 * and must run before render, which paints only the current page. Zoom is either a free factor or
 * follows the viewport width (fit-width), and the page number box, the toolbar actions and the
 * keys all end in showPage, which clamps to the pages the layout has.
 */
#include "TfrmPrintPreview.h"
#include "widgets/LabelBuddy.h"

#include "PrintService.h"
#include "app/Clock.h"
#include "widgets/StoreGridView.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

TfrmPrintPreview::TfrmPrintPreview(const StoreGridView *grid, const QString &title, QWidget *parent,
                                   const ReportFrame &frame, const QString &myIni)
    : QDialog(parent), m_grid(grid), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)), m_title(title),
      m_frame(frame), m_myIni(myIni)
{
    setObjectName(QStringLiteral("frmPrintPreview"));
    setWindowTitle(QStringLiteral("打印预览"));
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    // The printer is set up before the first relayout, so the first layout is made on A4 portrait.
    GridReport::SetupPrinter(*m_printer);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    toolbarPreview = new QToolBar(this);
    toolbarPreview->setObjectName(QStringLiteral("toolbarPreview"));
    toolbarPreview->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(toolbarPreview);

    QStyle *st = style();
    // Every action is owned by the dialog and added to the toolbar in call order, which fixes the
    // left-to-right order of the buttons.
    auto act = [&](const char *name, const QString &caption, QStyle::StandardPixmap icon, const QKeySequence &key) {
        auto *a = new QAction(st->standardIcon(icon), caption, this);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) a->setShortcut(key);
        toolbarPreview->addAction(a);
        return a;
    };
    QAction *print = act("actPreviewPrint", QStringLiteral("打印"), QStyle::SP_DialogOkButton, QKeySequence::Print);
    // Beside printing: the same pages as a PDF file, to send without a printer.
    QAction *pdf = act("actPreviewExportPDF", QStringLiteral("导出PDF"), QStyle::SP_DialogSaveButton,
                       QKeySequence(QStringLiteral("Ctrl+Shift+E")));
    pdf->setToolTip(QStringLiteral("把打印的页面保存为PDF文件"));
    toolbarPreview->addSeparator();
    QAction *portrait = act("actPreviewPortrait", QStringLiteral("纵向"), QStyle::SP_ArrowUp, {});
    QAction *landscape = act("actPreviewLandscape", QStringLiteral("横向"), QStyle::SP_ArrowRight, {});
    // The two orientation actions are checkable but in no action group, so each handler below sets
    // both checks itself.
    portrait->setCheckable(true);
    landscape->setCheckable(true);
    portrait->setChecked(true);
    toolbarPreview->addSeparator();
    QAction *first = act("actPreviewFirst", QStringLiteral("首页"), QStyle::SP_MediaSkipBackward, QKeySequence(Qt::Key_Home));
    QAction *prev = act("actPreviewPrev", QStringLiteral("上一页"), QStyle::SP_MediaSeekBackward, QKeySequence(Qt::Key_PageUp));
    spinPreviewPage = new QSpinBox(toolbarPreview);
    spinPreviewPage->setObjectName(QStringLiteral("spinPreviewPage"));
    spinPreviewPage->setMinimum(1);
    // The value is taken only on Enter or when the box loses focus, not on every digit typed, so
    // typing 12 does not first jump to page 1.
    spinPreviewPage->setKeyboardTracking(false);
    auto *pageLabel = BuddyLabel(QStringLiteral("页(&G)："), spinPreviewPage, toolbarPreview);
    pageLabel->setContentsMargins(8, 0, 2, 0);
    lblPreviewPages = new QLabel(toolbarPreview);
    lblPreviewPages->setObjectName(QStringLiteral("lblPreviewPages"));
    toolbarPreview->addWidget(pageLabel);
    toolbarPreview->addWidget(spinPreviewPage);
    toolbarPreview->addWidget(lblPreviewPages);
    QAction *next = act("actPreviewNext", QStringLiteral("下一页"), QStyle::SP_MediaSeekForward, QKeySequence(Qt::Key_PageDown));
    QAction *last = act("actPreviewLast", QStringLiteral("末页"), QStyle::SP_MediaSkipForward, QKeySequence(Qt::Key_End));
    toolbarPreview->addSeparator();
    QAction *zoomIn = act("actPreviewZoomIn", QStringLiteral("放大"), QStyle::SP_ArrowUp, QKeySequence::ZoomIn);
    QAction *zoomOut = act("actPreviewZoomOut", QStringLiteral("缩小"), QStyle::SP_ArrowDown, QKeySequence::ZoomOut);
    QAction *fit = act("actPreviewFitWidth", QStringLiteral("适合宽度"), QStyle::SP_TitleBarMaxButton, {});
    toolbarPreview->addSeparator();
    QAction *close = act("actPreviewClose", QStringLiteral("关闭"), QStyle::SP_DialogCloseButton, {});

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scrollPreview"));
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    lblPreviewPage = new QLabel(m_scroll);
    lblPreviewPage->setObjectName(QStringLiteral("lblPreviewPage"));
    lblPreviewPage->setAccessibleName(QStringLiteral("预览页面"));
    m_scroll->setWidget(lblPreviewPage);
    layout->addWidget(m_scroll, 1);

    connect(print, &QAction::triggered, this, [this] {
        if (!PrintService::ChoosePrinter(*m_printer, this)) return;
        // A successful job closes the preview; a cancelled printer choice leaves it unchanged.
        if (PrintService::PrintOn(*m_printer, m_grid, m_title, this, m_frame)) accept();
        else relayout(); // the printer may have changed: show its pages
    });
    connect(pdf, &QAction::triggered, this, [this] { 
        // The export uses the preview's orientation, so the PDF has the pages shown.
        PrintService::ExportPdf(m_grid, m_title, this, m_frame, m_myIni,
                                m_printer->pageLayout().orientation() == QPageLayout::Landscape);
    });
    connect(portrait, &QAction::triggered, this, [this, portrait, landscape] {
        portrait->setChecked(true);
        landscape->setChecked(false);
        setLandscape(false);
    });
    connect(landscape, &QAction::triggered, this, [this, portrait, landscape] {
        portrait->setChecked(false);
        landscape->setChecked(true);
        setLandscape(true);
    });
    connect(first, &QAction::triggered, this, [this] { showPage(0); });
    connect(prev, &QAction::triggered, this, [this] { showPage(m_page - 1); });
    connect(next, &QAction::triggered, this, [this] { showPage(m_page + 1); });
    connect(last, &QAction::triggered, this, [this] { showPage(pageCount() - 1); });
    connect(spinPreviewPage, &QSpinBox::valueChanged, this, [this](int v) { showPage(v - 1); });
    connect(zoomIn, &QAction::triggered, this, [this] { setZoom(m_zoom * 1.25); });
    connect(zoomOut, &QAction::triggered, this, [this] { setZoom(m_zoom / 1.25); });
    connect(fit, &QAction::triggered, this, &TfrmPrintPreview::fitWidth);
    connect(close, &QAction::triggered, this, &QDialog::reject);

    if (QScreen *s = QApplication::primaryScreen()) {
        const QRect avail = s->availableGeometry();
        // At most 1000 pixels wide, and the screen's height less 60 but never under 400.
        resize(std::min(avail.width(), 1000), std::max(400, avail.height() - 60));
    }
    relayout();
    // The page has the focus at first: Home, End, PageUp and PageDown turn
    // the pages (the page box would take them for its own text).
    m_scroll->setFocusPolicy(Qt::StrongFocus);
    m_scroll->setFocus();
}

TfrmPrintPreview::~TfrmPrintPreview() = default;

// No pages until the first relayout has built a report.
int TfrmPrintPreview::pageCount() const { return m_report ? m_report->pageCount() : 0; }

void TfrmPrintPreview::relayout()
{
    // A new report on every layout, so the print time on the pages is the time of the last layout.
    m_report = std::make_unique<GridReport>(m_grid, m_title, Clock::now(), m_frame);
    m_report->layout(m_printer.get(), m_printer->paperRect(QPrinter::DevicePixel));
    // Signals are blocked so that lowering the maximum below the shown value does not call
    // showPage in the middle of the layout.
    spinPreviewPage->blockSignals(true);
    // The box keeps at least 1 as its maximum, since its minimum is 1, even when the report has no
    // pages.
    spinPreviewPage->setMaximum(std::max(1, pageCount()));
    spinPreviewPage->blockSignals(false);
    lblPreviewPages->setText(QStringLiteral(" / %1 ").arg(pageCount()));
    // Keeps the current page when it still exists: with 5 pages and page index 7 it becomes 4, and
    // with no pages it becomes 0.
    m_page = std::clamp(m_page, 0, std::max(0, pageCount() - 1));
    if (m_fitWidth) fitWidth();
    else render();
}

void TfrmPrintPreview::setLandscape(bool landscape)
{
    // The page is reset to the first because the pages of the other orientation hold other rows
    // and columns.
    m_printer->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    m_page = 0;
    relayout();
}

void TfrmPrintPreview::showPage(int page)
{
    page = std::clamp(page, 0, std::max(0, pageCount() - 1));
    // A null image means nothing has been rendered yet, so the first call always paints even for
    // page 0.
    if (page == m_page && !m_image.isNull()) return;
    m_page = page;
    render();
}

void TfrmPrintPreview::setZoom(double zoom)
{
    // Any explicit zoom ends fit-width, so a later resize no longer changes the scale.
    m_fitWidth = false;
    // Steps of 1.25 from 1.0 stop at 5: seven steps give about 4.77 and the eighth is cut to 5.0.
    m_zoom = std::clamp(zoom, 0.2, 5.0);
    render();
}

void TfrmPrintPreview::fitWidth()
{
    m_fitWidth = true;
    const QRectF paper = m_printer->paperRect(QPrinter::Millimeter);
    // The sheet's width in screen pixels: 210 mm at 96 dpi gives about 794 pixels.
    const double sheetPx = paper.width() / 25.4 * logicalDpiX();
    const double room = m_scroll->viewport()->width() - 24;
    // A viewport of 900 pixels leaves 876 and gives a zoom of about 1.10; at 100 pixels or less,
    // as before the dialog is laid out, the zoom is 1.0.
    m_zoom = std::clamp(room > 100 ? room / sheetPx : 1.0, 0.2, 5.0);
    render();
}

void TfrmPrintPreview::render()
{
    // The page painted at the printer's resolution, scaled to the screen.
    const QRectF paper = m_printer->paperRect(QPrinter::DevicePixel);
    const QRectF paperMm = m_printer->paperRect(QPrinter::Millimeter);
    // The image's pixel size follows the screen's dpi and the zoom, not the printer's resolution.
    const QSize size(int(paperMm.width() / 25.4 * logicalDpiX() * m_zoom),
                     int(paperMm.height() / 25.4 * logicalDpiY() * m_zoom));
    QImage img(size, QImage::Format_RGB32);
    // The printer's dots per inch become dots per metre, so point-sized fonts painted on the image
    // take the same pixel sizes as the layout measured on the printer.
    const int dpm = int(m_printer->resolution() / 0.0254);
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    img.fill(Qt::white);
    // With no pages the preview shows a blank white sheet.
    if (pageCount() > 0) {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // The scale maps the printer's device pixels of the whole sheet onto the image, so the
        // report paints in the same coordinates it uses on paper.
        p.scale(size.width() / paper.width(), size.height() / paper.height());
        m_report->paintPage(p, m_page);
    }
    m_image = img;
    lblPreviewPage->setPixmap(QPixmap::fromImage(img));
    lblPreviewPage->resize(img.size());
    spinPreviewPage->blockSignals(true);
    spinPreviewPage->setValue(m_page + 1);
    spinPreviewPage->blockSignals(false);
    // Each newly painted page is shown from its top.
    m_scroll->verticalScrollBar()->setValue(0);
}

void TfrmPrintPreview::keyPressEvent(QKeyEvent *e)
{
    // Paging with the arrow keys too, while the page has the focus.
    if (e->key() == Qt::Key_Down && e->modifiers() == Qt::ControlModifier) showPage(m_page + 1);
    else if (e->key() == Qt::Key_Up && e->modifiers() == Qt::ControlModifier) showPage(m_page - 1);
    else QDialog::keyPressEvent(e);
}

void TfrmPrintPreview::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    // Resize events can arrive from the constructor's resize before the first report exists, hence
    // the check on m_report.
    if (m_fitWidth && m_report) fitWidth();
}
