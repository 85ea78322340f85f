#pragma once
#include <QString>

class QWidget;
class TMain;

/// The fund data download ("下载数据"): asks the server for its list date
/// behind the waiting window; when the date is newer than the lists held,
/// fetches the nine lists, and moves fundlistdate in my.ini to the server's
/// date only when all nine arrived (else the next download tries again);
/// then loads the list of all funds when csv2array is false. A failed date
/// check downloads nothing. A refused settings write throws VeloraError.
class FundDownload {
public:
    static void Run(TMain &main, const QString &myIni, QWidget *parent);
    /// Loads the list of all funds when csv2array says it is not held,
    /// showing why it could not be read.
    static void LoadAllFundsIfNeeded(TMain &main, const QString &myIni, QWidget *parent);
};
