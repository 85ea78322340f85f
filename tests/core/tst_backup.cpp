/*
 * Tests LedgerBackup from end to end against real user folders built on StoreFixture: making,
 * listing, verifying, rotating and restoring backups, and copying them to a second folder. Time
 * comes from Clock, which each test sets, so backup names, days and weeks come out predictable.
 * Helpers in the anonymous namespace build a ledger, overwrite SQLite pages, read whole files and
 * build BackupInfo lists in memory, so the rotation rule can be checked without disk. Most tests
 * make backups, then damage or remove files, then check that verify, list or restore refuse or
 * keep the right copies.
 */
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
#include <atomic>

class TestBackup : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function. Clock::set and setComputerName are static, so without this
    // reset one test's fake time or computer name would carry into the next.
    void cleanup()
    {
        Clock::reset();
        LedgerBackup::setComputerName({});
    }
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
    void lostLedgerIsRecognised_data();
    void lostLedgerIsRecognised();
    void vanishedLedgerKeepsLastBackupWithRecords();
    void damagedBackupProtectsNothing();
    void verifyFilesFindsChangedBytes();
    void secondFolderGetsCheckedCopies();
    void missingSecondFolderDoesNotFailTheBackup();
    void twoComputersShareOneSecondFolder();
    void existingBackupsCopiedWhenFolderNamed();
};

namespace {

// A user folder with a ledger of `rows` records, two goods prices, and the
// user's INI files.
struct Ledger : StoreFixture {
    // Copies the program's list.ini and chart.ini into the user folder so backups have settings
    // files to copy and check. The default 300 rows plus the two price rows give 302 records, the
    // total several tests compare against.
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
        // Uses the raw sqlite3 handle so all inserts go through one prepared statement rather than
        // one store call per row.
        sqlite3 *db = s.Connection().handle();
        // One transaction for every row. Without BEGIN, each insert would commit on its own.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO shouzhi (date,kind,subkind,money,note) VALUES ('2026-03-14','支出','餐饮',?,?)",
                           -1, &st, nullptr);
        // `from` lets a later call continue the numbering. For example, addRows("shouzhi", 5, 301)
        // writes notes 记录301 to 记录305 with money 3.01 to 3.05.
        for (int i = from; i < from + rows; ++i) {
            sqlite3_bind_double(st, 1, i / 100.0);
            const QByteArray note = QStringLiteral("记录%1").arg(i).toUtf8();
            // SQLITE_TRANSIENT makes SQLite take its own copy, because `note` is destroyed at the
            // end of each iteration.
            sqlite3_bind_text(st, 2, note.constData(), int(note.size()), SQLITE_TRANSIENT);
            sqlite3_step(st);
            // Reset makes the statement ready to step again. The next iteration rebinds both
            // parameters.
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    qlonglong rows(const QString &path, const QString &table = "shouzhi") const
    {
        // Opened read-only, so counting rows in a backup copy never writes to the file under test.
        SqliteDb db(path, SqliteDb::Mode::ReadOnly);
        return db.scalar(SqlClause::Raw("SELECT count(*) FROM " + QuoteIdent(table))).toLongLong();
    }
};

// Overwrites the top page of the ledger table: every check of the engine finds it.
void damageLedgerTable(const QString &path)
{
    // The root page number and the page size are read in an inner scope, so that connection is
    // closed before the file is rewritten.
    qint64 page = 0, size = 0;
    {
        SqliteDb db(path, SqliteDb::Mode::ReadOnly);
        page = db.scalar(SqlClause::Raw("SELECT rootpage FROM sqlite_master WHERE name='shouzhi'")).toLongLong();
        size = db.scalar(SqlClause::Raw("PRAGMA page_size")).toLongLong();
    }
    QFile f(path);
    // Page 1 holds the database header and schema. Refusing page < 2 keeps the damage to the
    // table, so the file still opens and only the checks find it.
    if (page < 2 || !f.open(QIODevice::ReadWrite)) qFatal("cannot damage %s", qPrintable(path));
    // Pages are numbered from 1. For example, root page 3 with 4096-byte pages starts at byte
    // 8192.
    f.seek((page - 1) * size);
    f.write(QByteArray(int(size), char(0xff)));
}

// Whole-file contents for byte-for-byte comparisons. A file that cannot be opened gives an empty
// array.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// A fixed 21:00 gives each day's backup a known time. Expected messages quote it, as in
// "2026-03-11 21:00:00".
QDateTime evening(const QDate &d) { return QDateTime(d, QTime(21, 0)); }

// An in-memory BackupInfo for the rotation tests. No folder or files exist behind it.
BackupInfo info(const QString &name, const QDateTime &made, const QString &kind = "daily", bool verified = true)
{
    BackupInfo b;
    b.name = name;
    b.made = made;
    b.kind = kind;
    b.verified = verified;
    return b;
}

// A backup holding a ledger of `records` records.
BackupInfo holding(BackupInfo b, qint64 records)
{
    // Adding a lumb.sqlite entry makes the backup look as if it holds a ledger file. The value is
    // never checked against disk here.
    b.records = records;
    b.files.insert("lumb.sqlite", "1 x");
    return b;
}

QStringList names(const QList<BackupInfo> &list)
{
    QStringList out;
    for (const BackupInfo &b : list) out << b.name;
    // Sorting lets comparisons ignore the order in which list() or rotationVictims return backups.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

void TestBackup::backupHoldsVerifiedCopies()
{
    Ledger l;
    // A time with seconds shows the name format: date, time to the second, then the kind.
    Clock::set(QDateTime(QDate(2026, 3, 14), QTime(8, 30, 15)));
    LedgerBackup backup(l.folder);
    QVERIFY(backup.list().isEmpty());
    const BackupInfo b = backup.makeBackup("manual");
    QCOMPARE(b.name, QStringLiteral("20260314-083015-manual"));
    QCOMPARE(b.folder, l.folder + "backup/20260314-083015-manual/");
    QVERIFY(b.verified);
    QCOMPARE(b.made, Clock::now());
    // tableRows counts each table, and records sums them: 300 + 2 = 302.
    QCOMPARE(b.tableRows.value("shouzhi"), 300);
    QCOMPARE(b.tableRows.value("price"), 2);
    QCOMPARE(b.records, 302);
    QCOMPARE(b.files.keys(), (QStringList{"chart.ini", "db.ini", "list.ini", "lumb.sqlite", "my.ini"}));
    // The backup's byte total must exceed the database file alone, since the settings files are
    // part of it.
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
    // The first daily call of the day makes a backup and returns true. The 22:00 call on the same
    // day returns false and adds nothing.
    QVERIFY(backup.makeDailyBackup());
    Clock::set(QDateTime(QDate(2026, 3, 14), QTime(22, 0)));
    QVERIFY(!backup.makeDailyBackup());
    QCOMPARE(backup.list().size(), 1);
    // A backup made by hand does not stand in for the daily one.
    backup.makeBackup("manual");
    // At 00:05 on the 15th, a manual backup made just after midnight must not count as that day's
    // daily backup.
    Clock::set(QDateTime(QDate(2026, 3, 15), QTime(0, 5)));
    backup.makeBackup("manual");
    QVERIFY(!backup.hasBackupOn(Clock::today()));
    Clock::set(QDateTime(QDate(2026, 3, 15), QTime(0, 6)));
    QVERIFY(backup.makeDailyBackup());
    // Four backups: daily and manual on the 14th, manual and daily on the 15th. list() is newest
    // first, so index 0 is the 00:06 daily.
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
        // Each makeDailyBackup also rotates, so once the loop ends only the kept set is left on
        // disk.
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
    // list() returns newest first, so the expected dates are sorted in descending order to match.
    std::sort(expected.begin(), expected.end(), std::greater<>());
    QCOMPARE(kept, expected);
}

void TestBackup::rotationChoice_data()
{
    QTest::addColumn<QList<BackupInfo>>("all");
    QTest::addColumn<QStringList>("victims");
    // The record count of the live ledger. Rows that do not test the record rules pass -1.
    QTest::addColumn<qint64>("ledgerRecords");
    const QDateTime t(QDate(2026, 3, 14), QTime(9, 0)); // a Saturday

    // a (09:00) and b (09:10) are dailies on the 14th, and only the older one goes. c is the day
    // before, and the manual m falls outside the daily rule.
    QList<BackupInfo> sameDay{info("a", t), info("b", t.addSecs(600)), info("c", t.addDays(-1)), info("m", t, "manual")};
    QTest::newRow("older daily backups of a day go") << sameDay << QStringList{"a"} << qint64(-1);

    QList<BackupInfo> manual;
    // Seven manual backups made 40 days apart. The five newest stay however old they are, so the
    // two oldest, m5 and m6, go.
    for (int i = 0; i < 7; ++i) manual << info(QStringLiteral("m%1").arg(i), t.addDays(-40 * i), "manual");
    QTest::newRow("last 5 made by hand kept, however old") << manual << QStringList{"m5", "m6"} << qint64(-1);

    QList<BackupInfo> gaps;
    for (int i = 0; i < 12; ++i) gaps << info(QStringLiteral("g%1").arg(i, 2, 10, QChar('0')), t.addDays(-3 * i));
    // Every third day: the 7 newest days reach back 18 days (g00 … g06); of the
    // older ones the newest of each week that no kept day covers stays.
    QTest::newRow("missed days") << gaps << QStringList{"g08", "g10", "g11"} << qint64(-1);

    QList<BackupInfo> restores;
    // i % 2 marks only r1 and r3 as verified. The three newest restores stay and r3 and r4 go, so
    // being unverified does not save r4 the way it saves a daily.
    for (int i = 0; i < 5; ++i) restores << info(QStringLiteral("r%1").arg(i), t.addDays(-i), "restore", i % 2);
    QTest::newRow("last 3 restores kept") << restores << QStringList{"r3", "r4"} << qint64(-1);

    QList<BackupInfo> mixed{info("bad", t.addDays(-100), "daily", false), info("odd", t.addDays(-200), "other")};
    // d6 is Sun 8 Mar, kept as one of the seven days, so the week of 2–8 Mar already has its
    // backup when d7 is considered.
    for (int i = 0; i < 8; ++i) mixed << info(QStringLiteral("d%1").arg(i), t.addDays(-i));
    // d7 falls in a week that the kept days already cover.
    QTest::newRow("unverified and unknown stay") << mixed << QStringList{"d7"} << qint64(-1);

    // Forty days of backups of an empty ledger after six with records: the
    // newest with records outlives the rotation while the ledger holds none.
    QList<BackupInfo> emptied;
    // e00 to e39 hold 0 records. e40 to e45 hold 500 + i, so e40 holds 540.
    for (int i = 0; i < 46; ++i)
        emptied << holding(info(QStringLiteral("e%1").arg(i, 2, 10, QChar('0')), t.addDays(-i)), i < 40 ? 0 : 500 + i);
    QStringList gone;
    // Kept: e00–e06 as the seven days; e13, e20, e27 and e34 as the Sundays 1 Mar, 22, 15 and 8
    // Feb that end four whole weeks; and e40, the newest backup with records.
    for (int i = 0; i < 46; ++i)
        if (!QList<int>{0, 1, 2, 3, 4, 5, 6, 13, 20, 27, 34, 40}.contains(i)) gone << QStringLiteral("e%1").arg(i, 2, 10, QChar('0'));
    QTest::newRow("empty ledger keeps the newest backup with records") << emptied << gone << qint64(0);
    QStringList goneWhenRecordsAreBack = gone;
    // Once the ledger holds 300 records, e40 gets no special care and goes with the other old
    // dailies.
    goneWhenRecordsAreBack << "e40";
    goneWhenRecordsAreBack.sort();
    QTest::newRow("records entered again: rotation as usual") << emptied << goneWhenRecordsAreBack << qint64(300);
    // From 540 records to 12: the newest backup holding more than twice the
    // ledger's records (and at least 20) stays.
    QTest::newRow("far fewer records keeps the last backup with many") << emptied << gone << qint64(12);
    // 540 is not more than 2 × 273 = 546, so e40 is not protected. With 12 records it is: 540 >
    // 24, and 540 is at least 20.
    QTest::newRow("half the records is not far fewer") << emptied << goneWhenRecordsAreBack << qint64(273);

    QList<BackupInfo> few;
    // f40 to f45 hold 15 records. That is more than twice the ledger's 3 but below 20, so f40
    // rotates away like any other old daily.
    for (int i = 0; i < 46; ++i) few << holding(info(QStringLiteral("f%1").arg(i, 2, 10, QChar('0')), t.addDays(-i)), i < 40 ? 3 : 15);
    QStringList fewGone;
    for (int i = 0; i < 46; ++i)
        if (!QList<int>{0, 1, 2, 3, 4, 5, 6, 13, 20, 27, 34}.contains(i)) fewGone << QStringLiteral("f%1").arg(i, 2, 10, QChar('0'));
    QTest::newRow("a few records are not many") << few << fewGone << qint64(3);
}

void TestBackup::rotationChoice()
{
    QFETCH(QList<BackupInfo>, all);
    QFETCH(QStringList, victims);
    QFETCH(qint64, ledgerRecords);
    // rotationVictims is static and works on the list it is given, so no files are needed. Each
    // expected list is written already sorted to match names().
    QCOMPARE(names(LedgerBackup::rotationVictims(all, ledgerRecords)), victims);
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
    // Damaging the live ledger makes the next backup fail its check before anything is kept.
    damageLedgerTable(l.dbPath());
    Clock::set(evening(first.addDays(7)));
    try {
        backup.makeDailyBackup();
        QFAIL("a backup of a damaged ledger counted");
    } catch (const VeloraError &e) {
        // The message must say the backup did not finish and that earlier backups remain.
        QVERIFY2(e.message().contains("备份没有完成") && e.message().contains("以前的备份都保留着"), qPrintable(e.message()));
    }
    // A failed backup does not rotate: the seven good names survive unchanged.
    QCOMPARE(names(backup.list()), good);
    for (const BackupInfo &b : backup.list()) QVERIFY(backup.verify(b).isEmpty());
    // No hidden working folder of the failed attempt is left behind.
    QCOMPARE(QDir(backup.backupFolder()).entryList({".partial-*"}, QDir::Dirs | QDir::Hidden), QStringList());
    QVERIFY(!backup.hasBackupOn(first.addDays(7))); // the next login tries again
}

void TestBackup::verificationRefusesDamagedCopy_data()
{
    // Each row names one way to damage a fresh backup, and a fragment that the problems found by
    // verify must contain.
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
        // An overwritten page is caught by the database check alone.
        damageLedgerTable(copy);
        QVERIFY(!LedgerBackup::verifyDatabaseCopy(copy, b.tableRows).isEmpty());
    } else if (damage == "row") {
        SqliteDb db(copy, SqliteDb::Mode::Existing);
        // Deleting a row leaves the file sound, so only the row counts stored at backup time catch
        // it: 299 against 300.
        db.exec(SqlClause::Raw("DELETE FROM shouzhi WHERE id=7"));
    } else if (damage == "ini") {
        AppendToList("外来", "shouzhi", b.folder + "list.ini", "applyto");
    } else if (damage == "gone") {
        QFile::remove(b.folder + "my.ini");
    } else {
        // Clearing the verified flag in backup.ini makes the backup refused without touching any
        // data file.
        WriteIniInteger(b.folder + "backup.ini", "backup", "verified", 0);
    }
    if (damage == "row")
        QVERIFY(LedgerBackup::verifyDatabaseCopy(copy, b.tableRows).contains("表 shouzhi 有 299 行，应有 300 行"));
    // Listed again from disk, so the damage done above is what verify and restore see.
    const BackupInfo listed = backup.list().value(0);
    const QStringList problems = backup.verify(listed);
    QVERIFY2(problems.join(' ').contains(problem), qPrintable(problems.join(' ')));

    // A refused backup restores nothing and keeps nothing new.
    l.addRows("shouzhi", 5, 1000);
    // The new rows make the live ledger differ from the backup, so any partial restore would show
    // in these bytes.
    const QByteArray ledgerBefore = bytesOf(l.dbPath());
    try {
        backup.restore(listed);
        QFAIL("a damaged backup was restored");
    } catch (const VeloraError &e) {
        QVERIFY2(e.message().startsWith("这个备份不能用来恢复"), qPrintable(e.message()));
    }
    QCOMPARE(bytesOf(l.dbPath()), ledgerBefore);
    // Still one backup: a refused restore keeps no "restore" backup of the current files.
    QCOMPARE(backup.list().size(), 1);
}

void TestBackup::restoreRoundTrip()
{
    Ledger l;
    LedgerBackup backup(l.folder);
    // list.ini is changed before the backup so the restore can be seen to bring it back.
    SaveList(l.folder + "list.ini", "shouzhi", "applyto", {"全家", "孩子"});
    Clock::set(QDateTime(QDate(2026, 3, 14), QTime(8, 0)));
    const BackupInfo b = backup.makeBackup("daily");

    // A store with its connection open, as the main window keeps it.
    TMoney live;
    // `live` stays open from here on. The restore must replace the file under an open connection,
    // and `live` must still read and write afterwards.
    live.Open(l.folder, "shouzhi");
    QCOMPARE(live.CountRows("shouzhi"), 300);
    l.addRows("shouzhi", 5, 301);
    SaveList(l.folder + "list.ini", "shouzhi", "applyto", {"爸爸"});
    QCOMPARE(live.CountRows("shouzhi"), 305);

    Clock::set(QDateTime(QDate(2026, 3, 14), QTime(9, 0)));
    const BackupInfo kept = backup.restore(b);
    // The open store sees 300 rows right after the restore, without being reopened.
    QCOMPARE(live.CountRows("shouzhi"), 300);
    QCOMPARE(ReadList(l.folder + "list.ini", "shouzhi", "applyto"), (QStringList{"全家", "孩子"}));
    QVERIFY(LedgerBackup::checkLedger(l.dbPath()).isEmpty());
    // The files as they were before the restore are a backup of their own.
    QCOMPARE(kept.kind, QStringLiteral("restore"));
    QVERIFY(kept.verified);
    // 305 ledger rows plus 2 prices at the moment of restore give 307.
    QCOMPARE(kept.records, 307);
    QCOMPARE(l.rows(kept.folder + "lumb.sqlite"), 305);
    QCOMPARE(ReadList(kept.folder + "list.ini", "shouzhi", "applyto"), QStringList{"爸爸"});
    QCOMPARE(backup.list().size(), 2);
    // And it can be put back in turn.
    backup.restore(backup.list().value(0));
    QCOMPARE(live.CountRows("shouzhi"), 305);
    QCOMPARE(ReadList(l.folder + "list.ini", "shouzhi", "applyto"), QStringList{"爸爸"});
    // A write through the old connection after two restores shows it works on the current file:
    // 305 + 1 = 306.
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
    // 2000 repeats of a 13-byte phrase give 26000 bytes with no SQLite header.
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
    // The stale journal must be gone. SQLite treats a journal beside a database as one to roll
    // back on the next open.
    QVERIFY(!QFile::exists(l.dbPath() + "-journal"));
    // The damaged files are kept byte for byte, marked as not checked.
    QCOMPARE(kept.kind, QStringLiteral("restore"));
    QVERIFY(!kept.verified);
    QVERIFY(kept.note.contains("没有通过检查"));
    // The junk is kept exactly, so nothing was lost by restoring over it.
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
    // The program's own users.ini sits outside every user folder.
    const QString users = l.app.config() + "users.ini";
    WriteIniString(users, "User", "UserCount", "1");
    const QByteArray usersBefore = bytesOf(users);
    // A name that leads to the program's users.ini, with the stamp of its bytes.
    QFile f(users);
    f.open(QIODevice::ReadOnly);
    // The true size and SHA-256 of users.ini go into the entry, so a size-and-hash check alone
    // would accept it. Only the check on the name can refuse it.
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    WriteIniString(b.folder + "backup.ini", "files", "../../../../config/users.ini",
                   QStringLiteral("%1 %2").arg(f.size()).arg(QString::fromLatin1(h.result().toHex())));
    const BackupInfo listed = backup.list().value(0);
    // list() already marks the backup as unverified, with a note about the file name.
    QVERIFY(!listed.verified);
    QVERIFY2(listed.note.contains("文件名不合规"), qPrintable(listed.note));
    QVERIFY_THROWS_EXCEPTION(VeloraError, backup.restore(listed));
    // users.ini unchanged byte for byte shows the restore never wrote through that name.
    QCOMPARE(bytesOf(users), usersBefore);
}

// A new user's first backup holds the settings only: restoring it gives back
// an empty ledger, the records kept with the files before the restore.
void TestBackup::restoreOfBackupMadeBeforeTheLedger()
{
    StoreFixture f;
    LedgerBackup backup(f.folder);
    // A bare StoreFixture has no ledger file yet, so this backup holds settings only and its
    // records stay -1.
    const BackupInfo early = backup.makeBackup("daily");
    QVERIFY(!early.files.contains("lumb.sqlite"));
    QCOMPARE(early.records, -1);
    TMoney live;
    live.Open(f.folder, "shouzhi");
    StoreFixture::addLedger(live, "2026-03-14", "支出", "餐饮", "12");
    const BackupInfo kept = backup.restore(early);
    // After the restore the database has no tables at all. The restore backup still counted the
    // one row that was added.
    QCOMPARE(SqliteDb(f.dbPath(), SqliteDb::Mode::ReadOnly).tableRowCounts(), (QMap<QString, qint64>{}));
    QCOMPARE(kept.tableRows.value("shouzhi"), 1);
    // Reopening is needed because the table the store knew no longer exists.
    live.Open(f.folder, "shouzhi");
    QCOMPARE(live.CountRows("shouzhi"), 0);
}

void TestBackup::leftoversOfKilledBackupRemoved()
{
    Ledger l(5);
    LedgerBackup backup(l.folder);
    // A hidden partial folder like one a killed backup leaves. The next makeBackup must remove it.
    const QString stale = backup.backupFolder() + ".partial-999999999-20260101000000000/";
    QVERIFY(QDir().mkpath(stale));
    TempAppFolder::writeIni(stale + "lumb.sqlite", "half");
    const BackupInfo b = backup.makeBackup("manual");
    // The leftover is gone and is not listed as a backup.
    QVERIFY(!QFileInfo::exists(stale));
    QCOMPARE(names(backup.list()), QStringList{b.name});
}

void TestBackup::checkLedgerFindsDamage()
{
    Ledger l;
    QVERIFY(LedgerBackup::checkLedger(l.dbPath()).isEmpty());
    // A missing file counts as no damage, so the list of problems is empty.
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
    // The engine's report comes as one string. The "***" header is dropped, the first two of the
    // three problems are shown joined by a full-width semicolon, and the total of 3 is appended.
    QTest::newRow("engine's lines")
        << QStringList{"*** in database main ***\nPage 10: btreeInitPage() returns error code 11\nPage 18 is never used\nPage 19 is never used"}
        << "Page 10: btreeInitPage() returns error code 11；Page 18 is never used 等 3 处问题";
    // Exactly two problems are shown whole, with no count appended.
    QTest::newRow("two rows") << QStringList{"row 1 missing from index a", "row 2 missing from index a"}
                              << "row 1 missing from index a；row 2 missing from index a";
}

void TestBackup::brieflyShortensTheEnginesList()
{
    QFETCH(QStringList, problems);
    QFETCH(QString, shown);
    QCOMPARE(LedgerBackup::briefly(problems), shown);
}

void TestBackup::lostLedgerIsRecognised_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("loss");
    QTest::addColumn<qint64>("records");
    // Sound: 5 rows + 2 prices = 7. With shouzhi dropped, the 2 prices are left; a deleted or
    // empty file gives 0.
    QTest::newRow("sound") << "" << "" << qint64(7);
    QTest::newRow("deleted") << "delete" << "账本文件不见了" << qint64(0);
    QTest::newRow("cut to 0 bytes") << "truncate" << "账本文件是空的（0 字节）" << qint64(0);
    QTest::newRow("no record table") << "drop" << "账本文件里没有记录表" << qint64(2);
}

void TestBackup::lostLedgerIsRecognised()
{
    QFETCH(QString, how);
    QFETCH(QString, loss);
    QFETCH(qint64, records);
    Ledger l(5);
    const QString path = l.folder + "lumb.sqlite";
    if (how == "delete") QVERIFY(QFile::remove(path));
    if (how == "truncate") QVERIFY(QFile::resize(path, 0));
    if (how == "drop") {
        SqliteDb db(path, SqliteDb::Mode::Existing);
        db.exec(SqlClause::Raw("DROP TABLE shouzhi"));
    }
    // The engine's quick check calls all of these sound.
    QVERIFY(LedgerBackup::checkLedger(path).isEmpty());
    // ledgerLoss names the loss in words, or returns empty for a sound file.
    QCOMPARE(LedgerBackup::ledgerLoss(path), loss);
    QCOMPARE(LedgerBackup::ledgerRecords(path), records);
}

// The ledger deleted after a backup with records: sixty days of daily
// backups of no ledger never rotate the records away.
void TestBackup::vanishedLedgerKeepsLastBackupWithRecords()
{
    Ledger l(30);
    LedgerBackup backup(l.folder);
    const QDate first(2026, 1, 1);
    Clock::set(evening(first));
    QVERIFY(backup.makeDailyBackup());
    // The ledger file vanishes after the only backup with records.
    QVERIFY(QFile::remove(l.folder + "lumb.sqlite"));
    for (int i = 1; i < 60; ++i) {
        Clock::set(evening(first.addDays(i)));
        QVERIFY(backup.makeDailyBackup());
    }
    const QList<BackupInfo> all = backup.list();
    // 12 kept = 7 days + 4 weekly + the first backup with 30 + 2 = 32 records.
    QCOMPARE(all.size(), 12);
    QCOMPARE(all.last().made.date(), first);
    QCOMPARE(all.last().records, 32);
    QVERIFY(all.last().holdsRecords());
    // The newest backup was made with no ledger file, so it holds none and its records are -1.
    QVERIFY(!all.first().holdsLedger());
    QCOMPARE(all.first().records, -1);
}

// The newest backup with records was damaged on disk after it was made: when
// the ledger then vanishes, rotation keeps the older sound one with records
// instead of trusting the damaged one.
void TestBackup::damagedBackupProtectsNothing()
{
    Ledger l(30);
    LedgerBackup backup(l.folder);
    const QDate first(2026, 1, 1);
    Clock::set(evening(first));
    QVERIFY(backup.makeDailyBackup());
    l.addRows("shouzhi", 10, 100);
    Clock::set(evening(first.addDays(1)));
    QVERIFY(backup.makeDailyBackup());
    const BackupInfo damaged = backup.list().first();
    // 30 + 10 rows + 2 prices = 42 records in the second backup.
    QCOMPARE(damaged.records, 42);
    {
        QFile f(damaged.folder + "lumb.sqlite");
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek(f.size() / 2);
        // Four 0xff bytes in the middle leave the size unchanged but change the content, so the
        // file check rejects this backup.
        f.write("\xff\xff\xff\xff");
    }
    QVERIFY(QFile::remove(l.folder + "lumb.sqlite"));
    for (int i = 2; i < 60; ++i) {
        Clock::set(evening(first.addDays(i)));
        QVERIFY(backup.makeDailyBackup());
    }
    const QList<BackupInfo> all = backup.list();
    QCOMPARE(all.last().made.date(), first);
    QCOMPARE(all.last().records, 32);
    // The older backup that was kept still passes the file check.
    QVERIFY(LedgerBackup::verifyFiles(all.last()).isEmpty());
    for (const BackupInfo &b : all) QVERIFY2(b.name != damaged.name, "the damaged backup was kept as the one with records");
}

void TestBackup::verifyFilesFindsChangedBytes()
{
    Ledger l(50);
    LedgerBackup backup(l.folder);
    const BackupInfo made = backup.makeBackup("manual");
    QList<qint64> steps;
    // The callback gets bytes done and total, and the last step must reach 100 percent.
    QVERIFY(LedgerBackup::verifyFiles(made, [&](qint64 done, qint64 total) { steps << done * 100 / total; }).isEmpty());
    QCOMPARE(steps.last(), 100);
    {
        QFile f(made.folder + "list.ini");
        QVERIFY(f.open(QIODevice::ReadWrite));
        // One byte changed at the same size, so only a content comparison catches it.
        f.seek(3);
        f.write("#");
    }
    QCOMPARE(LedgerBackup::verifyFiles(made), QStringList{"文件 list.ini 已损坏或不见了"});
    QVERIFY(QFile::remove(made.folder + "lumb.sqlite"));
    // Two problems now: list.ini changed and lumb.sqlite missing.
    QCOMPARE(LedgerBackup::verifyFiles(made).size(), 2);
    // A stop asked for ends the check at once.
    std::atomic<bool> stop{true};
    // With stop already set, the check ends before looking at any file, so even this damaged
    // backup reports nothing.
    QVERIFY(LedgerBackup::verifyFiles(made, {}, &stop).isEmpty());
}

void TestBackup::secondFolderGetsCheckedCopies()
{
    Ledger l(40);
    QTemporaryDir stick;
    LedgerBackup backup(l.folder);
    backup.setSecondFolder(stick.path());
    // A fresh LedgerBackup reads the folder back, so setSecondFolder stores it rather than just
    // holding it in memory.
    QCOMPARE(LedgerBackup(l.folder).secondFolder(), stick.path()); // kept in my.ini
    Clock::set(QDateTime(QDate(2026, 3, 14), QTime(9, 0)));
    const BackupInfo made = backup.makeBackup("manual");
    QCOMPARE(backup.secondCopyProblem(), QString());
    const QString copy =
        stick.path() + "/velora-" + QDir(l.folder).dirName() + "-" + LedgerBackup::computerName() + "/" + made.name + "/";
    QCOMPARE(backup.secondBackupFolder() + made.name + "/", copy);
    for (const QString &name : made.files.keys()) QCOMPARE(bytesOf(copy + name), bytesOf(made.folder + name));
    QVERIFY(QFileInfo::exists(copy + "backup.ini"));
    // Nothing half written is left beside it.
    QCOMPARE(QDir(backup.secondBackupFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{made.name});

    // Both folders are listed; the copy restores like the original.
    const QList<BackupInfo> all = backup.listAll();
    QCOMPARE(all.size(), 2);
    // The bools add up to 1: exactly one of the two entries is the second copy.
    QCOMPARE(all[0].secondCopy + all[1].secondCopy, 1);
    const BackupInfo second = all[0].secondCopy ? all[0] : all[1];
    QVERIFY(second.verified);
    // 40 rows + 2 prices = 42.
    QCOMPARE(second.records, 42);
    l.addRows("shouzhi", 5, 1000);
    QVERIFY(QDir(made.folder).removeRecursively()); // the computer's own copy is gone
    Clock::set(QDateTime(QDate(2026, 3, 14), QTime(10, 0)));
    // With the local copy removed, the restore must work from the second folder alone.
    backup.restore(second);
    QCOMPARE(l.rows(l.folder + "lumb.sqlite"), 40);

    // The second folder rotates like the first.
    for (int i = 0; i < 7; ++i) {
        Clock::set(QDateTime(QDate(2026, 3, 15), QTime(9, i)));
        backup.makeBackup("manual");
    }
    // After eight manual backups, only five backup folders remain in the second folder.
    QCOMPARE(QDir(backup.secondBackupFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 5);
}

void TestBackup::missingSecondFolderDoesNotFailTheBackup()
{
    Ledger l(10);
    QTemporaryDir gone;
    LedgerBackup backup(l.folder);
    // The temporary folder exists, but its usb subfolder does not until later.
    const QString stick = gone.path() + "/usb";
    backup.setSecondFolder(stick);
    const BackupInfo made = backup.makeBackup("manual");
    QVERIFY(made.verified);
    QCOMPARE(backup.secondCopyProblem(),
             QStringLiteral("第二备份文件夹 %1 不在（U 盘没有插上，或网络文件夹没有连上），这次的备份只在本机。").arg(stick));
    QCOMPARE(backup.list().size(), 1);
    // The failed copy adds no entry to listAll.
    QCOMPARE(backup.listAll().size(), 1);
    // Plugged in again: the next backup is copied.
    QVERIFY(QDir().mkpath(stick));
    Clock::set(QDateTime(QDate(2026, 3, 15), QTime(9, 0)));
    backup.makeBackup("manual");
    QCOMPARE(backup.secondCopyProblem(), QString());
    // 3 = the two local backups plus the copy of the second one.
    QCOMPARE(backup.listAll().size(), 3);
}

// Two computers, each with its own user1, name the same NAS folder: each
// keeps and rotates its own copies there, neither removes the other's, and a
// copy in the folder's former shared place is still listed and never rotated.
void TestBackup::twoComputersShareOneSecondFolder()
{
    // Both fixtures use a user folder named user1, so their copies would collide without the
    // computer name.
    Ledger study(40), lounge(10);
    QTemporaryDir nas;
    LedgerBackup a(study.folder), b(lounge.folder);
    a.setSecondFolder(nas.path());
    b.setSecondFolder(nas.path());

    // A copy made before copies were kept per computer.
    LedgerBackup::setComputerName("书房 PC");
    Clock::set(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    const BackupInfo old = a.makeBackup("manual");
    const QString shared = a.sharedSecondBackupFolder();
    QCOMPARE(shared, nas.path() + "/velora-user1/");
    // Renaming the per-computer folder puts a copy into the shared place that has no computer
    // name.
    QVERIFY(QDir().rename(a.secondBackupFolder(), shared));

    for (int i = 0; i < 7; ++i) {
        LedgerBackup::setComputerName("书房 PC");
        Clock::set(QDateTime(QDate(2026, 3, 14), QTime(9, i)));
        a.makeBackup("manual");
        QCOMPARE(a.secondCopyProblem(), QString());
        LedgerBackup::setComputerName("客厅:笔记本");
        Clock::set(QDateTime(QDate(2026, 3, 14), QTime(10, i)));
        b.makeBackup("manual");
        QCOMPARE(b.secondCopyProblem(), QString());
    }
    // The space and the colon in the computer names became underscores in the folder names.
    QCOMPARE(QDir(nas.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList({"velora-user1", "velora-user1-书房_PC", "velora-user1-客厅_笔记本"}));
    struct Seen {
        int copies = 0;
        QSet<qint64> records;
    };
    auto seen = [&](const QString &folder) {
        Seen out;
        for (const QString &name : QDir(nas.path() + "/" + folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            ++out.copies;
            SqliteDb db(nas.path() + "/" + folder + "/" + name + "/lumb.sqlite", SqliteDb::Mode::ReadOnly);
            out.records << db.scalar(SqlClause::Raw("SELECT count(*) FROM shouzhi")).toLongLong();
        }
        return out;
    };
    const Seen fromStudy = seen("velora-user1-书房_PC"), fromLounge = seen("velora-user1-客厅_笔记本");
    QCOMPARE(fromStudy.copies, LedgerBackup::kManualKept);
    QCOMPARE(fromLounge.copies, LedgerBackup::kManualKept);
    // Each folder holds only its own ledger: 40 rows from the study and 10 from the lounge.
    QCOMPARE(fromStudy.records, QSet<qint64>{40});
    QCOMPARE(fromLounge.records, QSet<qint64>{10});
    QCOMPARE(seen("velora-user1").copies, 1); // the shared place is never rotated

    // The study lists its own backups and copies and the old shared copy
    // without a computer's name; the lounge's copies carry its name.
    LedgerBackup::setComputerName("书房 PC");
    const QList<BackupInfo> all = a.listAll();
    // 3 × kManualKept + 1: the study's local backups, its own copies, the lounge's copies, and the
    // old shared one.
    QCOMPARE(all.size(), 3 * LedgerBackup::kManualKept + 1);
    int own = 0, other = 0, sharedSeen = 0;
    for (const BackupInfo &x : all) {
        if (x.computer == "客厅_笔记本") {
            ++other;
            QVERIFY(x.secondCopy && x.verified);
            QCOMPARE(x.records, 12); // with the two goods prices
        } else if (x.folder.startsWith(shared)) {
            ++sharedSeen;
            QCOMPARE(x.name, old.name);
            QVERIFY(x.computer.isEmpty());
        } else {
            ++own;
            QVERIFY(x.computer.isEmpty());
            // The study's own backups: 40 rows + 2 prices.
            QCOMPARE(x.records, 42);
        }
    }
    QCOMPARE(other, LedgerBackup::kManualKept);
    QCOMPARE(sharedSeen, 1);
    QCOMPARE(own, 2 * LedgerBackup::kManualKept);
}

// Naming a second folder copies the backups made before, each checked; a
// damaged one is not copied and is named; naming it again copies nothing twice.
void TestBackup::existingBackupsCopiedWhenFolderNamed()
{
    Ledger l(30);
    LedgerBackup backup(l.folder);
    QList<BackupInfo> made;
    for (int day = 10; day <= 13; ++day) {
        Clock::set(evening(QDate(2026, 3, day)));
        // The 10th to the 12th are dailies and the 13th is manual, so both kinds get copied.
        made << backup.makeBackup(day == 13 ? "manual" : "daily");
    }
    {
        // Damage to the second backup (11 Mar) makes its copy differ from the recorded checksum,
        // so it must not be copied.
        QFile f(made[1].folder + "list.ini");
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek(2);
        f.write("#");
    }
    QTemporaryDir stick;
    backup.setSecondFolder(stick.path());
    QList<qint64> steps;
    qint64 total = 0;
    const SecondCopyReport report = backup.copyAllToSecondFolder([&](qint64 done, qint64 all) {
        steps << done;
        total = all;
    });
    // Three of the four were copied. The damaged one is refused and named with its date and time.
    QCOMPARE(report.copied, 3);
    QCOMPARE(report.present, 0);
    QCOMPARE(report.problems.size(), 1);
    QVERIFY2(report.problems[0].startsWith("2026-03-11 21:00:00 的备份没有复制：文件 list.ini 的副本与备份不一致"),
             qPrintable(report.problems[0]));
    // At least one progress step per backup, never going down, and ending at the reported total.
    QVERIFY(steps.size() >= 4);
    QVERIFY(std::is_sorted(steps.begin(), steps.end()));
    QCOMPARE(steps.last(), total);
    const QString copies = backup.secondBackupFolder();
    QCOMPARE(QDir(copies).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({made[0].name, made[2].name, made[3].name}));
    for (int i : {0, 2, 3})
        for (const QString &name : made[i].files.keys())
            QCOMPARE(bytesOf(copies + made[i].name + "/" + name), bytesOf(made[i].folder + name));
    for (const BackupInfo &copy : backup.listAll())
        if (copy.secondCopy) QVERIFY(backup.verify(copy).isEmpty());

    // A second run finds the three copies already there, copies none, and reports the damaged
    // backup again.
    const SecondCopyReport again = backup.copyAllToSecondFolder();
    QCOMPARE(again.copied, 0);
    QCOMPARE(again.present, 3);
    QCOMPARE(again.problems.size(), 1);

    // A folder that is not there: said, nothing copied.
    backup.setSecondFolder(stick.path() + "/gone");
    // A missing folder gives one problem and copies nothing.
    const SecondCopyReport missing = backup.copyAllToSecondFolder();
    QCOMPARE(missing.copied, 0);
    QCOMPARE(missing.problems.size(), 1);
}

// No GUI object is needed: the tests run under a core application.
QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
