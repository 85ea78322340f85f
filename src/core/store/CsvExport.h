#pragma once
#include <QString>

#include <vector>

class StoreGrid;

/// Writes what a grid shows to a CSV file that spreadsheet programs open: GBK
/// (GB18030, which writes every GBK character as GBK does), every line ending
/// in CR LF; first the captions, then one line per row in the grid's current
/// order; every caption and value in double quotes followed by a comma, a
/// quote inside doubled; numbers in plain decimal form. A text value that a
/// spreadsheet would run as a formula (beginning with =, +, - or @, perhaps
/// after blanks, and not a number; with their full-width forms ＝ ＋ － ＠;
/// or with a tab or a carriage return) gets a leading apostrophe so it stays
/// text.
///
/// `columns` are the grid's data columns in the order shown. The file is
/// written beside the target and renamed over it at the end: a failed export
/// leaves no partial file and an existing file as it was. Throws VeloraError
/// when the file cannot be written.
void WriteGridCsv(const StoreGrid &grid, const std::vector<int> &columns, const QString &path);

/// A number in plain decimal form: up to 15 significant digits, no exponent.
QString PlainNumberText(double value);
