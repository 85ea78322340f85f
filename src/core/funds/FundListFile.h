#pragma once
#include "FundTypes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// Fund list files: one fund per line, four fields separated by ";", each
// between double quotes: code, name (UTF-8), NAV, return text. These are pure
// functions over bytes, so they can be tried on any input without a window,
// a folder or a network.

/// The lines of a file as a text list reads them: split at CR LF, LF or CR;
/// a line break at the very end makes no empty last line.
QList<QByteArray> SplitFileLines(const QByteArray &bytes);

/// `text` cut to at most `maxBytes` bytes in GBK (GB18030), at a character
/// boundary: a character that would not fit whole is left out.
QString CutToGbkBytes(const QString &text, int maxBytes);

/// Reads one line into `out`. Field k is the k-th run of characters without
/// ";" (empty runs do not count): the code is characters 2 to 7 of field 1,
/// the name field 2 decoded from UTF-8 without its first and last character
/// and cut to 100 GBK bytes, the NAV field 3 without its first and last
/// character, the return field 4 without its first and its last two
/// characters. Code and name are set even when the NAV does not read as a
/// number; then false is returned with `error` saying why.
bool ParseFundListLine(QByteArrayView line, TRFundlist &out, QString *error = nullptr);

/// A whole list file read.
struct FundListParse {
    /// One entry per line of the file; when a line stops the reading, that
    /// entry keeps its code and name and the entries after it stay empty.
    QList<TRFundlist> entries;
    bool complete = true; ///< every line read
    int errorLine = 0;    ///< the line (from 1) that stopped the reading
    QString error;        ///< why, in the user's words
};
FundListParse ParseFundList(const QByteArray &bytes);

/// True when the list holds at least one fund, every line reads
/// (ParseFundList) and holds at least four fields,
/// each between double quotes: the test a downloaded list must pass before it
/// replaces the one held, so a body cut short in its last field is refused.
bool IsWholeFundList(const QByteArray &bytes);
