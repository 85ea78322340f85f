#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

/// A user folder with the installation's db.ini and a ledger of n rows:
/// dates over 20 years, 30 sub-categories, Chinese notes, amounts to the fen.
/// Returns the folder.
QString MakeLedger(const QString &root, int rows);
/// The 30 expense sub-categories the generated ledger uses.
QStringList BenchSubkinds();

/// Median wall time of `runs` calls, in milliseconds.
double MedianMs(int runs, const std::function<void()> &f);
/// Resident memory of the process, in bytes.
long long ResidentBytes();
/// The most resident memory the process has had since the last
/// ResetPeakResident (or its start), in bytes (Linux: VmHWM).
long long PeakResidentBytes();
/// Starts a new peak at the present resident memory (Linux: clear_refs 5).
void ResetPeakResident();

/// The ledger sizes named on the command line, or `defaults` when none is.
QList<int> BenchSizes(int argc, char **argv, const QList<int> &defaults);
