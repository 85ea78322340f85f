#pragma once
#include <QString>
#include <QStringList>

/// Version k of the list the crash helper saves: 1 + k % 9 entries, so that
/// versions differ in length as well as in text.
inline QStringList CrashListVersion(int k)
{
    QStringList items;
    for (int j = 1; j <= 1 + k % 9; ++j) items << QStringLiteral("第%1版-%2").arg(k).arg(j);
    return items;
}

/// The amount of record n, to the fen.
inline QString CrashRecordMoney(qlonglong n) { return QString::number(double(n) / 100.0, 'f', 2); }
