/*
 * Formats doubles and fixed-point amounts with a display pattern. Each value is first turned into
 * an exact decimal digit string, and all rounding then works on those digits, so a half is seen
 * exactly. format picks the pattern section for the value. parseSection reads that section's
 * placeholders, roundTo rounds the digits, and render pads, groups and wraps the result.
 */
#include "NumberFormat.h"

#include <QStringList>

#include <cmath>

namespace {

// An exact decimal: digits of the integer part and of the fraction.
struct Decimal {
    bool negative = false;
    QString whole; // no leading zeros; empty for 0
    QString frac;  // any number of digits
    bool isZero() const
    {
        // A zero may still carry a fraction of zeros such as "0000", so every digit is checked.
        for (QChar c : whole) if (c != u'0') return false;
        for (QChar c : frac) if (c != u'0') return false;
        return true;
    }
};

Decimal fromDouble(double v)
{
    Decimal d;
    if (!std::isfinite(v) || v == 0) return d;
    d.negative = v < 0;
    // 15 significant digits, as a double holds them reliably: 1.005 formats as
    // 1.01 with two decimals, the way a user reading "1.005" expects.
    const QString e = QString::number(std::fabs(v), 'e', 14); // d.dddddddddddddde±XX
    // Example: 0.0123 gives "1.23000000000000e-02", so the exponent is -2 and pointAt is -1. The
    // fraction becomes "0" plus the fifteen digits. Trailing zeros stay here and render trims
    // them.
    const int ePos = e.indexOf(u'e');
    QString digits = e.left(ePos);
    digits.remove(u'.');
    const int exp = e.mid(ePos + 1).toInt();
    const int pointAt = exp + 1; // digits before the decimal point
    if (pointAt <= 0) {
        d.frac = QString(-pointAt, u'0') + digits;
    } else if (pointAt >= digits.size()) {
        // Exponents past the fifteen digits pad the whole part with zeros: 1e20 gives "1" followed
        // by twenty zeros.
        d.whole = digits + QString(pointAt - digits.size(), u'0');
    } else {
        d.whole = digits.left(pointAt);
        d.frac = digits.mid(pointAt);
    }
    while (d.whole.startsWith(u'0')) d.whole.remove(0, 1);
    return d;
}

Decimal fromAmount(Amount a)
{
    Decimal d;
    const int64_t u = a.units();
    d.negative = u < 0;
    const uint64_t abs = d.negative ? uint64_t(0) - uint64_t(u) : uint64_t(u);
    d.whole = QString::number(abs / Amount::kScale);
    // The whole part is kept empty for zero, matching fromDouble.
    if (d.whole == QLatin1String("0")) d.whole.clear();
    // The fraction always has exactly four digits.
    d.frac = QStringLiteral("%1").arg(abs % Amount::kScale, 4, 10, QLatin1Char('0'));
    return d;
}

// Rounds to `places` decimals in place.
void roundTo(Decimal &d, int places, Rounding mode)
{
    // Nothing to round when there are no more digits than places; render pads any missing ones.
    if (d.frac.size() <= places) return;
    const QString rest = d.frac.mid(places);
    d.frac.truncate(places);
    bool up = false;
    if (rest[0] > u'5') up = true;
    else if (rest[0] == u'5') {
        bool beyond = false;
        for (int i = 1; i < rest.size(); ++i) beyond = beyond || rest[i] != u'0';
        // With HalfToEven, an exact half looks at the last kept digit. 2.5 to no places keeps "2",
        // but 3.5 becomes 4; HalfAwayFromZero makes both go up.
        if (beyond || mode == Rounding::HalfAwayFromZero) up = true;
        else {
            const QString all = d.whole + d.frac;
            // Whole and fraction are both empty only for zero, whose last digit counts as 0
            // (even).
            const int last = all.isEmpty() ? 0 : all.back().unicode() - u'0';
            up = last % 2 == 1;
        }
    }
    if (!up) return;
    QString all = d.whole + d.frac;
    int i = all.size() - 1;
    while (i >= 0 && all[i] == u'9') all[i--] = u'0';
    if (i >= 0) all[i] = QChar(all[i].unicode() + 1);
    else all.prepend(u'1');
    const int wholeLen = all.size() - places;
    d.whole = all.left(wholeLen);
    d.frac = all.mid(wholeLen);
    while (d.whole.startsWith(u'0')) d.whole.remove(0, 1);
}

struct Section {
    QString prefix, suffix;
    bool thousands = false;
    int minWhole = 0;
    int maxFrac = 0, minFrac = 0;
};

Section parseSection(const QString &s)
{
    Section sec;
    // Prefix and suffix are everything before the first and after the last placeholder: "(0.0000)"
    // gives "(" and ")".
    auto isPlaceholder = [](QChar c) { return c == u'0' || c == u'#' || c == u',' || c == u'.'; };
    int b = 0;
    while (b < s.size() && !isPlaceholder(s[b])) ++b;
    int e = s.size();
    while (e > b && !isPlaceholder(s[e - 1])) --e;
    sec.prefix = s.left(b);
    sec.suffix = s.mid(e);
    const QString body = s.mid(b, e - b);
    const int point = body.indexOf(u'.');
    const QString wholePart = point < 0 ? body : body.left(point);
    const QString fracPart = point < 0 ? QString() : body.mid(point + 1);
    sec.thousands = wholePart.contains(u',');
    // Only zeros in the whole part count, so ",#0" asks for one digit and thousands separators.
    sec.minWhole = int(wholePart.count(u'0'));
    for (QChar c : fracPart) {
        // A "0" makes every fraction place up to it compulsory: ".00##" shows at least two and at
        // most four decimals.
        if (c == u'0') { ++sec.maxFrac; sec.minFrac = sec.maxFrac; }
        else if (c == u'#') ++sec.maxFrac;
    }
    return sec;
}

QString render(Decimal d, const Section &sec, Rounding mode)
{
    roundTo(d, sec.maxFrac, mode);
    QString whole = d.whole;
    while (whole.size() < sec.minWhole) whole.prepend(u'0');
    if (sec.thousands && whole.size() > 3) {
        // Separators are put in from the right every three digits: "1234567" gives "1,234,567".
        for (int i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, u',');
    }
    QString frac = d.frac.left(sec.maxFrac);
    while (frac.size() < sec.maxFrac) frac += u'0';
    while (frac.size() > sec.minFrac && frac.endsWith(u'0')) frac.chop(1);
    QString out = whole;
    if (!frac.isEmpty()) out += u'.' + frac;
    return sec.prefix + out + sec.suffix;
}

QString format(Decimal d, const QString &pattern, Rounding mode)
{
    // split always returns at least one element, so sections[0] exists even for an empty pattern.
    const QStringList sections = pattern.split(u';');
    const Section positive = parseSection(sections[0]);
    // The section is picked on the value as it will be shown.
    Decimal rounded = d;
    // Rounds with the positive section's places to choose a section. -0.004 under ",0.00" counts
    // as zero, so it uses the zero section or shows "0.00" with no minus sign.
    roundTo(rounded, positive.maxFrac, mode);
    if (rounded.isZero()) {
        if (sections.size() >= 3) return render(Decimal{}, parseSection(sections[2]), mode);
        d.negative = false;
    }
    // The negative section replaces the minus sign; any sign, such as parentheses, comes from its
    // own text.
    if (d.negative && sections.size() >= 2) {
        d.negative = false;
        return render(d, parseSection(sections[1]), mode);
    }
    const QString text = render(d, positive, mode);
    // With one section the minus sign goes in front of the prefix too.
    return d.negative ? u'-' + text : text;
}

} // namespace

QString FormatNumber(double value, const QString &pattern, Rounding rounding)
{
    return format(fromDouble(value), pattern, rounding);
}

QString FormatAmount(Amount value, const QString &pattern, Rounding rounding)
{
    return format(fromAmount(value), pattern, rounding);
}
