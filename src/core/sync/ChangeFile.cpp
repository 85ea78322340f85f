#include "ChangeFile.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QIODevice>
#include <QRegularExpression>

namespace {
const QByteArray kMagic = QByteArrayLiteral("VELORA-CHANGES-1\n");
constexpr int kHashSize = 32;
} // namespace

QByteArray ChangeFile::encode() const
{
    QByteArray out = kMagic;
    QDataStream s(&out, QIODevice::WriteOnly | QIODevice::Append);
    s.setVersion(QDataStream::Qt_6_4);
    s << quint64(node) << nodeName << qint64(seq) << qint64(hlc) << qint32(kind) << payload;
    out += QCryptographicHash::hash(out, QCryptographicHash::Sha256);
    return out;
}

bool ChangeFile::decode(const QByteArray &bytes, ChangeFile &out, QString *why)
{
    auto fail = [why](const QString &text) {
        if (why) *why = text;
        return false;
    };
    if (bytes.size() < kMagic.size() + kHashSize || !bytes.startsWith(kMagic)) return fail(QStringLiteral("文件不完整"));
    const QByteArray body = bytes.left(bytes.size() - kHashSize);
    if (QCryptographicHash::hash(body, QCryptographicHash::Sha256) != bytes.right(kHashSize))
        return fail(QStringLiteral("校验和不符"));
    QDataStream s(body.mid(kMagic.size()));
    s.setVersion(QDataStream::Qt_6_4);
    quint64 node = 0;
    qint64 seq = 0, hlc = 0;
    qint32 kind = 0;
    s >> node >> out.nodeName >> seq >> hlc >> kind >> out.payload;
    if (s.status() != QDataStream::Ok) return fail(QStringLiteral("文件内容无法读取"));
    out.node = node;
    out.seq = seq;
    out.hlc = hlc;
    out.kind = kind;
    return true;
}

QString ChangeFile::FileName(qint64 seq) { return QStringLiteral("c%1.vchg").arg(seq, 12, 10, QLatin1Char('0')); }

qint64 ChangeFile::SeqOfName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^c(\\d{12})\\.vchg$"));
    const QRegularExpressionMatch m = pattern.match(name);
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}
