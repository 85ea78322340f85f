#pragma once
#include <QByteArray>
#include <QString>

/// Replaces a file all-or-nothing. The new content goes to a temporary file in
/// the target's folder; commit() writes out every byte, flushes it to the disk
/// (fsync) and checks each step before it renames the temporary file over the
/// target. A full disk, an I/O error or a refused folder leaves the old file as
/// it was and the temporary file removed. Temporary files that a killed run
/// left beside the target are removed when the target is next written.
///
/// An existing target that the caller may not write (no write permission, or
/// marked read-only by its owner) is refused, even for root: replacing by
/// renaming would otherwise ignore the mark.
class AtomicFile {
public:
    explicit AtomicFile(const QString &target);
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    /// Creates the temporary file. False (with errorString) when refused.
    bool open();
    /// Appends bytes to the temporary file; false on a short or failed write.
    bool write(const char *data, qint64 size);
    bool write(const QByteArray &bytes) { return write(bytes.constData(), bytes.size()); }
    /// Syncs, closes and renames over the target. False on any failure, the
    /// target then unchanged.
    bool commit();
    /// Drops the temporary file; the target stays as it was.
    void cancel();
    QString errorString() const { return m_error; }
    /// The file being replaced (symbolic links resolved).
    QString target() const { return m_target; }

    /// Writes `bytes` as the whole new content of `target`; false on failure.
    static bool replace(const QString &target, const QByteArray &bytes, QString *error = nullptr);
    /// Removes the temporary files of `target` left by runs that no longer exist.
    static void removeLeftovers(const QString &target);
    /// The part of a temporary file's name that follows the target's name.
    static QString tempMarker();

private:
    bool fail(const QString &what);
    QString m_target;
    QString m_temp;
    int m_fd = -1;
    bool m_failed = false;
    QString m_error;
};
