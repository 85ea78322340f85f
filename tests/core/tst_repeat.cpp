// Standing orders: the date arithmetic of a rule as a table, and the
// schedule that lists what fell due and writes the copies as one step.
#include "StoreFixture.h"
#include "money/SerialDate.h"
#include "store/History.h"
#include "store/RepeatRule.h"
#include "store/RepeatSchedule.h"
#include "store/SqliteCommitHook.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>

// Covers rule text, due-date arithmetic and the schedule that writes copies. Each store test
// builds a fresh StoreFixture, so no test sees another's rows.
class TestRepeat : public QObject {
    Q_OBJECT
private slots:
    void textRoundTrip_data();
    void textRoundTrip();
    void dueDates_data();
    void dueDates();
    void dateChangeRestarts();
    void writesTickedCopiesAndMovesTheRule();
    void skippedCopyIsNotOfferedAgain();
    void oneUndoTakesBackCopiesAndRule();
    void countReachedEndsTheRule();
    void staleListWritesNothingTwice();
    void transfersRepeat();
    void endingARule();
    void killedWhileWritingLeavesAllOrNone();
    void copiesTakeTheIdsTheConnectionGives();
    void copiesOfAnImportedRecordAreNotPartOfItsImport();
};

namespace {

// Parses yyyy-MM-dd only; any other text gives an invalid QDate.
QDate d(const char *text) { return QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd")); }

// Turns dates into text so that failed comparisons print readable dates.
QStringList dates(const QList<QDate> &list)
{
    QStringList out;
    for (const QDate &x : list) out << DateText(x);
    return out;
}

// A ledger record holding `rule`; its id.
qint64 addHolder(TMoney &s, const QString &date, const QString &rule, const QString &sub = QStringLiteral("房租"),
                 const QString &money = QStringLiteral("2500.5"), const QString &note = QStringLiteral("每月房租"))
{
    s.InsertValues({date, QStringLiteral("支出"), sub, money, QStringLiteral("借记卡"), QStringLiteral("工行卡"), note,
                    rule, {}, QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("家庭"), {}, {}, {}, {}, {}});
    // Takes max(id) as the new row's id, which holds only while ids grow. The test that renumbers
    // rows does so after its addHolder call.
    return s.Connection().scalar(SqlClause::Raw(QStringLiteral("SELECT max(id) FROM shouzhi"))).toLongLong();
}

QString cell(TMoney &s, const QString &sql) { return s.Connection().scalar(SqlClause::Raw(sql)).toString(); }
int number(TMoney &s, const QString &sql) { return s.Connection().scalar(SqlClause::Raw(sql)).toInt(); }

// Ticks every listed copy, so Write is asked to write all of them.
QList<bool> all(int n) { return QList<bool>(n, true); }

// Numbers new rows of every table from `next` on, as a ledger shared by
// several computers numbers them in its own range.
class RangeIds : public SqliteCommitHook {
public:
    // A commit hook whose other callbacks do nothing. Only row numbering is changed.
    explicit RangeIds(long long next) : m_next(next) {}
    void beforeCommit(SqliteDb &) override {}
    void afterRollback(SqliteDb &) override {}
    // Post-increment: the first new row of any table takes `next`, the second takes next+1, and so
    // on across all tables together.
    long long newRecordId(SqliteDb &, const QString &) override { return m_next++; }
    void connectionClosing(SqliteDb &) override {}

private:
    long long m_next;
};

} // namespace

// Rule text is a period code, "@" and the next due date, then an optional "~" end date or "#"
// count. Each row gives the input, whether it parses, the period, and the text written back.
void TestRepeat::textRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("period");
    QTest::addColumn<QString>("written");
    // Empty text is a valid parse that gives no rule. It is not a failure.
    QTest::newRow("empty: no rule") << "" << true << int(RepeatRule::None) << "";
    QTest::newRow("monthly") << "M@20270131" << true << int(RepeatRule::Monthly) << "M@20270131";
    QTest::newRow("weekly with end date") << "W@20261228~20270331" << true << int(RepeatRule::Weekly) << "W@20261228~20270331";
    QTest::newRow("fortnightly with count") << "2W@20270105#12" << true << int(RepeatRule::Biweekly) << "2W@20270105#12";
    // Spaces around the text are dropped and are not written back.
    QTest::newRow("daily, quarterly, yearly") << " Y@20280229 " << true << int(RepeatRule::Yearly) << "Y@20280229";
    QTest::newRow("quarterly") << "Q@20270228" << true << int(RepeatRule::Quarterly) << "Q@20270228";
    QTest::newRow("daily") << "D@20270101#3" << true << int(RepeatRule::Daily) << "D@20270101#3";
    QTest::newRow("unknown period") << "X@20270101" << false << int(RepeatRule::None) << "";
    // A date that does not exist fails, and the result falls back to None with empty text.
    QTest::newRow("no such day") << "M@20270230" << false << int(RepeatRule::None) << "";
    QTest::newRow("count zero") << "M@20270130#0" << false << int(RepeatRule::None) << "";
    // Only the coded form parses. A written caption fails.
    QTest::newRow("a caption is not a rule") << "每月" << false << int(RepeatRule::None) << "";
}

void TestRepeat::textRoundTrip()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, period);
    QFETCH(QString, written);
    bool parsed = false;
    const RepeatRule r = RepeatRule::parse(text, &parsed);
    QCOMPARE(parsed, ok);
    QCOMPARE(int(r.period), period);
    QCOMPARE(r.text(), written);
}

// `anchor` is the holding record's own date and `today` is the last day that may be owed. `last`
// feeds After, which must move the rule past it.
void TestRepeat::dueDates_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("anchor");
    QTest::addColumn<QString>("today");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("first"); // the first due dates (up to four)
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("nextAfter"); // empty: the rule is over
    // The anchor's day, the 31st, is kept and clamped to each month's length: 02-28, 03-31, 04-30,
    // 05-31. The next date alone would have lost the 31st after February.
    QTest::newRow("month ends from the 31st")
        << "M@20260228" << "2026-01-31" << "2026-06-01" << 4
        << QStringList{"2026-02-28", "2026-03-31", "2026-04-30", "2026-05-31"} << "2026-05-31" << "2026-06-30";
    QTest::newRow("31st in a leap February")
        << "M@20280229" << "2028-01-31" << "2028-03-31" << 2 << QStringList{"2028-02-29", "2028-03-31"} << "2028-03-31"
        << "2028-04-30";
    // The yearly anchor of 29 February gives the 28th in ordinary years and the 29th again in
    // 2028.
    QTest::newRow("29 February yearly")
        << "Y@20250228" << "2024-02-29" << "2029-03-01" << 5
        << QStringList{"2025-02-28", "2026-02-28", "2027-02-28", "2028-02-29"} << "2029-02-28" << "2030-02-28";
    // The anchor day 30 is kept through the quarters: February clamps to 28, while May and August
    // get 30.
    QTest::newRow("quarterly from 30 November")
        << "Q@20270228" << "2026-11-30" << "2027-09-01" << 3 << QStringList{"2027-02-28", "2027-05-30", "2027-08-30"}
        << "2027-08-30" << "2027-11-30";
    QTest::newRow("weekly across the year end")
        << "W@20261224" << "2026-12-17" << "2027-01-10" << 3 << QStringList{"2026-12-24", "2026-12-31", "2027-01-07"}
        << "2027-01-07" << "2027-01-14";
    QTest::newRow("fortnightly across the year end")
        << "2W@20261225" << "2026-12-11" << "2027-01-22" << 3 << QStringList{"2026-12-25", "2027-01-08", "2027-01-22"}
        << "2027-01-22" << "2027-02-05";
    QTest::newRow("daily across the year end")
        << "D@20261230" << "2026-12-29" << "2027-01-02" << 4
        << QStringList{"2026-12-30", "2026-12-31", "2027-01-01", "2027-01-02"} << "2027-01-02" << "2027-01-03";
    // The holding record counts as the first of the three times, so only two copies are owed and
    // the rule is then over.
    QTest::newRow("count reached: 3 times with the record")
        << "M@20260215#3" << "2026-01-15" << "2026-12-31" << 2 << QStringList{"2026-02-15", "2026-03-15"} << "2026-03-15"
        << "";
    QTest::newRow("count not reached yet")
        << "M@20260215#5" << "2026-01-15" << "2026-03-20" << 2 << QStringList{"2026-02-15", "2026-03-15"} << "2026-03-15"
        << "2026-04-15";
    QTest::newRow("end date passed")
        << "W@20260105~20260120" << "2025-12-29" << "2026-03-01" << 3
        << QStringList{"2026-01-05", "2026-01-12", "2026-01-19"} << "2026-01-19" << "";
    // The end date is inclusive: a copy due exactly on 2026-03-10 is still owed, and nothing
    // follows it.
    QTest::newRow("end date on a time")
        << "M@20260210~20260310" << "2026-01-10" << "2026-12-01" << 2 << QStringList{"2026-02-10", "2026-03-10"}
        << "2026-03-10" << "";
    QTest::newRow("not started for 14 months, monthly")
        << "M@20250210" << "2025-01-10" << "2026-04-09" << 14
        << QStringList{"2025-02-10", "2025-03-10", "2025-04-10", "2025-05-10"} << "2026-03-10" << "2026-04-10";
    // 2025-02-02 to 2026-04-01 is 423 days apart, so 424 daily copies are owed, including both
    // ends.
    QTest::newRow("not started for 14 months, daily")
        << "D@20250202" << "2025-02-01" << "2026-04-01" << 424
        << QStringList{"2025-02-02", "2025-02-03", "2025-02-04", "2025-02-05"} << "2026-04-01" << "2026-04-02";
    // The next date is 2027-01-31 and today is the 30th, so nothing is owed yet.
    QTest::newRow("nothing due before the next date")
        << "M@20270131" << "2026-12-31" << "2027-01-30" << 0 << QStringList{} << "" << "";
}

void TestRepeat::dueDates()
{
    QFETCH(QString, rule);
    QFETCH(QString, anchor);
    QFETCH(QString, today);
    QFETCH(int, count);
    QFETCH(QStringList, first);
    QFETCH(QString, last);
    QFETCH(QString, nextAfter);
    bool ok = false;
    const RepeatRule r = RepeatRule::parse(rule, &ok);
    QVERIFY(ok);
    const QDate a = DateFromText(anchor);
    const QStringList due = dates(r.DueDates(a, DateFromText(today)));
    QCOMPARE(due.size(), count);
    QCOMPARE(due.mid(0, 4), first);
    // Zero rows stop here, because `last` and After need at least one due date.
    if (count == 0) return;
    QCOMPARE(due.last(), last);
    // After moves the rule past `last`. Finished is true once a count or an end date has been used
    // up.
    const RepeatRule after = r.After(a, DateFromText(last));
    QCOMPARE(after.Finished(a), nextAfter.isEmpty());
    if (!nextAfter.isEmpty()) QCOMPARE(DateText(after.next), nextAfter);
    // Nothing is due twice: after the copies, the same day owes none.
    QVERIFY(after.DueDates(a, DateFromText(today)).isEmpty());
}

void TestRepeat::dateChangeRestarts()
{
    const RepeatRule old = RepeatRule::parse(QStringLiteral("M@20260415"));
    RepeatRule chosen;
    chosen.period = RepeatRule::Monthly;
    // Same date: the next copy stays.
    QCOMPARE(chosen.ForRecord(d("2026-01-15"), d("2026-01-15"), old).text(), QStringLiteral("M@20260415"));
    // A new date: the schedule starts one month after it.
    QCOMPARE(chosen.ForRecord(d("2026-01-15"), d("2026-03-31"), old).text(), QStringLiteral("M@20260430"));
    // Weekly instead of monthly on the same date: the first weekly time on or after the old next date.
    chosen.period = RepeatRule::Weekly;
    // From 2026-01-15 in steps of 7 days, 13 weeks (91 days) land on 2026-04-16, the first on or
    // after the old next date 2026-04-15.
    QCOMPARE(chosen.ForRecord(d("2026-01-15"), d("2026-01-15"), old).text(), QStringLiteral("W@20260416"));
    // A new rule on a record: one period after its date.
    QCOMPARE(RepeatRule::Start(RepeatRule::Yearly, d("2028-02-29"), {}, 4).text(), QStringLiteral("Y@20290228#4"));
}

// The rule is held on a month-end record: each ticked copy is written once, and the holder's next
// date moves past the last copy.
void TestRepeat::writesTickedCopiesAndMovesTheRule()
{
    StoreFixture fx;
    RepeatSchedule sch(fx.folder);
    const qint64 holder = addHolder(sch.Ledger(), "2026-01-31", "M@20260228");
    // This record has no rule text, so it is never listed.
    StoreFixture::addLedger(sch.Ledger(), "2026-02-01", "支出", "餐饮", "38"); // no rule: never listed
    const QList<DueCopy> due = sch.Due(d("2026-04-30"));
    QCOMPARE(due.size(), 3);
    QCOMPARE(DateText(due[0].date), QStringLiteral("2026-02-28"));
    QCOMPARE(due[0].order.subkind, QStringLiteral("房租"));
    // 2500.5 in the record becomes 250050 fen in the listed order.
    QCOMPARE(due[0].order.amount, Amount::fromFen(250050));
    QCOMPARE(sch.Write(due, all(due.size())), 3);
    TMoney &s = sch.Ledger();
    // One holder plus three copies.
    QCOMPARE(number(s, "SELECT count(*) FROM shouzhi WHERE subkind='房租'"), 4);
    // The copies are the record with their own dates and no rule.
    QCOMPARE(cell(s, "SELECT group_concat(date, ',') FROM (SELECT date FROM shouzhi WHERE id<>1 AND subkind='房租' ORDER BY date)"),
             QStringLiteral("2026-02-28,2026-03-31,2026-04-30"));
    QCOMPARE(number(s, "SELECT count(*) FROM shouzhi WHERE subkind='房租' AND money=2500.5 AND note='每月房租' AND "
                       "cartype='工行卡' AND applyto='家庭' AND (repeat IS NULL OR repeat='')"), 3);
    // The rule moves to the next month end after 04-30, keeping the 31st from the anchor.
    QCOMPARE(cell(s, QStringLiteral("SELECT repeat FROM shouzhi WHERE id=%1").arg(holder)), QStringLiteral("M@20260531"));
    QVERIFY(sch.Due(d("2026-04-30")).isEmpty());
    // The next day of the schedule owes the next copy.
    QCOMPARE(dates({sch.Due(d("2026-05-31")).value(0).date}), QStringList{"2026-05-31"});
}

// Weekly from 2026-03-02, due on 03-09, 03-16 and 03-23. The middle one is unticked.
void TestRepeat::skippedCopyIsNotOfferedAgain()
{
    StoreFixture fx;
    RepeatSchedule sch(fx.folder);
    addHolder(sch.Ledger(), "2026-03-02", "W@20260309");
    const QList<DueCopy> due = sch.Due(d("2026-03-23"));
    QCOMPARE(due.size(), 3);
    QCOMPARE(sch.Write(due, {true, false, true}), 2);
    QCOMPARE(cell(sch.Ledger(), "SELECT group_concat(date, ',') FROM (SELECT date FROM shouzhi WHERE id>1 ORDER BY date)"),
             QStringLiteral("2026-03-09,2026-03-23"));
    // The skipped 03-16 is not owed again, because the rule still moved past all three listed
    // dates. Only 03-30 becomes due.
    QVERIFY(sch.Due(d("2026-03-29")).isEmpty());
    QCOMPARE(sch.Due(d("2026-03-30")).size(), 1);
}

void TestRepeat::oneUndoTakesBackCopiesAndRule()
{
    StoreFixture fx;
    RepeatSchedule sch(fx.folder);
    addHolder(sch.Ledger(), "2026-01-10", "M@20260210");
    // This is the first transfer row, so it takes id 1, the id that SetTransferRule names next.
    sch.Transfers().InsertValues({"2026-01-10", "工资卡", "储蓄", "1000", "存钱", {}, {}, "0", "0", {}, {}, {}});
    // Start with a monthly period from 2026-01-10 gives a next date of 2026-02-10. Together with
    // the ledger rule that makes 2 + 2 copies by 03-15.
    sch.SetTransferRule(1, RepeatRule::Start(RepeatRule::Monthly, d("2026-01-10")));
    const QList<DueCopy> due = sch.Due(d("2026-03-15"));
    QCOMPARE(due.size(), 4);
    QCOMPARE(sch.Write(due, all(due.size())), 4);
    QCOMPARE(number(sch.Ledger(), "SELECT count(*) FROM shouzhi"), 3);
    QCOMPARE(number(sch.Ledger(), "SELECT count(*) FROM trans"), 3);
    History h(sch.Ledger());
    // All four copies, ledger and transfer alike, make one history step whose caption carries the
    // count 4.
    QCOMPARE(h.NextUndo()->what, QStringLiteral("重复记录 4 条"));
    QVERIFY(h.Undo().done);
    QCOMPARE(number(sch.Ledger(), "SELECT count(*) FROM shouzhi"), 1);
    QCOMPARE(number(sch.Ledger(), "SELECT count(*) FROM trans"), 1);
    // The rules went back too: the same copies are owed again.
    QCOMPARE(sch.Due(d("2026-03-15")).size(), 4);
    QVERIFY(h.Redo().done);
    QVERIFY(sch.Due(d("2026-03-15")).isEmpty());
}

void TestRepeat::countReachedEndsTheRule()
{
    StoreFixture fx;
    RepeatSchedule sch(fx.folder);
    const qint64 holder = addHolder(sch.Ledger(), "2026-01-15", "M@20260215#3");
    const QList<DueCopy> due = sch.Due(d("2026-12-31"));
    QCOMPARE(due.size(), 2);
    sch.Write(due, all(2));
    // Once the count is used up, the holder's rule text is emptied rather than moved on, and the
    // holder drops out of Orders.
    QCOMPARE(cell(sch.Ledger(), QStringLiteral("SELECT repeat FROM shouzhi WHERE id=%1").arg(holder)), QString());
    QVERIFY(sch.Orders().isEmpty());
}

void TestRepeat::staleListWritesNothingTwice()
{
    StoreFixture fx;
    RepeatSchedule sch(fx.folder);
    addHolder(sch.Ledger(), "2026-01-10", "M@20260210");
    const QList<DueCopy> due = sch.Due(d("2026-03-15"));
    QCOMPARE(sch.Write(due, all(due.size())), 2);
    // The same list confirmed a second time (a second window): nothing more.
    QCOMPARE(sch.Write(due, all(due.size())), 0);
    QCOMPARE(number(sch.Ledger(), "SELECT count(*) FROM shouzhi"), 3);
}

void TestRepeat::transfersRepeat()
{
    StoreFixture fx;
    RepeatSchedule sch(fx.folder);
    // Transfer rules live in the transrepeat table, keyed by transfer id, and not in the transfer
    // row.
    TMoney &t = sch.Transfers();
    t.InsertValues({"2026-05-31", "工资卡", "储蓄", "3000", "每月存钱", {}, {}, "0", "0", {}, {}, {}});
    const qint64 id = 1;
    sch.SetTransferRule(id, RepeatRule::Start(RepeatRule::Monthly, d("2026-05-31")));
    // A monthly start from 2026-05-31 makes the first copy due 2026-06-30, one month later and
    // clamped to June's length.
    QCOMPARE(sch.TransferRule(id).text(), QStringLiteral("M@20260630"));
    const QList<StandingOrder> orders = sch.Orders();
    QCOMPARE(orders.size(), 1);
    // A transfer order is captioned with its from and to accounts.
    QCOMPARE(orders[0].subkind, QStringLiteral("工资卡 → 储蓄"));
    QVERIFY(orders[0].soon(d("2026-06-01")));
    QVERIFY(!orders[0].soon(d("2026-05-30")));
    const QList<DueCopy> due = sch.Due(d("2026-07-31"));
    QCOMPARE(dates({due.value(0).date, due.value(1).date}), (QStringList{"2026-06-30", "2026-07-31"}));
    QCOMPARE(sch.Write(due, all(2)), 2);
    QCOMPARE(number(t, "SELECT count(*) FROM trans WHERE fromkind='工资卡' AND tokind='储蓄' AND money=3000 AND note='每月存钱'"), 3);
    // After the copies for 06-30 and 07-31, the next date keeps the 31st: 2026-08-31.
    QCOMPARE(sch.TransferRule(id).text(), QStringLiteral("M@20260831"));
    // The copies hold no rule of their own.
    QCOMPARE(number(t, "SELECT count(*) FROM transrepeat"), 1);
    // Deleting the transfer that holds the rule ends it.
    t.DeleteById(int(id));
    QVERIFY(sch.Orders().isEmpty());
    QVERIFY(sch.Due(d("2027-12-31")).isEmpty());
    // None removes a rule.
    sch.SetTransferRule(2, RepeatRule::Start(RepeatRule::Weekly, d("2026-06-30")));
    QCOMPARE(sch.Orders().size(), 1);
    // Setting a default RepeatRule, whose period is None, removes the rule.
    sch.SetTransferRule(2, RepeatRule());
    QVERIFY(sch.Orders().isEmpty());
}

void TestRepeat::endingARule()
{
    StoreFixture fx;
    RepeatSchedule sch(fx.folder);
    addHolder(sch.Ledger(), "2026-01-10", "M@20260210");
    addHolder(sch.Ledger(), "2026-01-11", "Y@20270111", "保险", "1200");
    QList<StandingOrder> orders = sch.Orders();
    QCOMPARE(orders.size(), 2);
    // 2026-02-10 comes before 2027-01-11, so rent sorts ahead of insurance.
    QCOMPARE(orders[0].subkind, QStringLiteral("房租")); // soonest first
    sch.End(orders[0]);
    orders = sch.Orders();
    QCOMPARE(orders.size(), 1);
    QCOMPARE(orders[0].subkind, QStringLiteral("保险"));
    QCOMPARE(number(sch.Ledger(), "SELECT count(*) FROM shouzhi"), 2); // the record stays
}

void TestRepeat::killedWhileWritingLeavesAllOrNone()
{
    // 60 daily orders and a monthly transfer, not run for over a year: some
    // 25 000 copies in one write, killed at a random moment of it.
    StoreFixture fx;
    const QString pristine = fx.folder + QStringLiteral("pristine.sqlite");
    const int holders = 60;
    {
        RepeatSchedule sch(fx.folder);
        // The 60 holders, the transfer and its rule are made inside one history step, which is
        // committed before the copy.
        HistoryStep step(sch.Ledger());
        for (int i = 0; i < holders; ++i)
            addHolder(sch.Ledger(), "2025-01-01", "D@20250102", QStringLiteral("零用%1").arg(i), "5");
        sch.Transfers().InsertValues({"2025-01-31", "工资卡", "储蓄", "1000", "存钱", {}, {}, "0", "0", {}, {}, {}});
        sch.SetTransferRule(1, RepeatRule::Start(RepeatRule::Monthly, d("2025-01-31")));
        step.commit();
    }
    // Copied after the block's objects are destroyed, so each round starts from this same
    // unwritten state.
    QVERIFY(QFile::copy(fx.dbPath(), pristine));
    const QString today = QStringLiteral("2026-03-01");
    // 2025-01-02 to 2026-03-01 is 423 days apart, so each daily holder owes 424 copies.
    const int perHolder = int(d("2025-01-02").daysTo(d(today.toLatin1().constData()))) + 1;
    // The total is 60 × 424 + 13 = 25 453.
    const int expected = holders * perHolder + 13; // 13 month ends from 2025-02-28 to 2026-02-28
    QRandomGenerator rng(20261213);
    int none = 0, whole = 0;
    for (int round = 0; round < 6; ++round) {
        // The database and any journal or WAL files a killed round left behind are removed, so
        // none of them is applied to the fresh copy.
        for (const char *tail : {"", "-journal", "-wal", "-shm"}) QFile::remove(fx.dbPath() + QLatin1String(tail));
        QVERIFY(QFile::copy(pristine, fx.dbPath()));
        QFile::setPermissions(fx.dbPath(), QFile::ReadOwner | QFile::WriteOwner);
        QProcess helper;
        helper.setProgram(QStringLiteral(VELORA_REPEAT_HELPER));
        helper.setArguments({fx.folder, today});
        helper.start();
        QVERIFY2(helper.waitForStarted(), qPrintable(helper.errorString()));
        // Waits up to 30 seconds for the helper's first line, which it prints before writing.
        QVERIFY2(helper.waitForReadyRead(30000), "the helper did not start writing");
        const QByteArray line = helper.readLine().trimmed();
        QCOMPARE(line, QByteArray("writing ") + QByteArray::number(expected));
        // Anywhere from at once to well into the write (the last round lets it finish).
        if (round < 5) {
            // bounded(round*60+1) makes round 0 sleep 0 ms, a kill at once, while round 4 may
            // sleep up to 240 ms.
            QThread::msleep(rng.bounded(round * 60 + 1));
            helper.kill();
        }
        QVERIFY(helper.waitForFinished(60000));
        TMoney s;
        s.Open(fx.folder, QStringLiteral("shouzhi"));
        // After a kill, the file must still pass the store's integrity check, whatever was under
        // way.
        QCOMPARE(s.Connection().integrityProblems(false), QStringList());
        const int copies = number(s, "SELECT count(*) FROM shouzhi") - holders;
        const int transfers = number(s, "SELECT count(*) FROM trans") - 1;
        // Holders whose rule moved past 2026-03-01 to the next daily date.
        const int moved = number(s, "SELECT count(*) FROM shouzhi WHERE repeat='D@20260302'");
        const QString transRule = cell(s, "SELECT repeat FROM transrepeat");
        // Exactly two outcomes are accepted: no copy and every rule unchanged, or every copy and
        // every rule moved.
        if (copies == 0) {
            ++none;
            QCOMPARE(transfers, 0);
            QCOMPARE(number(s, "SELECT count(*) FROM shouzhi WHERE repeat='D@20250102'"), holders);
            QCOMPARE(transRule, QStringLiteral("M@20250228"));
        } else {
            ++whole;
            QCOMPARE(copies + transfers, expected);
            QCOMPARE(moved, holders);
            QCOMPARE(transRule, QStringLiteral("M@20260331"));
            // The whole write is one step of the history.
            History h(s);
            // A finished write shows as a single undo step that carries the full count.
            QCOMPARE(h.NextUndo()->what, QStringLiteral("重复记录 %1 条").arg(expected));
        }
    }
    QVERIFY(whole >= 1); // the round let finish
    QVERIFY(none >= 1);  // the kill at once
}

void TestRepeat::copiesTakeTheIdsTheConnectionGives()
{
    StoreFixture fx;
    RepeatSchedule sch(fx.folder);
    addHolder(sch.Ledger(), "2026-01-31", "M@20260228");
    sch.Transfers().InsertValues({"2026-01-31", "工资卡", "储蓄", "3000", "每月存钱", {}, {}, "0", "0", {}, {}, {}});
    // From here on the connection numbers new rows in a range of its own,
    // below rows another computer already wrote.
    TMoney &s = sch.Ledger();
    // Both rows are renumbered to a high id, standing for rows another computer wrote.
    s.Connection().exec(SqlClause::Raw(QStringLiteral("UPDATE shouzhi SET id=900000001")));
    s.Connection().exec(SqlClause::Raw(QStringLiteral("UPDATE trans SET id=900000001")));
    s.Connection().setCommitHook(std::make_shared<RangeIds>(300000001));
    // The transfer rule's transrepeat row is the first new row after the hook is set, so it takes
    // 300000001.
    sch.SetTransferRule(900000001, RepeatRule::Start(RepeatRule::Monthly, d("2026-01-31")));
    const QList<DueCopy> due = sch.Due(d("2026-03-31"));
    QCOMPARE(due.size(), 4);
    QCOMPARE(sch.Write(due, all(due.size())), 4);
    // The hook is removed once the write is done, so the checks below run without it.
    s.Connection().setCommitHook(nullptr);
    QCOMPARE(cell(s, "SELECT group_concat(id, ',') FROM (SELECT id FROM transrepeat ORDER BY id)"), QStringLiteral("300000001"));
    // The four copies take 300000002 to 300000005 between the two tables, two each. None is placed
    // after the high existing id.
    QCOMPARE(number(s, "SELECT count(*) FROM shouzhi WHERE id BETWEEN 300000002 AND 300000005"), 2);
    QCOMPARE(number(s, "SELECT count(*) FROM trans WHERE id BETWEEN 300000002 AND 300000005"), 2);
    QCOMPARE(number(s, "SELECT count(*) FROM shouzhi WHERE id>900000001"), 0);
    QCOMPARE(number(s, "SELECT count(*) FROM trans WHERE id>900000001"), 0);
}

void TestRepeat::copiesOfAnImportedRecordAreNotPartOfItsImport()
{
    // A bill's rent payment made a standing order: its copies are the
    // family's own records, not lines of that bill. Undoing the import (which
    // deletes by the batch in mark2) must leave them, and the bill's trade
    // number (mark1) stays with the one payment it names.
    StoreFixture fx;
    RepeatSchedule sch(fx.folder);
    TMoney &s = sch.Ledger();
    const qint64 holder = addHolder(s, "2026-01-31", "M@20260228");
    // No WHERE clause is needed: the holder is the only ledger row at this point.
    s.Connection().exec(SqlClause::Raw(QStringLiteral(
        "UPDATE shouzhi SET mark1='支付宝:2026013122001', mark2='导入#20260201-1', mark3='x', mark4='y'")));
    // The transfer's first three mark columns get values, and its batch mark matches the ledger
    // record's.
    sch.Transfers().InsertValues({"2026-01-31", "工资卡", "储蓄", "3000", "每月存钱", {}, {}, "0", "0", "微信支付:42", "导入#20260201-1", "z"});
    sch.SetTransferRule(1, RepeatRule::Start(RepeatRule::Monthly, d("2026-01-31")));
    const QList<DueCopy> due = sch.Due(d("2026-02-28"));
    QCOMPARE(due.size(), 2);
    QCOMPARE(sch.Write(due, all(2)), 2);
    // Each table gets one copy, and each copy has every mark column empty, so undoing that import
    // batch leaves it.
    QCOMPARE(number(s, QStringLiteral("SELECT count(*) FROM shouzhi WHERE id<>%1 AND ifnull(mark1,'')='' AND ifnull(mark2,'')='' "
                                      "AND ifnull(mark3,'')='' AND ifnull(mark4,'')=''").arg(holder)), 1);
    QCOMPARE(number(s, "SELECT count(*) FROM trans WHERE id<>1 AND ifnull(mark1,'')='' AND ifnull(mark2,'')='' AND ifnull(mark3,'')=''"), 1);
    // The holding records keep theirs.
    QCOMPARE(cell(s, QStringLiteral("SELECT mark2 FROM shouzhi WHERE id=%1").arg(holder)), QStringLiteral("导入#20260201-1"));
    QCOMPARE(cell(s, "SELECT mark1 FROM trans WHERE id=1"), QStringLiteral("微信支付:42"));
}

QTEST_GUILESS_MAIN(TestRepeat)
#include "tst_repeat.moc"
