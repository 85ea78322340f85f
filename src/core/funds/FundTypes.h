#pragma once
#include <QString>
#include <QStringList>

/// One fund of a fund list file.
struct TRFundlist {
    QString FundCode;   ///< six characters
    QString FundName;   ///< at most 100 bytes in GBK
    double FundNet = 0; ///< net asset value per share
    QString FundReturn; ///< shown as it stands
};

/// One recent net asset value of a fund.
struct TRFundDetail {
    QString NetDate;    ///< "YYYY-MM-DD", at most 10 characters
    double FundNet = 0;
    QString DayReturns;
};

/// What the waiting window fetches.
enum FundQueryModes {
    FundNetQuery = 36600,    ///< the NAV of QueryFundCode on QueryDate
    ListDateQuery = 36601,   ///< the date of the server's fund lists
    FundDetailQuery = 36602, ///< the recent NAVs of QueryFundCode
};

namespace funds {
/// The nine fund lists; the number is also the page of the fund list view.
constexpr int kListCount = 9;
/// The list of all funds, which the entry dialog searches.
constexpr int kAllFunds = 5;
/// Page captions of the nine lists, by number.
QStringList ListCaptions();
/// "fundlist<N>.csv".
QString ListFileName(int n);
/// The section of my.ini holding the fund list state, and its keys.
inline QString iniSection() { return QStringLiteral("fund"); }
inline QString keyListDate() { return QStringLiteral("fundlistdate"); }
inline QString keyCsv2Array() { return QStringLiteral("csv2array"); }
/// The list date held when none was ever downloaded.
inline QString noListDate() { return QStringLiteral("1900-01-01"); }
} // namespace funds
