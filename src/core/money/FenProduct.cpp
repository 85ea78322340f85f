#include "FenProduct.h"

#include <QString>

#include <cmath>

namespace {

// A number as an integer and a count of decimals (value = digits / 10^decimals),
// taken from its shortest decimal form with 15 significant digits.
struct Decimal {
    __int128 digits = 0;
    int decimals = 0;
};

Decimal decimalOf(double v)
{
    Decimal d;
    if (v == 0 || !std::isfinite(v)) return d;
    const QString t = QString::number(v, 'e', 14); // "-d.dddddddddddddde+XX"
    const qsizetype e = t.indexOf(u'e');
    int exponent = t.mid(e + 1).toInt();
    QString mantissa = t.left(e);
    const bool negative = mantissa.startsWith(u'-');
    if (negative) mantissa.remove(0, 1);
    mantissa.remove(u'.');
    while (mantissa.size() > 1 && mantissa.endsWith(u'0')) mantissa.chop(1);
    // digits d0.d1d2… × 10^exponent = mantissa × 10^(exponent − (size − 1))
    int scale = int(mantissa.size()) - 1 - exponent;
    for (QChar c : mantissa) d.digits = d.digits * 10 + (c.unicode() - u'0');
    // A whole number with trailing zeros taken off: put them back.
    while (scale < 0) {
        d.digits *= 10;
        ++scale;
    }
    d.decimals = scale;
    if (negative) d.digits = -d.digits;
    return d;
}

} // namespace

double FenProduct(double a, double b)
{
    const Decimal x = decimalOf(a), y = decimalOf(b);
    if (x.digits == 0 || y.digits == 0) return 0;
    __int128 p = x.digits * y.digits;
    int decimals = x.decimals + y.decimals;
    const bool negative = p < 0;
    if (negative) p = -p;
    // Far more decimals than a number box holds: the digits beyond 36 places
    // are far below a fen and are let go so the divisor fits.
    while (decimals > 38) {
        p /= 10;
        --decimals;
    }
    __int128 fen;
    if (decimals <= 2) {
        fen = p;
        for (int i = decimals; i < 2; ++i) fen *= 10;
    } else {
        __int128 divisor = 1;
        for (int i = 2; i < decimals; ++i) divisor *= 10;
        fen = p / divisor;
        // Half a fen or more goes up, whatever the sign (half away from zero).
        if ((p % divisor) * 2 >= divisor) ++fen;
    }
    const double shown = double(int64_t(fen)) / 100.0;
    return negative ? -shown : shown;
}
