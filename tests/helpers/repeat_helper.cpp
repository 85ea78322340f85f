// Writes the copies owed by the standing orders of a ledger, once, for the
// test that kills it while it writes. Prints "writing <n>" before the write
// of n copies and "done <n>" once they are committed.
// Usage: repeat_helper <folder> <today YYYY-MM-DD>
#include "money/SerialDate.h"
#include "store/RepeatSchedule.h"
#include "store/StoreError.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) return 2;
    try {
        RepeatSchedule schedule(args[1]);
        const QList<DueCopy> due = schedule.Due(DateFromText(args[2]));
        std::printf("writing %lld\n", qlonglong(due.size()));
        std::fflush(stdout);
        const int written = schedule.Write(due, QList<bool>(due.size(), true));
        std::printf("done %d\n", written);
        std::fflush(stdout);
    } catch (const StoreError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
