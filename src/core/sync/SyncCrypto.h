#pragma once
#include <QByteArray>
#include <QString>

class QIODevice;

/// The family's passphrase for a sync folder on a cloud drive: every file
/// this computer writes to the folder is encrypted and authenticated, and a
/// file that fails authentication is never applied.
///
/// - The key is derived from the passphrase with Argon2id (crypto_pwhash)
///   and a random salt. The folder keeps, in folderkey.ini, only the salt,
///   the derivation's cost and a check value (a keyed BLAKE2b hash of a fixed
///   text), so a computer joining can tell a wrong passphrase at once.
/// - The passphrase itself is never stored. Each computer keeps the derived
///   key in the user's own my.ini ([sync] key), next to its ledger, which is
///   in the clear on that computer anyway; what it protects is the copy on
///   the cloud drive. Without it the passphrase would be asked at every start.
/// - Change files are sealed whole with XChaCha20-Poly1305
///   (crypto_aead_xchacha20poly1305_ietf, random nonce); snapshots, which
///   may be large, are sealed as a stream of 1 MiB chunks with
///   crypto_secretstream_xchacha20poly1305, the last chunk marked final, so
///   a cut or reordered stream is refused too.
class SyncCrypto {
public:
    enum class State {
        Plain,   ///< the folder has no passphrase: files as they are
        Keyed,   ///< the folder has one and this computer holds the key
        Missing, ///< the folder has one and this computer lacks (the right) key
    };
    static constexpr int kKeySize = 32;

    SyncCrypto() = default;
    State state() const { return m_state; }
    bool keyed() const { return m_state == State::Keyed; }
    QByteArray key() const { return m_key; }

    /// Whether `folder` has a passphrase (holds folderkey.ini).
    static bool FolderLocked(const QString &folder);
    /// Gives `folder` the passphrase: a new salt and check value. Throws
    /// VeloraError when the folder already has one or cannot be written.
    static SyncCrypto Lock(const QString &folder, const QString &passphrase);
    /// The key of `folder` from the passphrase; State::Missing with `why`
    /// ("口令不对") when it does not match the folder's check value.
    static SyncCrypto Unlock(const QString &folder, const QString &passphrase, QString *why = nullptr);
    /// What this computer's user (the folder with my.ini) holds for `folder`:
    /// Plain for a folder without passphrase, Keyed when the kept key matches
    /// the folder's check value, Missing otherwise.
    static SyncCrypto ForUser(const QString &userFolder, const QString &folder);
    /// Keeps the key in the user's my.ini (an inactive one removes it).
    void remember(const QString &userFolder) const;

    /// A file's bytes as written to the folder: sealed when keyed, as they
    /// are when plain. Throws VeloraError when the key is missing.
    QByteArray seal(const QByteArray &plain) const;
    /// The plain bytes of a file read from the folder; false with `why` when
    /// it fails authentication, is sealed without a key here, or is plain in
    /// a folder with a passphrase.
    bool open(const QByteArray &stored, QByteArray &plain, QString *why = nullptr) const;
    /// Seals everything of `in` to `out` as a stream (the key must be there).
    bool sealStream(QIODevice &in, QIODevice &out, QString *why = nullptr) const;
    /// Opens a sealed stream; false with `why` at the first chunk that fails.
    bool openStream(QIODevice &in, QIODevice &out, QString *why = nullptr) const;
    /// Whether the bytes start a sealed stream (a snapshot's sealed body).
    static bool IsSealedStream(const QByteArray &start);
    /// Seals the file `from` into the new file `to` (the key must be there).
    bool sealFile(const QString &from, const QString &to, QString *why = nullptr) const;
    /// A snapshot's body as extracted at `path` made plain in place: opened
    /// when sealed and keyed, kept when plain and the folder is plain;
    /// otherwise (or failing authentication) removed, false with `why`.
    bool openFileInPlace(const QString &path, QString *why = nullptr) const;

    /// The texts shown for a folder whose passphrase this computer lacks.
    static QString MissingText();

private:
    static QByteArray Derive(const QString &passphrase, const QByteArray &salt, quint64 ops, quint64 mem);
    static QByteArray Check(const QByteArray &key);
    State m_state = State::Plain;
    QByteArray m_key;
};
