#pragma once
#include <QDate>
#include <QDateTime>

/// The program's one source of the current date and time. Tests set it so that
/// date-dependent behaviour (quick ranges, default months) is reproducible.
class Clock {
public:
    static QDateTime now();
    static QDate today() { return now().date(); }
    /// Fixes the clock at `moment` until reset().
    static void set(const QDateTime &moment);
    static void reset();
};
