/*
 * Whitespace trimming, word splitting and digit filtering on QString, where a blank is any code
 * from 0 to 32, so a no-break space is kept.
 */
#include "TextHelpers.h"

namespace {
bool isBlank(QChar c) { return c.unicode() <= 32; }
}

QString TrimLeading(const QString &text)
{
    int b = 0;
    while (b < text.size() && isBlank(text[b])) ++b;
    return text.mid(b);
}

QString TrimTrailing(const QString &text)
{
    int e = text.size();
    while (e > 0 && isBlank(text[e - 1])) --e;
    return text.left(e);
}

QString TrimBoth(const QString &text) { return TrimLeading(TrimTrailing(text)); }

// Skips a separator run, counts the next run as word k and returns it once k reaches n; an n below
// 1 never matches, so GetWord(2, "a,,b", ",") gives "b" and GetWord(0, …) gives empty.
QString GetWord(int n, const QString &text, const QString &separators)
{
    int p = 0, k = 0;
    const int len = text.size();
    while (p < len) {
        while (p < len && separators.contains(text[p])) ++p;
        if (p >= len) break;
        ++k;
        const int start = p;
        while (p < len && !separators.contains(text[p])) ++p;
        if (k == n) return text.mid(start, p - start);
    }
    return {};
}

int CountWords(const QString &text, const QString &separators)
{
    int p = 0, k = 0;
    const int len = text.size();
    while (p < len) {
        while (p < len && separators.contains(text[p])) ++p;
        if (p >= len) break;
        ++k;
        while (p < len && !separators.contains(text[p])) ++p;
    }
    return k;
}

QString KeepDigits(const QString &text)
{
    if (TrimBoth(text).isEmpty()) return {};
    QString out;
    // Only ASCII 0 to 9 are kept: "a1-2b3" gives "123".
    for (QChar c : text)
        if (c >= u'0' && c <= u'9') out += c;
    return out;
}
