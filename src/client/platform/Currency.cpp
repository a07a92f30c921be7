#include "Currency.h"

#include "Exception.h"
#include "NumberFormat.h"

#include <QtNumeric>

#include <cfenv>
#include <cmath>

namespace {
[[noreturn]] void outOfRange(double value)
{
    throw EConvertError(QStringLiteral("Значение %1 выходит за пределы денежного типа").arg(value));
}
}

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

Currency Currency::KopecksFromDouble(double value)
{
    FromDouble(value); // the same refusals
    QString integer, fraction;
    RoundedDecimalDigits(value, 2, integer, fraction);
    constexpr qint64 Kopeck = Scale / 100;
    qint64 raw = 0;
    if (qMulOverflow(integer.isEmpty() ? 0 : integer.toLongLong(), Scale, &raw)
        || qAddOverflow(raw, fraction.toLongLong() * Kopeck, &raw))
        outOfRange(value);
    return Currency(value < 0 ? -raw : raw);
}
