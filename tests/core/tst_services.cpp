/*
 * Checks the small platform services through their public calls. SystemFacts is either filled by
 * hand or read from a fake root folder of os-release, cpuinfo, meminfo and cpufreq files, then
 * turned into about-box lines by FormatAboutLines. The calculator launcher is pointed at a
 * temporary folder of shell scripts, UpdateInfo::Parse gets raw file bytes, and ReplaceValues runs
 * on a fixture database. Each test makes its own temporary folder, so none reads the machine's
 * real files.
 */
#include "StoreFixture.h"
#include "platform/Calculator.h"
#include "platform/SystemFacts.h"
#include "store/StoreError.h"
#include "update/UpdateInfo.h"

#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

// The small system services: facts for the about box, the calculator
// launcher, the update information file, and the account rename of the store.
class TestServices : public QObject {
    Q_OBJECT
    static void write(const QString &path, const QByteArray &content, bool executable = false)
    {
        // Parent folders are made first, so a path such as root/proc/cpuinfo can be written into
        // an empty temporary folder.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        // A failed open fails the current test and leaves this helper at once.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        if (executable) f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    }
private slots:
    void aboutLinesFromInjectedFacts();
    void linuxFactsFromProcFiles();
    void frequencyFromCpufreqWhenCpuinfoHasNone();
    void figuresBeyondReasonSayNothing_data();
    void figuresBeyondReasonSayNothing();
    void calculatorFoundStartedAndEnded();
    void noCalculatorInstalled();
    void updateInfo_data();
    void updateInfo();
    void replaceValuesIsOneTransaction();
};

void TestServices::aboutLinesFromInjectedFacts()
{
    SystemFacts f;
    f.osName = "Debian GNU/Linux";
    f.osVersion = "12";
    f.cpuId = "Intel(R) Core(TM) i5 CPU";
    f.cpuFrequency = "2400";
    f.cpuCount = 2;
    // 2147483648 bytes; divided by 1024 and grouped by thousands, this reads 2,097,152 K.
    f.memoryBytes = qint64(2) << 30;
    const AboutLines l = FormatAboutLines(f);
    QCOMPARE(l.os, QStringLiteral("操作系统：Debian GNU/Linux 12"));
    QCOMPARE(l.cpuType, QStringLiteral("CPU型号：Intel(R) Core(TM) i5 CPU"));
    // The frequency and the CPU count are joined by an asterisk.
    QCOMPARE(l.cpuHz, QStringLiteral("CPU主频：2400*2"));
    QCOMPARE(l.memory, QStringLiteral("物理内存：2,097,152 K"));
    // Below a thousand there is no group separator: 512 KiB reads 512 K.
    f.memoryBytes = 512 * 1024;
    QCOMPARE(FormatAboutLines(f).memory, QStringLiteral("物理内存：512 K"));
}

void TestServices::linuxFactsFromProcFiles()
{
    QTemporaryDir root;
    // The name and version come from NAME and VERSION_ID, not from PRETTY_NAME.
    write(root.path() + "/etc/os-release", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n");
    // Two processor blocks give cpuCount 2, and both cpu MHz values round to 2400.
    write(root.path() + "/proc/cpuinfo",
          "processor\t: 0\nmodel name\t: Intel(R) Xeon(R) CPU @ 2.40GHz\ncpu MHz\t\t: 2399.998\n\n"
          "processor\t: 1\nmodel name\t: Intel(R) Xeon(R) CPU @ 2.40GHz\ncpu MHz\t\t: 2400.002\n\n");
    write(root.path() + "/proc/meminfo", "MemTotal:        2097152 kB\nMemFree:          100000 kB\n");
    const SystemFacts f = LinuxSystemFacts(root.path()).read();
    QCOMPARE(f.osName, QStringLiteral("Debian GNU/Linux"));
    QCOMPARE(f.osVersion, QStringLiteral("12"));
    QCOMPARE(f.cpuId, QStringLiteral("Intel(R) Xeon(R) CPU @ 2.40GHz"));
    QCOMPARE(f.cpuCount, 2);
    QCOMPARE(f.memoryBytes, qint64(2) << 30);
    const AboutLines l = FormatAboutLines(f);
    QCOMPARE(l.cpuHz, QStringLiteral("CPU主频：2400*2"));
    QCOMPARE(l.memory, QStringLiteral("物理内存：2,097,152 K"));
}

void TestServices::frequencyFromCpufreqWhenCpuinfoHasNone()
{
    QTemporaryDir root;
    // There is no model name and no cpu MHz here: the Processor line gives cpuId, and the
    // frequency has to come from cpufreq.
    write(root.path() + "/proc/cpuinfo", "processor\t: 0\nProcessor\t: ARMv7 Processor rev 4 (v7l)\n");
    // cpuinfo_max_freq is in kHz, so 1500000 becomes 1500.
    write(root.path() + "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "1500000\n");
    const SystemFacts f = LinuxSystemFacts(root.path()).read();
    QCOMPARE(f.cpuFrequency, QStringLiteral("1500"));
    QCOMPARE(f.cpuId, QStringLiteral("ARMv7 Processor rev 4 (v7l)"));
    QCOMPARE(f.cpuCount, 1);
}

void TestServices::figuresBeyondReasonSayNothing_data()
{
    QTest::addColumn<QByteArray>("cpuinfo");
    QTest::addColumn<QByteArray>("meminfo");
    QTest::addColumn<QByteArray>("cpufreq");
    QTest::addColumn<QString>("cpuHz");
    QTest::addColumn<QString>("memory");
    const QByteArray one = "processor\t: 0\n";
    // A 124-digit frequency cannot be a clock rate and is dropped, which leaves the frequency part
    // of the line empty.
    QTest::newRow("frequency beyond any clock") << one << QByteArray() << QByteArray(120, '5') + "0001\n"
                                                << "CPU主频：*1" << "物理内存：0 K";
    // A refused 1e300 in cpuinfo does not hide the cpufreq file's 2400000 kHz, which is shown as
    // 2400.
    QTest::newRow("cpuinfo nonsense, cpufreq kept") << one + "cpu MHz\t: 1e300\n" << QByteArray() << QByteArray("2400000")
                                                    << "CPU主频：2400*1" << "物理内存：0 K";
    QTest::newRow("negative frequency") << one + "cpu MHz\t: -2400\n" << QByteArray() << QByteArray()
                                        << "CPU主频：*1" << "物理内存：0 K";
    // The largest qint64 in kB would overflow when turned into bytes, so memory reads 0.
    QTest::newRow("memory beyond bytes") << one << QByteArray("MemTotal: 9223372036854775807 kB\n") << QByteArray()
                                         << "CPU主频：*1" << "物理内存：0 K";
    QTest::newRow("negative memory") << one << QByteArray("MemTotal: -2097152 kB\n") << QByteArray()
                                     << "CPU主频：*1" << "物理内存：0 K";
    // 2^53 − 1 kB is 2^63 − 1024 bytes, which is still inside qint64, so the value is kept.
    QTest::newRow("largest memory counted") << one << QByteArray("MemTotal: 9007199254740991 kB\n") << QByteArray()
                                            << "CPU主频：*1" << "物理内存：9,007,199,254,740,991 K";
}

void TestServices::figuresBeyondReasonSayNothing()
{
    QFETCH(QByteArray, cpuinfo);
    QFETCH(QByteArray, meminfo);
    QFETCH(QByteArray, cpufreq);
    // The parser takes raw contents, so no files are needed here; the first entry stays empty in
    // every row.
    const SystemFacts f = ParseSystemFacts({QByteArray(), cpuinfo, meminfo, cpufreq});
    QVERIFY(f.memoryBytes >= 0);
    const AboutLines l = FormatAboutLines(f);
    QTEST(l.cpuHz, "cpuHz");
    QTEST(l.memory, "memory");
}

void TestServices::calculatorFoundStartedAndEnded()
{
    QTemporaryDir bin;
    // Only the later candidates are installed: the first one found is used.
    write(bin.path() + "/mate-calc", "#!/bin/sh\necho mate > \"$(dirname \"$0\")/started\"\nsleep 0.3\n", true);
    write(bin.path() + "/xcalc", "#!/bin/sh\necho x > \"$(dirname \"$0\")/started\"\n", true);
    // The search path is only the temporary folder. Finding mate-calc ahead of xcalc shows that
    // mate-calc comes earlier in DefaultCandidates.
    LinuxCalculatorLauncher calc(LinuxCalculatorLauncher::DefaultCandidates(), {bin.path()});
    QCOMPARE(calc.FindProgram(), bin.path() + "/mate-calc");
    // mate-calc sleeps 0.3 s, so ended has not been sent right after start; a 50 ms poll sees the
    // exit well inside the 5 s wait.
    calc.setPollInterval(50);
    QSignalSpy ended(&calc, &ICalculatorLauncher::ended);
    QVERIFY(calc.start());
    QVERIFY(ended.isEmpty());
    QVERIFY(ended.wait(5000));
    QFile started(bin.path() + "/started");
    QVERIFY(started.open(QIODevice::ReadOnly));
    // The started file names the script that ran, and trimmed drops the newline that echo writes.
    QCOMPARE(started.readAll().trimmed(), QByteArray("mate"));
}

void TestServices::noCalculatorInstalled()
{
    QTemporaryDir bin;
    // The file is present but not executable, so the search finds nothing and start refuses.
    write(bin.path() + "/gnome-calculator", "not a program", false); // not executable
    LinuxCalculatorLauncher calc(LinuxCalculatorLauncher::DefaultCandidates(), {bin.path()});
    QCOMPARE(calc.FindProgram(), QString());
    QVERIFY(!calc.start());
}

void TestServices::updateInfo_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("notes");
    // The full row is GB18030 text with CRLF line ends and a leading ; comment line, all of which
    // Parse has to accept.
    QStringEncoder enc("GB18030");
    const QByteArray full = enc.encode(QStringLiteral(
        "; 更新信息\r\n[update]\r\nnumber=1018\r\nversion=1.0.0.18\r\nurl=https://dl.example/velora-1.0.0.18.tar.xz\r\n"
        "date=2026-12-01\r\n[update_notes]\r\ncount=2\r\ns1=预算视图更快\r\ns2=修正转账余额\r\n"));
    QTest::newRow("full") << full << 1018 << "1.0.0.18" << QStringList{"预算视图更快", "修正转账余额"};
    // Names match without regard to case. With no version key, the version is the number's text.
    QTest::newRow("names without regard to case")
        << QByteArray("[Update]\nNumber=1017\nURL=http://x/y\n") << 1017 << "1017" << QStringList{};
    // A missing number, a missing url or a page of another kind each make Parse return nothing.
    QTest::newRow("no number") << QByteArray("[update]\nversion=1.0.0.18\nurl=http://x/y\n") << 0 << "" << QStringList{};
    QTest::newRow("no address") << QByteArray("[update]\nnumber=1018\n") << 0 << "" << QStringList{};
    QTest::newRow("an html page") << QByteArray("<html><body>404 not found</body></html>") << 0 << "" << QStringList{};
    // The note count is capped: two billion yields 50 notes, with s1 filled and the other 49
    // empty.
    QTest::newRow("huge note count")
        << QByteArray("[update]\nnumber=1018\nurl=http://x/y\n[update_notes]\ncount=2000000000\ns1=a\n") << 1018
        << "1018" << (QStringList{"a"} + QStringList(49, QString()));
}

void TestServices::updateInfo()
{
    QFETCH(QByteArray, file);
    QFETCH(int, number);
    QFETCH(QString, version);
    QFETCH(QStringList, notes);
    const std::optional<UpdateInfo> info = UpdateInfo::Parse(file);
    // The rows with number 0 are the ones Parse must reject.
    QCOMPARE(info.has_value(), number > 0);
    if (!info) return;
    QCOMPARE(info->number, number);
    QCOMPARE(info->version, version);
    QCOMPARE(info->notes, notes);
    // isNewerThan compares the number: 1018 is newer than 1017, and 1017 is not.
    QCOMPARE(info->isNewerThan(1017), number > 1017);
}

void TestServices::replaceValuesIsOneTransaction()
{
    StoreFixture fx;
    TMoney trans;
    trans.Open(fx.folder, "trans");
    const QStringList row{"2026-12-01", "现金", "工商银行借记卡", "100", "", "", "", "0", "0", "", "", ""};
    trans.InsertValues(row);
    trans.InsertValues({"2026-12-02", "工商银行借记卡", "现金", "50", "", "", "", "0", "0", "", "", ""});
    // The count is summed over both columns: one row in fromkind plus one row in tokind.
    QCOMPARE(trans.ReplaceValues("trans", {"fromkind", "tokind"}, "工行卡", "工商银行借记卡"), 2);
    QCOMPARE(trans.CountWhere("trans", "fromkind", "工行卡"), 1);
    QCOMPARE(trans.CountWhere("trans", "tokind", "工行卡"), 1);
    // A refused second column undoes the first: nothing changes.
    QVERIFY_THROWS_EXCEPTION(StoreError, trans.ReplaceValues("trans", {"fromkind", "nosuchcolumn"}, "现钞", "现金"));
    // fromkind is the column changed first, and checking it shows that its update was rolled back
    // too.
    QCOMPARE(trans.CountWhere("trans", "fromkind", "现金"), 1);
    QCOMPARE(trans.CountWhere("trans", "fromkind", "现钞"), 0);
}

QTEST_GUILESS_MAIN(TestServices)
#include "tst_services.moc"
