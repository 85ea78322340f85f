#pragma once
#include <QString>
#include <cstdint>

/// A money amount in fixed point: a 64-bit count of ten-thousandths of a yuan.
/// Every sum, total and balance the program computes is held this way, so
/// adding a million records stays exact to the fen.
class Amount {
public:
    static constexpr int64_t kScale = 10000;

    constexpr Amount() = default;
    static constexpr Amount fromUnits(int64_t tenThousandths) { Amount a; a.m_units = tenThousandths; return a; }
    /// Rounds to the nearest ten-thousandth, halves away from zero.
    static Amount fromDouble(double value);
    /// A whole number of fen (hundredths).
    static constexpr Amount fromFen(int64_t fen) { return fromUnits(fen * 100); }
    /// Parses "1234.5", "-0.25" exactly; false for any other text.
    static bool parse(const QString &text, Amount &out);

    constexpr int64_t units() const { return m_units; }
    double toDouble() const { return double(m_units) / kScale; }
    /// Plain decimal text with no separators, trailing zeros dropped ("1234.5", "-3", "0").
    QString toPlainText() const;

    constexpr Amount operator+(Amount o) const { return fromUnits(m_units + o.m_units); }
    constexpr Amount operator-(Amount o) const { return fromUnits(m_units - o.m_units); }
    constexpr Amount operator-() const { return fromUnits(-m_units); }
    Amount &operator+=(Amount o) { m_units += o.m_units; return *this; }
    Amount &operator-=(Amount o) { m_units -= o.m_units; return *this; }
    constexpr auto operator<=>(const Amount &) const = default;

private:
    int64_t m_units = 0;
};
