/*
 * Makes a chart write its numbers through a Chinese locale with group separators.
 */
#include "ChartFigures.h"

#include <QChart>
#include <QLocale>

void UseAmountFigures(QChart *chart)
{
    QLocale figures(QLocale::Chinese, QLocale::China);
    figures.setNumberOptions(QLocale::DefaultNumberOptions);
    chart->setLocale(figures);
    // Without this, the chart ignores its locale when writing numbers.
    chart->setLocalizeNumbers(true);
}
