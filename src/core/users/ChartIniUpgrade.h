#pragma once
#include <QString>

struct TUser;

/// Corrects the point labels of the user's chart.ini written before version 2:
/// the payment-mode charts named their points by the card (empty for cash) and
/// the foreign-currency chart by the currency (the same for every row of a
/// currency); they name them by the payment mode and by the sub-category.
/// Only a value still as first shipped changes: a column the user chose, a
/// title, a series kind and every other key stay as they are. A copy of
/// version 2 or later, or no copy, is left alone. Runs before the templates
/// bring the copy up to their version. Throws VeloraError when the copy
/// cannot be written.
void UpgradeChartLabels(const TUser &user);
