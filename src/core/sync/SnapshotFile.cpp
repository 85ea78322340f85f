/*
 * Writes a ledger copy into a checksummed snapshot file and reads it back. The file is the magic,
 * a length-prefixed header block, the ledger's bytes and a SHA-256 of everything before. The
 * prefix lets parseHeader read the header alone and learn the body size, so readHeader can check
 * the total length without reading the body. write seals the ledger first when the crypto is not
 * plain; extract verifies the checksum, then hands the result to the crypto.
 */
#include "SnapshotFile.h"

#include "settings/AtomicFile.h"
#include "settings/VeloraError.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QIODevice>
#include <QRegularExpression>

namespace {
const QByteArray kMagic = QByteArrayLiteral("VELORA-SNAPSHOT-1\n");
constexpr int kHashSize = 32;
// Bodies are copied and hashed one mebibyte at a time, so a large ledger is never held whole in
// memory.
constexpr qint64 kChunk = 1 << 20;

QByteArray header(const SnapshotFile &s, qint64 size)
{
    QByteArray out;
    QDataStream d(&out, QIODevice::WriteOnly);
    d.setVersion(QDataStream::Qt_6_4);
    d << quint64(s.node) << s.nodeName << qint64(s.hlc) << qint64(s.records) << qint32(s.slot)
      << qint32(s.positions.size());
    for (auto it = s.positions.cbegin(); it != s.positions.cend(); ++it) d << quint64(it.key()) << qint64(it.value());
    // The body length, checked against the file size when reading.
    d << qint64(size);
    return out;
}

// The header after the magic: its own length first, so it can be read alone.
bool parseHeader(QFile &f, SnapshotFile &out, qint64 &size)
{
    if (f.read(kMagic.size()) != kMagic) return false;
    QDataStream d(&f);
    d.setVersion(QDataStream::Qt_6_4);
    QByteArray head;
    // The header block comes as one length-prefixed byte array, as write streams the result of
    // header().
    d >> head;
    if (d.status() != QDataStream::Ok) return false;
    QDataStream h(head);
    h.setVersion(QDataStream::Qt_6_4);
    quint64 node = 0;
    qint64 hlc = 0, records = 0;
    qint32 slot = 0, count = 0;
    h >> node >> out.nodeName >> hlc >> records >> slot >> count;
    for (int i = 0; i < count && h.status() == QDataStream::Ok; ++i) {
        quint64 n = 0;
        qint64 p = 0;
        h >> n >> p;
        out.positions.insert(n, p);
    }
    h >> size;
    out.node = node;
    out.hlc = hlc;
    out.records = records;
    out.slot = slot;
    // A negative body size makes the header unreadable.
    return h.status() == QDataStream::Ok && size >= 0;
}
} // namespace

void SnapshotFile::write(const QString &databaseCopy, const QString &target, const SyncCrypto &crypto) const
{
    if (crypto.state() != SyncCrypto::State::Plain) {
        // The ledger's bytes sealed first, then written as the body.
        const QString sealed = databaseCopy + QStringLiteral(".sealed");
        QString why;
        if (!crypto.sealFile(databaseCopy, sealed, &why)) throw VeloraError(why);
        try {
            // The sealed file is written through the default crypto argument and is removed
            // whether this returns or throws.
            write(sealed, target);
        } catch (...) {
            QFile::remove(sealed);
            throw;
        }
        QFile::remove(sealed);
        return;
    }
    QFile in(databaseCopy);
    if (!in.open(QIODevice::ReadOnly)) throw VeloraError(QStringLiteral("Unable to read %1").arg(databaseCopy));
    QByteArray start = kMagic;
    {
        QDataStream d(&start, QIODevice::WriteOnly | QIODevice::Append);
        d.setVersion(QDataStream::Qt_6_4);
        // The size is taken before copying, so the body read below must come to exactly this many
        // bytes.
        d << header(*this, in.size());
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    AtomicFile out(target);
    const QString refused = QStringLiteral("Unable to write to %1").arg(target);
    if (!out.open()) throw VeloraError(refused);
    hash.addData(start);
    if (!out.write(start)) throw VeloraError(refused);
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kChunk);
        // An empty read before the end is a read failure, not the end of the file.
        if (chunk.isEmpty()) throw VeloraError(QStringLiteral("Unable to read %1").arg(databaseCopy));
        hash.addData(chunk);
        if (!out.write(chunk)) throw VeloraError(refused);
    }
    // The hash goes last, over magic, header and body, and commit comes only after it is written.
    if (!out.write(hash.result()) || !out.commit()) throw VeloraError(refused);
}

bool SnapshotFile::readHeader(const QString &path, SnapshotFile &out)
{
    QFile f(path);
    qint64 size = 0;
    out.path = path;
    // The total must be exactly header, body and the 32-byte hash, so a truncated or padded file
    // is refused; path is set even then.
    return f.open(QIODevice::ReadOnly) && parseHeader(f, out, size) && f.size() == f.pos() + size + kHashSize;
}

bool SnapshotFile::extract(const QString &path, const QString &databaseOut, QString *why, const SyncCrypto &crypto)
{
    auto fail = [why](const QString &text) {
        if (why) *why = text;
        return false;
    };
    QFile f(path);
    SnapshotFile head;
    qint64 size = 0;
    if (!f.open(QIODevice::ReadOnly) || !parseHeader(f, head, size) || f.size() != f.pos() + size + kHashSize)
        return fail(QStringLiteral("文件不完整"));
    const qint64 bodyStart = f.pos();
    // Rewinds so the magic and header bytes, which the hash also covers, are hashed before the
    // body.
    f.seek(0);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(f.read(bodyStart));
    QFile out(databaseOut);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return fail(out.errorString());
    for (qint64 left = size; left > 0;) {
        const QByteArray chunk = f.read(std::min(left, kChunk));
        if (chunk.isEmpty()) return fail(QStringLiteral("文件不完整"));
        hash.addData(chunk);
        if (out.write(chunk) != chunk.size()) return fail(out.errorString());
        left -= chunk.size();
    }
    if (!out.flush()) return fail(out.errorString());
    out.close();
    // On a checksum mismatch the written ledger is deleted before failing.
    if (hash.result() != f.read(kHashSize)) {
        QFile::remove(databaseOut);
        return fail(QStringLiteral("校验和不符"));
    }
    return crypto.openFileInPlace(databaseOut, why);
}

// Sixteen zero-padded lowercase hex digits: stamp 0x1a gives snapshot-000000000000001a.vsnap, the
// form IsSnapshotName accepts.
QString SnapshotFile::FileName(qint64 hlc) { return QStringLiteral("snapshot-%1.vsnap").arg(hlc, 16, 16, QLatin1Char('0')); }

bool SnapshotFile::IsSnapshotName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^snapshot-[0-9a-f]{16}\\.vsnap$"));
    return pattern.match(name).hasMatch();
}
