// Writes or applies sync files without end until it is killed: the sync kill
// test starts it, kills it with SIGKILL at a random moment and checks the
// ledger and the folder. Each line on standard output acknowledges one step:
//   R <n>  record "rec-<n>" committed (its changes in the outbox with it)
//   E <n>  the outbox written to the folder up to that record
//   A <k>  the other computer's files applied up to number k
//   M <b>  this computer's records moved to the fresh block b
// Usage: sync_helper write <user folder> <sync folder> <last record>
//        sync_helper apply <user folder> <sync folder>
//        sync_helper move <user folder> <sync folder>
#include "store/TMoney.h"
#include "sync/SyncFolder.h"
#include "sync/SyncLedger.h"
#include "store/SqliteDb.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) return 2;
    try {
        TMoney store;
        store.Open(args[2], QStringLiteral("shouzhi"));
        auto ledger = SyncLedger::Attach(store.SharedConnection());
        SyncFolder folder(store.SharedConnection(), *ledger, args[3]);
        std::printf("ready\n");
        std::fflush(stdout);
        if (args[1] == QLatin1String("write")) {
            for (qlonglong n = args.value(4).toLongLong() + 1;; ++n) {
                store.InsertValues({QStringLiteral("2026-03-14"), QStringLiteral("支出"), QStringLiteral("餐饮"),
                                    QString::number(n), QStringLiteral("现金"), QString(), QStringLiteral("rec-%1").arg(n),
                                    QString(), QString(), QStringLiteral("0"), QStringLiteral("0"), QString(), QString(),
                                    {}, {}, {}, {}});
                std::printf("R %lld\n", n);
                std::fflush(stdout);
                folder.exportOutbox();
                std::printf("E %lld\n", n);
                std::fflush(stdout);
            }
        }
        if (args[1] == QLatin1String("move")) {
            for (;;) {
                folder.moveToFreshBlock();
                std::printf("M %d\n", ledger->block());
                std::fflush(stdout);
            }
        }
        for (;;) {
            folder.importChanges();
            const qlonglong upto = store.Connection().scalar(SqlClause::Raw(QStringLiteral("SELECT max(upto) FROM velora_sync_applied"))).toLongLong();
            std::printf("A %lld\n", upto);
            std::fflush(stdout);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
