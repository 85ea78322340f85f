#include "FundArithmetic.h"

#include <QByteArray>

namespace {
using i128 = __int128;

i128 pow10(int n)
{
    i128 r = 1;
    while (n-- > 0) r *= 10;
    return r;
}

bool mul(i128 a, i128 b, i128 &out) { return !__builtin_mul_overflow(a, b, &out); }

enum class Half { Even, AwayFromZero };

// num ÷ den rounded to a whole number; den must not be 0.
i128 divRound(i128 num, i128 den, Half half)
{
    if (den < 0) {
        num = -num;
        den = -den;
    }
    const bool negative = num < 0;
    const i128 a = negative ? -num : num;
    i128 q = a / den;
    const i128 r = a % den;
    const i128 twice = r * 2;
    if (twice > den || (twice == den && (half == Half::AwayFromZero || q % 2 == 1))) ++q;
    return negative ? -q : q;
}

bool fitsAmount(i128 v) { return v >= INT64_MIN && v <= INT64_MAX; }
} // namespace

bool ParseExactDecimal(QStringView text, ExactDecimal &out)
{
    const QStringView t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (!t.isEmpty() && (t[0] == u'-' || t[0] == u'+')) {
        negative = t[0] == u'-';
        ++i;
    }
    i128 m = 0;
    int scale = 0, digits = 0, significant = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9') return false;
        ++digits;
        if (m != 0 || c != u'0') ++significant;
        if (significant > 30) return false;
        m = m * 10 + (c.unicode() - u'0');
        // A decimal with more places than any amount or rate has is refused,
        // so the powers of ten taken of the scale stay in range.
        if (point && ++scale > 30) return false;
    }
    if (digits == 0) return false;
    out.mantissa = negative ? -m : m;
    out.scale = scale;
    return true;
}

bool ParseDecimalDouble(QStringView text, double &out)
{
    ExactDecimal d;
    if (!ParseExactDecimal(text, d)) return false;
    bool ok = false;
    out = text.trimmed().toString().toDouble(&ok);
    return ok;
}

bool DecimalToUnits(const ExactDecimal &d, qint64 &units)
{
    i128 v;
    if (d.scale <= 4) {
        if (!mul(d.mantissa, pow10(4 - d.scale), v)) return false;
    } else {
        v = divRound(d.mantissa, pow10(d.scale - 4), Half::AwayFromZero);
    }
    if (!fitsAmount(v)) return false;
    units = qint64(v);
    return true;
}

namespace FundArithmetic {

// The ratio r (in per cent) as p ÷ 10^s; ratios are read from a box of at
// most 12 characters, so anything longer is refused before it can overflow.
// A fee is a share of the money, 0 to 100 %: beyond it a redemption would
// pay out less than nothing and a purchase buy more than the money.
static bool ratioParts(const ExactDecimal &ratio, i128 &p, i128 &tenS)
{
    if (!FeeRatioInRange(ratio)) return false;
    p = ratio.mantissa;
    tenS = pow10(ratio.scale);
    return true;
}

bool FeeRatioInRange(const ExactDecimal &ratio)
{
    if (ratio.scale > 12 || ratio.mantissa > pow10(14) || ratio.mantissa < -pow10(14)) return false;
    return ratio.mantissa >= 0 && ratio.mantissa <= 100 * pow10(ratio.scale);
}

Refusal PurchaseShares(Amount money, Amount nav, const ExactDecimal &ratio, bool frontEnd, Amount &shares)
{
    if (nav.units() == 0) return Refusal::NavZero;
    i128 p, tenS;
    if (!ratioParts(ratio, p, tenS)) return Refusal::RatioOutOfRange;
    // Units of ten-thousandths: shares×10^4 = Mu × 10^4 ÷ ((1 + r/100) × Nu),
    // with 1 + r/100 = (10^(s+2) + p) ÷ 10^(s+2).
    i128 num = money.units(), den = nav.units();
    if (!mul(num, 10000, num)) return Refusal::TooLarge;
    if (frontEnd) {
        const i128 base = tenS * 100;
        if (base + p <= 0) return Refusal::RatioOutOfRange;
        if (!mul(num, base, num) || !mul(den, base + p, den)) return Refusal::TooLarge;
    }
    const i128 q = divRound(num, den, Half::Even);
    if (!fitsAmount(q)) return Refusal::TooLarge;
    shares = Amount::fromUnits(qint64(q));
    return Refusal::None;
}

Refusal VeloraSaving(Amount money, const ExactDecimal &ratio, Amount &saving)
{
    i128 p, tenS;
    if (!ratioParts(ratio, p, tenS)) return Refusal::RatioOutOfRange;
    // r/100 − 0.006 = (10p − 6·10^s) ÷ 10^(s+3); r/100 + 1 = (10^(s+2) + p) ÷ 10^(s+2).
    // In fen: Mu × (10p − 6·10^s) ÷ (10^3 × (10^(s+2) + p)).
    const i128 base = tenS * 100;
    if (base + p <= 0) return Refusal::RatioOutOfRange;
    i128 num;
    if (!mul(i128(money.units()), 10 * p - 6 * tenS, num)) return Refusal::TooLarge;
    const i128 fen = divRound(num, 1000 * (base + p), Half::AwayFromZero);
    if (!fitsAmount(fen) || fen > INT64_MAX / 100 || fen < INT64_MIN / 100) return Refusal::TooLarge;
    saving = Amount::fromFen(qint64(fen));
    return Refusal::None;
}

Refusal RedemptionMoney(Amount shares, Amount nav, const ExactDecimal &ratio, Amount &money)
{
    i128 p, tenS;
    if (!ratioParts(ratio, p, tenS)) return Refusal::RatioOutOfRange;
    // money×10^4 = Su × Nu × (10^(s+2) − p) ÷ (10^4 × 10^(s+2)).
    const i128 base = tenS * 100;
    i128 num;
    if (!mul(i128(shares.units()), i128(nav.units()), num) || !mul(num, base - p, num)) return Refusal::TooLarge;
    const i128 q = divRound(num, 10000 * base, Half::Even);
    if (!fitsAmount(q)) return Refusal::TooLarge;
    money = Amount::fromUnits(qint64(q));
    return Refusal::None;
}

Amount ToFen(Amount a)
{
    return Amount::fromFen(qint64(divRound(a.units(), 100, Half::AwayFromZero)));
}

} // namespace FundArithmetic
