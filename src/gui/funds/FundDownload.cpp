#include "FundDownload.h"

#include "FundListBatch.h"
#include "TfrmLoading.h"
#include "app/TMain.h"
#include "funds/FundData.h"
#include "funds/FundTypes.h"
#include "settings/IniFile.h"
#include "widgets/MessageService.h"

void FundDownload::Run(TMain &main, const QString &myIni, QWidget *parent)
{
    main.ListOutdated = false;
    main.LocalListDate = ReadFundListDate(myIni);
    main.QueryMode = ListDateQuery;
    bool dateChecked = false;
    {
        TfrmLoading loading(main, parent);
        dateChecked = loading.exec() == QDialog::Accepted;
    }
    // Dates "YYYY-MM-DD" sort as text; "1900-01-01" before any server date.
    if (dateChecked && main.LocalListDate < main.ServerListDate) main.ListOutdated = true;
    if (main.ListOutdated) {
        const FundListBatch::Result batch = FundListBatch::Run(main, parent);
        if (batch.allArrived) {
            WriteIniString(myIni, funds::iniSection(), funds::keyListDate(), main.ServerListDate);
            // The list of all funds held is now an older one than the file.
            WriteCsv2Array(myIni, false);
        }
    }
    LoadAllFundsIfNeeded(main, myIni, parent);
}

void FundDownload::LoadAllFundsIfNeeded(TMain &main, const QString &myIni, QWidget *parent)
{
    if (ReadCsv2Array(myIni)) return;
    const FundListLoad r = LoadFundList(main, funds::kAllFunds, myIni);
    if (!r.ok) Messages::error(parent, r.error);
}

