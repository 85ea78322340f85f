#include "CsvExport.h"

#include "ResultSet.h"
#include "StoreGrid.h"
#include "settings/VeloraError.h"

#include <QSaveFile>
#include <QStringEncoder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// GBK bytes for every character of the Basic Multilingual Plane, built once
// from Qt's GB18030 encoder. A million ledger rows hold millions of short
// Chinese texts; looking each character up keeps the export close to the
// speed of writing plain bytes, where one encoder call per cell would not.
struct Gb18030Table {
    // Up to 4 bytes per character, the count in len.
    std::vector<uint32_t> bytes = std::vector<uint32_t>(0x10000);
    std::vector<uint8_t> len = std::vector<uint8_t>(0x10000);
    bool ok = false;

    Gb18030Table()
    {
        QString all;
        all.reserve(0x10000);
        for (uint cp = 0x80; cp <= 0xFFFF; ++cp)
            if (cp < 0xD800 || cp > 0xDFFF) all.append(QChar(char16_t(cp)));
        QStringEncoder enc("GB18030");
        const QByteArray out = enc.encode(all);
        if (enc.hasError()) return;
        // GB18030 sequences delimit themselves: one byte below 0x80, four when
        // the second byte is a digit 0x30-0x39, two otherwise.
        qsizetype at = 0;
        for (uint cp = 0x80; cp <= 0xFFFF; ++cp) {
            if (cp >= 0xD800 && cp <= 0xDFFF) continue;
            if (at >= out.size()) return;
            const uchar b0 = uchar(out[at]);
            int n = 1;
            if (b0 >= 0x81 && at + 1 < out.size()) {
                const uchar b1 = uchar(out[at + 1]);
                n = (b1 >= 0x30 && b1 <= 0x39) ? 4 : 2;
            }
            if (at + n > out.size()) return;
            uint32_t packed = 0;
            for (int i = 0; i < n; ++i) packed |= uint32_t(uchar(out[at + i])) << (8 * i);
            bytes[cp] = packed;
            len[cp] = uint8_t(n);
            at += n;
        }
        ok = at == out.size();
    }
};

const Gb18030Table &table()
{
    static const Gb18030Table t;
    return t;
}

// Decodes one UTF-8 character at p (n bytes left); U+FFFD for a broken sequence.
char32_t decodeUtf8(const unsigned char *p, size_t n, size_t &used)
{
    const unsigned char c = p[0];
    auto cont = [&](size_t i) { return i < n && (p[i] & 0xC0) == 0x80; };
    if (c < 0xE0 && c >= 0xC2 && cont(1)) {
        used = 2;
        return char32_t((c & 0x1F) << 6 | (p[1] & 0x3F));
    }
    if (c >= 0xE0 && c < 0xF0 && cont(1) && cont(2)) {
        used = 3;
        const char32_t cp = char32_t((c & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
        if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) return cp;
    } else if (c >= 0xF0 && c < 0xF5 && cont(1) && cont(2) && cont(3)) {
        used = 4;
        const char32_t cp = char32_t((c & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F));
        if (cp >= 0x10000 && cp <= 0x10FFFF) return cp;
    }
    used = 1;
    return 0xFFFD;
}

void appendChar(std::string &out, char32_t cp)
{
    const Gb18030Table &t = table();
    if (cp <= 0xFFFF && t.ok && t.len[cp]) {
        const uint32_t b = t.bytes[cp];
        for (int i = 0; i < t.len[cp]; ++i) out.push_back(char((b >> (8 * i)) & 0xFF));
        return;
    }
    // Characters beyond the table (outside the BMP): the encoder itself.
    QStringEncoder enc("GB18030");
    const QByteArray b = enc.encode(QString::fromUcs4(&cp, 1));
    out.append(b.constData(), size_t(b.size()));
}

bool looksLikeFormula(std::string_view v)
{
    if (v.empty()) return false;
    // A tab or a carriage return first moves a spreadsheet to the next cell,
    // where what follows may run.
    if (v.front() == '\t' || v.front() == '\r') return true;
    // Blanks, ASCII or the ideographic space U+3000, before the sign.
    size_t i = 0;
    while (i < v.size()) {
        if (v[i] == ' ') ++i;
        else if (v.substr(i, 3) == "\xE3\x80\x80") i += 3;
        else break;
    }
    if (i >= v.size()) return false;
    const char c = v[i];
    if (c == '=' || c == '+' || c == '-' || c == '@') {
        bool number = false;
        QString::fromUtf8(v.data(), qsizetype(v.size())).trimmed().toDouble(&number);
        return !number;
    }
    // The full-width forms ＝ ＋ － ＠ (U+FF1D, U+FF0B, U+FF0D, U+FF20), which
    // some spreadsheets read as their ASCII twins.
    if (v.size() - i >= 3 && uchar(v[i]) == 0xEF && uchar(v[i + 1]) == 0xBC) {
        const uchar last = uchar(v[i + 2]);
        return last == 0x9D || last == 0x8B || last == 0x8D || last == 0xA0;
    }
    return false;
}

// "value", with quotes doubled and the text in GB18030.
void appendText(std::string &out, std::string_view utf8, bool guardFormula)
{
    out.push_back('"');
    if (guardFormula && looksLikeFormula(utf8)) out.push_back('\'');
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        // Runs of plain ASCII go across in one piece.
        size_t j = i;
        while (j < n && p[j] < 0x80 && p[j] != '"') ++j;
        if (j > i) out.append(utf8.data() + i, j - i);
        i = j;
        if (i >= n) break;
        if (p[i] == '"') {
            out.append("\"\"", 2);
            ++i;
            continue;
        }
        size_t used = 1;
        appendChar(out, decodeUtf8(p + i, n - i, used));
        i += used;
    }
    out.append("\",", 2);
}

void appendPlainNumber(std::string &out, double v)
{
    char buf[400];
    if (v == 0 || !std::isfinite(v)) {
        out.append(v == 0 ? "0" : "", v == 0 ? 1 : 0);
        return;
    }
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    std::string_view s(buf, size_t(r.ptr - buf));
    if (s.find('e') != std::string_view::npos) {
        // No exponent: as many decimals as the 15 significant digits need,
        // then trailing zeros dropped.
        const int exponent = int(std::floor(std::log10(std::fabs(v))));
        const int decimals = std::clamp(14 - exponent, 0, 340);
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
        s = std::string_view(buf, size_t(r.ptr - buf));
        if (s.find('.') != std::string_view::npos) {
            while (!s.empty() && s.back() == '0') s.remove_suffix(1);
            if (!s.empty() && s.back() == '.') s.remove_suffix(1);
        }
    }
    out.append(s.data(), s.size());
}

} // namespace

QString PlainNumberText(double value)
{
    std::string s;
    appendPlainNumber(s, value);
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

void WriteGridCsv(const StoreGrid &grid, const std::vector<int> &columns, const QString &path)
{
    const QString error = QStringLiteral("Unable to write to %1").arg(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw VeloraError(error);

    std::string out;
    constexpr size_t kFlushAt = size_t(4) << 20;
    out.reserve(kFlushAt + 65536);
    auto flush = [&] {
        if (out.empty()) return;
        if (file.write(out.data(), qint64(out.size())) != qint64(out.size())) throw VeloraError(error);
        out.clear();
    };

    for (int col : columns) {
        const QByteArray heading = grid.column(col).heading.toUtf8();
        appendText(out, std::string_view(heading.constData(), size_t(heading.size())), false);
    }
    out.append("\r\n", 2);

    const std::shared_ptr<const ResultSet> rows = grid.rows();
    const int n = rows ? grid.rowCount() : 0;
    char num[32];
    for (int r = 0; r < n; ++r) {
        const int src = grid.sourceRow(r);
        for (int col : columns) {
            switch (rows->type(src, col)) {
            case ResultSet::Text: appendText(out, rows->textBytes(src, col), true); break;
            case ResultSet::Integer: {
                const auto res = std::to_chars(num, num + sizeof num, rows->integer(src, col));
                out.push_back('"');
                out.append(num, size_t(res.ptr - num));
                out.append("\",", 2);
                break;
            }
            case ResultSet::Float:
                out.push_back('"');
                appendPlainNumber(out, rows->number(src, col));
                out.append("\",", 2);
                break;
            default: out.append("\"\",", 3); break;
            }
        }
        out.append("\r\n", 2);
        if (out.size() >= kFlushAt) flush();
    }
    flush();
    if (!file.commit()) throw VeloraError(error);
}
