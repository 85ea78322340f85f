#pragma once
#include "Amount.h"

#include <QString>

enum class Rounding { HalfAwayFromZero, HalfToEven };

/// Formats a number with a display pattern: "," asks for thousands separators,
/// "0" a digit always shown, "#" a digit shown when significant, "." the
/// decimal point; other characters are shown as they stand (no scaling for
/// "%"). Up to three sections separated by ";" serve positive, negative (shown
/// without its own minus sign) and zero values, as in ",0.0000;(0.0000)" or
/// ",#0.00;-,#0.00;0.00".
QString FormatNumber(double value, const QString &pattern,
                     Rounding rounding = Rounding::HalfAwayFromZero);
/// The same for an exact fixed-point amount.
QString FormatAmount(Amount value, const QString &pattern,
                     Rounding rounding = Rounding::HalfAwayFromZero);
