#pragma once
#include <QDate>
#include <QDateTime>

// Serial dates: days since 30 December 1899, a fraction being the time of day.

double DateToSerial(const QDate &date);
double DateTimeToSerial(const QDateTime &dateTime);
QDate SerialToDate(double serial);
QDateTime SerialToDateTime(double serial);
/// "YYYY-MM-DD", the form dates are stored and compared in.
QString DateText(const QDate &date);
/// Reads "YYYY-MM-DD"; an invalid date for any other text.
QDate DateFromText(const QString &text);
