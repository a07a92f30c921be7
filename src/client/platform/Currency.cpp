#include "Currency.h"

#include <limits>

#include "Exception.h"
#include "NumberFormat.h"

#include <QtNumeric>

#include <cfenv>
#include <charconv>
#include <cmath>

namespace {

[[noreturn]] void outOfRange(double value)
{
    throw EConvertError(QStringLiteral("Значение %1 выходит за пределы денежного типа").arg(value));
}

// Holds the product of two mantissas of up to 17 digits each exactly.
__extension__ typedef unsigned __int128 Wide;

constexpr qint64 Kopeck = Currency::Scale / 100;
constexpr qint64 KopeckLimit = Currency::ExactLimit / Kopeck;

// A finite double as the shortest decimal that reads back to it: digits x 10^exponent.
struct Decimal
{
    quint64 digits = 0; // at most 17 of them
    int exponent = 0;
    bool negative = false;
};

Decimal shortestDecimal(double value)
{
    // Every row sum of the sale, the check and the day's cash comes through here: the digits are
    // read straight from the shortest round-trip text (-d.ddde-xxx), never through a QString.
    char text[32];
    const char *const end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
    const char *p = text;
    Decimal d;
    d.negative = *p == '-';
    if (d.negative)
        ++p;
    int fractionDigits = 0;
    for (bool fraction = false; *p != 'e'; ++p) {
        if (*p == '.') {
            fraction = true;
            continue;
        }
        d.digits = d.digits * 10 + quint64(*p - '0');
        fractionDigits += fraction ? 1 : 0;
    }
    ++p; // the 'e'
    const bool negativeExponent = *p == '-';
    int exponent = 0;
    for (++p; p != end; ++p) // past the exponent's sign, always written
        exponent = exponent * 10 + (*p - '0');
    d.exponent = (negativeExponent ? -exponent : exponent) - fractionDigits;
    return d;
}

} // namespace

void Currency::RaiseOutOfRange(double value) { outOfRange(value); }

Currency Currency::FromDouble(double value)
{
    const double scaled = value * double(Scale);
    // 2^63 is exactly representable; anything at or beyond it does not fit the 64-bit count.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(scaled) || scaled >= limit || scaled < -limit)
        outOfRange(value);
    // nearbyint honours the current rounding mode, which is to-nearest-even by default.
    const int previous = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(scaled);
    std::fesetround(previous);
    return Currency(static_cast<qint64>(rounded));
}

Currency Currency::KopecksFromDouble(double value) { return FromFigure(value, 2); }

Currency Currency::FromFigure(double value, int decimals)
{
    Q_ASSERT(decimals >= 0 && decimals <= 4);
    FromDouble(value); // the same refusals
    QString integer, fraction;
    RoundedDecimalDigits(value, decimals, integer, fraction);
    qint64 unit = Scale;
    for (int i = 0; i < decimals; ++i)
        unit /= 10;
    qint64 raw = 0;
    if (qMulOverflow(integer.isEmpty() ? 0 : integer.toLongLong(), Scale, &raw)
        || qAddOverflow(raw, fraction.toLongLong() * unit, &raw))
        outOfRange(value);
    return Currency(value < 0 ? -raw : raw);
}

std::optional<Currency> Currency::RowSum(double price, double amount)
{
    if (!std::isfinite(price) || !std::isfinite(amount))
        return std::nullopt;
    const Decimal p = shortestDecimal(price), a = shortestDecimal(amount);
    const Wide product = Wide(p.digits) * a.digits; // below 10^34
    int shift = p.exponent + a.exponent + 2;        // kopecks = product x 10^shift
    Wide kopecks = 0;
    if (shift >= 0) {
        // Scaled up only while it can still fit: the loop never leaves the range of Wide.
        for (kopecks = product; shift > 0 && kopecks < Wide(KopeckLimit); --shift)
            kopecks *= 10;
    } else if (shift > -35) {
        Wide divisor = 1;
        for (int i = 0; i < -shift; ++i)
            divisor *= 10;
        // The common rows (prices and quantities of a few figures) divide in 64 bits, many times faster.
        if (product <= Wide(std::numeric_limits<quint64>::max()) && divisor <= Wide(std::numeric_limits<quint64>::max())) {
            const quint64 n = quint64(product), d = quint64(divisor);
            kopecks = n / d;
            if ((n % d) >= d - n % d) // an exact half goes away from zero
                ++kopecks;
        } else {
            kopecks = product / divisor;
            if ((product % divisor) * 2 >= divisor) // an exact half goes away from zero
                ++kopecks;
        }
    } // else the product is below half a kopeck
    if (kopecks >= Wide(KopeckLimit))
        return std::nullopt;
    const qint64 raw = qint64(kopecks) * Kopeck;
    return Currency(p.negative != a.negative ? -raw : raw);
}

double Currency::ToDouble() const
{
    // Without its trailing zeros a whole-kopeck amount below ExactLimit is a whole number a double
    // holds exactly, and one division rounds it to the nearest double.
    qint64 value = m_value, divisor = Scale;
    while (divisor > 1 && value % 10 == 0) {
        value /= 10;
        divisor /= 10;
    }
    return double(value) / double(divisor);
}

Currency Currency::Plus(Currency other) const
{
    qint64 sum = 0;
    if (qAddOverflow(m_value, other.m_value, &sum) || sum >= ExactLimit || sum <= -ExactLimit)
        outOfRange(ToDouble() + other.ToDouble());
    return Currency(sum);
}
