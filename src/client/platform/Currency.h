#pragma once
// Fixed-point money: a signed 64-bit count of ten-thousandths, the class library's currency type.
// Conversions from double round half to even at the fourth decimal. An amount shown to a buyer, in
// figures or in words, is first rounded to whole kopecks by one rule: half away from zero, as a cash
// register and a printed check round (22,625 reads 22,63). A row's sum is rounded so, and every total
// adds the rounded row sums exactly, so that a total is the sum of the figures its rows show.

#include <QtGlobal>
#include <compare>
#include <optional>

class Currency
{
public:
    static constexpr qint64 Scale = 10000;
    // Money the program states to the kopeck stays below 10^13 (fifteen digits with the kopecks):
    // a double carries such an amount exactly and every figure is read with fifteen digits.
    static constexpr qint64 ExactLimit = 10'000'000'000'000LL * Scale;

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
    // The same for a figure of `decimals` places (0 to 4): the amount a figure shows.
    static Currency FromFigure(double value, int decimals);
    // The sum of a sale row: price x quantity in whole kopecks, an exact half away from zero. Each
    // double is taken as the shortest decimal that reads back to it and the two are multiplied
    // exactly, so 0,5 x 695,89 = 347,945 gives 347,95 although the binary product lies just below
    // the half. Empty for NaN, infinities and a sum not below ExactLimit: it is never wrapped.
    static std::optional<Currency> RowSum(double price, double amount);
    // Raises EConvertError naming `value` as an amount outside the money type's range.
    [[noreturn]] static void RaiseOutOfRange(double value);

    constexpr qint64 Raw() const { return m_value; }
    // The double nearest to the amount.
    double ToDouble() const;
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
    // A total's step: the exact sum, raising EConvertError when it is not below ExactLimit.
    Currency Plus(Currency other) const;
    constexpr Currency operator-(Currency other) const { return Currency(m_value - other.m_value); }
    constexpr Currency operator-() const { return Currency(-m_value); }
    constexpr auto operator<=>(const Currency &) const = default;

private:
    constexpr explicit Currency(qint64 value) : m_value(value) {}
    qint64 m_value = 0;
};
