#pragma once
// Fixed-point money: a signed 64-bit count of ten-thousandths, the class library's currency type.
// Conversions from double round half to even at the fourth decimal. An amount shown to a buyer, in
// figures or in words, is first rounded to whole kopecks by one rule: half away from zero, as a cash
// register and a printed check round (22,625 reads 22,63).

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
    // A double that stands for money (a row sum, a document's total) in whole kopecks: the decimal it
    // stands for (see RoundedDecimalDigits) rounded to two places, as the figures print it. Straight
    // from the double, never through four decimals first, which could round a second time (1,23495
    // would become 1,2350 and then 1,24). Raises as FromDouble does.
    static Currency KopecksFromDouble(double value);

    constexpr qint64 Raw() const { return m_value; }
    double ToDouble() const { return double(m_value) / double(Scale); }
    // Whole units, truncated towards zero, and the remaining ten-thousandths (same sign).
    constexpr qint64 WholePart() const { return m_value / Scale; }
    constexpr qint64 FractionPart() const { return m_value % Scale; }
    // The amount in whole kopecks, an exact half away from zero (0,0050 gives 0,01).
    constexpr Currency RoundedToKopecks() const
    {
        constexpr qint64 Kopeck = Scale / 100;
        const qint64 rest = m_value % Kopeck; // same sign as the amount
        if (rest >= Kopeck / 2 || rest <= -Kopeck / 2)
            return Currency(m_value - rest + (rest > 0 ? Kopeck : -Kopeck));
        return Currency(m_value - rest);
    }

    constexpr Currency operator+(Currency other) const { return Currency(m_value + other.m_value); }
    constexpr Currency operator-(Currency other) const { return Currency(m_value - other.m_value); }
    constexpr Currency operator-() const { return Currency(-m_value); }
    constexpr auto operator<=>(const Currency &) const = default;

private:
    constexpr explicit Currency(qint64 value) : m_value(value) {}
    qint64 m_value = 0;
};
