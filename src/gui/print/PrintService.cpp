/*
 * Routes every printing path of a grid through the grid report: a preview dialog, printing on a
 * chosen printer, and PDF export to a file picked by the user. Each path ends in runJob, which
 * builds the report with the current time, paints its pages behind a cancellable progress dialog
 * and removes a half-written output file when the job fails. ChoosePrinter is the one place a
 * printer is chosen, so that the scripted mode can replace the print dialog with queued PDF file
 * names.
 */
#include "PrintService.h"

#include "GridReport.h"
#include "app/Clock.h"
#include "TfrmPrintPreview.h"
#include "widgets/MessageService.h"
#include "widgets/StoreGridView.h"

#include <QApplication>
#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>

namespace {
// While set, ChoosePrinter never opens a dialog and takes the next name from g_outputs instead;
// turning it on or off leaves the queue as it is.
bool g_scripted = false;
QStringList g_outputs;
} // namespace

void PrintService::setScripted(bool on) { g_scripted = on; }
void PrintService::setNextOutputFile(const QString &pdf) { g_outputs << pdf; }

bool PrintService::ChoosePrinter(QPrinter &printer, QWidget *parent)
{
    if (g_scripted) {
        // An exhausted queue acts like an empty name, so the choice is cancelled rather than sent
        // to an unnamed file.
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

void PrintService::Preview(const StoreGridView *grid, const QString &title, QWidget *parent, const ReportFrame &frame,
                           const QString &myIni)
{
    TfrmPrintPreview preview(grid, title, parent, frame, myIni);
    preview.exec();
}

bool PrintService::Print(const StoreGridView *grid, const QString &title, QWidget *parent, const ReportFrame &frame)
{
    QPrinter printer(QPrinter::HighResolution);
    // Set up before the choice, so the dialog opens on A4 portrait.
    GridReport::SetupPrinter(printer);
    if (!ChoosePrinter(printer, parent)) return false;
    return PrintOn(printer, grid, title, parent, frame);
}

bool PrintService::ExportPdf(const StoreGridView *grid, const QString &title, QWidget *parent, const ReportFrame &frame,
                             const QString &myIni, bool landscape)
{
    const QString section = QStringLiteral("Export"), key = QStringLiteral("PdfPath");
    QString folder;
    try {
        // Without a settings file, or when it cannot be read, the folder offered falls back to the
        // home folder below, as it does for a remembered folder that no longer exists.
        if (!myIni.isEmpty()) folder = ReadIniString(myIni, section, key, QString());
    } catch (const std::exception &) {
        // An unreadable settings file only loses the folder offered.
    }
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    // The file is named after the view and the day: 收支_261212.pdf.
    QString name = title.section(u'-', -1).trimmed();
    for (QChar &c : name)
        if (QStringLiteral("\\/:*?\"<>|").contains(c)) c = u'_';
    if (name.isEmpty()) name = QStringLiteral("打印");
    name += u'_' + Clock::today().toString(QStringLiteral("yyMMdd")) + QStringLiteral(".pdf");
    QString file = FileDialogs::saveFileName(parent, QStringLiteral("导出PDF文件"), QDir(folder).filePath(name),
                                             QStringLiteral("PDF文件(*.pdf)"), QStringLiteral("pdf"));
    if (file.isEmpty()) return false;
    // Only a name with no suffix at all gets .pdf; a name that already has any suffix is kept as
    // typed.
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".pdf");

    QPrinter printer(QPrinter::HighResolution);
    GridReport::SetupPrinter(printer);
    if (landscape) printer.setPageOrientation(QPageLayout::Landscape);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setDocName(title);
    printer.setCreator(QStringLiteral("Velora-理财账本"));
    if (!runJob(printer, grid, title, parent, frame, QStringLiteral("PDF文件导出失败，请检查导出路径是否可以写入。")))
        return false;
    try {
        // Written only after the job succeeded, so a cancelled or failed export does not move the
        // folder offered next time.
        if (!myIni.isEmpty()) WriteIniString(myIni, section, key, QFileInfo(file).absolutePath());
    } catch (const std::exception &) {
        // The file is written; only the folder is not remembered.
    }
    Messages::information(parent, QStringLiteral("PDF文件已经导出：") + QDir::toNativeSeparators(file));
    return true;
}

bool PrintService::PrintOn(QPrinter &printer, const StoreGridView *grid, const QString &title, QWidget *parent,
                           const ReportFrame &frame)
{
    return runJob(printer, grid, title, parent, frame, QStringLiteral("打印时发生错误，请检查打印机设置。"));
}

bool PrintService::runJob(QPrinter &printer, const StoreGridView *grid, const QString &title, QWidget *parent,
                          const ReportFrame &frame, const QString &failure)
{
    // The report keeps its own margins on the whole sheet, whatever the dialog set.
    printer.setFullPage(true);
    GridReport report(grid, title, Clock::now(), frame);
    // The range 0 to 1 holds only until the first progress call sets the real page total.
    QProgressDialog progress(QStringLiteral("正在打印，请稍候……"), QStringLiteral("取消"), 0, 1, parent);
    progress.setObjectName(QStringLiteral("dlgPrintProgress"));
    progress.setWindowTitle(Messages::caption());
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(400);
    // Without these two, reaching the maximum would hide and reset the dialog, and wasCanceled
    // could no longer be read after the last page.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    bool cancelled = false;
    const bool ok = report.print(printer, [&](int done, int total) {
        progress.setMaximum(total);
        progress.setValue(done);
        // Lets a click on 取消 be handled while pages are painting; the flag then makes report.print
        // stop.
        QApplication::processEvents();
        cancelled = progress.wasCanceled();
        return !cancelled;
    });
    progress.close();
    if (ok) return true;
    // A job printed to a file and cancelled leaves no half document behind.
    const QString file = printer.outputFileName();
    // A real printer has no output file name, so nothing is removed then; an export that failed
    // for any reason loses its file too.
    if (!file.isEmpty()) QFile::remove(file);
    // Only a failure is warned about; a job the user cancelled returns false silently.
    if (!cancelled) Messages::warning(parent, failure);
    return false;
}
