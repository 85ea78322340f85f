/*
 * Checks two platform helpers against files and settings the test controls. LinuxConnectivity
 * reads a route table and interface state under a temporary root, so each step rewrites those
 * files and queries again. StartCounter keeps a start count and the first start's time in
 * QSettings.
 */
#include "TempAppFolder.h"
#include "platform/Connectivity.h"
#include "platform/StartCounter.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestPlatform : public QObject {
    Q_OBJECT
    QTemporaryDir root;
    // Makes any missing parent folders first, and truncates, so a second write to the same path
    // replaces the earlier table instead of appending to it.
    void write(const QString &rel, const QByteArray &content)
    {
        const QString p = root.path() + "/" + rel;
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(content);
    }
private slots:
    // Switched on before any test runs, so QStandardPaths points at its test locations instead of
    // the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void connectivity();
    void startCounter();
};

void TestPlatform::connectivity()
{
    LinuxConnectivity c(root.path());
    QVERIFY(!c.query().has_value());
    QVERIFY(c.isConnected()); // no answer counts as connected

    const QByteArray header = "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\tMTU\tWindow\tIRTT\n";
    write("proc/net/route", header + "eth0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n");
    // A readable table whose only row the reader does not take as a usable route answers false,
    // which is different from having no answer.
    QCOMPARE(c.query(), std::optional<bool>(false));
    write("proc/net/route", header + "eth0\t00000000\t0100A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n");
    write("sys/class/net/eth0/operstate", "up\n");
    QCOMPARE(c.query(), std::optional<bool>(true));
    // The route table is unchanged and only the interface state turns down, so the state file
    // takes part in the answer.
    write("sys/class/net/eth0/operstate", "down\n");
    QCOMPARE(c.query(), std::optional<bool>(false));
}

void TestPlatform::startCounter()
{
    // Cleared first so a count left by an earlier run cannot shift the expected 0, 1, 2.
    QSettings(QStringLiteral("lumbrook"), QStringLiteral("lumbrook")).clear();
    const QDateTime t(QDate(2026, 12, 12), QTime(8, 0));
    QCOMPARE(StartCounter::Current(), 0);
    QCOMPARE(StartCounter::CountThisStart(t), 1);
    QCOMPARE(StartCounter::CountThisStart(t.addDays(1)), 2);
    QSettings s(QStringLiteral("lumbrook"), QStringLiteral("lumbrook"));
    // The second start, a day later, leaves the install time at the first start's time.
    QCOMPARE(s.value("count/InstallTime").toDateTime(), t);
    QCOMPARE(s.value("count/Start Counter").toInt(), 2);
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
