#include "NumberFormat.h"

#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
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

namespace {

// The digits of |value| to its fifteen significant figures, rounded at `decimals` places after the
// point, an exact half away from zero: `point` of them before the decimal point. No text of Qt's
// on the way: a grid asks for this of every cell it paints.
struct RoundedDigits
{
    char digits[400]; // a double's fifteen figures with up to 308 zeros before or after them
    int size = 0;
    int point = 0;
};

// |value|'s fifteen significant digits, the last rounded half up from the exact binary value, and
// the exponent of the first; a mantissa of 0 for 0.
void fifteenDigits(double value, char (&mantissa)[15], int &exponent)
{
    // Seventeen digits, rounded, tell the sixteenth exactly unless a carry may have made it: then
    // the value is written out in full.
    char text[800];
    auto written = std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific, 16);
    const auto digitAt = [&text](int i) { return text[i == 0 ? 0 : i + 1]; }; // "d.ddd...e±x"
    if (digitAt(15) == '5' && digitAt(16) == '0')
        written = std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific, 780);
    const char *e = std::find(text, written.ptr, 'e');
    std::from_chars(e + (e[1] == '+' ? 2 : 1), written.ptr, exponent);
    for (int i = 0; i < 15; ++i)
        mantissa[i] = digitAt(i);
    if (digitAt(15) < '5')
        return;
    int i = 14;
    for (; i >= 0 && mantissa[i] == '9'; --i)
        mantissa[i] = '0';
    if (i >= 0) {
        ++mantissa[i];
    } else { // 9.99... became 10.0...
        mantissa[0] = '1';
        ++exponent;
    }
}

RoundedDigits roundedDigits(double value, int decimals)
{
    RoundedDigits r;
    char mantissa[15];
    int exponent = 0;
    fifteenDigits(value, mantissa, exponent);
    // The mantissa's digits, with zeros before them down to the point when the value is below 1.
    r.point = exponent + 1;
    if (r.point <= 0) {
        std::fill_n(r.digits, -r.point + 1, '0');
        r.size = -r.point + 1;
        r.point = 1;
    }
    std::copy_n(mantissa, 15, r.digits + r.size);
    r.size += 15;
    const int keep = std::min<int>(r.point + decimals, int(sizeof r.digits) - 1);
    if (r.size < keep) {
        std::fill(r.digits + r.size, r.digits + keep, '0');
        r.size = keep;
    }
    if (r.size > keep) {
        const bool up = r.digits[keep] >= '5';
        r.size = keep;
        if (up) {
            int i = keep - 1;
            for (; i >= 0 && r.digits[i] == '9'; --i)
                r.digits[i] = '0';
            if (i >= 0) {
                ++r.digits[i];
            } else {
                std::memmove(r.digits + 1, r.digits, size_t(r.size));
                r.digits[0] = '1';
                ++r.size;
                ++r.point;
            }
        }
    }
    return r;
}

}

void RoundedDecimalDigits(double value, int decimals, QString &integer, QString &fraction)
{
    const RoundedDigits r = roundedDigits(value, decimals);
    int first = 0;
    while (first < r.point - 1 && r.digits[first] == '0')
        ++first;
    integer = first == r.point - 1 && r.digits[first] == '0' ? QString()
                                                               : QString::fromLatin1(r.digits + first, r.point - first);
    fraction = QString::fromLatin1(r.digits + r.point, r.size - r.point);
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
    RoundedDigits r = roundedDigits(value, decimals);
    // The figure read back as the double nearest to it: digits, a point, digits.
    char text[sizeof r.digits + 1];
    std::copy_n(r.digits, r.point, text);
    text[r.point] = '.';
    std::copy(r.digits + r.point, r.digits + r.size, text + r.point + 1);
    double magnitude = 0;
    if (std::from_chars(text, text + r.size + 1, magnitude).ec == std::errc::result_out_of_range)
        return value; // fifteen figures of the largest doubles round beyond them: no decimals to round there
    return magnitude == 0 ? 0.0 : value < 0 ? -magnitude : magnitude;
}
