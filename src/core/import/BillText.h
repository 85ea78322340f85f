#pragma once
#include "money/Amount.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Text level of bill files: decoding the bytes, splitting CSV into fields,
// reading amounts and dates as the payment services and banks write them.
// Pure functions over bytes and texts: no file, no database.

namespace billtext {

/// Encodings a bill may come in. Detection order: a byte-order mark, valid
/// UTF-8, GB18030 (the superset of GBK that Chinese exports use).
enum class Encoding { Detect, Utf8, Gbk, Utf16 };

/// The display name of an encoding ("UTF-8", "GBK", "UTF-16").
QString EncodingName(Encoding e);
Encoding EncodingFromName(const QString &name);

struct Decoded {
    QString text;
    Encoding encoding = Encoding::Detect; ///< the one used
    bool bom = false;
    /// Empty when the bytes read cleanly in that encoding; else why not.
    QString error;
    /// The bytes end inside a character: the file was cut off.
    bool cut = false;
    bool ok() const { return error.isEmpty(); }
};

/// Decodes `bytes` in `wanted`, or in the detected encoding. Bytes that are no
/// text (NUL bytes in an 8-bit file) or that do not read in the encoding give
/// an error that names the first bad byte's offset; bytes that end inside a
/// character give an error that says the file was cut off.
Decoded Decode(const QByteArray &bytes, Encoding wanted = Encoding::Detect);

/// One record of a CSV text with the line it starts on (from 1).
struct CsvRow {
    int line = 0;
    QStringList fields;
};

struct CsvTable {
    QList<CsvRow> rows;
    /// False when the text ends inside a record with no line break after it
    /// (a cut file ends this way; most exports end with a break).
    bool endsWithBreak = true;
    /// True when a quoted field ran to the end of the text without closing.
    bool openQuote = false;
};

/// Splits CSV text as the bills write it: fields separated by `sep`; a field
/// starting with a double quote is quoted (doubled quotes inside, separators
/// and line breaks allowed) unless its closing quote is followed by anything
/// but a separator or a line end, in which case the field is read literally;
/// a double quote inside an unquoted field is a plain character. Fields keep
/// their padding; see Clean. Blank lines give no record.
CsvTable SplitCsv(const QString &text, QChar sep = u',');

/// The same, row by row as they are split, for a text of any size: `onRow`
/// gets each record (it may take the fields away) and returns false to stop
/// there. Fields after the first `maxFields` of a record are read past
/// without being kept. `ends`, when given, is told how the text ends
/// (endsWithBreak, openQuote). False when `onRow` stopped the splitting.
bool SplitCsvRows(const QString &text, QChar sep, int maxFields, const std::function<bool(CsvRow &)> &onRow,
                  CsvTable *ends = nullptr);

/// The separator of a bank CSV: comma unless the first lines hold tabs and no
/// commas (exports that are really tab-separated), or semicolons likewise.
QChar GuessSeparator(const QString &text);

/// A field without the padding the exports add: blanks, tabs, full-width
/// blanks, and the "/" that WeChat writes for an empty field when `slashEmpty`.
QString Clean(const QString &field, bool slashEmpty = false);

/// Reads an amount as the bills write it: "¥28.16", "￥1,234.50", "-3.2",
/// "+3.20", "(12.00)" or "（12.00）" for a negative, "28.16元", and with the
/// currency named as banks do: "CNY 123.18", "RMB123.18", "123.18 CNY",
/// "人民币 123.18". An amount in another currency ("USD 12.00") is not read
/// as yuan. False for anything else (the text stays with the line for the
/// user to correct).
bool ParseAmount(const QString &text, Amount &out);

/// The order of day, month and year in a date written with numbers only.
/// A year of four digits in front is always read first (2024/03/05).
enum class DateOrder {
    YearFirst,  ///< 2024-03-05, 2024年3月5日, 20240305; without a year 03-05 or 3月5日
    DayFirst,   ///< 05/03/2024, 05.03.24; without a year 05/03
    MonthFirst, ///< 03/05/2024, 03/05/24; without a year 03/05
};

/// Reads a bank statement's date in `order`, with or without its time.
/// A date without a year (credit-card statements write "12/28") takes the
/// year of `statementDate` or the year before, whichever puts it nearer to
/// that date (the December lines of a January statement fall in the year
/// before). Falls back to ParseDateTime for the forms it reads.
QDateTime ParseDateOrdered(const QString &text, DateOrder order, const QDate &statementDate, bool serialOk = false);

/// Reads a date and time: "2024-01-05 12:30:45", "2024/1/5 12:30",
/// "2024-01-05", "20240105", "2024年1月5日 08:00", "2024.01.05", or a
/// spreadsheet serial number (days since 30 December 1899) when `serialOk`.
/// An invalid QDateTime for anything else.
QDateTime ParseDateTime(const QString &text, bool serialOk = false);

} // namespace billtext
