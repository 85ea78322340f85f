/*
 * Turns a bill file's bytes into text and that text into records and cell values. Decode picks or
 * checks the encoding and refuses binary, truncated or mis-encoded files; its byte scanners find
 * the first bad byte so the message can name its offset and tell a cut file from a wrong encoding.
 * SplitCsvRows breaks text into rows of fields and hands them to a callback, which SplitCsv uses
 * to collect a whole table. Clean, ParseAmount, ParseDateTime and ParseDateOrdered read single
 * cells. Nothing is shared between calls but regex statics; dates without a year are placed using
 * the statement date, or Clock's today.
 */
#include "BillText.h"

#include "app/Clock.h"
#include "money/SerialDate.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace billtext {

QString EncodingName(Encoding e)
{
    switch (e) {
    case Encoding::Utf8: return QStringLiteral("UTF-8");
    case Encoding::Gbk: return QStringLiteral("GBK");
    case Encoding::Utf16: return QStringLiteral("UTF-16");
    // Detect names no concrete encoding, so it falls through to the automatic label.
    case Encoding::Detect: break;
    }
    return QStringLiteral("自动识别");
}

Encoding EncodingFromName(const QString &name)
{
    // Case and surrounding blanks are ignored; any name not listed yields Detect.
    const QString n = name.trimmed().toUpper();
    if (n == QLatin1String("UTF-8") || n == QLatin1String("UTF8")) return Encoding::Utf8;
    // GB18030 and GB2312 map to Gbk because the Gbk branch of Decode decodes with GB18030, which
    // covers both.
    if (n == QLatin1String("GBK") || n == QLatin1String("GB18030") || n == QLatin1String("GB2312")) return Encoding::Gbk;
    if (n == QLatin1String("UTF-16")) return Encoding::Utf16;
    return Encoding::Detect;
}

namespace {

// Offset of the first byte that breaks UTF-8, or -1 when the bytes are valid.
qsizetype firstBadUtf8(const QByteArray &b)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData());
    const qsizetype n = b.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) { ++i; continue; }
        int len = 0;
        unsigned cp = 0;
        // The lead byte gives the length and its payload bits: 110xxxxx two bytes, 1110xxxx three,
        // 11110xxx four; a stray continuation byte or 0xF8 and above is bad at once.
        if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
        else return i;
        // A sequence running past the end is reported at its lead byte; endsInsideUtf8 then tells
        // a cut file from a bad byte.
        if (i + len > n) return i;
        // Example: E4 B8 AD gives cp 4, then (4<<6)|0x38 = 0x138, then (0x138<<6)|0x2D = 0x4E2D.
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return i;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not text.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return i;
        i += len;
    }
    return -1;
}

// Offset of the first byte that breaks GB18030, or -1.
qsizetype firstBadGb18030(const QByteArray &b)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData());
    const qsizetype n = b.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) { ++i; continue; }
        // 0x80 and 0xFF never lead a character, and a lead byte in the last position has no second
        // byte.
        if (c == 0x80 || c == 0xFF || i + 1 >= n) return i;
        const unsigned char d = p[i + 1];
        // Two-byte form: second byte 0x40–0x7E or 0x80–0xFE.
        if ((d >= 0x40 && d <= 0x7E) || (d >= 0x80 && d <= 0xFE)) { i += 2; continue; }
        // Four-byte form: lead, digit 0x30–0x39, lead 0x81–0xFE, digit.
        if (d >= 0x30 && d <= 0x39) {
            // Fewer than four bytes remain from i.
            if (i + 3 >= n) return i;
            const unsigned char e = p[i + 2], f = p[i + 3];
            if (e >= 0x81 && e <= 0xFE && f >= 0x30 && f <= 0x39) { i += 4; continue; }
        }
        return i;
    }
    return -1;
}

// True when the character starting at `at` is whole but for the bytes
// after the end of `b`: the file stops in the middle of it.
bool endsInsideUtf8(const QByteArray &b, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData());
    const unsigned char c = p[at];
    // 0 when the byte cannot lead a sequence.
    const int len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    // When the whole sequence fits, the fault is inside the file, not at its end.
    if (len == 0 || at + len <= b.size()) return false;
    // Every byte left must be a continuation byte, so the only fault is the bytes that are
    // missing; a file ending E4 B8 is cut, one ending E4 41 is not.
    for (qsizetype k = at + 1; k < b.size(); ++k)
        if ((p[k] & 0xC0) != 0x80) return false;
    return true;
}

bool endsInsideGb18030(const QByteArray &b, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData());
    const qsizetype n = b.size();
    // Only a lead byte 0x81–0xFE can begin a cut character.
    if (p[at] < 0x81 || p[at] > 0xFE) return false;
    // The lead byte is the last byte: its second byte was lost.
    if (at + 1 >= n) return true;
    // A four-byte character: lead, digit, lead, digit.
    if (p[at + 1] < 0x30 || p[at + 1] > 0x39) return false;
    // With a digit second byte, the file is cut when fewer than four bytes remain and the third,
    // if present, is a valid lead byte.
    return at + 3 >= n && (at + 2 >= n || (p[at + 2] >= 0x81 && p[at + 2] <= 0xFE));
}

void cutMessage(Decoded &d, qsizetype at)
{
    d.cut = true;
    // The offset is shown counted from 1.
    d.error = QStringLiteral("账单文件不完整：文件在第 %1 个字节处的一个字的中间结束，可能被截断。请重新导出账单后再导入。")
                  .arg(at + 1);
}

QString badByteMessage(const QString &encoding, qsizetype at)
{
    return QStringLiteral("文件不是有效的 %1 文本（第 %2 个字节无法识别）。").arg(encoding).arg(at + 1);
}

} // namespace

Decoded Decode(const QByteArray &bytes, Encoding wanted)
{
    Decoded d;
    const bool utf8Bom = bytes.startsWith("\xEF\xBB\xBF");
    const bool utf16Bom = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    // Order of detection: a UTF-16 mark, then a UTF-8 mark or bytes that read as UTF-8 (pure ASCII
    // included), else GBK.
    if (wanted == Encoding::Detect) {
        if (utf16Bom) wanted = Encoding::Utf16;
        else if (const qsizetype bad = firstBadUtf8(bytes); utf8Bom || bad < 0 || endsInsideUtf8(bytes, bad))
            wanted = Encoding::Utf8; // valid UTF-8, or UTF-8 cut inside its last character
        else wanted = Encoding::Gbk;
    }
    d.encoding = wanted;
    if (wanted == Encoding::Utf16) {
        // UTF-16 is accepted only with a byte-order mark and an even number of bytes.
        if (!utf16Bom || bytes.size() % 2 != 0) {
            d.error = QStringLiteral("文件不是有效的 UTF-16 文本。");
            return d;
        }
        d.bom = true;
        QStringDecoder dec(QStringDecoder::Utf16, QStringDecoder::Flag::Stateless);
        d.text = dec.decode(bytes);
        if (dec.hasError()) d.error = QStringLiteral("文件不是有效的 UTF-16 文本。");
        // The mark is dropped if the decoder left it in the text.
        if (!d.text.isEmpty() && d.text.front() == QChar(0xFEFF)) d.text.remove(0, 1);
        return d;
    }
    // A NUL byte never appears in an 8-bit text bill: the file is binary.
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0) {
        d.error = QStringLiteral("文件含有二进制内容（第 %1 个字节），不是文本账单。").arg(nul + 1);
        return d;
    }
    if (wanted == Encoding::Utf8) {
        QByteArray body = bytes;
        if (utf8Bom) {
            body = bytes.mid(3);
            d.bom = true;
        }
        const qsizetype bad = firstBadUtf8(body);
        if (bad >= 0) {
            // Offsets found in the body are shifted by the three mark bytes so the message counts
            // from the start of the file.
            if (endsInsideUtf8(body, bad)) cutMessage(d, bad + (d.bom ? 3 : 0));
            else d.error = badByteMessage(QStringLiteral("UTF-8"), bad + (d.bom ? 3 : 0));
            return d;
        }
        d.text = QString::fromUtf8(body);
        return d;
    }
    // GBK bytes are checked against GB18030's byte layout first so the error can name the
    // offending byte.
    const qsizetype bad = firstBadGb18030(bytes);
    if (bad >= 0) {
        if (endsInsideGb18030(bytes, bad)) cutMessage(d, bad);
        else d.error = badByteMessage(QStringLiteral("GBK"), bad);
        return d;
    }
    QStringDecoder dec("GB18030");
    d.text = dec.decode(bytes);
    // Catches what the layout check lets through but the codec refuses.
    if (dec.hasError()) d.error = QStringLiteral("文件不是有效的 GBK 文本。");
    return d;
}

bool SplitCsvRows(const QString &text, QChar sep, int maxFields, const std::function<bool(CsvRow &)> &onRow,
                  CsvTable *ends)
{
    // A quoted field may span at most this many line breaks before its quote is read as a plain
    // character.
    constexpr int kMaxQuotedLines = 20;
    const qsizetype n = text.size();
    const QChar *s = text.constData();
    qsizetype i = 0;
    // Counts physical lines, those inside quoted fields included, so row.line is the file line
    // each record starts on.
    int line = 1;
    CsvRow row;
    row.line = 1;
    QString field;
    bool rowHasContent = false;
    bool stopped = false;
    int fields = 0;
    // Fields past maxFields are still counted but not kept, and their text is not collected below.
    auto endField = [&] {
        // Fields right of the columns looked at are read past, not kept.
        if (fields++ < maxFields) row.fields << field;
        field.clear();
    };
    auto endRow = [&] {
        endField();
        // A line of nothing but separators and blanks is no record.
        bool any = false;
        for (const QString &f : row.fields)
            if (!f.trimmed().isEmpty()) { any = true; break; }
        // A quoted field marks the row as content, so a row like "","" still reaches the callback;
        // the callback returning false ends the whole split.
        if ((any || rowHasContent) && !onRow(row)) stopped = true;
        // The next row's line is set by the line-break step that follows.
        row = CsvRow();
        fields = 0;
        rowHasContent = false;
    };
    bool atFieldStart = true;
    while (i < n && !stopped) {
        const QChar c = s[i];
        if (atFieldStart && c == u'"') {
            // Try a quoted field; fall back to a literal one when the closing
            // quote is not followed by a separator or a line end.
            qsizetype j = i + 1;
            QString value;
            int lines = 0;
            bool closed = false;
            // A quoted field spans a few lines at most; a quote that does not
            // close within them is a plain character (and keeps a stray quote
            // from making the rest of the file one field).
            while (j < n && lines <= kMaxQuotedLines) {
                if (s[j] == u'"') {
                    // A doubled quote inside a quoted field is one quote character.
                    if (j + 1 < n && s[j + 1] == u'"') { value += u'"'; j += 2; continue; }
                    closed = true;
                    ++j;
                    break;
                }
                if (s[j] == u'\n') ++lines;
                value += s[j];
                ++j;
            }
            // Blanks and tabs after the closing quote are padding.
            qsizetype k = j;
            while (closed && k < n && (s[k] == u' ' || s[k] == u'\t')) ++k;
            // Example: "a"b closes at the second quote but is followed by b, so it is not clean
            // and the field is read literally from the opening quote as "a"b.
            const bool clean = closed && (k >= n || s[k] == sep || s[k] == u'\r' || s[k] == u'\n');
            if (clean) {
                field = value;
                // The lines crossed inside the quoted field are added; i stops at the separator or
                // line end so the steps below end the field or row.
                line += lines;
                i = k;
                atFieldStart = false;
                rowHasContent = true;
                continue;
            }
            // Flagged only when the text ran out with the quote still open, not when the line cap
            // stopped the search.
            if (!closed && j >= n && ends) ends->openQuote = true;
            // Literal: read on as an unquoted field from the opening quote.
        }
        // Reached for every character not taken as a quoted field; i was not moved, so a failed
        // quoted field is read from its opening quote.
        atFieldStart = false;
        if (c == sep) {
            endField();
            atFieldStart = true;
            ++i;
            continue;
        }
        if (c == u'\r' || c == u'\n') {
            endRow();
            // CR LF counts as one break.
            if (c == u'\r' && i + 1 < n && s[i + 1] == u'\n') ++i;
            ++i;
            ++line;
            row.line = line;
            atFieldStart = true;
            continue;
        }
        // Text of a field right of the columns looked at is not collected.
        if (fields < maxFields) field += c;
        ++i;
    }
    if (stopped) return false;
    // Text that does not end in a line break: the last record is unfinished
    // when it holds anything.
    if (!field.isEmpty() || !row.fields.isEmpty() || fields > 0) {
        if (ends) ends->endsWithBreak = false;
        endRow();
    }
    // The callback may have stopped on the final row, so stopped is checked again.
    return !stopped;
}

CsvTable SplitCsv(const QString &text, QChar sep)
{
    CsvTable t;
    // No field limit; passing the table lets the split record openQuote and endsWithBreak on it.
    SplitCsvRows(text, sep, std::numeric_limits<int>::max(), [&](CsvRow &row) {
        t.rows << std::move(row);
        return true;
    }, &t);
    return t;
}

QChar GuessSeparator(const QString &text)
{
    int commas = 0, tabs = 0, semis = 0, lines = 0;
    qsizetype start = 0;
    // Looks at the first 30 non-blank lines only, counting lines that hold each character, not how
    // often.
    while (start < text.size() && lines < 30) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) end = text.size();
        const QStringView l = QStringView(text).mid(start, end - start);
        if (!l.trimmed().isEmpty()) {
            ++lines;
            commas += l.count(u',') > 0;
            tabs += l.count(u'\t') > 0;
            semis += l.count(u';') > 0;
        }
        start = end + 1;
    }
    // Comma wins whenever any line has one, and tab wins over semicolon; a tab table whose only
    // comma sits in one note still gets ','.
    if (commas == 0 && tabs > 0) return u'\t';
    if (commas == 0 && semis > 0) return u';';
    return u',';
}

QString Clean(const QString &field, bool slashEmpty)
{
    qsizetype b = 0, e = field.size();
    // Padding: Unicode spaces, the ideographic space U+3000, U+FEFF and control characters below
    // 32.
    auto pad = [](QChar c) { return c.isSpace() || c == QChar(0x3000) || c == QChar(0xFEFF) || c.unicode() < 32; };
    while (b < e && pad(field[b])) ++b;
    while (e > b && pad(field[e - 1])) --e;
    QString t = field.mid(b, e - b);
    // A field that is only "/" reads as empty when slashEmpty is set.
    if (slashEmpty && t == QLatin1String("/")) t.clear();
    return t;
}

bool ParseAmount(const QString &text, Amount &out)
{
    QString t = Clean(text);
    // The currency named before or after the figure: only yuan is read.
    static const QRegularExpression code(QStringLiteral("^([A-Za-z]{3}|人民币)\\s*(.*)$|^(.*?)\\s*([A-Za-z]{3}|人民币)$"));
    // Letters at either end, unless the text ends in 元, mean a currency must be named: "CNY 12.50"
    // reads 12.50, "12.50 USD" is refused.
    if (!t.isEmpty() && (t.front().isLetter() || t.back().isLetter()) && t.back() != u'元') {
        const QRegularExpressionMatch m = code.match(t);
        if (!m.hasMatch()) return false;
        const QString cur = (m.captured(1).isEmpty() ? m.captured(4) : m.captured(1)).toUpper();
        if (cur != QLatin1String("CNY") && cur != QLatin1String("RMB") && cur != QStringLiteral("人民币")) return false;
        t = Clean(m.captured(1).isEmpty() ? m.captured(3) : m.captured(2));
    }
    bool negative = false;
    // Amounts in ASCII or full-width parentheses are negative.
    if ((t.startsWith(u'(') && t.endsWith(u')')) || (t.startsWith(QChar(0xFF08)) && t.endsWith(QChar(0xFF09)))) {
        negative = true;
        t = Clean(t.mid(1, t.size() - 2));
    }
    QString digits;
    digits.reserve(t.size());
    bool sign = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        // Currency signs ¥ and ￥, thousands commas, spaces and ideographic spaces are skipped
        // anywhere.
        if (c == u'¥' || c == QChar(0xFFE5) || c == u',' || c == u' ' || c == QChar(0x3000)) continue;
        // One sign, before any digit; '-' flips the sign, so "(-5)" reads as 5.
        if ((c == u'-' || c == u'+') && digits.isEmpty() && !sign) {
            sign = true;
            if (c == u'-') negative = !negative;
            continue;
        }
        // 元 is allowed only as the last character.
        if (c == u'元' && i == t.size() - 1) continue;
        if ((c >= u'0' && c <= u'9') || c == u'.') {
            digits += c;
            continue;
        }
        return false;
    }
    // Example: "-1,234.50元" leaves the digits "1234.50" and reads -1234.50; a lone "." is refused
    // here, other digit strings are left to Amount::parse.
    if (digits.isEmpty() || digits == QLatin1String(".")) return false;
    Amount a;
    if (!Amount::parse(digits, a)) return false;
    out = negative ? -a : a;
    return true;
}

QDateTime ParseDateTime(const QString &text, bool serialOk)
{
    const QString t = Clean(text);
    if (t.isEmpty()) return {};
    // The form every payment service writes, read without a pattern: it is
    // the one a bill of 100 000 lines repeats.
    if ((t.size() == 19 || t.size() == 10) && t[4] == u'-' && t[7] == u'-') {
        // -1 for any non-digit, which sends the text on to the patterns below.
        auto num = [&](int at, int len) {
            int v = 0;
            for (int i = at; i < at + len; ++i) {
                const QChar c = t[i];
                if (c < u'0' || c > u'9') return -1;
                v = v * 10 + (c.unicode() - u'0');
            }
            return v;
        };
        const int y = num(0, 4), mo = num(5, 2), d = num(8, 2);
        if (t.size() == 10 && y >= 0 && mo >= 0 && d >= 0) {
            const QDate date(y, mo, d);
            // A well-formed but impossible calendar date is refused without trying the patterns.
            return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
        }
        if (t.size() == 19 && t[10] == u' ' && t[13] == u':' && t[16] == u':') {
            const int h = num(11, 2), mi = num(14, 2), sec = num(17, 2);
            if (y >= 0 && mo >= 0 && d >= 0 && h >= 0 && mi >= 0 && sec >= 0) {
                const QDate date(y, mo, d);
                const QTime time(h, mi, sec);
                return date.isValid() && time.isValid() ? QDateTime(date, time) : QDateTime();
            }
        }
    }
    // Year first, parts split by -, /, . or 年月日, then an optional time with optional seconds and
    // fraction; the fraction is dropped.
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})[-/.年](\\d{1,2})[-/.月](\\d{1,2})日?(?:[ T]+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?(?:\\.\\d+)?)?$"));
    // Digits only: yyyyMMdd, then an optional hh:mm with optional seconds.
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(?:[ T]?(\\d{2}):?(\\d{2}):?(\\d{2})?)?$"));
    QRegularExpressionMatch m = re.match(t);
    if (!m.hasMatch()) m = compact.match(t);
    if (m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (!d.isValid()) return {};
        QTime tm(0, 0);
        if (!m.captured(4).isEmpty()) {
            tm = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
            if (!tm.isValid()) return {};
        }
        return QDateTime(d, tm);
    }
    // Spreadsheet serial numbers are read only when the caller allows them, as for cells of a
    // workbook.
    if (serialOk) {
        bool ok = false;
        const double serial = t.toDouble(&ok);
        // 1 January 1950 to 31 December 2099.
        if (ok && std::isfinite(serial) && serial >= 18264 && serial < 73051) {
            const QDateTime dt = SerialToDateTime(serial);
            // Spreadsheet times come as fractions of a day: round to the second.
            return QDateTime(dt.date(), QTime(0, 0)).addSecs(qint64(std::llround((serial - std::floor(serial)) * 86400.0)));
        }
    }
    return {};
}

namespace {

// The year of a date written without one: the statement's year or the year
// before, whichever is nearer to the statement's date.
QDate nearYear(int month, int day, const QDate &statementDate)
{
    // Without a statement date, today stands in.
    const QDate ref = statementDate.isValid() ? statementDate : Clock::today();
    const QDate same(ref.year(), month, day), before(ref.year() - 1, month, day);
    if (!same.isValid()) return before; // 29 February of a year without one
    if (!before.isValid()) return same;
    // Ties go to the statement's year; a line dated late December on a statement from early
    // January lands in the year before.
    return std::abs(same.daysTo(ref)) <= std::abs(before.daysTo(ref)) ? same : before;
}

} // namespace

QDateTime ParseDateOrdered(const QString &text, DateOrder order, const QDate &statementDate, bool serialOk)
{
    const QString t = Clean(text);
    // A year of four digits in front reads the same in every order.
    static const QRegularExpression yearFirst(QStringLiteral("^\\d{4}(?:[-/.年]|\\d{4})"));
    static const QRegularExpression separator(QStringLiteral("[-/.月]"));
    // The full reader is tried first when the order is year first, a four-digit year leads, or
    // there is no date separator (compact digits, serial numbers).
    if (order == DateOrder::YearFirst || yearFirst.match(t).hasMatch() || !t.contains(separator)) {
        const QDateTime full = ParseDateTime(t, serialOk);
        if (full.isValid()) return full;
    }
    // Numbers of the date, then an optional time.
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{1,4})[-/.年月](\\d{1,2})(?:[-/.月日](\\d{1,4}))?[日]?(?:[ T]+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?$"));
    const QRegularExpressionMatch m = re.match(t);
    if (!m.hasMatch()) return {};
    const int a = m.captured(1).toInt(), b = m.captured(2).toInt();
    const bool hasYear = !m.captured(3).isEmpty();
    int year = 0, month = 0, day = 0;
    if (!hasYear) {
        // Without a third number, the first must be at most two digits: only month and day were
        // written.
        if (m.captured(1).size() > 2) return {};
        month = order == DateOrder::DayFirst ? b : a;
        day = order == DateOrder::DayFirst ? a : b;
    } else {
        const int c = m.captured(3).toInt();
        // A four-digit first number is the year in every order.
        if (m.captured(1).size() == 4) {
            year = a, month = b, day = c;
        } else if (order == DateOrder::YearFirst) {
            // Two-digit year first: 24-03-05.
            year = a, month = b, day = c;
            // A two-digit year first needs a day of at most two digits.
            if (m.captured(1).size() != 2 || m.captured(3).size() > 2) return {};
        } else {
            year = c;
            month = order == DateOrder::DayFirst ? b : a;
            day = order == DateOrder::DayFirst ? a : b;
            // A year written last must have two or four digits.
            if (m.captured(3).size() != 2 && m.captured(3).size() != 4) return {};
        }
        // Two-digit years fall in the 2000s: 24 becomes 2024.
        if (year < 100) year += 2000;
    }
    QDate date;
    if (hasYear) date = QDate(year, month, day);
    else if (month >= 1 && month <= 12 && day >= 1 && day <= 31) date = nearYear(month, day, statementDate);
    if (!date.isValid()) return {};
    QTime time(0, 0);
    if (!m.captured(4).isEmpty()) {
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
        if (!time.isValid()) return {};
    }
    return QDateTime(date, time);
}

} // namespace billtext
