// Table definitions (db.ini): any definition file loads within the widths of
// a column definition or is refused, and the statements built from it run as
// one statement each or are refused: nothing else reaches the database.
#include "FuzzCommon.h"
#include "settings/IniFile.h"
#include "settings/VeloraError.h"
#include "store/SqliteDb.h"
#include "store/TMoney.h"

#include <QFile>

#include <sqlite3.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString folder = FuzzFolder();
    {
        QFile f(folder + QStringLiteral("db.ini"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(FuzzBytes(data, size));
    }
    static TMoney store;
    static bool connected = false;
    if (!connected) {
        store.DataFolder = folder;
        store.DatabaseFile = QStringLiteral("fuzz.sqlite");
        store.Connect();
        // Speed over safety for a scratch file.
        sqlite3_exec(store.Connection().handle(), "PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
        connected = true;
    }
    store.DefinitionFile = folder + QStringLiteral("db.ini");
    QStringList tables;
    try {
        for (const QString &s : IniSectionNames(store.DefinitionFile))
            if (s.startsWith(QLatin1String("table_"), Qt::CaseInsensitive)) tables << s.mid(6);
    } catch (const VeloraError &) {
        return 0;
    }
    for (const QString &table : tables.mid(0, 4)) {
        store.TableName = table;
        try {
            store.FieldCount = store.ReadFieldCount();
            store.LoadFieldDefs();
        } catch (const VeloraError &) {
            continue;
        }
        FUZZ_CHECK(store.FieldCount <= TMoney::kMaxColumns);
        for (int n = 0; n < store.FieldCount; ++n) {
            const TColumnDef &d = store.FieldDefs[size_t(n)];
            FUZZ_CHECK(d.Name.size() <= 30 && d.SqlType.size() <= 20 && d.Option1.size() <= 20 &&
                       d.Option2.size() <= 20 && d.Option3.size() <= 20);
        }
        store.BuildSelect();
        try {
            if (store.TableExists(table)) store.DropTable();
            store.CreateTable();
            store.DropTable();
        } catch (const VeloraError &) {
        }
        // Only the one database, never another file attached by a definition.
        int databases = 0;
        store.Connection().query(SqlClause::Raw(QStringLiteral("PRAGMA database_list")), [&](sqlite3_stmt *) { ++databases; });
        FUZZ_CHECK(databases <= 2); // main, and temp once used
    }
    return 0;
}
