/*
 * Fills each budget row from the store's last query with the month's spent sum for its
 * sub-category and that sum as a percentage of the row's budget. ComputeBudgetFigures groups rows
 * by year and month, asks the store once per month for sums by sub-category, keeps them in a hash,
 * and writes each row's figures through BudgetPercent.
 */
#include "BudgetFigures.h"

#include "ResultSet.h"
#include "SqlClause.h"
#include "TMoney.h"
#include "money/SerialDate.h"

#include <QDate>
#include <QHash>

#include <cmath>

double BudgetPercent(Amount spent, Amount budget)
{
    // A zero budget yields 0 instead of dividing by zero; spent 50 of 200 gives 25.
    if (budget.units() == 0) return 0;
    // One rounding only: both amounts are exact counts of ten-thousandths.
    return double(spent.units()) * 100.0 / double(budget.units());
}

BudgetBand BudgetBandOf(double percent)
{
    // nearbyint rounds halves to even under the default rounding mode.
    const double rounded = std::nearbyint(percent);
    // 79.5 rounds to 80, so UpTo100; 100.5 rounds to 100, still UpTo100; negatives fall to Other.
    if (rounded >= 0 && rounded <= 79) return BudgetBand::Under80;
    if (rounded >= 80 && rounded <= 100) return BudgetBand::UpTo100;
    return BudgetBand::Other;
}

void ComputeBudgetFigures(TMoney &budget)
{
    const auto rows = budget.Rows();
    if (!rows) return;
    const int subCol = rows->columnIndex(QStringLiteral("subkind"));
    const int budgetCol = rows->columnIndex(QStringLiteral("money_budget"));
    const int yearCol = rows->columnIndex(QStringLiteral("year"));
    const int monthCol = rows->columnIndex(QStringLiteral("month"));
    // Without any of these columns nothing is written.
    if (subCol < 0 || budgetCol < 0 || yearCol < 0 || monthCol < 0) return;
    // The spent sums per sub-category of each month the rows name, each month once.
    QHash<QString, QHash<QString, Amount>> byMonth;
    for (int r = 0; r < rows->rowCount(); ++r) {
        const QString year = rows->text(r, yearCol), month = rows->text(r, monthCol);
        const QString key = year + u'-' + month;
        auto it = byMonth.find(key);
        if (it == byMonth.end()) {
            QHash<QString, Amount> sums;
            const QDate first(year.toInt(), month.toInt(), 1);
            // An unreadable year or month still caches an empty hash, so its rows get default
            // amounts and are not queried again.
            if (first.isValid()) {
                // For month 2 this is the last day of February, 28 or 29.
                const QDate last = first.addMonths(1).addDays(-1);
                sums = budget.SumsBy(QStringLiteral("shouzhi"), QStringLiteral("money"), QStringLiteral("subkind"),
                                     SqlClause::DateRange(DateText(first), DateText(last)));
            }
            it = byMonth.insert(key, sums);
        }
        const Amount spent = it->value(rows->text(r, subCol));
        const Amount planned = Amount::fromDouble(rows->number(r, budgetCol));
        budget.SetRowNumber(r, QStringLiteral("money_real"), spent.toDouble());
        budget.SetRowNumber(r, QStringLiteral("percent"), BudgetPercent(spent, planned));
    }
}
