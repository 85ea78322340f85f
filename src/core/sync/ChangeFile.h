#pragma once
#include <QByteArray>
#include <QString>

/// One numbered change file of a computer in the sync folder
/// (<folder>/<computer id>/c<number>.vchg): the changes of one commit of
/// that computer's ledger, with its clock stamp. The file ends with the
/// SHA-256 of everything before it, so an incomplete or damaged file is
/// recognised and left for later instead of being applied.
struct ChangeFile {
    enum Kind { Records = 0, Settings = 1 };
    quint64 node = 0;
    QString nodeName;
    qint64 seq = 0;
    qint64 hlc = 0;
    int kind = Records;
    QByteArray payload; ///< a changeset (Records) or settings entries (Settings)

    QByteArray encode() const;
    /// The file read back; false (with `why`) when it is incomplete or damaged.
    static bool decode(const QByteArray &bytes, ChangeFile &out, QString *why = nullptr);
    static QString FileName(qint64 seq);
    /// The number of a change file's name; 0 for any other name (temporary files).
    static qint64 SeqOfName(const QString &name);
};
