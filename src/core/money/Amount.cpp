/*
 * Converts amounts between ten-thousandth units and doubles or decimal text. parse builds the unit
 * count digit by digit from the text, with no floating point, and toPlainText writes the units
 * back as decimal text. The two do not match exactly: parse rounds at the fifth decimal, and
 * toPlainText drops trailing zeros.
 */
#include "Amount.h"

#include <cmath>

Amount Amount::fromDouble(double value)
{
    // NaN and infinities give a zero amount.
    if (!std::isfinite(value)) return {};
    return fromUnits(std::llround(value * double(kScale)));
}

bool Amount::parse(const QString &text, Amount &out)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    int i = 0;
    bool negative = false;
    if (t[0] == u'-' || t[0] == u'+') {
        negative = t[0] == u'-';
        ++i;
    }
    int64_t whole = 0, frac = 0;
    int fracDigits = 0, digits = 0;
    bool point = false, roundUp = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9') return false;
        const int d = c.unicode() - u'0';
        ++digits;
        if (!point) {
            if (whole > (INT64_MAX / kScale) / 10) return false;
            whole = whole * 10 + d;
        } else if (fracDigits < 4) {
            frac = frac * 10 + d;
            ++fracDigits;
        } else if (fracDigits == 4) {
            roundUp = d >= 5;
            ++fracDigits;
        }
    }
    // A sign or a point alone, such as "-" or ".", holds no digit and is refused.
    if (digits == 0) return false;
    // Pads short fractions to four places: "1.5" has frac 5 and becomes 5000, so 15000 units.
    for (int k = std::min(fracDigits, 4); k < 4; ++k) frac *= 10;
    int64_t units = whole * kScale + frac + (roundUp ? 1 : 0);
    // The sign is applied after rounding, so "-0.12345" gives -1235 units (half away from zero).
    out = fromUnits(negative ? -units : units);
    return true;
}

QString Amount::toPlainText() const
{
    const bool negative = m_units < 0;
    // Negates in unsigned arithmetic so the most negative count still has a magnitude.
    const uint64_t abs = negative ? uint64_t(0) - uint64_t(m_units) : uint64_t(m_units);
    QString s = QString::number(abs / kScale);
    uint64_t frac = abs % kScale;
    if (frac) {
        // Four digits with leading zeros: 5 units gives "0005", so 1.0005 prints as "1.0005".
        QString f = QStringLiteral("%1").arg(frac, 4, 10, QLatin1Char('0'));
        while (f.endsWith(u'0')) f.chop(1);
        s += u'.' + f;
    }
    return negative ? u'-' + s : s;
}
