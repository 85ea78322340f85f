#pragma once
#include <QString>

#include <functional>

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
    /// "下载数据": every failure is said in a box. A download that succeeds
    /// lets the views download by themselves again. `loadAllFunds` false
    /// leaves the list of all funds unloaded (the fund list view shows a
    /// list of its own right after).
    static void Run(TMain &main, const QString &myIni, QWidget *parent, bool loadAllFunds = true);
    /// A fund view opening while csv2array is false. The download runs once
    /// per run and quietly: a failure shows no box but one line through
    /// `status` (what went wrong, and that "下载数据" tries again), and the
    /// views then open without it, loading the list held in the fund folder
    /// if there is one. Without a fund server set, nothing is asked and
    /// `status` says so once, with where to set it.
    static void Automatic(TMain &main, const QString &myIni, QWidget *parent,
                          const std::function<void(const QString &)> &status);
    /// Loads the list of all funds when csv2array says it is not held,
    /// showing why it could not be read. True when the list is held.
    static bool LoadAllFundsIfNeeded(TMain &main, const QString &myIni, QWidget *parent);

    /// The line said when no fund server is set.
    static QString NoServerText();

private:
    /// The download; the first failure in `problem` (quiet: no box shown).
    static bool download(TMain &main, const QString &myIni, QWidget *parent, bool quiet, QString &problem);
};
