#pragma once
#include <QDateTime>

/// Counts the starts of the program per system user, kept in the user's
/// settings (organisation and application "lumbrook", key "count/Start
/// Counter"); the first start also records "count/InstallTime".
class StartCounter {
public:
    /// Reads the count, adds this start, writes it back; returns the new count.
    static int CountThisStart(const QDateTime &now);
    /// The count as stored (0 when missing).
    static int Current();
};
