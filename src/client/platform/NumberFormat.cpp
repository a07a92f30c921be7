#include "NumberFormat.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

struct Section
{
    QString prefix;       // literal text before the first digit placeholder
    QString suffix;       // literal text after the last digit placeholder
    int integerZeros = 0; // '0' placeholders before the decimal point
    int fractionZeros = 0;
    int fractionHashes = 0; // '#' placeholders after the last '0' of the fraction
    bool grouping = false;
    bool hasPoint = false;
};

QStringList splitSections(const QString &pattern)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (QChar c : pattern) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            current += c;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            current += c;
        } else if (c == QLatin1Char(';')) {
            sections << current;
            current.clear();
        } else {
            current += c;
        }
    }
    sections << current;
    return sections;
}

// Copies text outside quotes as it stands and drops the quotes themselves.
QString literal(const QString &text)
{
    QString out;
    QChar quote;
    for (QChar c : text) {
        if (quote.isNull() && (c == QLatin1Char('"') || c == QLatin1Char('\''))) {
            quote = c;
        } else if (!quote.isNull() && c == quote) {
            quote = QChar();
        } else {
            out += c;
        }
    }
    return out;
}

// The digit block runs from the first of "0#.," to the last '0' or '#' outside quotes; what stands
// before it is the prefix, what follows it the suffix (so the dot of "руб." stays text).
Section parseSection(const QString &text)
{
    int first = -1, last = -1;
    QChar quote;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (first < 0)
                first = i;
            last = i;
        } else if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && first < 0) {
            first = i;
        }
    }
    Section s;
    if (last < 0) { // no digit placeholder: the whole section is text, the number is not shown
        s.prefix = literal(text);
        s.integerZeros = -1;
        return s;
    }
    s.prefix = literal(text.left(first));
    s.suffix = literal(text.mid(last + 1));
    for (int i = first; i <= last; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('.')) {
            s.hasPoint = true;
        } else if (c == QLatin1Char(',')) {
            s.grouping = s.grouping || !s.hasPoint;
        } else if (c == QLatin1Char('0')) {
            if (s.hasPoint) {
                s.fractionZeros += s.fractionHashes + 1;
                s.fractionHashes = 0;
            } else {
                ++s.integerZeros;
            }
        } else if (c == QLatin1Char('#') && s.hasPoint) {
            ++s.fractionHashes;
        }
    }
    return s;
}

// digitsOf(decimals, integer, fraction) gives the magnitude's digits rounded to `decimals` places,
// as RoundedDecimalDigits does.
template <class Digits>
QString render(const Section &s, const Digits &digitsOf, const QLocale &locale, bool addMinus)
{
    if (s.integerZeros < 0)
        return s.prefix;
    const int decimals = s.fractionZeros + s.fractionHashes;
    QString integer, fraction;
    digitsOf(decimals, integer, fraction);
    while (fraction.size() > s.fractionZeros && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (integer.size() < s.integerZeros)
        integer.prepend(QString(s.integerZeros - integer.size(), QLatin1Char('0')));
    const auto nonZeroDigit = [](QChar c) { return c >= QLatin1Char('1') && c <= QLatin1Char('9'); };
    const bool allZero = std::none_of(integer.begin(), integer.end(), nonZeroDigit)
                         && std::none_of(fraction.begin(), fraction.end(), nonZeroDigit);
    if (s.grouping && integer.size() > 3) {
        const QString separator = locale.groupSeparator();
        for (int i = integer.size() - 3; i > 0; i -= 3)
            integer.insert(i, separator);
    }
    QString result = s.prefix + integer;
    if (!fraction.isEmpty())
        result += locale.decimalPoint() + fraction;
    result += s.suffix;
    if (addMinus && !allZero)
        result.prepend(locale.negativeSign());
    return result;
}

// The section of the pattern for a value of that sign (-1, 0, 1), rendered.
template <class Digits>
QString formatPattern(const QString &pattern, int sign, const Digits &digitsOf, const QLocale &locale)
{
    const QStringList sections = splitSections(pattern);
    if (sign == 0 && sections.size() >= 3 && !sections.at(2).isEmpty())
        return render(parseSection(sections.at(2)), digitsOf, locale, false);
    if (sign < 0 && sections.size() >= 2 && !sections.at(1).isEmpty())
        return render(parseSection(sections.at(1)), digitsOf, locale, false);
    return render(parseSection(sections.at(0)), digitsOf, locale, sign < 0);
}

// The digits of |value| to `decimals` places, an exact half away from zero, with no detour through
// a double: every digit of the largest amount stays.
void currencyDigits(Currency value, int decimals, QString &integer, QString &fraction)
{
    const quint64 raw = value.Raw() < 0 ? 0 - quint64(value.Raw()) : quint64(value.Raw());
    const int kept = std::min(decimals, 4);
    quint64 unit = 1;
    for (int i = kept; i < 4; ++i)
        unit *= 10;
    quint64 units = raw / unit;
    if (unit > 1 && (raw % unit) * 2 >= unit)
        ++units;
    const QString digits = QString::number(units).rightJustified(kept + 1, QLatin1Char('0'));
    integer = digits.left(digits.size() - kept);
    fraction = digits.right(kept) + QString(decimals - kept, QLatin1Char('0'));
    if (integer == QLatin1String("0"))
        integer.clear();
}

} // namespace

QString FormatFloat(const QString &pattern, double value, const QLocale &locale)
{
    if (std::isnan(value))
        return locale.toString(value);
    if (pattern.isEmpty())
        return locale.toString(value, 'g', 15);
    const auto digitsOf = [value](int decimals, QString &integer, QString &fraction) {
        RoundedDecimalDigits(value, decimals, integer, fraction);
    };
    return formatPattern(pattern, value < 0 ? -1 : value == 0 ? 0 : 1, digitsOf, locale);
}

QString FormatCurrency(const QString &pattern, Currency value, const QLocale &locale)
{
    const auto digitsOf = [value](int decimals, QString &integer, QString &fraction) {
        currencyDigits(value, decimals, integer, fraction);
    };
    const int sign = value < Currency() ? -1 : value == Currency() ? 0 : 1;
    return formatPattern(pattern.isEmpty() ? QStringLiteral("0.####") : pattern, sign, digitsOf, locale);
}

int PatternDecimals(const QString &pattern)
{
    const Section s = parseSection(splitSections(pattern).constFirst());
    return s.integerZeros < 0 ? 0 : s.fractionZeros + s.fractionHashes;
}

void RoundedDecimalDigits(double value, int decimals, QString &integer, QString &fraction)
{
    const QString sci = QString::number(std::fabs(value), 'e', 14); // d.dddddddddddddde±xx
    QString mantissa = sci.left(sci.indexOf(QLatin1Char('e')));
    mantissa.remove(QLatin1Char('.'));
    int exponent = sci.mid(sci.indexOf(QLatin1Char('e')) + 1).toInt();

    // Digits as a plain decimal: `point` digits before the decimal point.
    QString digits = mantissa;
    int point = exponent + 1;
    if (point <= 0) {
        digits.prepend(QString(-point + 1, QLatin1Char('0')));
        point = 1;
    }
    const int keep = point + decimals;
    if (digits.size() < keep)
        digits.append(QString(keep - digits.size(), QLatin1Char('0')));
    if (digits.size() > keep) {
        const bool up = digits.at(keep) >= QLatin1Char('5');
        digits.truncate(keep);
        if (up) {
            int i = keep - 1;
            for (; i >= 0; --i) {
                if (digits[i] == QLatin1Char('9')) {
                    digits[i] = QLatin1Char('0');
                } else {
                    digits[i] = QChar(digits[i].unicode() + 1);
                    break;
                }
            }
            if (i < 0) {
                digits.prepend(QLatin1Char('1'));
                ++point;
            }
        }
    }
    integer = digits.left(point);
    fraction = digits.mid(point);
    while (integer.size() > 1 && integer.startsWith(QLatin1Char('0')))
        integer.remove(0, 1);
    if (integer == QLatin1String("0"))
        integer.clear();
}

double RoundedToDecimals(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    // Most values are figures already (a price of 12,35, a quantity of 0,5): the nearest double of
    // a whole count of the last decimal is its own figure, and nothing needs rounding.
    static constexpr double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    const double scale = decimals >= 0 && decimals < int(std::size(powers)) ? powers[decimals] : std::pow(10.0, decimals);
    const double units = std::nearbyint(value * scale);
    constexpr double exactCounts = 1e15; // counts a double holds with every digit of its figure
    if (std::fabs(units) < exactCounts && units / scale == value)
        return value;
    QString integer, fraction;
    RoundedDecimalDigits(value, decimals, integer, fraction);
    QString text = integer.isEmpty() ? QStringLiteral("0") : integer;
    if (!fraction.isEmpty())
        text += QLatin1Char('.') + fraction;
    const double magnitude = QLocale::c().toDouble(text);
    return magnitude == 0 ? 0.0 : value < 0 ? -magnitude : magnitude;
}
