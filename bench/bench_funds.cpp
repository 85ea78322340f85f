// Times the fund data work, each operation as a ratio against a baseline run
// in the same process: loading the nine fund list files into FundList
// (against reading the same bytes and splitting their lines), showing the
// list of all funds in the fund list view, the code search, the fund records
// view opened on a large fund table (against one plain SELECT stepped to its
// last row) and the fee arithmetic (against the same formulas in doubles).
#include "BenchData.h"

#include "app/Clock.h"
#include "app/TMain.h"
#include "funds/FundArithmetic.h"
#include "funds/FundData.h"
#include "funds/FundListFile.h"
#include "funds/FundTypes.h"
#include "mainwindow/TfrmMain.h"
#include "settings/IniFile.h"
#include "store/SqliteDb.h"
#include "store/TMoney.h"
#include "users/UserAccounts.h"
#include "views/FundListView.h"
#include "views/FundView.h"
#include "widgets/MessageService.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cmath>
#include <cstdio>

namespace {

// Results go here so that the compiler keeps the work measured.
volatile long long g_sink = 0;

void report(const char *op, long long n, double ms, double base)
{
    std::printf("%-40s %9lld %10.2f %10.2f %8.2fx\n", op, n, ms, base, ms / base);
    std::fflush(stdout);
}

// Funds per list: equity, hybrid, bond, guaranteed, money market, all, and
// the three top-20 rankings, about the size of the market's lists.
const int kListSizes[funds::kListCount] = {2500, 4000, 2000, 150, 800, 9500, 20, 20, 20};

// A list file in the server's format: "code";"name in UTF-8";"NAV";"return%".
QByteArray makeList(int n, int count, QRandomGenerator &rng)
{
    static const QStringList words{"示例", "稳健", "成长", "价值", "精选", "红利", "科技", "消费", "医疗",
                                   "新能源", "优选", "回报", "混合", "债券", "增强", "指数", "量化", "灵活配置"};
    QByteArray out;
    out.reserve(count * 70);
    for (int i = 0; i < count; ++i) {
        QString name = QStringLiteral("示例");
        const int parts = 2 + int(rng.bounded(4));
        for (int p = 0; p < parts; ++p) name += words[int(rng.bounded(words.size()))];
        name += n == 2 ? QStringLiteral("债券A") : QStringLiteral("股票C");
        const double nav = 0.5 + rng.bounded(40000) / 10000.0;
        const double ret = (int(rng.bounded(2000)) - 1000) / 100.0;
        out += '"' + QByteArray::number(990000 + (n * 10000 + i) % 10000).rightJustified(6, '0') + "\";\"" +
               name.toUtf8() + "\";\"" + QByteArray::number(nav, 'f', 4) + "\";\"" + QByteArray::number(ret, 'f', 2) +
               "%\"\r\n";
    }
    return out;
}

void stepRead(sqlite3 *db, const QByteArray &sql)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(st); ++c) bytes += size_t(sqlite3_column_bytes(st, c));
    sqlite3_finalize(st);
    g_sink = bytes;
}

// `rows` fund records in the user's database, purchases and redemptions over
// ten years, as a family would have entered them.
void fillFundTable(const QString &userFolder, int rows)
{
    TMoney s;
    s.Open(userFolder, QStringLiteral("fund"));
    sqlite3 *db = s.Connection().handle();
    // A fixture, not a user's changes: loaded without the history's triggers.
    sqlite3_exec(db, "DROP TRIGGER IF EXISTS velora_hist_fund_insert", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO fund (date,fundkind,fundop,fundcode,fundname,fundvalue,fundratio,fundqianhou,"
                       "fundbonuskind,fundmoney,fundshare,fundnote,vlr,shouxufei,totalshare,avgvalue,value,"
                       "marketmoney,holdrate,hold,totalprofit,mark1,mark2,mark3,mark4,mark5) VALUES "
                       "(?,'开放式基金',?,?,?,?,?,'前端','',?,?,?,?,0,0,0,0,0,0,0,0,'','','','','')",
                       -1, &st, nullptr);
    QRandomGenerator rng(20261213);
    const QDate start(2016, 1, 1);
    const QByteArray buy = QStringLiteral("认/申购").toUtf8(), sell = QStringLiteral("赎回").toUtf8();
    const QByteArray note = QStringLiteral("每月定投").toUtf8();
    for (int i = 0; i < rows; ++i) {
        const QByteArray date = start.addDays(i * 3650LL / rows).toString("yyyy-MM-dd").toUtf8();
        const QByteArray code = QByteArray::number(990001 + rng.bounded(9500));
        const QByteArray name = (QStringLiteral("示例基金") + QString::number(rng.bounded(9500))).toUtf8();
        const bool redeem = rng.bounded(4) == 0;
        sqlite3_bind_text(st, 1, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, (redeem ? sell : buy).constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, code.constData(), int(code.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 5, 0.5 + rng.bounded(40000) / 10000.0);
        sqlite3_bind_text(st, 6, "1.5", 3, SQLITE_STATIC);
        sqlite3_bind_double(st, 7, rng.bounded(1, 10000000) / 100.0);
        sqlite3_bind_double(st, 8, rng.bounded(1, 10000000) / 100.0);
        sqlite3_bind_text(st, 9, note.constData(), int(note.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 10, rng.bounded(10000) / 100.0);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Messages::setScripted(true);
    const QList<int> sizes = BenchSizes(argc, argv, {10000, 100000});

    QTemporaryDir dir;
    const QString root = dir.path() + "/";
    for (const char *sub : {"config", "users", "fund"}) QDir().mkpath(root + sub);
    for (const QString &f : QDir(QStringLiteral(VELORA_CONFIG_DIR)).entryList(QDir::Files))
        QFile::copy(QStringLiteral(VELORA_CONFIG_DIR "/") + f, root + "config/" + f);
    // No server is asked anything: both hosts point at a closed local port.
    WriteIniString(root + "config/server.ini", "server", "fundhost", "http://127.0.0.1:9");
    WriteIniString(root + "config/server.ini", "server", "updatehost", "http://127.0.0.1:9");
    TMain main;
    main.SetAppFolder(root);
    TUser u;
    RegisterNewUser(main, "bench", "bench1", "", u);
    main.SetUserCount(1);
    WriteIniString(main.UsersIni, "login", "lastlogin", "bench");
    WriteIniBool(main.UsersIni, "login", "skiplogin", true);

    QRandomGenerator rng(5);
    long long totalFunds = 0;
    for (int n = 0; n < funds::kListCount; ++n) {
        QFile f(FundListPath(main, n));
        f.open(QIODevice::WriteOnly);
        f.write(makeList(n, kListSizes[n], rng));
        totalFunds += kListSizes[n];
    }
    std::printf("%-40s %9s %10s %10s %9s\n", "operation", "n", "ms", "base ms", "ratio");

    // The nine lists loaded one after another (the fund list view's pages).
    const int runs = 7;
    const double load = MedianMs(runs, [&] {
        for (int n = 0; n < funds::kListCount; ++n) LoadFundList(main, n, u.MyIni);
    });
    const double plainRead = MedianMs(runs, [&] {
        qsizetype lines = 0;
        for (int n = 0; n < funds::kListCount; ++n) {
            QFile f(FundListPath(main, n));
            f.open(QIODevice::ReadOnly);
            lines += SplitFileLines(f.readAll()).size();
        }
        g_sink = lines;
    });
    report("load the nine list files (funds)", totalFunds, load, plainRead);
    // The same against decoding the whole file as text, the least any reader does.
    const double decodeRead = MedianMs(runs, [&] {
        qsizetype lines = 0;
        for (int n = 0; n < funds::kListCount; ++n) {
            QFile f(FundListPath(main, n));
            f.open(QIODevice::ReadOnly);
            lines += QString::fromUtf8(f.readAll()).split(u'\n').size();
        }
        g_sink = lines;
    });
    report("  against reading them as UTF-8 text", totalFunds, load, decodeRead);
    // A downloaded list is checked whole before it replaces the old one.
    QFile all(FundListPath(main, funds::kAllFunds));
    all.open(QIODevice::ReadOnly);
    const QByteArray allBytes = all.readAll();
    const double check = MedianMs(runs, [&] { g_sink = IsWholeFundList(allBytes); });
    report("check a downloaded list (all funds)", kListSizes[funds::kAllFunds], check,
           MedianMs(runs, [&] { g_sink = SplitFileLines(allBytes).size(); }));

    // The entry dialog's search and name lookup over the list of all funds.
    LoadFundList(main, funds::kAllFunds, u.MyIni);
    const QList<TRFundlist> list = main.FundList;
    const double search = MedianMs(runs * 3, [&] { g_sink = SearchFundList(list, "红利").size(); });
    const double searchBase = MedianMs(runs * 3, [&] {
        int n = 0;
        for (const TRFundlist &f : list) n += f.FundName.contains(QStringLiteral("红利"));
        g_sink = n;
    });
    report("code search over all funds", list.size(), search, searchBase);
    const double lookup = MedianMs(runs * 3, [&] { g_sink = FundNameOf(list, "999999").size(); });
    const double lookupBase = MedianMs(runs * 3, [&] {
        int n = 0;
        for (const TRFundlist &f : list) n += f.FundCode == QStringLiteral("999999");
        g_sink = n;
    });
    report("name lookup, code not in the list", list.size(), lookup, lookupBase);

    // The fee arithmetic: purchase with its saving, and a redemption, exact.
    const int calcs = 200000;
    QList<Amount> moneys, navs;
    for (int i = 0; i < calcs; ++i) {
        moneys << Amount::fromUnits(qint64(rng.bounded(1, 1000000000)));
        navs << Amount::fromUnits(qint64(rng.bounded(5000, 50000)));
    }
    ExactDecimal ratio;
    ParseExactDecimal(u"1.5", ratio);
    const double exact = MedianMs(runs, [&] {
        qint64 sum = 0;
        for (int i = 0; i < calcs; ++i) {
            Amount shares, saving, money;
            FundArithmetic::PurchaseShares(moneys[i], navs[i], ratio, true, shares);
            FundArithmetic::VeloraSaving(moneys[i], ratio, saving);
            FundArithmetic::RedemptionMoney(shares, navs[i], ratio, money);
            sum += FundArithmetic::ToFen(shares).units() + saving.units() + money.units();
        }
        g_sink = sum;
    });
    const double doubles = MedianMs(runs, [&] {
        double sum = 0;
        const double r = 1.5;
        for (int i = 0; i < calcs; ++i) {
            const double m = moneys[i].units() / 10000.0, nav = navs[i].units() / 10000.0;
            const double shares = std::nearbyint(m / (r / 100 + 1) / nav * 10000) / 10000;
            const double saving = m * (r / 100 - 0.006) / (r / 100 + 1);
            const double money = std::nearbyint(shares * nav * (1 - r / 100) * 10000) / 10000;
            sum += std::round(shares * 100) / 100 + saving + money;
        }
        g_sink = (long long)sum;
    });
    report("fee arithmetic (purchase + redemption)", calcs, exact, doubles);

    // The fund views in the main window.
    Clock::set(QDateTime(QDate(2026, 12, 13), QTime(9, 0)));
    TfrmMain w(root);
    w.show();
    while (w.User.LoginState != LoginOk) QApplication::processEvents();
    WriteIniString(w.User.MyIni, "fund", "fundlistdate", "2026-12-11");
    auto *listView = static_cast<FundListView *>(w.ViewFor(ViewFundList));
    WriteIniBool(w.User.MyIni, "fund", "csv2array", true);
    listView->open(ViewFundList);
    const double page = MedianMs(runs, [&] {
        listView->ShowPage(funds::kAllFunds);
        QApplication::processEvents();
    });
    const double pageBase = MedianMs(runs, [&] { LoadFundList(main, funds::kAllFunds, u.MyIni); });
    report("fund list view: page of all funds", kListSizes[funds::kAllFunds], page, pageBase);

    for (int n : sizes) {
        fillFundTable(w.User.UserFolder, n);
        sqlite3 *base = nullptr;
        sqlite3_open_v2((w.User.UserFolder + "lumb.sqlite").toUtf8().constData(), &base,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        auto *fundView = static_cast<FundView *>(w.ViewFor(ViewFund));
        const double open = MedianMs(3, [&] {
            // csv2array holds: the opening reads the table and sets up the grid, nothing is fetched.
            WriteIniBool(w.User.MyIni, "fund", "csv2array", true);
            fundView->open(ViewFund);
            QApplication::processEvents();
        });
        const QByteArray sql = "select id,date,fundkind,fundop,fundcode,fundname,fundvalue,fundratio,fundqianhou,"
                               "fundbonuskind,fundmoney,fundshare,fundnote from fund order by date,id";
        report("fund records view: open", n, open, MedianMs(3, [&] { stepRead(base, sql); }));
        const double requery = MedianMs(3, [&] {
            fundView->requery();
            QApplication::processEvents();
        });
        report("fund records view: after a save", n, requery, MedianMs(3, [&] { stepRead(base, sql); }));
        sqlite3_exec(base, "DELETE FROM fund", nullptr, nullptr, nullptr);
        sqlite3_close(base);
    }
    w.close();
    return 0;
}
