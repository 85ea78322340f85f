#include "StoreFixture.h"
#include "app/Clock.h"
#include "backup/LedgerBackup.h"
#include "settings/IniFile.h"
#include "settings/NumberedList.h"
#include "settings/VeloraError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <sqlite3.h>

#include <algorithm>

class TestBackup : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Clock::reset(); }
    void backupHoldsVerifiedCopies();
    void dailyBackupOncePerDay();
    void rotationKeepsSevenDailyAndFourWeekly();
    void rotationChoice_data();
    void rotationChoice();
    void failedBackupKeepsTheGoodOnes();
    void verificationRefusesDamagedCopy_data();
    void verificationRefusesDamagedCopy();
    void restoreRoundTrip();
    void restoreOverDamagedLedger();
    void restoreOfBackupMadeBeforeTheLedger();
    void manifestNamingFilesOutsideIsRefused();
    void leftoversOfKilledBackupRemoved();
    void checkLedgerFindsDamage();
    void brieflyShortensTheEnginesList_data();
    void brieflyShortensTheEnginesList();
};

namespace {

// A user folder with a ledger of `rows` records, two goods prices, and the
// user's INI files.
struct Ledger : StoreFixture {
    explicit Ledger(int rows = 300)
    {
        for (const char *f : {"list.ini", "chart.ini"}) QFile::copy(app.config() + f, folder + f);
        WriteIniString(folder + "my.ini", "user", "NickName", "liming");
        addRows("shouzhi", rows);
        TMoney price;
        price.Open(folder, "price");
        price.InsertValues({"2026-03-01", "大米", "斤", "2.5", "超市"});
        price.InsertValues({"2026-03-02", "鸡蛋", "斤", "5.8", ""});
    }
    // Rows added in one transaction, as fast as the engine allows.
    void addRows(const QString &table, int rows, int from = 1)
    {
        TMoney s;
        s.Open(folder, table);
        sqlite3 *db = s.Connection().handle();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO shouzhi (date,kind,subkind,money,note) VALUES ('2026-03-14','支出','餐饮',?,?)",
                           -1, &st, nullptr);
        for (int i = from; i < from + rows; ++i) {
            sqlite3_bind_double(st, 1, i / 100.0);
            const QByteArray note = QStringLiteral("记录%1").arg(i).toUtf8();
            sqlite3_bind_text(st, 2, note.constData(), int(note.size()), SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    qlonglong rows(const QString &path, const QString &table = "shouzhi") const
    {
        SqliteDb db(path, SqliteDb::Mode::ReadOnly);
        return db.scalar(SqlClause::Raw("SELECT count(*) FROM " + QuoteIdent(table))).toLongLong();
    }
};

// Overwrites the top page of the ledger table: every check of the engine finds it.
void damageLedgerTable(const QString &path)
{
    qint64 page = 0, size = 0;
    {
        SqliteDb db(path, SqliteDb::Mode::ReadOnly);
        page = db.scalar(SqlClause::Raw("SELECT rootpage FROM sqlite_master WHERE name='shouzhi'")).toLongLong();
        size = db.scalar(SqlClause::Raw("PRAGMA page_size")).toLongLong();
    }
    QFile f(path);
    if (page < 2 || !f.open(QIODevice::ReadWrite)) qFatal("cannot damage %s", qPrintable(path));
    f.seek((page - 1) * size);
    f.write(QByteArray(int(size), char(0xff)));
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

QDateTime evening(const QDate &d) { return QDateTime(d, QTime(21, 0)); }

BackupInfo info(const QString &name, const QDateTime &made, const QString &kind = "daily", bool verified = true)
{
    BackupInfo b;
    b.name = name;
    b.made = made;
    b.kind = kind;
    b.verified = verified;
    return b;
}

QStringList names(const QList<BackupInfo> &list)
{
    QStringList out;
    for (const BackupInfo &b : list) out << b.name;
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

void TestBackup::backupHoldsVerifiedCopies()
{
    Ledger l;
    Clock::set(QDateTime(QDate(2026, 3, 14), QTime(8, 30, 15)));
    LedgerBackup backup(l.folder);
    QVERIFY(backup.list().isEmpty());
    const BackupInfo b = backup.makeBackup("manual");
    QCOMPARE(b.name, QStringLiteral("20260314-083015-manual"));
    QCOMPARE(b.folder, l.folder + "backup/20260314-083015-manual/");
    QVERIFY(b.verified);
    QCOMPARE(b.made, Clock::now());
    QCOMPARE(b.tableRows.value("shouzhi"), 300);
    QCOMPARE(b.tableRows.value("price"), 2);
    QCOMPARE(b.records, 302);
    QCOMPARE(b.files.keys(), (QStringList{"chart.ini", "db.ini", "list.ini", "lumb.sqlite", "my.ini"}));
    QVERIFY(b.bytes > QFileInfo(l.dbPath()).size());
    for (const QString &ini : {"chart.ini", "db.ini", "list.ini", "my.ini"})
        QCOMPARE(bytesOf(b.folder + ini), bytesOf(l.folder + ini));
    QCOMPARE(l.rows(b.folder + "lumb.sqlite"), 300);
    QVERIFY(backup.verify(b).isEmpty());
    QCOMPARE(backup.list().size(), 1);
    QCOMPARE(backup.list()[0].records, 302);
    // Nothing half made stays behind.
    QCOMPARE(QDir(backup.backupFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{b.name});
}

void TestBackup::dailyBackupOncePerDay()
{
    Ledger l(10);
    LedgerBackup backup(l.folder);
    Clock::set(QDateTime(QDate(2026, 3, 14), QTime(7, 0)));
    QVERIFY(backup.makeDailyBackup());
    Clock::set(QDateTime(QDate(2026, 3, 14), QTime(22, 0)));
    QVERIFY(!backup.makeDailyBackup());
    QCOMPARE(backup.list().size(), 1);
    // A backup made by hand does not stand in for the daily one.
    backup.makeBackup("manual");
    Clock::set(QDateTime(QDate(2026, 3, 15), QTime(0, 5)));
    backup.makeBackup("manual");
    QVERIFY(!backup.hasBackupOn(Clock::today()));
    Clock::set(QDateTime(QDate(2026, 3, 15), QTime(0, 6)));
    QVERIFY(backup.makeDailyBackup());
    QCOMPARE(backup.list().size(), 4);
    QCOMPARE(backup.list()[0].kind, QStringLiteral("daily"));
}

// Sixty days of real backups: the newest of each of the last 7 days stays,
// and the last of each of the 4 whole weeks before them.
void TestBackup::rotationKeepsSevenDailyAndFourWeekly()
{
    Ledger l(20);
    LedgerBackup backup(l.folder);
    const QDate first(2026, 1, 1), last = first.addDays(59); // Thursday 1 January … Sunday 1 March
    for (QDate d = first; d <= last; d = d.addDays(1)) {
        Clock::set(evening(d));
        QVERIFY(backup.makeDailyBackup());
    }
    QList<QDate> expected;
    for (int i = 0; i < 7; ++i) expected << last.addDays(-i); // 23 Feb … 1 Mar
    // 23 Feb is a Monday: the weeks before end on the Sundays 22, 15, 8 and 1 Feb.
    expected << QDate(2026, 2, 22) << QDate(2026, 2, 15) << QDate(2026, 2, 8) << QDate(2026, 2, 1);
    QList<QDate> kept;
    for (const BackupInfo &b : backup.list()) {
        QVERIFY(b.verified);
        kept << b.made.date();
    }
    std::sort(expected.begin(), expected.end(), std::greater<>());
    QCOMPARE(kept, expected);
}

void TestBackup::rotationChoice_data()
{
    QTest::addColumn<QList<BackupInfo>>("all");
    QTest::addColumn<QStringList>("victims");
    const QDateTime t(QDate(2026, 3, 14), QTime(9, 0)); // a Saturday

    QList<BackupInfo> sameDay{info("a", t), info("b", t.addSecs(600)), info("c", t.addDays(-1)), info("m", t, "manual")};
    QTest::newRow("older daily backups of a day go") << sameDay << QStringList{"a"};

    QList<BackupInfo> manual;
    for (int i = 0; i < 7; ++i) manual << info(QStringLiteral("m%1").arg(i), t.addDays(-40 * i), "manual");
    QTest::newRow("last 5 made by hand kept, however old") << manual << QStringList{"m5", "m6"};

    QList<BackupInfo> gaps;
    for (int i = 0; i < 12; ++i) gaps << info(QStringLiteral("g%1").arg(i, 2, 10, QChar('0')), t.addDays(-3 * i));
    // Every third day: the 7 newest days reach back 18 days (g00 … g06); of the
    // older ones the newest of each week that no kept day covers stays.
    QTest::newRow("missed days") << gaps << QStringList{"g08", "g10", "g11"};

    QList<BackupInfo> restores;
    for (int i = 0; i < 5; ++i) restores << info(QStringLiteral("r%1").arg(i), t.addDays(-i), "restore", i % 2);
    QTest::newRow("last 3 restores kept") << restores << QStringList{"r3", "r4"};

    QList<BackupInfo> mixed{info("bad", t.addDays(-100), "daily", false), info("odd", t.addDays(-200), "other")};
    for (int i = 0; i < 8; ++i) mixed << info(QStringLiteral("d%1").arg(i), t.addDays(-i));
    // d7 falls in a week that the kept days already cover.
    QTest::newRow("unverified and unknown stay") << mixed << QStringList{"d7"};
}

void TestBackup::rotationChoice()
{
    QFETCH(QList<BackupInfo>, all);
    QFETCH(QStringList, victims);
    QCOMPARE(names(LedgerBackup::rotationVictims(all)), victims);
}

void TestBackup::failedBackupKeepsTheGoodOnes()
{
    Ledger l;
    LedgerBackup backup(l.folder);
    const QDate first(2026, 3, 1);
    for (int i = 0; i < 7; ++i) {
        Clock::set(evening(first.addDays(i)));
        QVERIFY(backup.makeDailyBackup());
    }
    const QStringList good = names(backup.list());
    QCOMPARE(good.size(), 7);
    damageLedgerTable(l.dbPath());
    Clock::set(evening(first.addDays(7)));
    try {
        backup.makeDailyBackup();
        QFAIL("a backup of a damaged ledger counted");
    } catch (const VeloraError &e) {
        QVERIFY2(e.message().contains("备份没有完成") && e.message().contains("以前的备份都保留着"), qPrintable(e.message()));
    }
    QCOMPARE(names(backup.list()), good);
    for (const BackupInfo &b : backup.list()) QVERIFY(backup.verify(b).isEmpty());
    QCOMPARE(QDir(backup.backupFolder()).entryList({".partial-*"}, QDir::Dirs | QDir::Hidden), QStringList());
    QVERIFY(!backup.hasBackupOn(first.addDays(7))); // the next login tries again
}

void TestBackup::verificationRefusesDamagedCopy_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("problem");
    QTest::newRow("page overwritten") << "page" << "lumb.sqlite 已损坏";
    QTest::newRow("row deleted") << "row" << "lumb.sqlite 已损坏";
    QTest::newRow("settings file changed") << "ini" << "list.ini 已损坏";
    QTest::newRow("settings file gone") << "gone" << "my.ini 已损坏或不见了";
    QTest::newRow("manifest says unverified") << "manifest" << "备份没有通过检查";
}

void TestBackup::verificationRefusesDamagedCopy()
{
    QFETCH(QString, damage);
    QFETCH(QString, problem);
    Ledger l;
    LedgerBackup backup(l.folder);
    const BackupInfo b = backup.makeBackup("manual");
    const QString copy = b.folder + "lumb.sqlite";
    if (damage == "page") {
        damageLedgerTable(copy);
        QVERIFY(!LedgerBackup::verifyDatabaseCopy(copy, b.tableRows).isEmpty());
    } else if (damage == "row") {
        SqliteDb db(copy, SqliteDb::Mode::Existing);
        db.exec(SqlClause::Raw("DELETE FROM shouzhi WHERE id=7"));
    } else if (damage == "ini") {
        AppendToList("外来", "shouzhi", b.folder + "list.ini", "applyto");
    } else if (damage == "gone") {
        QFile::remove(b.folder + "my.ini");
    } else {
        WriteIniInteger(b.folder + "backup.ini", "backup", "verified", 0);
    }
    if (damage == "row")
        QVERIFY(LedgerBackup::verifyDatabaseCopy(copy, b.tableRows).contains("表 shouzhi 有 299 行，应有 300 行"));
    const BackupInfo listed = backup.list().value(0);
    const QStringList problems = backup.verify(listed);
    QVERIFY2(problems.join(' ').contains(problem), qPrintable(problems.join(' ')));

    // A refused backup restores nothing and keeps nothing new.
    l.addRows("shouzhi", 5, 1000);
    const QByteArray ledgerBefore = bytesOf(l.dbPath());
    try {
        backup.restore(listed);
        QFAIL("a damaged backup was restored");
    } catch (const VeloraError &e) {
        QVERIFY2(e.message().startsWith("这个备份不能用来恢复"), qPrintable(e.message()));
    }
    QCOMPARE(bytesOf(l.dbPath()), ledgerBefore);
    QCOMPARE(backup.list().size(), 1);
}

void TestBackup::restoreRoundTrip()
{
    Ledger l;
    LedgerBackup backup(l.folder);
    SaveList(l.folder + "list.ini", "shouzhi", "applyto", {"全家", "孩子"});
    Clock::set(QDateTime(QDate(2026, 3, 14), QTime(8, 0)));
    const BackupInfo b = backup.makeBackup("daily");

    // A store with its connection open, as the main window keeps it.
    TMoney live;
    live.Open(l.folder, "shouzhi");
    QCOMPARE(live.CountRows("shouzhi"), 300);
    l.addRows("shouzhi", 5, 301);
    SaveList(l.folder + "list.ini", "shouzhi", "applyto", {"爸爸"});
    QCOMPARE(live.CountRows("shouzhi"), 305);

    Clock::set(QDateTime(QDate(2026, 3, 14), QTime(9, 0)));
    const BackupInfo kept = backup.restore(b);
    QCOMPARE(live.CountRows("shouzhi"), 300);
    QCOMPARE(ReadList(l.folder + "list.ini", "shouzhi", "applyto"), (QStringList{"全家", "孩子"}));
    QVERIFY(LedgerBackup::checkLedger(l.dbPath()).isEmpty());
    // The files as they were before the restore are a backup of their own.
    QCOMPARE(kept.kind, QStringLiteral("restore"));
    QVERIFY(kept.verified);
    QCOMPARE(kept.records, 307);
    QCOMPARE(l.rows(kept.folder + "lumb.sqlite"), 305);
    QCOMPARE(ReadList(kept.folder + "list.ini", "shouzhi", "applyto"), QStringList{"爸爸"});
    QCOMPARE(backup.list().size(), 2);
    // And it can be put back in turn.
    backup.restore(backup.list().value(0));
    QCOMPARE(live.CountRows("shouzhi"), 305);
    QCOMPARE(ReadList(l.folder + "list.ini", "shouzhi", "applyto"), QStringList{"爸爸"});
    live.InsertValues({"2026-03-15", "收入", "工资", "100", "", "", "", "", "", "0", "0", "", "", {}, {}, {}, {}});
    QCOMPARE(live.CountRows("shouzhi"), 306);
}

void TestBackup::restoreOverDamagedLedger()
{
    Ledger l;
    LedgerBackup backup(l.folder);
    const BackupInfo b = backup.makeBackup("daily");
    // The ledger overwritten with something else, and a stale journal beside it.
    QByteArray junk;
    for (int i = 0; i < 2000; ++i) junk += "not a ledger ";
    {
        QFile f(l.dbPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(junk);
        QFile j(l.dbPath() + "-journal");
        QVERIFY(j.open(QIODevice::WriteOnly));
        j.write(QByteArray(4096, 'j'));
    }
    // (The restore keeps the journal as it is: nothing opens the ledger first.)
    const BackupInfo kept = backup.restore(b);
    QVERIFY(LedgerBackup::checkLedger(l.dbPath()).isEmpty());
    QCOMPARE(l.rows(l.dbPath()), 300);
    QVERIFY(!QFile::exists(l.dbPath() + "-journal"));
    // The damaged files are kept byte for byte, marked as not checked.
    QCOMPARE(kept.kind, QStringLiteral("restore"));
    QVERIFY(!kept.verified);
    QVERIFY(kept.note.contains("没有通过检查"));
    QCOMPARE(bytesOf(kept.folder + "lumb.sqlite"), junk);
    QCOMPARE(bytesOf(kept.folder + "lumb.sqlite-journal"), QByteArray(4096, 'j'));
    // A copy that did not pass its checks is never used to restore.
    QVERIFY(!backup.verify(kept).isEmpty());
}

// A manifest is a file like any other: a name in it never leads a restore
// out of the backup folder or the user folder.
void TestBackup::manifestNamingFilesOutsideIsRefused()
{
    Ledger l(5);
    LedgerBackup backup(l.folder);
    const BackupInfo b = backup.makeBackup("manual");
    const QString users = l.app.config() + "users.ini";
    WriteIniString(users, "User", "UserCount", "1");
    const QByteArray usersBefore = bytesOf(users);
    // A name that leads to the program's users.ini, with the stamp of its bytes.
    QFile f(users);
    f.open(QIODevice::ReadOnly);
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    WriteIniString(b.folder + "backup.ini", "files", "../../../../config/users.ini",
                   QStringLiteral("%1 %2").arg(f.size()).arg(QString::fromLatin1(h.result().toHex())));
    const BackupInfo listed = backup.list().value(0);
    QVERIFY(!listed.verified);
    QVERIFY2(listed.note.contains("文件名不合规"), qPrintable(listed.note));
    QVERIFY_THROWS_EXCEPTION(VeloraError, backup.restore(listed));
    QCOMPARE(bytesOf(users), usersBefore);
}

// A new user's first backup holds the settings only: restoring it gives back
// an empty ledger, the records kept with the files before the restore.
void TestBackup::restoreOfBackupMadeBeforeTheLedger()
{
    StoreFixture f;
    LedgerBackup backup(f.folder);
    const BackupInfo early = backup.makeBackup("daily");
    QVERIFY(!early.files.contains("lumb.sqlite"));
    QCOMPARE(early.records, -1);
    TMoney live;
    live.Open(f.folder, "shouzhi");
    StoreFixture::addLedger(live, "2026-03-14", "支出", "餐饮", "12");
    const BackupInfo kept = backup.restore(early);
    QCOMPARE(SqliteDb(f.dbPath(), SqliteDb::Mode::ReadOnly).tableRowCounts(), (QMap<QString, qint64>{}));
    QCOMPARE(kept.tableRows.value("shouzhi"), 1);
    live.Open(f.folder, "shouzhi");
    QCOMPARE(live.CountRows("shouzhi"), 0);
}

void TestBackup::leftoversOfKilledBackupRemoved()
{
    Ledger l(5);
    LedgerBackup backup(l.folder);
    const QString stale = backup.backupFolder() + ".partial-999999999-20260101000000000/";
    QVERIFY(QDir().mkpath(stale));
    TempAppFolder::writeIni(stale + "lumb.sqlite", "half");
    const BackupInfo b = backup.makeBackup("manual");
    QVERIFY(!QFileInfo::exists(stale));
    QCOMPARE(names(backup.list()), QStringList{b.name});
}

void TestBackup::checkLedgerFindsDamage()
{
    Ledger l;
    QVERIFY(LedgerBackup::checkLedger(l.dbPath()).isEmpty());
    QVERIFY(LedgerBackup::checkLedger(l.folder + "none.sqlite").isEmpty());
    damageLedgerTable(l.dbPath());
    QVERIFY(!LedgerBackup::checkLedger(l.dbPath()).isEmpty());
}

void TestBackup::brieflyShortensTheEnginesList_data()
{
    QTest::addColumn<QStringList>("problems");
    QTest::addColumn<QString>("shown");
    QTest::newRow("none") << QStringList{} << QString();
    QTest::newRow("one") << QStringList{"file is not a database"} << "file is not a database";
    QTest::newRow("engine's lines")
        << QStringList{"*** in database main ***\nPage 10: btreeInitPage() returns error code 11\nPage 18 is never used\nPage 19 is never used"}
        << "Page 10: btreeInitPage() returns error code 11；Page 18 is never used 等 3 处问题";
    QTest::newRow("two rows") << QStringList{"row 1 missing from index a", "row 2 missing from index a"}
                              << "row 1 missing from index a；row 2 missing from index a";
}

void TestBackup::brieflyShortensTheEnginesList()
{
    QFETCH(QStringList, problems);
    QFETCH(QString, shown);
    QCOMPARE(LedgerBackup::briefly(problems), shown);
}

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
