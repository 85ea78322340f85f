#include "SerialDate.h"

#include <cmath>

namespace {
const qint64 kEpochJulian = QDate(1899, 12, 30).toJulianDay();
}

double DateToSerial(const QDate &date) { return double(date.toJulianDay() - kEpochJulian); }

double DateTimeToSerial(const QDateTime &dt)
{
    return DateToSerial(dt.date()) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

namespace {
// Serial days far beyond any calendar date (about 2.7 million years either
// way); such a number, or one that is no number, is no date.
constexpr double kSerialLimit = 1e9;
}

QDate SerialToDate(double serial)
{
    if (!std::isfinite(serial) || std::fabs(serial) > kSerialLimit) return {};
    return QDate::fromJulianDay(kEpochJulian + qint64(std::floor(serial)));
}

QDateTime SerialToDateTime(double serial)
{
    if (!std::isfinite(serial) || std::fabs(serial) > kSerialLimit) return {};
    const double day = std::floor(serial);
    const int ms = int(std::llround((serial - day) * 86400000.0));
    return QDateTime(SerialToDate(day), QTime(0, 0).addMSecs(std::min(ms, 86399999)));
}

QString DateText(const QDate &date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

QDate DateFromText(const QString &text)
{
    return QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
}
