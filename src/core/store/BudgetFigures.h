#pragma once
#include "money/Amount.h"

class TMoney;

/// The share of a budget that was spent, in per cent: spent ÷ budget × 100,
/// and 0 for a budget of 0.
double BudgetPercent(Amount spent, Amount budget);

/// The colour band of a budget row by its percentage rounded to a whole
/// number (halves to the even number).
enum class BudgetBand { Under80, UpTo100, Other };
BudgetBand BudgetBandOf(double percent);

/// Computes, for every row the budget store holds from its last query, what
/// was spent in the row's sub-category and month (every ledger record of that
/// sub-category dated in the month, whatever its kind) and the percentage of
/// the row's budget, and puts them into the row's `money_real` and `percent`.
/// The table is not written. One grouped sum over the month's records answers
/// all rows of that month.
void ComputeBudgetFigures(TMoney &budget);
