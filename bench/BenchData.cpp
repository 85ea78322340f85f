/*
 * Builds the benchmarks' fixtures and measures them. MakeLedger fills a fresh user folder with a
 * seeded, date-ordered ledger through the store's own table setup, then loads the rows straight
 * through SQLite. MedianMs times a callable. ResidentBytes and PeakResidentBytes read Linux /proc
 * files. Calling ResetPeakResident before a measured step makes the next PeakResidentBytes count
 * only that step.
 */
#include "BenchData.h"

#include "store/SqliteDb.h"
#include "store/TMoney.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <algorithm>
#include <vector>

#include <malloc.h>

QStringList BenchSubkinds()
{
    // MakeLedger picks from this list with bounded(30), so it has to keep exactly these 30
    // entries.
    return {"餐饮", "买菜", "日用品", "服装", "交通", "通讯", "水电燃气", "房租物业", "房贷", "医疗",
            "教育", "娱乐", "旅游", "人情往来", "孝敬长辈", "孩子", "保险", "其他支出", "早餐", "午餐",
            "晚餐", "零食", "水果", "书籍", "数码", "家电", "宠物", "美容", "运动", "停车"};
}

QString MakeLedger(const QString &root, int rows)
{
    const QString folder = root + QStringLiteral("/user%1/").arg(rows);
    QDir().mkpath(folder);
    // Removing the old database and ini means a rerun with the same row count starts from an empty
    // table instead of appending to it.
    QFile::remove(folder + "lumb.sqlite");
    QFile::remove(folder + "db.ini");
    QFile::copy(QStringLiteral(VELORA_CONFIG_DIR "/db.ini"), folder + "db.ini");
    TMoney s;
    s.Open(folder, "shouzhi");
    const QStringList subs = BenchSubkinds();
    const QStringList notes{"和家人一起吃饭", "超市购物", "给孩子买文具", "加油", "网上买的衣服", "水电费",
                            "朋友结婚随礼", "看电影", "买水果", "打车回家", "药店买药", "周末郊游"};
    const QStringList paymodes{"现金", "信用卡", "借记卡", "消费卡"};
    // A fixed seed gives the same rows on every run, so timings from different runs compare like
    // for like.
    QRandomGenerator rng(20261212);
    const QDate start(2006, 1, 1);
    // bounded(days + 1) yields 0..days, so 2025-12-31 itself can be drawn.
    const int days = int(start.daysTo(QDate(2025, 12, 31)));
    // Rows come in date order, as a family enters them day by day.
    std::vector<int> dayOf(static_cast<size_t>(rows));
    for (int &d : dayOf) d = int(rng.bounded(days + 1));
    std::sort(dayOf.begin(), dayOf.end());

    sqlite3 *db = s.Connection().handle();
    // Generated rows are a fixture, not changes a user made: they are loaded
    // without the history's triggers (the next Open of the table puts them back).
    sqlite3_exec(db, "DROP TRIGGER IF EXISTS velora_hist_shouzhi_insert", nullptr, nullptr, nullptr);
    // Every insert shares one transaction; without it each step would commit and sync on its own.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO shouzhi (date,kind,subkind,money,paymode,cartype,note,repeat,currencymark,"
                       "exchangerate,foreigncurrency,applyto,source,mark1,mark2,mark3,mark4) "
                       "VALUES (?,?,?,?,?,?,?,'','',0,0,?,'','','','','')",
                       -1, &st, nullptr);
    for (int i = 0; i < rows; ++i) {
        const QByteArray date = start.addDays(dayOf[size_t(i)]).toString("yyyy-MM-dd").toUtf8();
        // About one row in ten is income, and its sub-category is always 工资.
        const bool income = rng.bounded(10) == 0;
        const QByteArray kind = (income ? QStringLiteral("收入") : QStringLiteral("支出")).toUtf8();
        const QByteArray sub = (income ? QStringLiteral("工资") : subs[int(rng.bounded(30))]).toUtf8();
        // bounded(1, 500000) yields 1..499999 fen, which is 0.01 to 4999.99.
        const double money = double(rng.bounded(1, 500000)) / 100.0;
        const QByteArray pay = paymodes[int(rng.bounded(4))].toUtf8();
        const QByteArray note = (notes[int(rng.bounded(notes.size()))] + QString::number(rng.bounded(100))).toUtf8();
        const QByteArray apply = QStringLiteral("全家").toUtf8();
        sqlite3_bind_text(st, 1, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, kind.constData(), int(kind.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, sub.constData(), int(sub.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 4, money);
        sqlite3_bind_text(st, 5, pay.constData(), int(pay.size()), SQLITE_TRANSIENT);
        // cartype is left empty; benchmarks that need cards fill it afterwards.
        sqlite3_bind_text(st, 6, "", 0, SQLITE_STATIC);
        sqlite3_bind_text(st, 7, note.constData(), int(note.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 8, apply.constData(), int(apply.size()), SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // ANALYZE collects the statistics SQLite's planner uses to pick indexes, so queries plan as
    // they would on a well-used ledger.
    sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr);
    return folder;
}

double MedianMs(int runs, const std::function<void()> &f)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const auto t1 = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(times.begin(), times.end());
    // For an even count this takes the upper of the two middle times: with 4 runs, times[2]. With
    // 1 run it returns that run's time.
    return times[times.size() / 2];
}

long long ResidentBytes()
{
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    // The second field of statm is the resident page count, multiplied here by 4096 bytes per
    // page. It returns 0 when the file can't be read.
    return parts.size() > 1 ? parts[1].toLongLong() * 4096 : 0;
}

long long PeakResidentBytes()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

void ResetPeakResident()
{
    // Freed heap the allocator still holds would be reused without showing
    // in the resident size: give it back first, so the peak that follows
    // counts what is allocated after.
    malloc_trim(0);
    QFile f("/proc/self/clear_refs");
    // Writing 5 to clear_refs resets the process's VmHWM to its present resident size.
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

QList<int> BenchSizes(int argc, char **argv, const QList<int> &defaults)
{
    QList<int> sizes;
    // Each argument becomes one size; text that isn't a number becomes 0.
    for (int i = 1; i < argc; ++i) sizes << QString::fromLocal8Bit(argv[i]).toInt();
    return sizes.isEmpty() ? defaults : sizes;
}
