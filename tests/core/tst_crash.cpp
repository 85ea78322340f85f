// Kills a process that writes records, lists, settings and file copies with
// SIGKILL at random moments, round after round in the same folder, and checks
// every file after each kill: the database passes its integrity check and
// holds every committed record, each INI file reads, each list and value is
// the old or the new one, each copied file is one whole source.
#include "CrashVersions.h"
#include "TempAppFolder.h"
#include "settings/FileHelpers.h"
#include "settings/IniFile.h"
#include "settings/NumberedList.h"
#include "settings/VeloraError.h"
#include "store/SqliteDb.h"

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

} // namespace

void TestCrash::killedAtRandomMomentsLosesNothing()
{
    const int rounds = qEnvironmentVariableIntValue("VELORA_CRASH_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("VELORA_CRASH_ROUNDS") : 40;
    TempAppFolder app;
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    QVERIFY(QFile::copy(app.config() + "db.ini", folder + "db.ini"));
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
    int corrupt = 0, torn = 0, lost = 0, killedMidWrite = 0;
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
            db.query(SqlClause::Raw("SELECT note, money FROM shouzhi"), [&](sqlite3_stmt *s) {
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

    qInfo("crash rounds: %d (seed %u), killed while writing: %d, committed records: %lld, "
          "lost records: %d, corrupt files: %d, torn files: %d, temporary files left after the next write: %lld",
          rounds, seed, killedMidWrite, state.record, lost, corrupt, torn, qlonglong(leftovers.size()));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 20).join('\n')));
    QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(' ')));
    QVERIFY2(state.record >= rounds / 2, "the helper hardly wrote: the kills did not test anything");
}

QTEST_GUILESS_MAIN(TestCrash)
#include "tst_crash.moc"
