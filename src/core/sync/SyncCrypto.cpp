/*
 * Protects a sync folder with a passphrase using libsodium. Argon2id turns the passphrase and a
 * per-folder salt into a key, and folderkey.ini stores the salt, the costs and a keyed hash that
 * catches a wrong passphrase before any file is touched. Lock creates that file. Unlock re-derives
 * the key and compares it with the stored check. ForUser instead checks a hex key saved by
 * remember in my.ini. The resulting Plain, Keyed or Missing state decides whether seal and open
 * pass bytes through, refuse, or encrypt. Whole files use one XChaCha20-Poly1305 AEAD call. Large
 * files use secretstream chunks, each preceded by a 4-byte length.
 */
#include "SyncCrypto.h"

#include "settings/IniFile.h"
#include "settings/VeloraError.h"

#include <sodium.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

namespace {

const QString kKeyFile = QStringLiteral("folderkey.ini");
const QString kSection = QStringLiteral("passphrase");
// Each sealed format begins with its own marker line, so open and IsSealedStream tell the formats
// apart by their first bytes.
const QByteArray kSealed = QByteArrayLiteral("VELORA-SEALED-1\n");
const QByteArray kStream = QByteArrayLiteral("VELORA-SEALSTREAM-1\n");
// This fixed text is hashed under the key to make the check value stored in the folder.
const QByteArray kCheckText = QByteArrayLiteral("velora sync folder key check");
// 1 << 20 = 1048576 plaintext bytes per stream chunk. openStream refuses any length above kChunk +
// kStreamTag.
constexpr qint64 kChunk = 1 << 20;
constexpr int kNonce = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr int kTag = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr int kStreamTag = crypto_secretstream_xchacha20poly1305_ABYTES;

void ready()
{
    // The static is initialised once. sodium_init returns -1 only on failure, so a failure is
    // cached and every later call throws.
    static const bool ok = sodium_init() >= 0;
    if (!ok) throw VeloraError(QStringLiteral("加密组件无法启动。"));
}

QString keyFile(const QString &folder) { return QDir::cleanPath(folder) + u'/' + kKeyFile; }

// Stores the text only when the caller passed a place for it, and returns false so callers can
// write return fail(...).
bool fail(QString *why, const QString &text)
{
    if (why) *why = text;
    return false;
}

/// A chunk's length, 4 bytes little-endian, before its sealed bytes.
QByteArray lengthBytes(quint32 n)
{
    QByteArray b(4, '\0');
    // Example: n = 0x01020304 is written as bytes 04 03 02 01.
    for (int i = 0; i < 4; ++i) b[i] = char((n >> (8 * i)) & 0xff);
    return b;
}

quint32 lengthOf(const QByteArray &b)
{
    quint32 n = 0;
    // This reverses lengthBytes. The caller checks first that four bytes were read.
    for (int i = 0; i < 4; ++i) n |= quint32(quint8(b[i])) << (8 * i);
    return n;
}

// A short write counts as failure, the same as an error.
bool writeAll(QIODevice &out, const QByteArray &bytes) { return out.write(bytes) == bytes.size(); }

} // namespace

QString SyncCrypto::MissingText()
{
    return QStringLiteral("这个同步文件夹设了口令，本机还没有输入正确的口令；请在“多台电脑同步”中输入家里设定的口令。");
}

bool SyncCrypto::FolderLocked(const QString &folder) { return QFileInfo::exists(keyFile(folder)); }

QByteArray SyncCrypto::Derive(const QString &passphrase, const QByteArray &salt, quint64 ops, quint64 mem)
{
    ready();
    // The salt and costs come from a file in the shared folder, so anything outside libsodium's
    // limits is reported as a damaged key file. A key file with no salt decodes to an empty salt
    // and throws here.
    if (salt.size() != crypto_pwhash_SALTBYTES || ops < crypto_pwhash_OPSLIMIT_MIN || ops > crypto_pwhash_OPSLIMIT_SENSITIVE ||
        mem < crypto_pwhash_MEMLIMIT_MIN || mem > crypto_pwhash_MEMLIMIT_SENSITIVE)
        throw VeloraError(QStringLiteral("同步文件夹中的口令文件 %1 已损坏。").arg(kKeyFile));
    const QByteArray pass = passphrase.toUtf8();
    QByteArray key(kKeySize, '\0');
    // crypto_pwhash returns non-zero when it cannot complete, and the message reports that as lack
    // of memory.
    if (crypto_pwhash(reinterpret_cast<unsigned char *>(key.data()), key.size(), pass.constData(), pass.size(),
                      reinterpret_cast<const unsigned char *>(salt.constData()), ops, size_t(mem), crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw VeloraError(QStringLiteral("内存不足，无法由口令算出密钥。"));
    return key;
}

QByteArray SyncCrypto::Check(const QByteArray &key)
{
    ready();
    QByteArray out(crypto_generichash_BYTES, '\0');
    // The key itself is the BLAKE2b key, so only the right key reproduces the stored check.
    crypto_generichash(reinterpret_cast<unsigned char *>(out.data()), out.size(),
                       reinterpret_cast<const unsigned char *>(kCheckText.constData()), kCheckText.size(),
                       reinterpret_cast<const unsigned char *>(key.constData()), key.size());
    return out;
}

SyncCrypto SyncCrypto::Lock(const QString &folder, const QString &passphrase)
{
    if (passphrase.isEmpty()) throw VeloraError(QStringLiteral("口令不能为空。"));
    // Both checks run before any salt is drawn or file is written.
    if (FolderLocked(folder)) throw VeloraError(QStringLiteral("这个同步文件夹已经设了口令。"));
    ready();
    QByteArray salt(crypto_pwhash_SALTBYTES, '\0');
    randombytes_buf(salt.data(), size_t(salt.size()));
    // These costs are written into the ini, and Unlock derives with the stored values, not these
    // constants.
    const quint64 ops = crypto_pwhash_OPSLIMIT_MODERATE;
    const quint64 mem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
    SyncCrypto c;
    c.m_key = Derive(passphrase, salt, ops, mem);
    c.m_state = State::Keyed;
    IniDocument ini;
    ini.writeString(kSection, QStringLiteral("salt"), QString::fromLatin1(salt.toHex()));
    ini.writeString(kSection, QStringLiteral("opslimit"), QString::number(ops));
    ini.writeString(kSection, QStringLiteral("memlimit"), QString::number(mem));
    ini.writeString(kSection, QStringLiteral("check"), QString::fromLatin1(Check(c.m_key).toHex()));
    // The folder may not exist yet when the passphrase is set.
    if (!QDir().mkpath(folder)) throw VeloraError(QStringLiteral("Unable to write to %1").arg(folder));
    // The key file's existence is what FolderLocked tests, so it is saved only after derivation
    // succeeded.
    ini.save(keyFile(folder));
    return c;
}

SyncCrypto SyncCrypto::Unlock(const QString &folder, const QString &passphrase, QString *why)
{
    SyncCrypto c;
    // Without a key file the default Plain state is returned and no passphrase is needed.
    if (!FolderLocked(folder)) return c;
    // Missing is set first, so every return before the key matches leaves the object unable to
    // seal or open.
    c.m_state = State::Missing;
    const QString file = keyFile(folder);
    const QByteArray salt = QByteArray::fromHex(ReadIniString(file, kSection, QStringLiteral("salt"), {}).toLatin1());
    const quint64 ops = ReadIniString(file, kSection, QStringLiteral("opslimit"), {}).toULongLong();
    const quint64 mem = ReadIniString(file, kSection, QStringLiteral("memlimit"), {}).toULongLong();
    const QByteArray check = QByteArray::fromHex(ReadIniString(file, kSection, QStringLiteral("check"), {}).toLatin1());
    const QByteArray key = Derive(passphrase, salt, ops, mem);
    const QByteArray mine = Check(key);
    // sodium_memcmp compares a fixed length in constant time, so the sizes must be checked first.
    if (check.size() != mine.size() || sodium_memcmp(check.constData(), mine.constData(), size_t(mine.size())) != 0) {
        fail(why, QStringLiteral("口令不对：它与这个同步文件夹设定的口令不符。请向设定口令的家人确认后再输入。"));
        return c;
    }
    c.m_key = key;
    c.m_state = State::Keyed;
    return c;
}

SyncCrypto SyncCrypto::ForUser(const QString &userFolder, const QString &folder)
{
    SyncCrypto c;
    if (!FolderLocked(folder)) return c;
    c.m_state = State::Missing;
    const QByteArray key = QByteArray::fromHex(
        ReadIniString(QDir::cleanPath(userFolder) + QStringLiteral("/my.ini"), QStringLiteral("sync"), QStringLiteral("key"), {}).toLatin1());
    const QByteArray check =
        QByteArray::fromHex(ReadIniString(keyFile(folder), kSection, QStringLiteral("check"), {}).toLatin1());
    // The saved key must be kKeySize bytes and match the folder's current check. A key kept for an
    // earlier passphrase leaves the state Missing.
    if (key.size() == kKeySize && check == Check(key)) {
        c.m_key = key;
        c.m_state = State::Keyed;
    }
    return c;
}

void SyncCrypto::remember(const QString &userFolder) const
{
    // When not keyed, an empty value is written, which clears any key kept earlier.
    WriteIniString(QDir::cleanPath(userFolder) + QStringLiteral("/my.ini"), QStringLiteral("sync"), QStringLiteral("key"),
                   keyed() ? QString::fromLatin1(m_key.toHex()) : QString());
}

QByteArray SyncCrypto::seal(const QByteArray &plain) const
{
    if (m_state == State::Plain) return plain;
    if (m_state == State::Missing) throw VeloraError(MissingText());
    ready();
    QByteArray out = kSealed;
    QByteArray nonce(kNonce, '\0');
    randombytes_buf(nonce.data(), size_t(nonce.size()));
    out += nonce;
    // The ciphertext is the plaintext plus kTag bytes of authentication tag.
    QByteArray sealed(plain.size() + kTag, '\0');
    unsigned long long len = 0;
    // The file's kind (its first line) is bound in as additional data.
    crypto_aead_xchacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char *>(sealed.data()), &len,
                                               reinterpret_cast<const unsigned char *>(plain.constData()), plain.size(),
                                               reinterpret_cast<const unsigned char *>(kSealed.constData()), kSealed.size(),
                                               nullptr, reinterpret_cast<const unsigned char *>(nonce.constData()),
                                               reinterpret_cast<const unsigned char *>(m_key.constData()));
    sealed.resize(qsizetype(len));
    // The layout is marker, then nonce, then ciphertext with tag.
    return out + sealed;
}

bool SyncCrypto::open(const QByteArray &stored, QByteArray &plain, QString *why) const
{
    const bool sealed = stored.startsWith(kSealed);
    if (m_state == State::Plain) {
        // With no passphrase, sealed bytes are refused and plain bytes pass through unchanged.
        if (sealed) return fail(why, QStringLiteral("文件已加密，而这个同步文件夹没有设口令"));
        plain = stored;
        return true;
    }
    if (m_state == State::Missing) return fail(why, MissingText());
    if (!sealed) return fail(why, QStringLiteral("文件没有加密，而这个同步文件夹设了口令，不予采用"));
    // The minimum length keeps body.size() - kTag from going negative below.
    if (stored.size() < kSealed.size() + kNonce + kTag) return fail(why, QStringLiteral("文件不完整"));
    ready();
    const QByteArray nonce = stored.mid(kSealed.size(), kNonce);
    const QByteArray body = stored.mid(kSealed.size() + kNonce);
    QByteArray out(body.size() - kTag, '\0');
    unsigned long long len = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char *>(out.data()), &len, nullptr,
                                                   reinterpret_cast<const unsigned char *>(body.constData()), body.size(),
                                                   reinterpret_cast<const unsigned char *>(kSealed.constData()), kSealed.size(),
                                                   reinterpret_cast<const unsigned char *>(nonce.constData()),
                                                   reinterpret_cast<const unsigned char *>(m_key.constData())) != 0)
        return fail(why, QStringLiteral("文件未通过验证（已损坏、被改动或不是用这个口令加密的），不予采用"));
    // The output is cut to the length the decryption reports.
    out.resize(qsizetype(len));
    plain = out;
    return true;
}

bool SyncCrypto::IsSealedStream(const QByteArray &start) { return start.startsWith(kStream); }

bool SyncCrypto::sealStream(QIODevice &in, QIODevice &out, QString *why) const
{
    if (!keyed()) return fail(why, MissingText());
    ready();
    crypto_secretstream_xchacha20poly1305_state st;
    QByteArray header(crypto_secretstream_xchacha20poly1305_HEADERBYTES, '\0');
    crypto_secretstream_xchacha20poly1305_init_push(&st, reinterpret_cast<unsigned char *>(header.data()),
                                                    reinterpret_cast<const unsigned char *>(m_key.constData()));
    // The stream header goes first, and openStream reads it back to start pulling.
    if (!writeAll(out, kStream + header)) return fail(why, out.errorString());
    // One chunk is always read ahead, so the loop knows which chunk is last and marks it
    // TAG_FINAL. A 2.5 MiB input gives chunks of 1, 1 and 0.5 MiB, the last one final. An empty
    // input gives one empty final chunk.
    QByteArray chunk = in.read(kChunk);
    for (;;) {
        const QByteArray next = in.atEnd() ? QByteArray() : in.read(kChunk);
        const bool last = next.isEmpty();
        QByteArray sealed(chunk.size() + kStreamTag, '\0');
        unsigned long long len = 0;
        crypto_secretstream_xchacha20poly1305_push(&st, reinterpret_cast<unsigned char *>(sealed.data()), &len,
                                                   reinterpret_cast<const unsigned char *>(chunk.constData()), chunk.size(),
                                                   nullptr, 0,
                                                   last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : 0);
        sealed.resize(qsizetype(len));
        // Each sealed chunk is prefixed by its sealed length, tag included.
        if (!writeAll(out, lengthBytes(quint32(sealed.size())) + sealed)) return fail(why, out.errorString());
        if (last) return true;
        chunk = next;
    }
}

bool SyncCrypto::openStream(QIODevice &in, QIODevice &out, QString *why) const
{
    if (!keyed()) return fail(why, MissingText());
    ready();
    const QString refused = QStringLiteral("文件未通过验证（已损坏、被改动或不是用这个口令加密的），不予采用");
    // The marker is consumed here, so the header read next starts at the right byte.
    if (in.read(kStream.size()) != kStream) return fail(why, QStringLiteral("文件没有加密，而这个同步文件夹设了口令，不予采用"));
    const QByteArray header = in.read(crypto_secretstream_xchacha20poly1305_HEADERBYTES);
    crypto_secretstream_xchacha20poly1305_state st;
    if (header.size() != crypto_secretstream_xchacha20poly1305_HEADERBYTES ||
        crypto_secretstream_xchacha20poly1305_init_pull(&st, reinterpret_cast<const unsigned char *>(header.constData()),
                                                        reinterpret_cast<const unsigned char *>(m_key.constData())) != 0)
        return fail(why, refused);
    for (;;) {
        const QByteArray len = in.read(4);
        if (len.size() != 4) return fail(why, QStringLiteral("文件不完整"));
        const quint32 n = lengthOf(len);
        // The length is bounded before anything is read or allocated. A chunk must at least hold a
        // tag and at most a full chunk plus its tag.
        if (n < quint32(kStreamTag) || n > quint32(kChunk + kStreamTag)) return fail(why, refused);
        const QByteArray sealed = in.read(n);
        if (sealed.size() != qsizetype(n)) return fail(why, QStringLiteral("文件不完整"));
        QByteArray plain(sealed.size() - kStreamTag, '\0');
        unsigned long long plainLen = 0;
        unsigned char tag = 0;
        if (crypto_secretstream_xchacha20poly1305_pull(&st, reinterpret_cast<unsigned char *>(plain.data()), &plainLen, &tag,
                                                       reinterpret_cast<const unsigned char *>(sealed.constData()), sealed.size(),
                                                       nullptr, 0) != 0)
            return fail(why, refused);
        plain.resize(qsizetype(plainLen));
        if (!writeAll(out, plain)) return fail(why, out.errorString());
        // After the final chunk, any trailing bytes cause a refusal. A stream cut before its final
        // chunk fails at the next length read as incomplete.
        if (tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL) return in.atEnd() || fail(why, refused);
    }
}

bool SyncCrypto::sealFile(const QString &from, const QString &to, QString *why) const
{
    QFile in(from), out(to);
    if (!in.open(QIODevice::ReadOnly)) return fail(why, in.errorString());
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return fail(why, out.errorString());
    QString problem;
    // The flush must also succeed for the sealed file to count as written.
    if (sealStream(in, out, &problem) && out.flush()) return true;
    // A reason from sealStream takes precedence over the device's own error text.
    const QString error = problem.isEmpty() ? out.errorString() : problem;
    out.close();
    // A partly written target is removed so no incomplete sealed file remains.
    QFile::remove(to);
    return fail(why, error);
}

bool SyncCrypto::openFileInPlace(const QString &path, QString *why) const
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return fail(why, in.errorString());
    // peek does not consume the bytes, so openStream still reads the marker itself.
    const bool sealed = IsSealedStream(in.peek(kStream.size()));
    QString problem;
    // A plain file in a plain folder is kept exactly as it is.
    if (m_state == State::Plain && !sealed) return true;
    if (m_state == State::Plain) problem = QStringLiteral("文件已加密，而这个同步文件夹没有设口令");
    else if (m_state == State::Missing) problem = MissingText();
    else if (!sealed) problem = QStringLiteral("文件没有加密，而这个同步文件夹设了口令，不予采用");
    if (problem.isEmpty()) {
        const QString plain = path + QStringLiteral(".open");
        QFile out(plain);
        // The opened bytes go to a sibling ".open" file first, and the original is replaced only
        // after the whole stream has passed authentication.
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate) && openStream(in, out, &problem) && out.flush()) {
            out.close();
            in.close();
            // The original is removed first, then the opened copy takes its name.
            if (QFile::remove(path) && QFile::rename(plain, path)) return true;
            problem = QStringLiteral("无法写入 %1").arg(QDir::toNativeSeparators(path));
        } else if (problem.isEmpty()) {
            problem = out.errorString();
        }
        out.close();
        QFile::remove(plain);
    }
    in.close();
    // On every failure path the file at path is removed too, so no unopened or unauthenticated
    // body stays behind.
    QFile::remove(path);
    return fail(why, problem);
}
