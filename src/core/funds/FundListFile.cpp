#include "FundListFile.h"

#include "FundArithmetic.h"

#include <QStringDecoder>
#include <QStringEncoder>

QList<QByteArray> SplitFileLines(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') continue;
        lines << bytes.mid(start, i - start);
        if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < n) lines << bytes.mid(start);
    return lines;
}

QString CutToGbkBytes(const QString &text, int maxBytes)
{
    // Most names fit: one encoding of the whole text says so. Only a name
    // that is too long is measured character by character.
    thread_local QStringEncoder gbk("GB18030", QStringEncoder::Flag::Stateless);
    if (text.size() * 4 <= maxBytes) return text;
    if (QByteArray(gbk.encode(text)).size() <= maxBytes) return text;
    int used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        // A surrogate pair is one character and is kept or left out whole.
        const qsizetype len = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const int bytes = text[i].unicode() < 0x80 ? 1 : int(QByteArray(gbk.encode(QStringView(text).mid(i, len))).size());
        if (used + bytes > maxBytes) break;
        used += bytes;
        i += len;
    }
    return text.left(i);
}

namespace {
// The k-th (from 1) run of bytes that holds no ';'.
QByteArrayView field(QByteArrayView line, int k)
{
    qsizetype p = 0;
    int count = 0;
    const qsizetype n = line.size();
    while (p < n) {
        while (p < n && line[p] == ';') ++p;
        if (p >= n) break;
        const qsizetype start = p;
        while (p < n && line[p] != ';') ++p;
        if (++count == k) return line.sliced(start, p - start);
    }
    return {};
}

// A field in the local code page; plain ASCII (codes, NAVs, returns) needs no decoder.
QString localText(QByteArrayView bytes)
{
    bool ascii = true;
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) return QString::fromLatin1(bytes);
    thread_local QStringDecoder local("GB18030", QStringDecoder::Flag::Stateless);
    return local.decode(bytes);
}

// The text without its first `head` and last `tail` characters.
QString inner(const QString &s, int head, int tail)
{
    if (s.size() <= head + tail) return {};
    return s.mid(head, s.size() - head - tail);
}
} // namespace

bool ParseFundListLine(QByteArrayView line, TRFundlist &out, QString *error)
{
    out = TRFundlist{};
    // Code, NAV and return are in the local code page; the name comes in UTF-8.
    out.FundCode = localText(field(line, 1)).mid(1, 6);
    const QString name = QString::fromUtf8(field(line, 2));
    out.FundName = CutToGbkBytes(inner(name, 1, 1), 100);
    const QString netText = inner(localText(field(line, 3)), 1, 1);
    if (!ParseDecimalDouble(netText, out.FundNet)) {
        out.FundNet = 0;
        if (error) *error = QStringLiteral("基金净值“%1”不是有效的数字").arg(netText);
        return false;
    }
    out.FundReturn = inner(localText(field(line, 4)), 1, 2);
    return true;
}

FundListParse ParseFundList(const QByteArray &bytes)
{
    FundListParse r;
    const QList<QByteArray> lines = SplitFileLines(bytes);
    r.entries.resize(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString why;
        if (!ParseFundListLine(lines[i], r.entries[i], &why)) {
            r.complete = false;
            r.errorLine = int(i + 1);
            r.error = QStringLiteral("第%1行：%2").arg(i + 1).arg(why);
            break;
        }
    }
    return r;
}

bool IsWholeFundList(const QByteArray &bytes)
{
    // An empty body is no list: it would empty the list held without a word.
    if (SplitFileLines(bytes).isEmpty()) return false;
    if (!ParseFundList(bytes).complete) return false;
    for (const QByteArray &line : SplitFileLines(bytes)) {
        for (int k = 1; k <= 4; ++k) {
            const QByteArrayView f = field(line, k);
            if (f.size() < 2 || !f.startsWith('"') || !f.endsWith('"')) return false;
        }
    }
    return true;
}
