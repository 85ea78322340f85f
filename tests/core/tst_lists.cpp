/*
 * Tests the numbered-list store in INI files, where a list named by a group and a name lives in
 * section "group_name" as a count key plus entries s1 to sN. Each case first writes raw INI text,
 * or removes the file, or calls SaveList or AppendToList, on the same list.ini in one temporary
 * folder. It then reads the result back through ReadList, through ReadIniString or as raw bytes.
 * ReplaceWatch observes the folder through inotify, so a case can count how many times one save
 * puts the file in place. Because the cases share the path, each one sets up the file itself
 * before checking.
 */
#include "TempAppFolder.h"
#include "settings/IniFile.h"
#include "settings/NumberedList.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/inotify.h>
#include <unistd.h>

class TestLists : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Every case uses this one path; QTemporaryDir deletes the folder when the test object is
    // destroyed.
    QString file() const { return dir.path() + "/list.ini"; }
private slots:
    void readsCountEntries();
    void missingEntryReadsEmptyAndExtraKeysIgnored();
    void missingListIsEmpty();
    void saveWritesCountThenEntries();
    void appendAddsAtEnd();
    void templateListsHaveTheValuesTheDialogsActOn();
    void listIsSavedInOneReplacement();
    void keysInTheOrderTheyAreWritten();
    void damagedCountIsCapped_data();
    void damagedCountIsCapped();
};

namespace {
// Counts the times a file of the folder is replaced (renamed into place).
class ReplaceWatch {
public:
    // Only events after construction are seen, so a case builds the watch after writing its
    // starting file. If inotify_init1 fails, m_fd holds -1, every later read fails and the count
    // stays at zero.
    ReplaceWatch(const QString &folder, const QString &name) : m_name(name.toUtf8())
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~ReplaceWatch() { ::close(m_fd); }
    // Drains every queued event and counts those for the watched name. Each call starts where the
    // previous one stopped, so consecutive calls count separate saves. With IN_NONBLOCK the read
    // returns -1 once the queue is empty, which ends the outer loop.
    int replacements()
    {
        int n = 0;
        // The buffer is aligned for inotify_event so each header can be cast in place without
        // copying.
        alignas(inotify_event) char buf[65536];
        for (;;) {
            const ssize_t got = ::read(m_fd, buf, sizeof buf);
            if (got <= 0) break;
            for (char *p = buf; p < buf + got;) {
                auto *e = reinterpret_cast<inotify_event *>(p);
                // An event with len 0 concerns the folder itself and has no name. e->name is
                // nul-padded, and the QByteArray comparison stops at its first nul.
                const bool named = e->len && m_name == e->name;
                // Renamed into place, or written in place under the name.
                if (named && (e->mask & (IN_MOVED_TO | IN_CLOSE_WRITE))) ++n;
                // Each event is a fixed header followed by len bytes of name, so the next event
                // starts right after those bytes.
                p += sizeof(inotify_event) + e->len;
            }
        }
        return n;
    }

private:
    int m_fd = -1;
    QByteArray m_name;
};
} // namespace

void TestLists::readsCountEntries()
{
    TempAppFolder::writeIni(file(), "[shouzhi_paymode]\ncount=3\ns1=现金\ns2=信用卡\ns3=借记卡\n");
    // Entries come back in s1..sN order, as many as the count key says.
    QCOMPARE(ReadList(file(), "shouzhi", "paymode"), (QStringList{"现金", "信用卡", "借记卡"}));
}

void TestLists::missingEntryReadsEmptyAndExtraKeysIgnored()
{
    // count=2 with only s1 and s3 present: s2 is missing and s3 lies beyond the count.
    TempAppFolder::writeIni(file(), "[a_b]\ncount=2\ns1=x\ns3=z\n");
    // The missing s2 reads as an empty string in its place, and s3 is never looked at.
    QCOMPARE(ReadList(file(), "a", "b"), (QStringList{"x", ""}));
}

void TestLists::missingListIsEmpty()
{
    // A section that has entries but no count key reads as an empty list, the same as an absent
    // section.
    TempAppFolder::writeIni(file(), "[a_b]\ns1=x\n");
    QVERIFY(ReadList(file(), "a", "b").isEmpty());
    QVERIFY(ReadList(file(), "a", "c").isEmpty());
}

void TestLists::saveWritesCountThenEntries()
{
    QFile::remove(file());
    // The file was removed first, so this save has to create it, section and all.
    SaveList(file(), "trans", "fromkind", {"现金", "招商银行"});
    // The count is stored as decimal text under the list's section.
    QCOMPARE(ReadIniString(file(), "trans_fromkind", "count", ""), QStringLiteral("2"));
    QCOMPARE(ReadList(file(), "trans", "fromkind"), (QStringList{"现金", "招商银行"}));
    // Saving a shorter list drops the count to 1, so only one entry is read back.
    SaveList(file(), "trans", "fromkind", {"一"});
    QCOMPARE(ReadList(file(), "trans", "fromkind"), (QStringList{"一"}));
}

void TestLists::appendAddsAtEnd()
{
    TempAppFolder::writeIni(file(), "[shouzhi_applyto]\ncount=1\ns1=全家\n[other]\nk=1\n");
    // The argument order here is value, group, file, name, unlike ReadList and SaveList.
    AppendToList("孩子", "shouzhi", file(), "applyto");
    // Appending the same value again adds a second copy rather than being ignored.
    AppendToList("孩子", "shouzhi", file(), "applyto"); // no test for duplicates
    QCOMPARE(ReadList(file(), "shouzhi", "applyto"), (QStringList{"全家", "孩子", "孩子"}));
    // Other sections of the file survive the rewrite unchanged.
    QCOMPARE(ReadIniString(file(), "other", "k", ""), QStringLiteral("1"));
}

void TestLists::templateListsHaveTheValuesTheDialogsActOn()
{
    TempAppFolder app;
    // config() must end with a separator, since the file path is built by plain concatenation.
    const QString list = app.config() + "list.ini";
    QCOMPARE(ReadList(list, "shouzhi", "kind"), (QStringList{"支出", "收入"}));
    QCOMPARE(ReadList(list, "shouzhi", "paymode"), (QStringList{"现金", "信用卡", "借记卡"}));
    for (const char *name : {"zhichu", "shouru", "crcard", "decard", "prepaycard", "currencymark", "applyto"})
        QVERIFY2(!ReadList(list, "shouzhi", name).isEmpty(), name);
    QVERIFY(!ReadList(list, "trans", "fromkind").isEmpty());
    QVERIFY(!ReadList(list, "goods", "goodsname").isEmpty());
    QVERIFY(!ReadList(list, "fund", "fundratio").isEmpty());
    // Sections chart_3500 to chart_3510 inclusive, eleven in all, must exist in chart.ini.
    for (int id = 3500; id <= 3510; ++id)
        QVERIFY(IniSectionExists(app.config() + "chart.ini", QStringLiteral("chart_%1").arg(id)));
    // The fund server's key is there to be filled in (empty: not configured).
    QVERIFY(IniValueExists(app.config() + "server.ini", "server", "fundhost"));
}

// Count and entries land together: a crash leaves the old list or the new one.
void TestLists::listIsSavedInOneReplacement()
{
    // The starting file uses CRLF line ends, as SaveList writes them.
    TempAppFolder::writeIni(file(), "[shouzhi_applyto]\r\ncount=1\r\ns1=全家\r\n");
    ReplaceWatch watch(dir.path(), "list.ini");
    SaveList(file(), "shouzhi", "applyto", {"全家", "爸爸", "妈妈", "孩子", "老人"});
    // One event for the whole save means the count and all five entries reached the file in one
    // step, not one write per key.
    QCOMPARE(watch.replacements(), 1);
    // AppendToList also rewrites the file once. The second call counts only the events since the
    // first call.
    AppendToList("宠物", "shouzhi", file(), "applyto");
    QCOMPARE(watch.replacements(), 1);
    QCOMPARE(ReadList(file(), "shouzhi", "applyto"), (QStringList{"全家", "爸爸", "妈妈", "孩子", "老人", "宠物"}));
}

void TestLists::keysInTheOrderTheyAreWritten()
{
    // Reads the raw bytes, so the comparisons see key order and line ends exactly.
    auto text = [this] {
        QFile f(file());
        f.open(QIODevice::ReadOnly);
        return QString::fromLatin1(f.readAll());
    };
    QFile::remove(file());
    SaveList(file(), "a", "b", {"x", "y"});
    QCOMPARE(text(), QStringLiteral("[a_b]\r\ncount=2\r\ns1=x\r\ns2=y\r\n"));
    AppendToList("z", "a", file(), "b");
    QCOMPARE(text(), QStringLiteral("[a_b]\r\ncount=3\r\ns1=x\r\ns2=y\r\ns3=z\r\n"));
    // A list created by appending writes s1 before count, the reverse of SaveList's order, after
    // the existing section.
    AppendToList("n", "a", file(), "new");
    QCOMPARE(text(), QStringLiteral("[a_b]\r\ncount=3\r\ns1=x\r\ns2=y\r\ns3=z\r\n[a_new]\r\ns1=n\r\ncount=1\r\n"));
}

// A damaged count never makes the reader allocate without bound; entries
// below the count that are missing still read as empty text.
void TestLists::damagedCountIsCapped_data()
{
    // count is the raw text placed after "count="; expected is how many entries ReadList must
    // return.
    QTest::addColumn<QString>("count");
    QTest::addColumn<int>("expected");
    QTest::newRow("two thousand million") << "2000000000" << kMaxListCount;
    // Written in hex; expecting the cap rather than 0 shows that the reader takes the 0x form as a
    // number.
    QTest::newRow("largest whole number") << "0x7FFFFFFF" << kMaxListCount;
    QTest::newRow("at the limit") << "100000" << 100000;
    // Too large for an int, so the count reads as 0 and the list is empty, as with a negative
    // count.
    QTest::newRow("beyond whole numbers") << "99999999999999" << 0;
    QTest::newRow("negative") << "-3" << 0;
}

void TestLists::damagedCountIsCapped()
{
    QFETCH(QString, count);
    QFETCH(int, expected);
    // Only s1 and s3 exist whatever the count, so every other position up to the count is a gap.
    TempAppFolder::writeIni(file(), "[a_b]\ncount=" + count + "\ns1=x\ns3=z\n");
    const QStringList items = ReadList(file(), "a", "b");
    QCOMPARE(items.size(), expected);
    // With three or more entries, s1 and s3 land at indexes 0 and 2, and the gap and the tail read
    // as empty. With a count of 100000, that is 99998 empty strings.
    if (expected >= 3) {
        QCOMPARE(items[0], QStringLiteral("x"));
        QCOMPARE(items[1], QString());
        QCOMPARE(items[2], QStringLiteral("z"));
        QCOMPARE(items.last(), QString());
    }
}

QTEST_GUILESS_MAIN(TestLists)
#include "tst_lists.moc"
