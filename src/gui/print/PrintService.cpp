#include "PrintService.h"

#include "GridReport.h"
#include "app/Clock.h"
#include "TfrmPrintPreview.h"
#include "widgets/MessageService.h"
#include "widgets/StoreGridView.h"

#include <QApplication>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>

namespace {
bool g_scripted = false;
QStringList g_outputs;
} // namespace

void PrintService::setScripted(bool on) { g_scripted = on; }
void PrintService::setNextOutputFile(const QString &pdf) { g_outputs << pdf; }

bool PrintService::ChoosePrinter(QPrinter &printer, QWidget *parent)
{
    if (g_scripted) {
        const QString pdf = g_outputs.isEmpty() ? QString() : g_outputs.takeFirst();
        if (pdf.isEmpty()) return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    }
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("打印"));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    return dialog.exec() == QDialog::Accepted;
}

void PrintService::Preview(const StoreGridView *grid, const QString &title, QWidget *parent)
{
    TfrmPrintPreview preview(grid, title, parent);
    preview.exec();
}

bool PrintService::Print(const StoreGridView *grid, const QString &title, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    GridReport::SetupPrinter(printer);
    if (!ChoosePrinter(printer, parent)) return false;
    return PrintOn(printer, grid, title, parent);
}

bool PrintService::PrintOn(QPrinter &printer, const StoreGridView *grid, const QString &title, QWidget *parent)
{
    // The report keeps its own margins on the whole sheet, whatever the dialog set.
    printer.setFullPage(true);
    GridReport report(grid, title, Clock::now());
    QProgressDialog progress(QStringLiteral("正在打印，请稍候……"), QStringLiteral("取消"), 0, 1, parent);
    progress.setObjectName(QStringLiteral("dlgPrintProgress"));
    progress.setWindowTitle(Messages::caption());
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(400);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    bool cancelled = false;
    const bool ok = report.print(printer, [&](int done, int total) {
        progress.setMaximum(total);
        progress.setValue(done);
        QApplication::processEvents();
        cancelled = progress.wasCanceled();
        return !cancelled;
    });
    progress.close();
    if (ok) return true;
    // A job printed to a file and cancelled leaves no half document behind.
    const QString file = printer.outputFileName();
    if (!file.isEmpty()) QFile::remove(file);
    if (!cancelled) Messages::warning(parent, QStringLiteral("打印时发生错误，请检查打印机设置。"));
    return false;
}
