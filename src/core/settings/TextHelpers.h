#pragma once
#include <QString>

// Small text helpers. A "blank" is any character with a code from 0 to 32.

QString TrimLeading(const QString &text);
QString TrimTrailing(const QString &text);
/// Without trailing, then without leading blanks.
QString TrimBoth(const QString &text);
/// Number of maximal runs of characters that are not in `separators`.
int CountWords(const QString &text, const QString &separators);
/// The n-th word (n from 1), empty when there are fewer. Runs of separators
/// count as one, so "a,,b" holds the two words "a" and "b".
QString GetWord(int n, const QString &text, const QString &separators);
/// The decimal digits of the text in order; empty when the text is all blanks.
QString KeepDigits(const QString &text);
