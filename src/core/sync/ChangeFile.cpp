/*
 * Turns one computer's run of commits into bytes for the sync folder and back. encode writes the
 * run layout; decode accepts either layout, checks the trailing hash before parsing anything, and
 * for runs checks that numbers rise past prev and end at the header's last. readHeader reads only
 * the front of a file, skipping the hash, so gaps can be found cheaply.
 */
#include "ChangeFile.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QIODevice>
#include <QRegularExpression>

namespace {
// The first layout: one change per file.
const QByteArray kMagicSingle = QByteArrayLiteral("VELORA-CHANGES-1\n");
// The layout written now: a run of changes per file.
const QByteArray kMagicRun = QByteArrayLiteral("VELORA-CHANGES-2\n");
// The length of a SHA-256 digest, which closes every change file.
constexpr int kHashSize = 32;

/// The header of the run layout, after the magic: writer, name, previous end, last, count.
bool readRunHeader(QDataStream &s, ChangeFile &out, qint64 *last, qint32 *count)
{
    quint64 node = 0;
    qint64 prev = 0;
    s >> node >> out.nodeName >> prev >> *last >> *count;
    out.node = node;
    out.prev = prev;
    // A negative count or a last number before prev makes the header unreadable.
    return s.status() == QDataStream::Ok && *count >= 0 && *last >= prev;
}
} // namespace

QByteArray ChangeFile::encode() const
{
    QByteArray out = kMagicRun;
    {
        QDataStream s(&out, QIODevice::WriteOnly | QIODevice::Append);
        // Pinned so the stream format stays the same whichever Qt version writes or reads it.
        s.setVersion(QDataStream::Qt_6_4);
        s << quint64(node) << nodeName << qint64(prev) << qint64(last()) << qint32(entries.size());
        for (const Entry &e : entries) s << qint64(e.seq) << qint64(e.hlc) << qint32(e.kind) << e.payload;
    }
    // Taken after the stream's scope ends, over magic and body together; decode recomputes it over
    // the same bytes.
    out += QCryptographicHash::hash(out, QCryptographicHash::Sha256);
    return out;
}

bool ChangeFile::decode(const QByteArray &bytes, ChangeFile &out, QString *why)
{
    auto fail = [why](const QString &text) {
        if (why) *why = text;
        return false;
    };
    const bool single = bytes.startsWith(kMagicSingle);
    const bool run = bytes.startsWith(kMagicRun);
    // Both magics are the same length, so this size floor and the body offset below hold for
    // either layout.
    if (bytes.size() < kMagicRun.size() + kHashSize || (!single && !run)) return fail(QStringLiteral("文件不完整"));
    const QByteArray body = bytes.left(bytes.size() - kHashSize);
    if (QCryptographicHash::hash(body, QCryptographicHash::Sha256) != bytes.right(kHashSize))
        return fail(QStringLiteral("校验和不符"));
    QDataStream s(body.mid(kMagicRun.size()));
    s.setVersion(QDataStream::Qt_6_4);
    out.entries.clear();
    if (single) {
        quint64 node = 0;
        Entry e;
        qint32 kind = 0;
        s >> node >> out.nodeName >> e.seq >> e.hlc >> kind >> e.payload;
        e.kind = kind;
        out.node = node;
        // The first layout held one change, so the previous file ended one before it: a file of
        // change 7 has prev 6.
        out.prev = e.seq - 1;
        out.entries << e;
    } else {
        qint64 last = 0;
        qint32 count = 0;
        if (!readRunHeader(s, out, &last, &count)) return fail(QStringLiteral("文件内容无法读取"));
        qint64 before = out.prev;
        for (qint32 i = 0; i < count && s.status() == QDataStream::Ok; ++i) {
            Entry e;
            qint32 kind = 0;
            s >> e.seq >> e.hlc >> kind >> e.payload;
            e.kind = kind;
            // The changes follow each other, after the previous file's.
            if (e.seq <= before) return fail(QStringLiteral("文件内容无法读取"));
            before = e.seq;
            out.entries << e;
        }
        // With no entries last() is prev, so an empty run must carry a last equal to its prev.
        if (s.status() == QDataStream::Ok && out.last() != last) return fail(QStringLiteral("文件内容无法读取"));
    }
    if (s.status() != QDataStream::Ok) return fail(QStringLiteral("文件内容无法读取"));
    return true;
}

bool ChangeFile::readHeader(const QString &path, ChangeFile &out, qint64 *last)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray magic = f.read(kMagicRun.size());
    QDataStream s(&f);
    s.setVersion(QDataStream::Qt_6_4);
    out.entries.clear();
    if (magic == kMagicSingle) {
        quint64 node = 0;
        qint64 seq = 0;
        s >> node >> out.nodeName >> seq;
        out.node = node;
        out.prev = seq - 1;
        *last = seq;
        return s.status() == QDataStream::Ok;
    }
    qint32 count = 0;
    return magic == kMagicRun && readRunHeader(s, out, last, &count);
}

// Zero-padded to twelve digits so names sort by number: 42 gives c000000000042.vchg.
QString ChangeFile::FileName(qint64 seq) { return QStringLiteral("c%1.vchg").arg(seq, 12, 10, QLatin1Char('0')); }

qint64 ChangeFile::SeqOfName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^c(\\d{12})\\.vchg$"));
    const QRegularExpressionMatch m = pattern.match(name);
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}
