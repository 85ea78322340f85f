#pragma once
#include "funds/FundTypes.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

/// The application record: folders and files of the installation, the title,
/// the view shown, and the user count kept in users.ini.
class TMain {
public:
    /// Derives every folder and file path from the program folder.
    void SetAppFolder(const QString &appFolder);

    QString AppFolder, UsersFolder, ConfigFolder, FundFolder;
    QString UsersIni, CopyFileIni;
    QString AppTitle = QStringLiteral("Velora-理财账本");
    int CurrentView = 0;
    bool InternetOn = true;
    bool SettingsChanged = false;

    // Fund data state: the fund list loaded last, the recent NAVs of one
    // fund, the NAV of the last successful query (ten-thousandths), what the
    // waiting window is to fetch, and the list dates of the list download.
    QList<TRFundlist> FundList;
    int FundListCount = 0;
    QList<TRFundDetail> FundDetails;
    int FundDetailCount = 0;
    qint64 LatestNet = 0;
    int QueryMode = FundNetQuery;
    QDate QueryDate;
    QString QueryFundCode;
    QString LocalListDate, ServerListDate;
    bool ListOutdated = false;
    /// The date of the NAV of the last successful NAV query, when the server
    /// named it (NETDATE); empty when it did not.
    QString LatestNetDate;
    /// The download a fund view runs by itself when it opens failed in this
    /// run (or no fund server is set): the views then open without it, and
    /// only "下载数据" tries again.
    bool FundAutoDownloadFailed = false;

    int GetUserCount() const;
    void SetUserCount(int n) const;

    /// The entries of the list group_name in `file`.
    QStringList LoadListToStrings(const QString &group, const QString &file,
                                  const QString &name) const;
    void AppendToList(const QString &value, const QString &group, const QString &file,
                      const QString &name) const;
};
