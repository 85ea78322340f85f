/*
 * Tests the INI helpers from IniFile.h against real files in a temporary folder. Reads are checked
 * for case-insensitive names, for parsing of numbers, bools, floats and dates with fallback to the
 * default, and for value trimming. Writes are checked byte for byte: they may touch only the
 * affected line, section or end of file. Failures must throw VeloraError with an exact message and
 * leave the file as it was. All slots share one path, so each slot first rewrites or removes t.ini
 * itself.
 */
#include "TempAppFolder.h"
#include "settings/IniFile.h"
#include "settings/VeloraError.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

// One object runs every slot, so the QTemporaryDir and the t.ini path inside it are shared across
// all tests.
class TestIniFile : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Every test works on this same path; a test that needs an absent file removes it first.
    QString file() const { return dir.path() + QStringLiteral("/t.ini"); }
    // Returns the raw bytes on disk, so tests can compare exact encoding and line breaks rather
    // than parsed values.
    QByteArray bytes() const
    {
        QFile f(file());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

private slots:
    void reading_data();
    void reading();
    void writeReplacesInPlace();
    void newKeyGoesToEndOfItsSection();
    void newSectionGoesToEndOfFile();
    void missingFileIsCreatedAndReadsDefault();
    void gbkBytesOnDiskAndNonGbkCharacterSurvives();
    void numbersWrittenInShortestForm();
    void booleansWrittenAsOneAndZero();
    void dateTimeRoundTrip();
    void valuesWithBlanksOrQuotesRoundTrip();
    void sectionExistsNeedsAKey();
    void eraseSectionRemovesOnlyIt();
    void refusedWriteKeepsOldFile();
    void missingFolderWriteFails();
    void untouchedLinesKeepTheirBytes();
    void lineBreakInValueStaysOnItsLine();
    void oversizedFilesAreRefused_data();
    void oversizedFilesAreRefused();
    void folderInPlaceOfFileIsAnError();
    void leftoverTemporaryFilesRemovedAtNextWrite();
    void writeKeepsPermissions();
};

// Each row: file content, operation, section, key, default, expected.
void TestIniFile::reading_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("def");
    QTest::addColumn<QString>("expected");

    const QString users = QStringLiteral("[User]\r\nUserCount=2\r\n");
    // Section and key are matched without regard to case, and CR LF breaks are accepted like LF.
    QTest::newRow("names ignore case") << users << "int" << "user" << "usercount" << "0" << "2";
    QTest::newRow("blanks stripped") << "[a]\nk = 12 \n" << "int" << "a" << "k" << "0" << "12";
    QTest::newRow("blanks around section") << "[ a ]\n k =v\n" << "str" << "A" << "K" << "" << "v";
    // Hex is accepted with either x case: 0x1F gives 31 and 0X10 gives 16.
    QTest::newRow("hex whole number") << "[a]\nk=0x1F\n" << "int" << "a" << "k" << "0" << "31";
    QTest::newRow("hex upper X") << "[a]\nk=0X10\n" << "int" << "a" << "k" << "0" << "16";
    // A value that only partly parses counts as bad, so 12abc yields the default 7 rather than 12.
    QTest::newRow("bad whole number") << "[a]\nk=12abc\n" << "int" << "a" << "k" << "7" << "7";
    QTest::newRow("negative whole") << "[a]\nk=-5\n" << "int" << "a" << "k" << "0" << "-5";
    // yes is not a number, so the default comes back: true in this row and false in the next.
    QTest::newRow("bool yes is default") << "[a]\nk=yes\n" << "bool" << "a" << "k" << "1" << "1";
    QTest::newRow("bool yes default false") << "[a]\nk=yes\n" << "bool" << "a" << "k" << "0" << "0";
    // Any nonzero number is true, so 2 is true; 0x0 parses as zero and is false.
    QTest::newRow("bool 2 is true") << "[a]\nk=2\n" << "bool" << "a" << "k" << "0" << "1";
    QTest::newRow("bool 0x0 is false") << "[a]\nk=0x0\n" << "bool" << "a" << "k" << "1" << "0";
    QTest::newRow("double quotes stripped") << "[a]\nk=\"x y\"\n" << "str" << "a" << "k" << "" << "x y";
    QTest::newRow("single quotes stripped") << "[a]\nk='x'\n" << "str" << "a" << "k" << "" << "x";
    // Quotes are stripped only when they come as a matching pair; a lone opening quote is kept.
    QTest::newRow("half quote kept") << "[a]\nk=\"x\n" << "str" << "a" << "k" << "" << "\"x";
    QTest::newRow("missing key") << "[a]\nk=1\n" << "str" << "a" << "z" << "dflt" << "dflt";
    QTest::newRow("missing section") << "[a]\nk=1\n" << "str" << "b" << "k" << "dflt" << "dflt";
    // A key is looked up only inside its own section, so k under [b] does not answer for [a].
    QTest::newRow("key of other section") << "[a]\n[b]\nk=1\n" << "str" << "a" << "k" << "d" << "d";
    QTest::newRow("chinese value") << "[shouzhi_kind]\ns1=支出\n" << "str" << "shouzhi_kind" << "s1" << "" << "支出";
    QTest::newRow("float") << "[a]\nk=1234.5\n" << "float" << "a" << "k" << "0" << "1234.5";
    QTest::newRow("bad float") << "[a]\nk=abc\n" << "float" << "a" << "k" << "9" << "9";
    // An existing empty value is returned as empty, not replaced by the default d.
    QTest::newRow("empty value") << "[a]\nk=\n" << "str" << "a" << "k" << "d" << "";
    // When a key repeats, the first occurrence wins.
    QTest::newRow("first of duplicates") << "[a]\nk=1\nk=2\n" << "str" << "a" << "k" << "" << "1";
    // Reads are capped at 2047 characters, so a 3000-character value comes back with length 2047.
    QTest::newRow("value longer than 2047") << "[a]\nk=" + QString(3000, u'x') + "\n" << "len" << "a" << "k" << "" << "2047";
}

void TestIniFile::reading()
{
    QFETCH(QString, content);
    QFETCH(QString, op);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, def);
    QFETCH(QString, expected);
    TempAppFolder::writeIni(file(), content);
    QString got;
    // The op column picks the reader; len reports the length of the string read, and for bool the
    // def column 1 means a default of true.
    if (op == "str") got = ReadIniString(file(), section, key, def);
    else if (op == "len") got = QString::number(ReadIniString(file(), section, key, def).size());
    else if (op == "int") got = QString::number(ReadIniInteger(file(), section, key, def.toInt()));
    else if (op == "bool") got = ReadIniBool(file(), section, key, def == "1") ? "1" : "0";
    else if (op == "float") got = QString::number(ReadIniFloat(file(), section, key, def.toDouble()));
    QCOMPARE(got, expected);
}

void TestIniFile::writeReplacesInPlace()
{
    TempAppFolder::writeIni(file(), "[a]\r\nx=1\r\nk=old\r\ny=2\r\n[b]\r\nk=b\r\n");
    // The matching line is rewritten in place with the caller's spelling of the key, so k=old
    // becomes K=new, and the other lines and CR LF breaks stay as they were.
    WriteIniString(file(), "A", "K", "new");
    QCOMPARE(QString::fromLatin1(bytes()), QStringLiteral("[a]\r\nx=1\r\nK=new\r\ny=2\r\n[b]\r\nk=b\r\n"));
}

void TestIniFile::newKeyGoesToEndOfItsSection()
{
    TempAppFolder::writeIni(file(), "[a]\r\nx=1\r\n\r\n[b]\r\nk=b\r\n");
    // The new key goes right after the section's last key line, ahead of the blank line that
    // separates it from [b].
    WriteIniString(file(), "a", "z", "9");
    QCOMPARE(QString::fromLatin1(bytes()), QStringLiteral("[a]\r\nx=1\r\nz=9\r\n\r\n[b]\r\nk=b\r\n"));
}

void TestIniFile::newSectionGoesToEndOfFile()
{
    TempAppFolder::writeIni(file(), "[a]\r\nx=1\r\n");
    // An absent section is appended at the end of the file with CR LF breaks.
    WriteIniInteger(file(), "c", "n", 3);
    QCOMPARE(QString::fromLatin1(bytes()), QStringLiteral("[a]\r\nx=1\r\n[c]\r\nn=3\r\n"));
}

void TestIniFile::missingFileIsCreatedAndReadsDefault()
{
    const QString f = dir.path() + "/new.ini";
    // A missing file gives the default and reports no value; the write below creates the file.
    QCOMPARE(ReadIniInteger(f, "a", "k", 42), 42);
    QVERIFY(!IniValueExists(f, "a", "k"));
    WriteIniString(f, "a", "k", "v");
    QVERIFY(IniValueExists(f, "A", "K"));
    QCOMPARE(ReadIniString(f, "a", "k", ""), QStringLiteral("v"));
}

void TestIniFile::gbkBytesOnDiskAndNonGbkCharacterSurvives()
{
    QFile::remove(file());
    WriteIniString(file(), "shouzhi_kind", "s1", QStringLiteral("收入"));
    // 收入 in GBK is CA D5 C8 EB.
    QVERIFY(bytes().contains(QByteArray::fromHex("cad5c8eb")));
    // These characters must still read back unchanged after being written.
    const QString outside = QStringLiteral("€ 😀 𠀀");
    WriteIniString(file(), "x", "emoji", outside);
    QCOMPARE(ReadIniString(file(), "x", "emoji", ""), outside);
    QCOMPARE(ReadIniString(file(), "shouzhi_kind", "s1", ""), QStringLiteral("收入"));
}

void TestIniFile::numbersWrittenInShortestForm()
{
    QFile::remove(file());
    WriteIniFloat(file(), "a", "k1", 1000);
    WriteIniFloat(file(), "a", "k2", 0.5);
    WriteIniFloat(file(), "a", "k3", 2011);
    // 0.1 + 0.2 is not exactly 0.3 as a double, yet it is written as 0.3, and 1000 is written
    // without an exponent.
    WriteIniFloat(file(), "a", "k4", 0.1 + 0.2);
    QCOMPARE(ReadIniString(file(), "a", "k1", ""), QStringLiteral("1000"));
    QCOMPARE(ReadIniString(file(), "a", "k2", ""), QStringLiteral("0.5"));
    QCOMPARE(ReadIniString(file(), "a", "k3", ""), QStringLiteral("2011"));
    QCOMPARE(ReadIniString(file(), "a", "k4", ""), QStringLiteral("0.3"));
}

void TestIniFile::booleansWrittenAsOneAndZero()
{
    QFile::remove(file());
    WriteIniBool(file(), "a", "t", true);
    WriteIniBool(file(), "a", "f", false);
    QCOMPARE(ReadIniString(file(), "a", "t", ""), QStringLiteral("1"));
    QCOMPARE(ReadIniString(file(), "a", "f", ""), QStringLiteral("0"));
}

void TestIniFile::dateTimeRoundTrip()
{
    QFile::remove(file());
    const QDateTime dt(QDate(2026, 2, 28), QTime(13, 5, 9));
    WriteIniDateTime(file(), "update", "next", dt);
    QCOMPARE(ReadIniDateTime(file(), "update", "next", QDateTime()), dt);
    WriteIniString(file(), "update", "bad", "not a date");
    // A value that does not parse as a date yields the default given, here one day later.
    QCOMPARE(ReadIniDateTime(file(), "update", "bad", dt.addDays(1)), dt.addDays(1));
}

void TestIniFile::valuesWithBlanksOrQuotesRoundTrip()
{
    QFile::remove(file());
    // Reading strips blanks and quote pairs, so the writer must store these values in a way that
    // gives them back unchanged, including the empty string, which must not turn into the default.
    for (const QString &v : {QStringLiteral(" Ab_1 "), QStringLiteral("\"x\""), QStringLiteral("'y'"), QStringLiteral("a=b"), QString()}) {
        WriteIniString(file(), "user1", "NickName", v);
        QCOMPARE(ReadIniString(file(), "user1", "NickName", "default"), v);
    }
}

void TestIniFile::sectionExistsNeedsAKey()
{
    TempAppFolder::writeIni(file(), "[empty]\n\n[full]\nk=1\n");
    // A header with no key under it does not count as an existing section; the name is matched
    // without regard to case.
    QVERIFY(!IniSectionExists(file(), "empty"));
    QVERIFY(IniSectionExists(file(), "FULL"));
    QVERIFY(!IniSectionExists(file(), "none"));
}

void TestIniFile::eraseSectionRemovesOnlyIt()
{
    TempAppFolder::writeIni(file(), "[a]\r\nk=1\r\n[b]\r\nk=2\r\nj=3\r\n[c]\r\nk=4\r\n");
    // The header and every line of the section are removed, while the sections on both sides keep
    // their bytes.
    EraseIniSection(file(), "B");
    QCOMPARE(QString::fromLatin1(bytes()), QStringLiteral("[a]\r\nk=1\r\n[c]\r\nk=4\r\n"));
    QCOMPARE(ReadIniString(file(), "b", "k", "gone"), QStringLiteral("gone"));
}

void TestIniFile::refusedWriteKeepsOldFile()
{
    TempAppFolder::writeIni(file(), "[a]\r\nk=1\r\n");
    const QByteArray before = bytes();
    // The file is made read-only so the write must fail and throw.
    QFile::setPermissions(file(), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    try {
        WriteIniString(file(), "a", "k", "2");
        QFAIL("a read-only file was written");
    } catch (const VeloraError &e) {
        QCOMPARE(e.message(), QStringLiteral("Unable to write to %1").arg(file()));
    }
    // Write permission is given back because later tests rewrite the same t.ini.
    QFile::setPermissions(file(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(bytes(), before);
}

void TestIniFile::missingFolderWriteFails()
{
    // A folder below a plain file can never be created, whoever runs the test.
    TempAppFolder::writeIni(file(), "[a]\nk=1\n");
    const QString target = file() + "/sub/x.ini";
    QVERIFY_THROWS_EXCEPTION(VeloraError, WriteIniString(target, "a", "k", "v"));
    // The failed write leaves the plain file in its way readable with its old value.
    QCOMPARE(ReadIniString(file(), "a", "k", ""), QStringLiteral("1"));
}

void TestIniFile::untouchedLinesKeepTheirBytes()
{
    // A comment, LF and CR LF breaks, bytes that are not GB18030 (0x81 0x20,
    // a lone 0xFF), GBK text, and a last line without a break.
    const QByteArray before = QByteArray("; comment \x81\x20 kept\n[a]\r\nk=old\r\nbad=\xff\xfe\n") +
                              QByteArray::fromHex("c3fbd7d6") + "=\xca\xd5\r\n[b]\nlast=1";
    {
        QFile f(file());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(before);
    }
    // A line ending in a lead byte (0xFE) does not swallow the next line's first character.
    QCOMPARE(ReadIniString(file(), "a", QStringLiteral("名字"), ""), QStringLiteral("收"));
    // Only the k line changes; its value is written in encoded bytes and every other byte,
    // including the bad ones and the comment, stays the same.
    WriteIniString(file(), "a", "k", QStringLiteral("新"));
    QByteArray expected = before;
    expected.replace("k=old", "k=" + QByteArray::fromHex("d0c2"));
    QCOMPARE(bytes(), expected);
    // A new key after a last line without its break gives that line one.
    WriteIniString(file(), "b", "next", "2");
    QCOMPARE(bytes(), expected + "\r\nnext=2\r\n");
    EraseIniSection(file(), "b");
    // Erasing [b] cuts the file from its header onward and leaves the earlier bytes unchanged.
    QCOMPARE(bytes(), expected.left(expected.indexOf("[b]")));
}

void TestIniFile::lineBreakInValueStaysOnItsLine()
{
    QFile::remove(file());
    // CR LF in the value comes back as two blanks and LF as one, so the text stays on one line and
    // cannot open a section [b].
    WriteIniString(file(), "a", "k", "one\r\n[b]\nk=injected");
    QCOMPARE(ReadIniString(file(), "b", "k", "none"), QStringLiteral("none"));
    QCOMPARE(ReadIniString(file(), "a", "k", ""), QStringLiteral("one  [b] k=injected"));
}

// A damaged file far larger than any settings file is refused, not read into
// memory; a write to it fails and keeps it.
void TestIniFile::oversizedFilesAreRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("why");
    // 17 MB is over the 16 MB limit named in the message.
    QTest::newRow("file beyond 16 MB") << QByteArray("[a]\nk=1\n") + QByteArray(17 * 1024 * 1024, ';')
                                      << "the file is larger than 16 MB";
    QTest::newRow("line beyond 1 MB") << QByteArray("[a]\nk=") + QByteArray(2 * 1024 * 1024, 'x') + "\n"
                                     << "line 2 is longer than 1 MB";
}

void TestIniFile::oversizedFilesAreRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, why);
    {
        QFile f(file());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    try {
        ReadIniString(file(), "a", "k", "");
        QFAIL("an oversized file was read");
    } catch (const VeloraError &e) {
        // The read message names both the file and the reason for refusing it.
        QCOMPARE(e.message(), QStringLiteral("Unable to read %1: %2").arg(file(), why));
    }
    try {
        WriteIniString(file(), "a", "k", "2");
        QFAIL("an oversized file was replaced");
    } catch (const VeloraError &e) {
        // The write fails with the general write message, and the size check below shows the file
        // was left as it was.
        QCOMPARE(e.message(), QStringLiteral("Unable to write to %1").arg(file()));
    }
    QCOMPARE(QFileInfo(file()).size(), qint64(content.size()));
    // The large file is removed so it does not stay on disk for the next row.
    QFile::remove(file());
}

void TestIniFile::folderInPlaceOfFileIsAnError()
{
    const QString f = dir.path() + "/folder.ini";
    QVERIFY(QDir().mkpath(f));
    // Both a read and a write on a directory throw, and the directory is not replaced by a file.
    QVERIFY_THROWS_EXCEPTION(VeloraError, ReadIniString(f, "a", "k", "d"));
    QVERIFY_THROWS_EXCEPTION(VeloraError, WriteIniString(f, "a", "k", "v"));
    QVERIFY(QFileInfo(f).isDir());
}

void TestIniFile::leftoverTemporaryFilesRemovedAtNextWrite()
{
    TempAppFolder::writeIni(file(), "[a]\r\nk=1\r\n");
    // A run that has ended: a short process whose number is then free.
    QProcess done;
    done.start("true");
    QVERIFY(done.waitForFinished());
    // A process that has exited supplies a number no running writer holds; when processId()
    // reports 0, 999999 is used.
    const qint64 deadPid = done.processId() ? done.processId() : 999999;
    const QString dead = file() + QStringLiteral(".vtmp-%1-0000abcd").arg(deadPid);
    // A name without a process number after .vtmp- is removed too.
    const QString odd = file() + QStringLiteral(".vtmp-garbage");
    // The temporary file of a run still going (the one that started this test) stays.
    const QString alive = file() + QStringLiteral(".vtmp-%1-0000beef").arg(::getppid());
    for (const QString &f : {dead, odd, alive}) TempAppFolder::writeIni(f, "[a]\r\nk=half");
    QCOMPARE(ReadIniString(file(), "a", "k", ""), QStringLiteral("1"));
    QVERIFY(QFile::exists(dead)); // reading changes nothing
    WriteIniString(file(), "a", "k", "2");
    // The cleanup runs only on a write; afterwards the dead and malformed leftovers are gone.
    QVERIFY(!QFile::exists(dead));
    QVERIFY(!QFile::exists(odd));
    QVERIFY(QFile::exists(alive));
    QFile::remove(alive);
    // After the kept file is removed by hand, no temporary file may remain, including any made by
    // the write itself; Hidden widens the listing.
    const QStringList left = QDir(dir.path()).entryList({"t.ini.vtmp-*"}, QDir::Files | QDir::Hidden);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
}

void TestIniFile::writeKeepsPermissions()
{
    TempAppFolder::writeIni(file(), "[a]\r\nk=1\r\n");
    const auto perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(file(), perms));
    WriteIniString(file(), "a", "k", "2");
    // The permission bits set before the write must still be there after it.
    QCOMPARE(QFile::permissions(file()) & QFileDevice::Permissions(0x7077), perms);
    // Owner read and write are restored so later rewrites of t.ini work.
    QFile::setPermissions(file(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Runs the tests with a non-GUI application object, since only files and a child process are used.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
