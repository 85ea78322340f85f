#pragma once
#include "money/Amount.h"

#include <QString>
#include <QStringView>

/// An exact decimal number: mantissa ÷ 10^scale. Fee ratios and the NAV
/// texts of the fund server are read into it so that the fund arithmetic
/// works on the digits the user typed, not on their nearest binary fractions.
struct ExactDecimal {
    __int128 mantissa = 0;
    int scale = 0;
};

/// Reads a plain decimal number: an optional sign, digits with at most one
/// decimal point, blanks around it allowed ("1.5", "-0.25", " 2 ", ".5").
/// No exponent, no separators; at most 30 digits. False for any other text.
bool ParseExactDecimal(QStringView text, ExactDecimal &out);
/// The same check, giving the nearest double (for values only shown).
bool ParseDecimalDouble(QStringView text, double &out);
/// The decimal rounded to four places, halves away from zero, as a count of
/// ten-thousandths; false when it does not fit in 64 bits.
bool DecimalToUnits(const ExactDecimal &d, qint64 &units);

/// Fee arithmetic of fund purchases and redemptions. Amounts, NAVs and shares
/// are fixed-point amounts (ten-thousandths); the fee ratio r is in per cent.
/// Every result is computed exactly and rounded once, as stated.
namespace FundArithmetic {

/// Why a computation gives no result.
enum class Refusal { None, RatioOutOfRange, NavZero, TooLarge };

/// True for a fee ratio of 0 to 100 (per cent) with at most 12 decimals;
/// every computation refuses any other ratio.
bool FeeRatioInRange(const ExactDecimal &ratio);

/// Shares bought for `money` at `nav`: front-end M ÷ (r/100 + 1) ÷ N,
/// back-end M ÷ N; rounded to ten-thousandths, halves to even.
Refusal PurchaseShares(Amount money, Amount nav, const ExactDecimal &ratio, bool frontEnd, Amount &shares);

/// The fee a front-end purchase would save through Velora:
/// M × (r/100 − 0.006) ÷ (r/100 + 1), the front-end fee at rate r less one at
/// 0.6 %, both on the net amount. Rounded to the fen, halves away from zero
/// (the two decimals the saving is kept with). Negative when r is below 0.6.
Refusal VeloraSaving(Amount money, const ExactDecimal &ratio, Amount &saving);

/// Money paid out for redeemed shares: S × N × (1 − r/100), rounded to
/// ten-thousandths, halves to even (both fee modes alike).
Refusal RedemptionMoney(Amount shares, Amount nav, const ExactDecimal &ratio, Amount &money);

/// `a` rounded to two decimals, halves away from zero: what a two-decimal
/// number box holds.
Amount ToFen(Amount a);

} // namespace FundArithmetic
