#pragma once
#include "BillLimits.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

/// How reading a workbook ended.
struct XlsxRead {
    /// Set when the bytes are no workbook, the workbook is damaged or cut,
    /// or a part passes a limit ("账单太大：…"): whatever rows were given
    /// before must then be dropped.
    QString error;
    /// The progress callback asked to stop.
    bool cancelled = false;
    bool ok() const { return error.isEmpty() && !cancelled; }
};

/// True when `bytes` start like a zip archive (an XLSX workbook is one).
bool LooksLikeZip(const QByteArray &bytes);

/// Reads the first worksheet of the workbook in `bytes` row by row, as it
/// streams out of the archive: nothing but the shared strings and the row at
/// hand is held. `onRow` gets every row that holds a value left of
/// `limits.maxColumns`, with its row number on the sheet (from 1) and its
/// cells as texts: shared and inline strings as written, numbers in their
/// stored form (dates stay spreadsheet serial numbers), missing cells empty.
/// Cells further right are dropped unread. `onRow` returning false ends the
/// reading there (the rest of the sheet is not looked at). `progress`, when
/// given, is called now and then with the bytes of the sheet read and its
/// size; returning false cancels.
XlsxRead ReadXlsxFirstSheet(const QByteArray &bytes, const BillLimits &limits,
                            const std::function<bool(int row, QStringList &cells)> &onRow,
                            const std::function<bool(qint64 done, qint64 total)> &progress = {});
