// Writes records and settings without end until it is killed: the crash test
// starts it, kills it with SIGKILL at a random moment and checks every file.
// Each line on standard output acknowledges one finished write:
//   R <n>  ledger record n committed (note "rec-<n>", amount n/100)
//   U <n>  record n changed (mark1 "m<n>")
//   D <n>  a scratch record "tmp-<n>" added and deleted again
// Every record change is one step of the change history, written with it.
//   L <k>  list crash_save saved as version k
//   A <n>  entry a<n> appended to list crash_append
//   W <n>  my.ini [crash] counter = n
//   C <n>  copy.bin replaced by a.bin (n odd) or b.bin (n even)
// Usage: crash_helper <folder> <record> <list> <append> <counter> <copy>
// (the numbers reached so far; the helper goes on from there).
#include "CrashVersions.h"
#include "settings/FileHelpers.h"
#include "settings/IniFile.h"
#include "settings/NumberedList.h"
#include "settings/VeloraError.h"
#include "store/TMoney.h"

#include <QCoreApplication>
#include <QDate>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 7) return 2;
    const QString folder = args[1];
    qlonglong record = args[2].toLongLong(), list = args[3].toLongLong(), append = args[4].toLongLong(),
              counter = args[5].toLongLong(), copy = args[6].toLongLong();
    const QString listIni = folder + QStringLiteral("list.ini"), myIni = folder + QStringLiteral("my.ini");
    try {
        TMoney store;
        store.Open(folder, QStringLiteral("shouzhi"));
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;) {
            ++record;
            store.InsertValues({QStringLiteral("2026-03-14"), QStringLiteral("支出"), QStringLiteral("餐饮"),
                                CrashRecordMoney(record), QStringLiteral("现金"), QString(),
                                QStringLiteral("rec-%1").arg(record), QString(), QString(), QStringLiteral("0"),
                                QStringLiteral("0"), QStringLiteral("全家"), QString(), {}, {}, {}, {}});
            std::printf("R %lld\n", record);
            std::fflush(stdout);
            // A change and a delete: their history entries go with them.
            const QString rec = QStringLiteral("rec-%1").arg(record);
            store.UpdateValues({QString(), QStringLiteral("2026-03-14"), QStringLiteral("支出"), QStringLiteral("餐饮"),
                                CrashRecordMoney(record), QStringLiteral("现金"), QString(), rec, QString(), QString(),
                                QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("全家"), QString(),
                                QStringLiteral("m%1").arg(record), {}, {}, {}},
                               QStringLiteral("note"), rec);
            std::printf("U %lld\n", record);
            std::fflush(stdout);
            store.InsertValues({QStringLiteral("2026-03-15"), QStringLiteral("支出"), QStringLiteral("交通"),
                                QStringLiteral("1.5"), QStringLiteral("现金"), QString(),
                                QStringLiteral("tmp-%1").arg(record), QString(), QString(), QStringLiteral("0"),
                                QStringLiteral("0"), QStringLiteral("全家"), QString(), {}, {}, {}, {}});
            store.DeleteById(store.QueryCount(SqlClause::Raw(QStringLiteral("SELECT max(id) as count FROM shouzhi"))));
            std::printf("D %lld\n", record);
            std::fflush(stdout);
            ++list;
            SaveList(listIni, QStringLiteral("crash"), QStringLiteral("save"), CrashListVersion(int(list)));
            std::printf("L %lld\n", list);
            std::fflush(stdout);
            ++append;
            AppendToList(QStringLiteral("a%1").arg(append), QStringLiteral("crash"), listIni, QStringLiteral("append"));
            std::printf("A %lld\n", append);
            std::fflush(stdout);
            ++counter;
            WriteIniInteger(myIni, QStringLiteral("crash"), QStringLiteral("counter"), int(counter));
            std::printf("W %lld\n", counter);
            std::fflush(stdout);
            ++copy;
            CopyFileBytes(folder + (copy % 2 ? QStringLiteral("a.bin") : QStringLiteral("b.bin")),
                          folder + QStringLiteral("copy.bin"));
            std::printf("C %lld\n", copy);
            std::fflush(stdout);
        }
    } catch (const VeloraError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
}
