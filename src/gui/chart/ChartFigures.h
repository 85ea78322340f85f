#pragma once

class QChart;

/// Writes the figures of `chart` (axis labels, value marks) in the amount
/// format ",#0.00": the chart's numbers go through a locale with the group
/// separator, so an axis with the label format "%.2f" reads "12,500.00".
void UseAmountFigures(QChart *chart);
