/*
 * Keeps a per-user count of program starts in the program's settings: CountThisStart adds one and
 * writes the new count back at once, and Current only reads the count.
 */
#include "StartCounter.h"

#include <QSettings>

namespace {
QSettings settings() { return QSettings(QStringLiteral("lumbrook"), QStringLiteral("lumbrook")); }
}

int StartCounter::Current()
{
    return settings().value(QStringLiteral("count/Start Counter"), 0).toInt();
}

int StartCounter::CountThisStart(const QDateTime &now)
{
    QSettings s(QStringLiteral("lumbrook"), QStringLiteral("lumbrook"));
    const int n = s.value(QStringLiteral("count/Start Counter"), 0).toInt() + 1;
    s.setValue(QStringLiteral("count/Start Counter"), n);
    // Only a start that finds the count missing or 0, so that n becomes 1, stamps the install
    // time.
    if (n == 1) s.setValue(QStringLiteral("count/InstallTime"), now);
    s.sync();
    return n;
}
