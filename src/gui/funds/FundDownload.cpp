#include "FundDownload.h"

#include "FundListBatch.h"
#include "TfrmLoading.h"
#include "app/TMain.h"
#include "funds/FundData.h"
#include "funds/FundTypes.h"
#include "settings/IniFile.h"
#include "widgets/MessageService.h"

QString FundDownload::NoServerText()
{
    return QStringLiteral("没有设置基金数据服务器：基金名称和净值不能自动查询。服务器的地址在程序文件夹的 "
                          "config/server.ini 中（[server] 一节的 fundhost，见 README 的“基金数据服务器”）。");
}

bool FundDownload::download(TMain &main, const QString &myIni, QWidget *parent, bool quiet, QString &problem)
{
    main.ListOutdated = false;
    main.LocalListDate = ReadFundListDate(myIni);
    main.QueryMode = ListDateQuery;
    bool dateChecked = false;
    {
        TfrmLoading loading(main, parent);
        loading.setQuiet(quiet);
        dateChecked = loading.exec() == QDialog::Accepted;
        if (!dateChecked) problem = loading.problem().isEmpty() ? QStringLiteral("下载已取消。") : loading.problem();
    }
    // Dates "YYYY-MM-DD" sort as text; "1900-01-01" before any server date.
    if (dateChecked && main.LocalListDate < main.ServerListDate) main.ListOutdated = true;
    bool ok = dateChecked;
    if (main.ListOutdated) {
        const FundListBatch::Result batch = FundListBatch::Run(main, parent, quiet);
        if (batch.allArrived) {
            WriteIniString(myIni, funds::iniSection(), funds::keyListDate(), main.ServerListDate);
            // The list of all funds held is now an older one than the file.
            WriteCsv2Array(myIni, false);
        } else {
            ok = false;
            problem = batch.cancelled ? QStringLiteral("下载已取消。") : batch.problem;
        }
    }
    return ok;
}

void FundDownload::Run(TMain &main, const QString &myIni, QWidget *parent, bool loadAllFunds)
{
    if (FundServerHost(main).isEmpty()) {
        Messages::information(parent, NoServerText());
        // A list kept from an earlier server still serves the look-up.
        if (loadAllFunds && !ReadCsv2Array(myIni)) LoadFundList(main, funds::kAllFunds, myIni);
        return;
    }
    QString problem;
    const bool ok = download(main, myIni, parent, false, problem);
    // A download that brought a list that reads lets the views fetch by
    // themselves again in this run.
    if ((!loadAllFunds || LoadAllFundsIfNeeded(main, myIni, parent)) && ok) main.FundAutoDownloadFailed = false;
}

void FundDownload::Automatic(TMain &main, const QString &myIni, QWidget *parent,
                             const std::function<void(const QString &)> &status)
{
    if (ReadCsv2Array(myIni)) return;
    const QString retry = QStringLiteral("“基金交易管理”页的“下载数据”可以再试。");
    QString said;
    if (!main.FundAutoDownloadFailed) {
        QString problem;
        if (FundServerHost(main).isEmpty()) {
            // Said once a run; the fund records work without the server.
            main.FundAutoDownloadFailed = true;
            said = NoServerText();
        } else if (!download(main, myIni, parent, true, problem)) {
            main.FundAutoDownloadFailed = true;
            while (problem.endsWith(u'。')) problem.chop(1);
            said = QStringLiteral("没能取得基金数据：%1。%2").arg(problem, retry);
        }
    }
    // The list held in the fund folder, if any, serves the name look-up. One
    // that is missing or broken is a line in the status bar, not a box, and
    // is not downloaded again at every opening.
    const FundListLoad load = LoadFundList(main, funds::kAllFunds, myIni);
    if (!load.ok) {
        main.FundAutoDownloadFailed = true;
        if (said.isEmpty()) said = (load.missing ? QStringLiteral("还没有下载基金列表。") : load.error) + retry;
    }
    if (!said.isEmpty()) status(said);
}

bool FundDownload::LoadAllFundsIfNeeded(TMain &main, const QString &myIni, QWidget *parent)
{
    if (ReadCsv2Array(myIni)) return true;
    const FundListLoad r = LoadFundList(main, funds::kAllFunds, myIni);
    if (!r.ok) Messages::error(parent, r.error);
    return r.ok;
}
