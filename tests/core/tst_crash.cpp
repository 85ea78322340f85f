// Kills a process that writes records, lists, settings and file copies with
// SIGKILL at random moments, round after round in the same folder, and checks
// every file after each kill: the database passes its integrity check and
// holds every committed record, each record change is in the change history
// exactly as the record stands (a change and its history entry are never
// separated), each INI file reads, each list and value is the old or the new
// one, each copied file is one whole source. At the end the history takes
// every record back and brings it again, byte for byte.
#include "CrashVersions.h"
#include "TempAppFolder.h"
#include "settings/FileHelpers.h"
#include "settings/IniFile.h"
#include "settings/NumberedList.h"
#include "settings/VeloraError.h"
#include "RecordSnapshot.h"
#include "store/History.h"
#include "store/SqliteDb.h"
#include "store/TMoney.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

class TestCrash : public QObject {
    Q_OBJECT
private slots:
    void killedAtRandomMomentsLosesNothing();
};

namespace {

struct Acks {
    qlonglong record = 0, list = 0, append = 0, counter = 0, copy = 0;
};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Compares the ledger with its change history: the newest history entry of
// every row id holds the row exactly as it stands (or its deletion), every
// row has one, and every entry belongs to a step. Returns what differs.
QStringList historyMismatches(SqliteDb &db)
{
    QStringList out;
    QStringList columns;
    db.query(SqlClause::Raw("PRAGMA table_info(shouzhi)"),
             [&](sqlite3_stmt *s) { columns << SqliteDb::columnValue(s, 1).toString(); });
    QStringList rowExpr, imageExpr;
    for (int i = 0; i < columns.size(); ++i) {
        rowExpr << QStringLiteral("quote(\"%1\")").arg(columns[i]);
        imageExpr << QStringLiteral("quote(a%1)").arg(i + 1);
    }
    QMap<qlonglong, QString> last; // row id → its row as the history has it ("" deleted)
    db.query(SqlClause::Raw(QStringLiteral("SELECT op, rb, ra, %1 FROM velora_history ORDER BY seq")
                                .arg(imageExpr.join(QStringLiteral("||'|'||")))),
             [&](sqlite3_stmt *s) {
                 const int op = sqlite3_column_int(s, 0);
                 if (op == 3 || (op == 2 && sqlite3_column_int64(s, 1) != sqlite3_column_int64(s, 2)))
                     last[sqlite3_column_int64(s, 1)] = QString();
                 if (op != 3) last[sqlite3_column_int64(s, 2)] = SqliteDb::columnValue(s, 3).toString();
             });
    QMap<qlonglong, QString> rows;
    db.query(SqlClause::Raw(QStringLiteral("SELECT rowid, %1 FROM shouzhi").arg(rowExpr.join(QStringLiteral("||'|'||")))),
             [&](sqlite3_stmt *s) { rows[sqlite3_column_int64(s, 0)] = SqliteDb::columnValue(s, 1).toString(); });
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        if (last.value(it.key()) != it.value())
            out << QStringLiteral("row %1 is %2, its history says %3").arg(it.key()).arg(it.value(), last.value(it.key()));
    for (auto it = last.cbegin(); it != last.cend(); ++it)
        if (!it.value().isEmpty() && !rows.contains(it.key()))
            out << QStringLiteral("row %1 is in the history but not in the ledger").arg(it.key());
    // Every entry in a step: the steps cover the entries one run after another.
    qlonglong expected = 1;
    db.query(SqlClause::Raw("SELECT first_seq, last_seq FROM velora_step ORDER BY step"), [&](sqlite3_stmt *s) {
        if (sqlite3_column_int64(s, 0) != expected)
            out << QStringLiteral("a step begins at %1 instead of %2").arg(sqlite3_column_int64(s, 0)).arg(expected);
        expected = sqlite3_column_int64(s, 1) + 1;
    });
    const qlonglong maxSeq = db.scalar(SqlClause::Raw("SELECT ifnull(max(seq),0) FROM velora_history")).toLongLong();
    if (maxSeq != expected - 1) out << QStringLiteral("entries %1…%2 belong to no step").arg(expected).arg(maxSeq);
    return out;
}

} // namespace

void TestCrash::killedAtRandomMomentsLosesNothing()
{
    const int rounds = qEnvironmentVariableIntValue("VELORA_CRASH_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("VELORA_CRASH_ROUNDS") : 40;
    TempAppFolder app;
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    QVERIFY(QFile::copy(app.config() + "db.ini", folder + "db.ini"));
    // Every change of the test stays in the history, so the whole history can be checked.
    WriteIniInteger(folder + "my.ini", "history", "limit", 1000000);
    // Two sources of different length and bytes for the copies.
    QByteArray a(70000, 'a'), b(50001, 'b');
    for (int i = 0; i < a.size(); i += 97) a[i] = char(i % 251);
    {
        QFile fa(folder + "a.bin"), fb(folder + "b.bin");
        QVERIFY(fa.open(QIODevice::WriteOnly) && fb.open(QIODevice::WriteOnly));
        fa.write(a);
        fb.write(b);
    }

    // `seed` makes a failing run repeatable (VELORA_CRASH_SEED).
    const quint32 seed = qEnvironmentVariableIsSet("VELORA_CRASH_SEED")
                             ? quint32(qEnvironmentVariableIntValue("VELORA_CRASH_SEED"))
                             : QRandomGenerator::global()->generate();
    QRandomGenerator rng(seed);
    Acks state; // what the files held after the previous round
    int corrupt = 0, torn = 0, lost = 0, separated = 0, killedMidWrite = 0;
    QStringList faults;
    for (int round = 1; round <= rounds; ++round) {
        QProcess helper;
        helper.setProgram(QStringLiteral(VELORA_CRASH_HELPER));
        helper.setArguments({folder, QString::number(state.record), QString::number(state.list),
                             QString::number(state.append), QString::number(state.counter),
                             QString::number(state.copy)});
        helper.start();
        QVERIFY2(helper.waitForStarted(), qPrintable(helper.errorString()));
        QVERIFY2(helper.waitForReadyRead(10000), "the helper did not start writing");
        QTest::qWait(5 + int(rng.bounded(250)));
        QVERIFY2(helper.state() == QProcess::Running, helper.readAllStandardError().constData());
        helper.kill();
        QVERIFY(helper.waitForFinished(10000));

        // What the helper acknowledged this round.
        Acks ack = state;
        const QList<QByteArray> lines = helper.readAllStandardOutput().split('\n');
        QByteArray lastLine;
        for (const QByteArray &line : lines) {
            const QList<QByteArray> w = line.split(' ');
            if (w.size() != 2) continue;
            lastLine = line;
            const qlonglong n = w[1].toLongLong();
            switch (w[0][0]) {
            case 'R': ack.record = n; break;
            case 'L': ack.list = n; break;
            case 'A': ack.append = n; break;
            case 'W': ack.counter = n; break;
            case 'C': ack.copy = n; break;
            }
        }
        if (!lastLine.isEmpty()) ++killedMidWrite;
        auto fault = [&](int &counter, const QString &what) {
            ++counter;
            faults << QStringLiteral("round %1 (seed %2): %3").arg(round).arg(seed).arg(what);
        };

        // The database: sound, every acknowledged record there, nothing torn.
        try {
            SqliteDb db(folder + "lumb.sqlite", SqliteDb::Mode::Existing);
            const QStringList problems = db.integrityProblems(false);
            if (!problems.isEmpty()) fault(corrupt, "lumb.sqlite: " + problems.join("; "));
            QMap<qlonglong, QString> seen;
            for (const QString &m : historyMismatches(db)) fault(separated, m);
            db.query(SqlClause::Raw("SELECT note, money FROM shouzhi WHERE note LIKE 'rec-%'"), [&](sqlite3_stmt *s) {
                const qlonglong n = SqliteDb::columnValue(s, 0).toString().mid(4).toLongLong();
                if (seen.contains(n)) fault(torn, QStringLiteral("record %1 twice").arg(n));
                seen.insert(n, QString::number(SqliteDb::columnValue(s, 1).toDouble(), 'f', 2));
            });
            for (qlonglong n = 1; n <= ack.record; ++n) {
                if (!seen.contains(n)) fault(lost, QStringLiteral("record %1 lost").arg(n));
                else if (seen[n] != CrashRecordMoney(n)) fault(torn, QStringLiteral("record %1 amount %2").arg(n).arg(seen[n]));
            }
            const qlonglong last = seen.isEmpty() ? 0 : seen.lastKey();
            if (last > ack.record + 1 || seen.size() != last) fault(torn, QStringLiteral("records 1…%1 not whole").arg(last));
            state.record = last;
        } catch (const VeloraError &e) {
            fault(corrupt, "lumb.sqlite: " + e.message());
        }

        // The settings files: readable, each list and value old or new.
        try {
            const IniDocument lists = IniDocument::load(folder + "list.ini");
            const QStringList saved = ReadList(lists, "crash_save");
            const qlonglong version = saved.isEmpty() ? 0 : saved[0].mid(1, saved[0].indexOf(u'版') - 1).toLongLong();
            if ((version != ack.list && version != ack.list + 1) ||
                (version > 0 && saved != CrashListVersion(int(version))))
                fault(torn, QStringLiteral("list crash_save: %1 (acknowledged version %2)").arg(saved.join(',')).arg(ack.list));
            state.list = version;
            const QStringList appended = ReadList(lists, "crash_append");
            QStringList expected;
            for (int i = 1; i <= appended.size(); ++i) expected << QStringLiteral("a%1").arg(i);
            if (appended != expected || (appended.size() != ack.append && appended.size() != ack.append + 1))
                fault(torn, QStringLiteral("list crash_append: %1 (acknowledged %2)").arg(appended.join(',')).arg(ack.append));
            state.append = appended.size();
        } catch (const VeloraError &e) {
            fault(corrupt, e.message());
        }
        try {
            const int counter = ReadIniInteger(folder + "my.ini", "crash", "counter", 0);
            if (counter != ack.counter && counter != ack.counter + 1)
                fault(torn, QStringLiteral("my.ini counter %1 (acknowledged %2)").arg(counter).arg(ack.counter));
            state.counter = counter;
        } catch (const VeloraError &e) {
            fault(corrupt, e.message());
        }
        const QByteArray copied = readAll(folder + "copy.bin");
        if (QFile::exists(folder + "copy.bin") || ack.copy > 0) {
            const bool isA = copied == a, isB = copied == b;
            if (!isA && !isB) {
                fault(torn, QStringLiteral("copy.bin is %1 bytes, neither source").arg(copied.size()));
            } else {
                // Odd copies are of a.bin: the copy is the acknowledged one or the next.
                const qlonglong n = (ack.copy % 2 == 1) == isA ? ack.copy : ack.copy + 1;
                state.copy = n;
            }
        }
    }

    // The next write of each file removes what the killed runs left.
    WriteIniInteger(folder + "my.ini", "crash", "counter", 0);
    SaveList(folder + "list.ini", "crash", "save", {"x"});
    CopyFileBytes(folder + "a.bin", folder + "copy.bin");
    const QStringList leftovers = QDir(folder).entryList({"*.vtmp-*"}, QDir::Files | QDir::Hidden);

    // The history after all the kills takes every record back and brings it again exactly.
    qlonglong steps = 0;
    bool undoneAll = false, redoneAll = false;
    const QStringList before = RecordSnapshot(folder + "lumb.sqlite");
    {
        TMoney store;
        store.Open(folder, "shouzhi");
        History h(store);
        const QList<HistoryItem> items = h.Items();
        steps = items.size();
        if (!items.isEmpty()) {
            undoneAll = h.UndoTo(items.last().step).done && store.CountRows("shouzhi") == 0;
            redoneAll = h.RedoTo(items.first().step).done;
        }
    }
    const bool same = RecordSnapshot(folder + "lumb.sqlite") == before;

    qInfo("crash rounds: %d (seed %u), killed while writing: %d, committed records: %lld, "
          "lost records: %d, corrupt files: %d, torn files: %d, temporary files left after the next write: %lld, "
          "history steps: %lld, changes apart from their history entries: %d, all undone and redone exactly: %s",
          rounds, seed, killedMidWrite, state.record, lost, corrupt, torn, qlonglong(leftovers.size()), steps, separated,
          undoneAll && redoneAll && same ? "yes" : "no");
    QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 20).join('\n')));
    QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(' ')));
    QVERIFY(steps >= state.record);
    QVERIFY(undoneAll);
    QVERIFY(redoneAll);
    QVERIFY(same);
    QVERIFY2(state.record >= rounds / 2, "the helper hardly wrote: the kills did not test anything");
}

QTEST_GUILESS_MAIN(TestCrash)
#include "tst_crash.moc"
