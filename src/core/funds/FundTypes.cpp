/*
 * Gives each numbered fund list its page caption and the CSV file name it is stored under.
 */
#include "FundTypes.h"

QStringList funds::ListCaptions()
{
    // The order is the list number, so index 5 is the all-funds list that kAllFunds names.
    return {QStringLiteral("股票型基金"),   QStringLiteral("混合型基金"),       QStringLiteral("债券型基金"),
            QStringLiteral("保本型基金"),   QStringLiteral("货币型基金"),       QStringLiteral("所有基金"),
            QStringLiteral("日涨幅前20名"), QStringLiteral("三个月回报率前20名"), QStringLiteral("六个月回报率前20名")};
}

// No range check: for example, 3 gives "fundlist3.csv".
QString funds::ListFileName(int n) { return QStringLiteral("fundlist%1.csv").arg(n); }
