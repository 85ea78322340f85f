/*
 * Reads and edits INI files line by line, keeping every untouched line's bytes and line break
 * exactly as they were. IniDocument::parse splits the bytes into Line records, each holding the
 * raw bytes, the break and the GB18030-decoded text. Lookups scan those records and match section
 * and key names without regard to case. Writes replace or insert records, encoding new text back
 * to GB18030 with CRLF breaks. The free Read and Write functions load the file anew on each call;
 * writers load through loadForWrite, edit, and save through AtomicFile, so a failed save leaves
 * the old file.
 */
#include "IniFile.h"

#include "AtomicFile.h"
#include "VeloraError.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace {

// Values read back are cut to this many characters, after trimming and unquoting.
constexpr int kMaxValueLength = 2047;
const char *const kCodec = "GB18030";
const char *const kDateTimeFormat = "yyyy/M/d H:mm:ss";

// Every control character counts as blank, as does the space, not only spaces and tabs.
bool isBlank(QChar c) { return c.unicode() <= 32; }

QString trimBlanks(const QString &s)
{
    int b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.mid(b, e - b);
}

// A line "[name]" opens a section; returns the trimmed name or a null string.
QString sectionOf(const QString &line)
{
    const QString t = trimBlanks(line);
    // Only a line starting with '[' after trimming is a header, and text after the first ']' is
    // ignored: "  [ Main ] x" gives "Main".
    if (t.size() < 2 || t[0] != u'[') return {};
    const int close = t.indexOf(u']');
    if (close < 0) return {};
    return trimBlanks(t.mid(1, close - 1));
}

// A line "key=value" holds a value; returns false for any other line.
bool keyValueOf(const QString &line, QString &key, QString &value)
{
    // The first '=' splits the key from the value, so a value may itself hold '='. The value keeps
    // its blanks and quotes; cleanValue strips them when the value is read.
    const int eq = line.indexOf(u'=');
    if (eq < 0) return false;
    key = trimBlanks(line.left(eq));
    if (key.isEmpty()) return false;
    // A header that holds '=', such as "[a=b]", stays a header and is never read as the key "[a".
    if (!sectionOf(line).isNull()) return false;
    value = line.mid(eq + 1);
    return true;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Blanks are trimmed before the quote check, so `  "x y"  ` reads as x y. Only the same quote mark
// at both ends is stripped, so 'a" stays as it is.
QString cleanValue(const QString &raw)
{
    QString v = trimBlanks(raw);
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v.left(kMaxValueLength);
}

// One converter each way per thread, reset before every use: opening a
// GB18030 converter costs far more than converting a line.
QByteArray encodeLine(const QString &text)
{
    thread_local QStringEncoder encoder(kCodec);
    encoder.resetState();
    return encoder.encode(text);
}

QString decodeLine(const QByteArray &bytes)
{
    thread_local QStringDecoder decoder(kCodec);
    // Each line decodes on its own: a broken sequence never spills into the next.
    decoder.resetState();
    return decoder.decode(bytes);
}

QString writeError(const QString &file) { return QStringLiteral("Unable to write to %1").arg(file); }
QString readError(const QString &file) { return QStringLiteral("Unable to read %1").arg(file); }

} // namespace

// Applies to any text the same trimming, unquoting and length cut that readString uses.
QString CleanIniValue(const QString &raw) { return cleanValue(raw); }

// --- IniDocument -------------------------------------------------------------

IniDocument IniDocument::parse(const QByteArray &bytes, const QString &file)
{
    // Checked before any splitting, so an oversized buffer is refused before a single line is
    // built.
    if (bytes.size() > kMaxFileBytes)
        throw VeloraError(readError(file) + QStringLiteral(": the file is larger than 16 MB"));
    IniDocument doc;
    const char *data = bytes.constData();
    const qsizetype n = bytes.size();
    qsizetype start = 0;
    while (start < n) {
        qsizetype end = start;
        while (end < n && data[end] != '\n' && data[end] != '\r') ++end;
        // The line number in the message counts from one: the lines already stored, plus this one.
        if (end - start > kMaxLineBytes)
            throw VeloraError(readError(file) + QStringLiteral(": line %1 is longer than 1 MB").arg(doc.m_lines.size() + 1));
        Line line;
        line.bytes = bytes.mid(start, end - start);
        qsizetype next = end;
        // CR then LF is one two-byte break, and a lone CR or LF is one byte. "a\r\nb" gives "a"
        // with "\r\n", then "b" with an empty eol. A final break adds no empty last line, and
        // empty input gives no lines.
        if (next < n) {
            next += (data[next] == '\r' && next + 1 < n && data[next + 1] == '\n') ? 2 : 1;
            line.eol = bytes.mid(end, next - end);
        }
        // Each line is decoded from its own bytes only, so text and bytes describe the same line.
        line.text = decodeLine(line.bytes);
        doc.m_lines.append(std::move(line));
        start = next;
    }
    return doc;
}

IniDocument IniDocument::load(const QString &file)
{
    const QByteArray name = QFile::encodeName(file);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        // Missing reads as empty; anything else (a folder that refuses us) is an error.
        if (errno == ENOENT || errno == ENOTDIR) return {};
        throw VeloraError(readError(file));
    }
    // Only a regular file is read; a folder, pipe or device throws the read error.
    if (!S_ISREG(st.st_mode)) throw VeloraError(readError(file));
    if (st.st_size > kMaxFileBytes)
        throw VeloraError(readError(file) + QStringLiteral(": the file is larger than 16 MB"));
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) throw VeloraError(readError(file));
    // Never more than the limit, even when the file grows meanwhile.
    QByteArray bytes;
    bytes.reserve(qsizetype(st.st_size) + 1);
    char block[65536];
    qint64 got = 0;
    // read returns 0 at the end of the file and a negative value on an error, which is checked
    // after the loop.
    while ((got = f.read(block, sizeof block)) > 0) {
        bytes.append(block, qsizetype(got));
        if (bytes.size() > kMaxFileBytes)
            throw VeloraError(readError(file) + QStringLiteral(": the file is larger than 16 MB"));
    }
    if (got < 0) throw VeloraError(readError(file));
    return parse(bytes, file);
}

IniDocument IniDocument::loadForWrite(const QString &file)
{
    try {
        return load(file);
    } catch (const VeloraError &) {
        // A file we cannot read whole is never replaced by what little we know of it.
        throw VeloraError(writeError(file));
    }
}

// Joins each line's stored bytes and break, so a document saved without edits is written back byte
// for byte.
QByteArray IniDocument::toBytes() const
{
    QByteArray out;
    for (const Line &l : m_lines) {
        out += l.bytes;
        out += l.eol;
    }
    return out;
}

void IniDocument::save(const QString &file) const
{
    const QByteArray bytes = toBytes();
    // When AtomicFile::replace fails the old file stays; its own error text gives way to the fixed
    // write message.
    if (!AtomicFile::replace(file, bytes)) throw VeloraError(writeError(file));
}

// Returns the first header whose name matches without regard to case, or -1. Key lookups and
// writes therefore see only the first section of a repeated name.
int IniDocument::findSection(const QString &section) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        const QString name = sectionOf(m_lines[i].text);
        if (!name.isNull() && sameName(name, section)) return i;
    }
    return -1;
}

// A section runs up to the next header or the end of the document: in a five-line document, the
// header at index 3 gives 5.
int IniDocument::sectionEnd(int header) const
{
    int i = header + 1;
    while (i < m_lines.size() && sectionOf(m_lines[i].text).isNull()) ++i;
    return i;
}

// Returns the first key line in the section whose key matches without regard to case, or -1.
int IniDocument::findKey(int header, const QString &key) const
{
    const int end = sectionEnd(header);
    QString k, v;
    for (int i = header + 1; i < end; ++i)
        if (keyValueOf(m_lines[i].text, k, v) && sameName(k, key)) return i;
    return -1;
}

// Blank lines, comments and any other lines without a key do not count.
bool IniDocument::sectionHasKeys(int header) const
{
    const int end = sectionEnd(header);
    QString k, v;
    for (int i = header + 1; i < end; ++i)
        if (keyValueOf(m_lines[i].text, k, v)) return true;
    return false;
}

// Every inserted line gets a CRLF break and text decoded from its bytes, which keeps the two in
// step.
void IniDocument::insertRaw(int at, const QByteArray &bytes)
{
    // The line before a new one needs a break of its own (a file may end without one).
    if (at > 0 && m_lines[at - 1].eol.isEmpty()) m_lines[at - 1].eol = QByteArrayLiteral("\r\n");
    Line line;
    line.bytes = bytes;
    line.eol = QByteArrayLiteral("\r\n");
    line.text = decodeLine(bytes);
    m_lines.insert(at, std::move(line));
}

void IniDocument::insertLine(int at, const QString &text)
{
    insertRaw(at, encodeLine(text));
}

// raw gets the value as it stands after '=', blanks and quotes still on. keyValueOf is run again
// only to extract it, since findKey has already matched that line.
bool IniDocument::lookup(const QString &section, const QString &key, QString &raw) const
{
    const int header = findSection(section);
    if (header < 0) return false;
    const int line = findKey(header, key);
    if (line < 0) return false;
    QString k;
    keyValueOf(m_lines[line].text, k, raw);
    return true;
}

QString IniDocument::readString(const QString &section, const QString &key, const QString &def) const
{
    QString raw;
    return lookup(section, key, raw) ? cleanValue(raw) : def;
}

int IniDocument::readInteger(const QString &section, const QString &key, int def) const
{
    QString raw;
    if (!lookup(section, key, raw)) return def;
    int v = 0;
    // A value that is missing, or is not a decimal or 0x number within int range, gives def.
    return ParseIniInteger(cleanValue(raw), v) ? v : def;
}

void IniDocument::writeString(const QString &section, const QString &key, const QString &value)
{
    // A value with blanks around it, or one that is itself wholly quoted, is
    // written in double quotes so that reading gives back exactly what was written.
    QString stored = value;
    const bool quotedAlready = value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
                               value.back() == value.front();
    // " x" is stored as "\" x\"" and reads back as " x". "'a'" is stored as "\"'a'\"", and
    // cleanValue strips only the outer double quotes, giving 'a'.
    if (trimBlanks(value) != value || quotedAlready) stored = u'"' + value + u'"';
    // Line breaks would split the value into lines of their own.
    stored.replace(u'\r', u' ').replace(u'\n', u' ');
    // The key is written as the caller spells it, so a replaced line keeps its place but takes on
    // this spelling.
    const QString text = key + u'=' + stored;
    const int header = findSection(section);
    if (header < 0) {
        // A missing section is appended at the end: its header, then this one key line.
        insertLine(int(m_lines.size()), u'[' + section + u']');
        insertLine(int(m_lines.size()), text);
        return;
    }
    const int at = findKey(header, key);
    if (at >= 0) {
        Line &l = m_lines[at];
        l.text = text;
        l.bytes = encodeLine(text);
        // The last line keeps having no break when the file ended without one.
        if (l.eol.isEmpty() && at + 1 < m_lines.size()) l.eol = QByteArrayLiteral("\r\n");
        return;
    }
    // A new key goes after the last non-empty line of its section.
    int end = sectionEnd(header);
    while (end > header + 1 && trimBlanks(m_lines[end - 1].text).isEmpty()) --end;
    // For [A], k=1, a blank line, a blank line, [B]: sectionEnd(0) is 4 and end walks back to 2,
    // so the new key lands right after k=1 and the blank lines stay before [B].
    insertLine(end, text);
}

void IniDocument::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

// A header with no key lines counts as absent. Every header of the name is checked, so an empty
// first [A] followed by an [A] with keys still gives true.
bool IniDocument::sectionExists(const QString &section) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        const QString name = sectionOf(m_lines[i].text);
        if (!name.isNull() && sameName(name, section) && sectionHasKeys(i)) return true;
    }
    return false;
}

// Removes each header of the name together with everything up to the next header, comments and
// blank lines included. It searches again after each removal because the indices shift. It returns
// false when no header matched, and EraseIniSection then skips the save.
bool IniDocument::eraseSection(const QString &section)
{
    bool changed = false;
    for (int header = findSection(section); header >= 0; header = findSection(section)) {
        const int end = sectionEnd(header);
        m_lines.erase(m_lines.begin() + header, m_lines.begin() + end);
        changed = true;
    }
    return changed;
}

// Names of the sections that hold at least one key, in file order, each listed once whatever its
// case, spelled as where it first occurs.
QStringList IniDocument::sectionNames() const
{
    QStringList names;
    for (int i = 0; i < m_lines.size(); ++i) {
        const QString name = sectionOf(m_lines[i].text);
        if (name.isNull() || !sectionHasKeys(i)) continue;
        bool seen = false;
        for (const QString &n : names) seen = seen || sameName(n, name);
        if (!seen) names << name;
    }
    return names;
}

// Only the first section of the name is read. Each entry is the trimmed key, '=', and the raw
// value as written.
QStringList IniDocument::sectionLines(const QString &section) const
{
    const int header = findSection(section);
    if (header < 0) return {};
    QStringList out;
    const int end = sectionEnd(header);
    QString k, v;
    for (int i = header + 1; i < end; ++i)
        if (keyValueOf(m_lines[i].text, k, v)) out << (k + u'=' + v);
    return out;
}

// Gives the key lines' stored bytes, so a section can be copied through appendSection or
// addMissingSection without decoding and encoding it again.
QList<QByteArray> IniDocument::rawSectionLines(const QString &section) const
{
    const int header = findSection(section);
    if (header < 0) return {};
    QList<QByteArray> out;
    const int end = sectionEnd(header);
    QString k, v;
    for (int i = header + 1; i < end; ++i)
        if (keyValueOf(m_lines[i].text, k, v)) out << m_lines[i].bytes;
    return out;
}

// Only the header is encoded from text; the lines go in as the bytes given. Nothing checks for an
// existing section of the same name.
void IniDocument::appendSection(const QString &section, const QList<QByteArray> &rawLines)
{
    insertLine(int(m_lines.size()), u'[' + section + u']');
    for (const QByteArray &l : rawLines) insertRaw(int(m_lines.size()), l);
}

// Fills a section only when it has no keys. A missing section is appended at the end, and an empty
// one gets the lines directly under its header. A section that has keys is left untouched, and the
// call returns false.
bool IniDocument::addMissingSection(const QString &section, const QList<QByteArray> &rawLines)
{
    const int header = findSection(section);
    if (header < 0) {
        appendSection(section, rawLines);
        return true;
    }
    if (sectionHasKeys(header)) return false;
    int at = header + 1;
    for (const QByteArray &l : rawLines) insertRaw(at++, l);
    return true;
}

namespace ini {

// Splits at LF, CR or CRLF as parse does, and a trailing break adds no empty last line: "a\r\n\nb"
// gives "a", "", "b", and empty text gives an empty list.
QStringList splitLines(const QString &text)
{
    if (text.isEmpty()) return {};
    QStringList lines;
    int start = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' || text[i] == u'\r') {
            lines << text.mid(start, i - start);
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            start = i + 1;
        }
    }
    if (start < text.size()) lines << text.mid(start);
    return lines;
}

} // namespace ini

namespace {

// Each call loads and parses the whole file anew; nothing is kept between calls.
bool lookup(const QString &file, const QString &section, const QString &key, QString &raw)
{
    return IniDocument::load(file).lookup(section, key, raw);
}

} // namespace

// A missing file reads as empty and gives def; any other read failure throws.
QString ReadIniString(const QString &file, const QString &section, const QString &key,
                      const QString &def)
{
    return IniDocument::load(file).readString(section, key, def);
}

// Load, edit and save must run in this order, and a failure at any step throws the write error.
void WriteIniString(const QString &file, const QString &section, const QString &key,
                    const QString &value)
{
    IniDocument doc = IniDocument::loadForWrite(file);
    doc.writeString(section, key, value);
    doc.save(file);
}

// Accepts signed decimal, or hex after 0x or 0X, with blanks around it. A value outside int is
// refused rather than cut down: "0x7fffffff" gives 2147483647, but "0x80000000" is refused.
bool ParseIniInteger(const QString &text, int &out)
{
    const QString t = trimBlanks(text);
    bool ok = false;
    qlonglong v = 0;
    if (t.size() > 2 && (t.startsWith(QLatin1String("0x")) || t.startsWith(QLatin1String("0X"))))
        v = t.mid(2).toLongLong(&ok, 16);
    else
        v = t.toLongLong(&ok, 10);
    if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    out = int(v);
    return true;
}

int ReadIniInteger(const QString &file, const QString &section, const QString &key, int def)
{
    return IniDocument::load(file).readInteger(section, key, def);
}

void WriteIniInteger(const QString &file, const QString &section, const QString &key, int value)
{
    WriteIniString(file, section, key, QString::number(value));
}

// Any integer other than 0 is true, as in "2", "-1" or "0x10". Text such as "true" is not a number
// and gives def.
bool ReadIniBool(const QString &file, const QString &section, const QString &key, bool def)
{
    QString raw;
    if (!lookup(file, section, key, raw)) return def;
    int v = 0;
    return ParseIniInteger(cleanValue(raw), v) ? v != 0 : def;
}

void WriteIniBool(const QString &file, const QString &section, const QString &key, bool value)
{
    WriteIniString(file, section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

// Uses up to 15 significant digits, and 'g' switches to exponent form for very large or very small
// values. Since -0.0 equals 0, it is also written as "0".
QString FormatIniFloat(double value)
{
    if (value == 0) return QStringLiteral("0");
    return QString::number(value, 'g', 15);
}

// Text that does not convert, or converts to a value that is not finite, gives def.
double ReadIniFloat(const QString &file, const QString &section, const QString &key, double def)
{
    QString raw;
    if (!lookup(file, section, key, raw)) return def;
    bool ok = false;
    const double v = cleanValue(raw).toDouble(&ok);
    return ok && std::isfinite(v) ? v : def;
}

void WriteIniFloat(const QString &file, const QString &section, const QString &key, double value)
{
    WriteIniString(file, section, key, FormatIniFloat(value));
}

// Only text in exactly the written format parses; anything else gives def.
QDateTime ReadIniDateTime(const QString &file, const QString &section, const QString &key,
                          const QDateTime &def)
{
    QString raw;
    if (!lookup(file, section, key, raw)) return def;
    const QDateTime dt = QDateTime::fromString(cleanValue(raw), QLatin1String(kDateTimeFormat));
    return dt.isValid() ? dt : def;
}

void WriteIniDateTime(const QString &file, const QString &section, const QString &key,
                      const QDateTime &value)
{
    WriteIniString(file, section, key, value.toString(QLatin1String(kDateTimeFormat)));
}

// True for a key that is present even when its value is empty.
bool IniValueExists(const QString &file, const QString &section, const QString &key)
{
    QString raw;
    return lookup(file, section, key, raw);
}

bool IniSectionExists(const QString &file, const QString &section)
{
    return IniDocument::load(file).sectionExists(section);
}

void EraseIniSection(const QString &file, const QString &section)
{
    IniDocument doc = IniDocument::loadForWrite(file);
    if (doc.eraseSection(section)) doc.save(file);
}

QStringList IniSectionNames(const QString &file)
{
    return IniDocument::load(file).sectionNames();
}

QStringList IniSectionLines(const QString &file, const QString &section)
{
    return IniDocument::load(file).sectionLines(section);
}
