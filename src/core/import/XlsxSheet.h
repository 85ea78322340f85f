#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

/// Limits that keep a damaged or hostile workbook from exhausting memory.
struct XlsxLimits {
    qint64 maxPartBytes = 512LL * 1024 * 1024; ///< one XML part, uncompressed
    int maxRows = 2000000;
    int maxColumns = 256;
};

/// The cells of the first worksheet of an XLSX workbook, as texts: shared and
/// inline strings as written, numbers in their stored form (dates stay
/// spreadsheet serial numbers). Rows keep their position: a missing row is an
/// empty list. `error` is set, and no rows are given, when the bytes are no
/// workbook or the workbook is damaged or cut.
struct XlsxSheet {
    QList<QStringList> rows;
    QString error;
};

/// True when `bytes` start like a zip archive (an XLSX workbook is one).
bool LooksLikeZip(const QByteArray &bytes);

/// Reads the first worksheet of the workbook in `bytes`.
XlsxSheet ReadXlsxFirstSheet(const QByteArray &bytes, const XlsxLimits &limits = {});
