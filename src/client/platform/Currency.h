#pragma once
// Fixed-point money: a signed 64-bit count of ten-thousandths, the class library's currency type.
// Conversions from double round half to even at the fourth decimal.

#include <QtGlobal>
#include <compare>

class Currency
{
public:
    static constexpr qint64 Scale = 10000;

    constexpr Currency() = default;
    static constexpr Currency FromRaw(qint64 tenThousandths) { return Currency(tenThousandths); }
    static constexpr Currency FromWhole(qint64 whole) { return Currency(whole * Scale); }
    // Raises EConvertError for NaN, infinities and values outside the type's range.
    static Currency FromDouble(double value);

    constexpr qint64 Raw() const { return m_value; }
    double ToDouble() const { return double(m_value) / double(Scale); }
    // Whole units, truncated towards zero, and the remaining ten-thousandths (same sign).
    constexpr qint64 WholePart() const { return m_value / Scale; }
    constexpr qint64 FractionPart() const { return m_value % Scale; }

    constexpr Currency operator+(Currency other) const { return Currency(m_value + other.m_value); }
    constexpr Currency operator-(Currency other) const { return Currency(m_value - other.m_value); }
    constexpr Currency operator-() const { return Currency(-m_value); }
    constexpr auto operator<=>(const Currency &) const = default;

private:
    constexpr explicit Currency(qint64 value) : m_value(value) {}
    qint64 m_value = 0;
};
