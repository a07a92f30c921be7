#include "Currency.h"

#include "Exception.h"

#include <cfenv>
#include <cmath>

Currency Currency::FromDouble(double value)
{
    const double scaled = value * double(Scale);
    // 2^63 is exactly representable; anything at or beyond it does not fit the 64-bit count.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(scaled) || scaled >= limit || scaled < -limit)
        throw EConvertError(QStringLiteral("Значение %1 выходит за пределы денежного типа").arg(value));
    // nearbyint honours the current rounding mode, which is to-nearest-even by default.
    const int previous = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(scaled);
    std::fesetround(previous);
    return Currency(static_cast<qint64>(rounded));
}
