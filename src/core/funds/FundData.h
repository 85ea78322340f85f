#pragma once
#include "FundTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class TMain;

// The fund data the program holds: the fund list files in the fund folder,
// the list loaded into TMain::FundList, the name lookup and search the entry
// dialog uses, the state kept in my.ini, and where the fund server is.

/// The name of the first fund in `list` whose code equals `code`; empty when none.
QString FundNameOf(const QList<TRFundlist> &list, const QString &code);
/// "code,name" for every fund whose code or name contains `text` (exact,
/// letter case counting), in list order.
QStringList SearchFundList(const QList<TRFundlist> &list, const QString &text);

/// The path of list `n` in the fund folder.
QString FundListPath(const TMain &main, int n);

/// Loading a list file.
struct FundListLoad {
    bool ok = false;
    bool missing = false; ///< there is no such file (nothing downloaded yet)
    int readWhole = 0; ///< entries read completely (all of them when ok)
    QString error;     ///< the message for the user when not ok
};
/// Loads list `n` into FundList and FundListCount. A line whose NAV does not
/// read stops the loading (the entries before it are kept, see
/// ParseFundList); a missing or unreadable file leaves FundList empty, since
/// it must never hold one list under the name of another. csv2array in
/// `myIni` becomes true only when the list of all funds was read completely,
/// so a failed load is tried again at the next opening.
FundListLoad LoadFundList(TMain &main, int n, const QString &myIni);

/// csv2array of my.ini: FundList holds the list of all funds loaded in this run.
bool ReadCsv2Array(const QString &myIni);
void WriteCsv2Array(const QString &myIni, bool value);
/// fundlistdate of my.ini: the server date of the list files held ("1900-01-01" when none).
QString ReadFundListDate(const QString &myIni);

/// Writes `bytes` to `path` through a temporary file in the same folder that
/// replaces the old file only once everything is written, so a failure never
/// leaves half a file. Creates the folder when missing. False with the reason.
bool ReplaceFileWith(const QString &path, const QByteArray &bytes, QString *error = nullptr);

/// The fund server: scheme and host from config/server.ini [server] fundhost
/// ("http://fund.example" or "http://127.0.0.1:8080"), without a trailing "/".
QString FundServerHost(const TMain &main);
/// How long a request may go without receiving anything before it counts as
/// lost: [server] fundtimeout in seconds (default 30).
int FundServerTimeoutMs(const TMain &main);
/// How long a request may take in all, however steadily its bytes trickle
/// in: [server] funddeadline in seconds (default 120).
int FundServerDeadlineMs(const TMain &main);
