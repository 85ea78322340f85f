/*
 * Holds the fund data kept around TMain: lookup and search over a loaded fund list, loading a list
 * file from the fund folder into TMain::FundList and FundListCount, the csv2array and fundlistdate
 * values of my.ini, file replacement, and the fund server settings from config/server.ini.
 * LoadFundList alone changes TMain state. It reads the file, parses it with ParseFundList, and
 * sets csv2array to true only after a complete read of the list of all funds.
 */
#include "FundData.h"

#include "FundListFile.h"
#include "FundReplies.h"
#include "app/TMain.h"
#include "settings/AtomicFile.h"
#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString FundNameOf(const QList<TRFundlist> &list, const QString &code)
{
    for (const TRFundlist &f : list)
        if (f.FundCode == code) return f.FundName;
    return {};
}

QStringList SearchFundList(const QList<TRFundlist> &list, const QString &text)
{
    QStringList lines;
    // An empty search text matches nothing, rather than every fund as contains() of an empty text
    // would.
    if (text.isEmpty()) return lines;
    for (const TRFundlist &f : list)
        if (f.FundCode.contains(text) || f.FundName.contains(text)) lines << f.FundCode + u',' + f.FundName;
    return lines;
}

QString FundListPath(const TMain &main, int n) { return main.FundFolder + funds::ListFileName(n); }

FundListLoad LoadFundList(TMain &main, int n, const QString &myIni)
{
    FundListLoad r;
    const QString path = FundListPath(main, n);
    QFile f(path);
    // On any failure to open, the list held is emptied so no earlier list stays under this list's
    // name; missing tells an absent file from one that exists but cannot be read.
    if (!f.open(QIODevice::ReadOnly)) {
        main.FundList.clear();
        main.FundListCount = 0;
        r.missing = !QFileInfo::exists(path);
        r.error = QStringLiteral("无法打开基金列表文件 %1（%2）。\r\n请点击“下载数据”重新下载。")
                      .arg(QDir::toNativeSeparators(path), f.errorString());
        return r;
    }
    // The size is checked before readAll, so an oversized file is never loaded into memory.
    if (f.size() > funds::kMaxListBytes) {
        main.FundList.clear();
        main.FundListCount = 0;
        r.error = QStringLiteral("基金列表文件 %1 过大，无法读取。").arg(QDir::toNativeSeparators(path));
        return r;
    }
    const FundListParse parsed = ParseFundList(f.readAll());
    main.FundList = parsed.entries;
    main.FundListCount = int(parsed.entries.size());
    r.readWhole = parsed.complete ? main.FundListCount : parsed.errorLine - 1;
    if (!parsed.complete) {
        r.error = QStringLiteral("基金列表文件 %1 %2，后面的基金没有读入。")
                      .arg(QDir::toNativeSeparators(path), parsed.error);
        return r;
    }
    r.ok = true;
    if (n == funds::kAllFunds) WriteCsv2Array(myIni, true);
    return r;
}

bool ReadCsv2Array(const QString &myIni)
{
    return ReadIniBool(myIni, funds::iniSection(), funds::keyCsv2Array(), false);
}

void WriteCsv2Array(const QString &myIni, bool value)
{
    WriteIniBool(myIni, funds::iniSection(), funds::keyCsv2Array(), value);
}

QString ReadFundListDate(const QString &myIni)
{
    return ReadIniString(myIni, funds::iniSection(), funds::keyListDate(), funds::noListDate());
}

bool ReplaceFileWith(const QString &path, const QByteArray &bytes, QString *error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Synced and checked before the old file is replaced: a full disk never
    // leaves an empty or cut file under the name.
    return AtomicFile::replace(path, bytes, error);
}

QString FundServerHost(const TMain &main)
{
    QString host = ReadIniString(main.ConfigFolder + QStringLiteral("server.ini"), QStringLiteral("server"),
                                 QStringLiteral("fundhost"), QString());
    while (host.endsWith(u'/')) host.chop(1);
    return host;
}

namespace {
int secondsSetting(const TMain &main, const QString &key, double fallback)
{
    const double seconds =
        ReadIniFloat(main.ConfigFolder + QStringLiteral("server.ini"), QStringLiteral("server"), key, fallback);
    // A setting of 0 or below gives the fallback, and more than an hour is capped: 0.5 gives 500
    // ms, 7200 gives 3600000, and -1 with fallback 30 gives 30000.
    return int((seconds > 0 ? qMin(seconds, 3600.0) : fallback) * 1000);
}
} // namespace

int FundServerTimeoutMs(const TMain &main) { return secondsSetting(main, QStringLiteral("fundtimeout"), 30); }

int FundServerDeadlineMs(const TMain &main) { return secondsSetting(main, QStringLiteral("funddeadline"), 120); }
