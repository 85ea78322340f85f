#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

/// The update server's information file: an INI file in GB18030 like every
/// settings file of the program (docs/update-server.md describes it).
///
///     [update]
///     number=1018                 ; compared with the program's number
///     version=1.0.0.18            ; shown to the user
///     url=https://…/velora-1.0.0.18.tar.xz   ; where to get it
///     date=2026-12-01             ; release date (optional)
///     [update_notes]              ; what is new (optional), a numbered list
///     count=2
///     s1=…
///     s2=…
struct UpdateInfo {
    int number = 0;
    QString version;
    QString url;
    QString date;
    QStringList notes;

    /// The file's content read; no value when it is not an information file
    /// (no [update] section with a positive number and a download address).
    static std::optional<UpdateInfo> Parse(const QByteArray &bytes);
    /// True when this names a newer version than `programNumber`.
    bool isNewerThan(int programNumber) const { return number > programNumber; }
};

/// Where the information file lies below the update host.
inline QString UpdateInfoPath() { return QStringLiteral("/client/update/vlr2011.inf"); }
