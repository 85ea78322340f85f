#pragma once

/// An amount the program computes from two numbers the user typed (unit price
/// × quantity, exchange rate × foreign amount), rounded half away from zero to
/// the fen at the moment it is computed: the box, the stored row, the grid,
/// the totals and the export then all hold the same two decimals.
/// The product is taken exactly on the decimal forms of both factors (15
/// significant digits each), so 3.33 × 1.5 is 4.995 and becomes 5.00, never
/// 4.99 through a binary fraction just below the half.
double FenProduct(double a, double b);
