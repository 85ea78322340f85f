#include "IniFile.h"

#include "VeloraError.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cmath>
#include <limits>

namespace {

constexpr int kMaxValueLength = 2047;
const char *const kCodec = "GB18030";
const char *const kDateTimeFormat = "yyyy/M/d H:mm:ss";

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
    if (t.size() < 2 || t[0] != u'[') return {};
    const int close = t.indexOf(u']');
    if (close < 0) return {};
    return trimBlanks(t.mid(1, close - 1));
}

// A line "key=value" holds a value; returns false for any other line.
bool keyValueOf(const QString &line, QString &key, QString &value)
{
    const int eq = line.indexOf(u'=');
    if (eq < 0) return false;
    key = trimBlanks(line.left(eq));
    if (key.isEmpty()) return false;
    if (!sectionOf(line).isNull()) return false;
    value = line.mid(eq + 1);
    return true;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The lines of a file, together with where each section starts and ends.
struct Parsed {
    QStringList lines;
    // Index of the header line of the first section matching the name, or -1.
    int findSection(const QString &section) const
    {
        for (int i = 0; i < lines.size(); ++i) {
            const QString name = sectionOf(lines[i]);
            if (!name.isNull() && sameName(name, section)) return i;
        }
        return -1;
    }
    // One past the last line of the section whose header is at `header`.
    int sectionEnd(int header) const
    {
        int i = header + 1;
        while (i < lines.size() && sectionOf(lines[i]).isNull()) ++i;
        return i;
    }
    int findKey(int header, const QString &key) const
    {
        const int end = sectionEnd(header);
        QString k, v;
        for (int i = header + 1; i < end; ++i)
            if (keyValueOf(lines[i], k, v) && sameName(k, key)) return i;
        return -1;
    }
    bool sectionHasKeys(int header) const
    {
        const int end = sectionEnd(header);
        QString k, v;
        for (int i = header + 1; i < end; ++i)
            if (keyValueOf(lines[i], k, v)) return true;
        return false;
    }
};

Parsed load(const QString &file)
{
    return Parsed{ini::splitLines(ini::readText(file))};
}

void store(const QString &file, const Parsed &p)
{
    QString text;
    for (const QString &line : p.lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    ini::writeText(file, text);
}

bool lookup(const QString &file, const QString &section, const QString &key, QString &raw)
{
    const Parsed p = load(file);
    const int header = p.findSection(section);
    if (header < 0) return false;
    const int line = p.findKey(header, key);
    if (line < 0) return false;
    QString k;
    keyValueOf(p.lines[line], k, raw);
    return true;
}

QString cleanValue(const QString &raw)
{
    QString v = trimBlanks(raw);
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v.left(kMaxValueLength);
}

} // namespace

namespace ini {

QString readText(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    QStringDecoder decoder(kCodec);
    return decoder.decode(bytes);
}

void writeText(const QString &file, const QString &text)
{
    const QString error = QStringLiteral("Unable to write to %1").arg(file);
    // A file marked read-only is refused even for a user the system would let
    // write (root): the mark is the owner's wish, and replacing the file by
    // renaming would otherwise ignore it.
    const QFileInfo info(file);
    if (info.exists() && !(QFile::permissions(file) & QFileDevice::WriteOwner))
        throw VeloraError(error);
    QStringEncoder encoder(kCodec);
    const QByteArray bytes = encoder.encode(text);
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) throw VeloraError(error);
    if (out.write(bytes) != bytes.size() || !out.commit()) throw VeloraError(error);
}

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

QString ReadIniString(const QString &file, const QString &section, const QString &key,
                      const QString &def)
{
    QString raw;
    if (!lookup(file, section, key, raw)) return def;
    return cleanValue(raw);
}

void WriteIniString(const QString &file, const QString &section, const QString &key,
                    const QString &value)
{
    Parsed p = load(file);
    // A value with blanks around it, or one that is itself wholly quoted, is
    // written in double quotes so that reading gives back exactly what was written.
    QString stored = value;
    const bool quotedAlready = value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
                               value.back() == value.front();
    if (trimBlanks(value) != value || quotedAlready) stored = u'"' + value + u'"';
    const QString line = key + u'=' + stored;
    int header = p.findSection(section);
    if (header < 0) {
        p.lines << (u'[' + section + u']') << line;
    } else {
        const int at = p.findKey(header, key);
        if (at >= 0) {
            p.lines[at] = line;
        } else {
            // A new key goes after the last non-empty line of its section.
            int end = p.sectionEnd(header);
            while (end > header + 1 && trimBlanks(p.lines[end - 1]).isEmpty()) --end;
            p.lines.insert(end, line);
        }
    }
    store(file, p);
}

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
    QString raw;
    if (!lookup(file, section, key, raw)) return def;
    int v = 0;
    return ParseIniInteger(cleanValue(raw), v) ? v : def;
}

void WriteIniInteger(const QString &file, const QString &section, const QString &key, int value)
{
    WriteIniString(file, section, key, QString::number(value));
}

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

QString FormatIniFloat(double value)
{
    if (value == 0) return QStringLiteral("0");
    return QString::number(value, 'g', 15);
}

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

bool IniValueExists(const QString &file, const QString &section, const QString &key)
{
    QString raw;
    return lookup(file, section, key, raw);
}

bool IniSectionExists(const QString &file, const QString &section)
{
    const Parsed p = load(file);
    for (int i = 0; i < p.lines.size(); ++i) {
        const QString name = sectionOf(p.lines[i]);
        if (!name.isNull() && sameName(name, section) && p.sectionHasKeys(i)) return true;
    }
    return false;
}

void EraseIniSection(const QString &file, const QString &section)
{
    if (!QFileInfo::exists(file)) return;
    Parsed p = load(file);
    bool changed = false;
    for (int header = p.findSection(section); header >= 0; header = p.findSection(section)) {
        const int end = p.sectionEnd(header);
        p.lines.erase(p.lines.begin() + header, p.lines.begin() + end);
        changed = true;
    }
    if (changed) store(file, p);
}

QStringList IniSectionNames(const QString &file)
{
    const Parsed p = load(file);
    QStringList names;
    for (int i = 0; i < p.lines.size(); ++i) {
        const QString name = sectionOf(p.lines[i]);
        if (name.isNull() || !p.sectionHasKeys(i)) continue;
        bool seen = false;
        for (const QString &n : names) seen = seen || sameName(n, name);
        if (!seen) names << name;
    }
    return names;
}

QStringList IniSectionLines(const QString &file, const QString &section)
{
    const Parsed p = load(file);
    const int header = p.findSection(section);
    if (header < 0) return {};
    QStringList out;
    const int end = p.sectionEnd(header);
    QString k, v;
    for (int i = header + 1; i < end; ++i)
        if (keyValueOf(p.lines[i], k, v)) out << (k + u'=' + v);
    return out;
}
