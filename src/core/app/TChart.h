#pragma once
#include <QString>

/// Chart kinds.
enum ChartSeries { ChartBar = 4000, ChartPie = 4001, ChartLine = 4002 };

/// Settings of the chart window: what it draws and how.
struct TChart {
    int SeriesType = ChartBar;
    QString Title;
    QString XLabel;
    QString YValues;
    int ChartId = 3500;
};
