#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// Windows-style INI files kept in GB18030 (GBK's bytes for every GBK
// character). Every call opens, reads or writes, and closes the file: nothing
// is cached. Section and key names match without regard to letter case.
//
// Writes are all-or-nothing: the new file is written beside the old one,
// synced and renamed over it only when every byte is on the disk, so a crash,
// a full disk or an I/O error leaves the old file whole. A refused write
// throws VeloraError("Unable to write to <path>"). A write changes only the
// lines it touches: every other line keeps its bytes, even bytes that are not
// valid GB18030. A file that exists but cannot be read, or that is far larger
// than any settings file (IniDocument::kMaxFileBytes, kMaxLineBytes), throws
// VeloraError("Unable to read <path>…") instead of reading as empty.

QString ReadIniString(const QString &file, const QString &section, const QString &key,
                      const QString &def);
void WriteIniString(const QString &file, const QString &section, const QString &key,
                    const QString &value);
int ReadIniInteger(const QString &file, const QString &section, const QString &key, int def);
void WriteIniInteger(const QString &file, const QString &section, const QString &key, int value);
bool ReadIniBool(const QString &file, const QString &section, const QString &key, bool def);
void WriteIniBool(const QString &file, const QString &section, const QString &key, bool value);
double ReadIniFloat(const QString &file, const QString &section, const QString &key, double def);
void WriteIniFloat(const QString &file, const QString &section, const QString &key, double value);
QDateTime ReadIniDateTime(const QString &file, const QString &section, const QString &key,
                          const QDateTime &def);
void WriteIniDateTime(const QString &file, const QString &section, const QString &key,
                      const QDateTime &value);
bool IniValueExists(const QString &file, const QString &section, const QString &key);
/// True when the section holds at least one key (a bare header counts as absent).
bool IniSectionExists(const QString &file, const QString &section);
void EraseIniSection(const QString &file, const QString &section);
/// The names of the sections that hold at least one key, in file order.
QStringList IniSectionNames(const QString &file);
/// The "key=value" lines of a section as the file holds them (keys without blanks around).
QStringList IniSectionLines(const QString &file, const QString &section);

/// Parses whole numbers the way the INI reader does: decimal, or hexadecimal
/// when longer than 2 characters and starting with 0x/0X. False for any other text.
bool ParseIniInteger(const QString &text, int &out);
/// Shortest decimal form with up to 15 significant digits and "." as decimal point.
QString FormatIniFloat(double value);
/// A value as read: blanks around it removed, enclosing quotes removed, at most 2047 characters.
QString CleanIniValue(const QString &raw);

/// One settings file held as its lines, each with its own bytes and line
/// break. Reading, changing several values and writing back once makes one
/// replacement of the file (a list's count and entries land together).
class IniDocument {
public:
    /// Far above any settings file of the program; a larger file is damaged.
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
    /// Far above any line the program writes (values are read up to 2047 characters).
    static constexpr qint64 kMaxLineBytes = 1024 * 1024;

    /// The file's lines; a missing file is empty. Throws VeloraError when the
    /// file exists but cannot be read, or is beyond the limits.
    static IniDocument load(const QString &file);
    /// As load, but a failure is reported as the write error of `file`.
    static IniDocument loadForWrite(const QString &file);
    /// The lines of `bytes`; throws VeloraError (naming `file`) beyond the limits.
    static IniDocument parse(const QByteArray &bytes, const QString &file = {});
    /// The bytes of the file as it would be written.
    QByteArray toBytes() const;
    /// Replaces the file atomically; throws VeloraError("Unable to write to <path>").
    void save(const QString &file) const;

    /// The raw text after "=" of the first matching key.
    bool lookup(const QString &section, const QString &key, QString &raw) const;
    QString readString(const QString &section, const QString &key, const QString &def) const;
    int readInteger(const QString &section, const QString &key, int def) const;
    /// Sets a value: in place when the key exists, else at the end of its
    /// section, a new section at the end of the file.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    bool sectionExists(const QString &section) const;
    /// Removes every section of that name with its lines; false when there was none.
    bool eraseSection(const QString &section);
    QStringList sectionNames() const;
    QStringList sectionLines(const QString &section) const;
    /// The key lines of a section with their bytes as the file holds them.
    QList<QByteArray> rawSectionLines(const QString &section) const;
    /// Appends "[section]" and the given lines (bytes kept as they are).
    void appendSection(const QString &section, const QList<QByteArray> &rawLines);
    /// Adds a section a template has: "[section]" and the lines at the end
    /// when the file lacks it; the lines under the file's own header when the
    /// first section of that name holds no key (reads see the first section of
    /// a name only, so a second header there would never be read). A section
    /// holding keys is left as it is; returns whether anything was added.
    bool addMissingSection(const QString &section, const QList<QByteArray> &rawLines);
    int lineCount() const { return int(m_lines.size()); }

private:
    struct Line {
        QByteArray bytes; ///< the line without its break, as read or encoded
        QByteArray eol;   ///< its line break as read ("\r\n" for new lines)
        QString text;     ///< decoded
    };
    int findSection(const QString &section) const;
    int sectionEnd(int header) const;
    int findKey(int header, const QString &key) const;
    bool sectionHasKeys(int header) const;
    void insertLine(int at, const QString &text);
    void insertRaw(int at, const QByteArray &bytes);
    QList<Line> m_lines;
};

namespace ini {
/// Splits a file's text into lines without their line breaks.
QStringList splitLines(const QString &text);
}
