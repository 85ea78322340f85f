#pragma once
#include "GridReport.h"

#include <QString>

class QPrinter;
class QWidget;
class StoreGridView;

/// Print preview and printing of a grid through the grid report. The choice
/// of printer goes through here too, so tests send the job to a PDF file
/// instead of a dialog.
class PrintService {
public:
    /// Shows the report of `grid` in the modal preview. `myIni` keeps the
    /// folder of the preview's PDF export.
    static void Preview(const StoreGridView *grid, const QString &title, QWidget *parent,
                        const ReportFrame &frame = {}, const QString &myIni = {});
    /// Asks for the printer, then prints the report of `grid` behind a
    /// progress dialog that can cancel the job. False when nothing was
    /// printed (cancelled or refused; a refusal is reported).
    static bool Print(const StoreGridView *grid, const QString &title, QWidget *parent, const ReportFrame &frame = {});
    /// Prints on a chosen printer behind the progress dialog (the preview's
    /// print button comes here after its own printer choice).
    static bool PrintOn(QPrinter &printer, const StoreGridView *grid, const QString &title, QWidget *parent,
                        const ReportFrame &frame = {});
    /// The command 导出PDF: asks for a file through the file-dialog service
    /// (in the folder of the last PDF export, section Export key PdfPath of
    /// `myIni`), then writes the report as the printer would print it,
    /// through the PDF output. False when cancelled or the file cannot be
    /// written (said in a warning).
    static bool ExportPdf(const StoreGridView *grid, const QString &title, QWidget *parent,
                          const ReportFrame &frame = {}, const QString &myIni = {}, bool landscape = false);

    /// The printer dialog; false when the user cancelled.
    static bool ChoosePrinter(QPrinter &printer, QWidget *parent);

    // Tests: the next choices of printer write PDF files with these names
    // (an empty name cancels the choice).
    static void setScripted(bool on);
    static void setNextOutputFile(const QString &pdf);

private:
    static bool runJob(QPrinter &printer, const StoreGridView *grid, const QString &title, QWidget *parent,
                       const ReportFrame &frame, const QString &failure);
};
