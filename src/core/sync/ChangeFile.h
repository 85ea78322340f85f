#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

/// One numbered change file of a computer in the sync folder
/// (<folder>/<computer id>/c<number>.vchg): the changes of one or more
/// commits of that computer's ledger, each with its clock stamp, in the order
/// they were committed. A file is named by the number of its last change and
/// says where the file before it ended (`prev`), so a reader sees a missing
/// file as a gap whatever the numbers of the changes are. The file ends with
/// the SHA-256 of everything before it, so an incomplete or damaged file is
/// recognised and left for later instead of being applied.
///
/// Two layouts are read: the first held exactly one change; the second (the
/// one written) holds a run of them, so a flush of many commits costs one
/// file and one synced write. A program that only knows the first layout
/// leaves the second in the folder (its header differs) and applies nothing
/// of it.
struct ChangeFile {
    enum Kind { Records = 0, Settings = 1 };
    /// One commit's changes.
    struct Entry {
        qint64 seq = 0; ///< the writer's number of the commit (its outbox order)
        qint64 hlc = 0;
        int kind = Records;
        QByteArray payload; ///< a changeset (Records) or settings entries (Settings)
    };
    quint64 node = 0;
    QString nodeName;
    qint64 prev = 0; ///< the number of the change the writer's previous file ended with
    QList<Entry> entries;

    /// The number of the last change in the file (its name's number).
    qint64 last() const { return entries.isEmpty() ? prev : entries.last().seq; }

    QByteArray encode() const;
    /// The file read back; false (with `why`) when it is incomplete or damaged.
    static bool decode(const QByteArray &bytes, ChangeFile &out, QString *why = nullptr);
    /// Reads the writer, `prev` and the last number only, without checking the
    /// file (cheap, for finding gaps); the entries stay empty.
    static bool readHeader(const QString &path, ChangeFile &out, qint64 *last);
    static QString FileName(qint64 seq);
    /// The number of a change file's name; 0 for any other name (temporary files).
    static qint64 SeqOfName(const QString &name);
};
