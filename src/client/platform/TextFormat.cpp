/*
 * Expands a printf-like format over a list of QVariant arguments in one pass over the text. Plain
 * characters are copied. At each '%' the code reads an optional "index:", a '-', a width, a
 * ".precision" and the conversion letter. It then checks that the argument's type fits the letter,
 * converts the argument and pads the result. A malformed directive, a missing argument or a type
 * that does not fit ends in invalid, which throws EConvertError quoting the whole format.
 */
#include "TextFormat.h"

#include "Exception.h"
#include "NumberFormat.h"

#include <algorithm>
#include <cmath>

namespace {

[[noreturn]] void invalid(const QString &format)
{
    throw EConvertError(QStringLiteral("Формат '%1' неверен или несовместим с аргументом").arg(format));
}

// A width of -1 (none given) or one not above the text's length leaves the text unchanged; the
// text is never cut. Example: "42" at width 5 gives "   42", or "42   " when left-aligned.
QString pad(QString text, int width, bool left)
{
    if (width > text.size()) {
        const QString blanks(width - text.size(), QLatin1Char(' '));
        text = left ? text + blanks : blanks + text;
    }
    return text;
}

// Bool and the char types count as integers, so "%d" and "%x" accept them.
bool isInteger(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar: case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// Only the float and double types are added; a string holding digits is not a number here.
bool isNumber(const QVariant &v)
{
    return isInteger(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// "%.2f" and "%.2n": the figures round as every figure of the program does (see
// RoundedDecimalDigits), so a total prints the kopecks its amount in words names.
QString fixedPoint(double value, int decimals, bool grouped, const QLocale &locale)
{
    QString integer, fraction;
    RoundedDecimalDigits(value, decimals, integer, fraction);
    // The sign is added below from value itself, so a negative amount that rounds to all zeros,
    // e.g. -0.004 at two decimals, prints "0.00" with no minus.
    const bool zero = std::all_of(integer.begin(), integer.end(), [](QChar c) { return c == QLatin1Char('0'); })
                      && std::all_of(fraction.begin(), fraction.end(), [](QChar c) { return c == QLatin1Char('0'); });
    if (integer.isEmpty())
        integer = QStringLiteral("0");
    // Separators go in every three digits from the right: for "1234567", i is first 4
    // ("1234,567"), then 1 ("1,234,567"). Inserting at i leaves the positions to its left
    // unchanged.
    if (grouped)
        for (qsizetype i = integer.size() - 3; i > 0; i -= 3)
            integer.insert(i, locale.groupSeparator());
    QString text = integer;
    if (decimals > 0)
        text += locale.decimalPoint() + fraction;
    if (value < 0 && !zero)
        text.prepend(locale.negativeSign());
    return text;
}

} // namespace

// Arguments are taken in turn through next, and "n:" moves next to the zero-based index n.
// Example: "%1:s %s" with a, b, c gives "b c".
QString Format(const QString &format, const QVariantList &args, const QLocale &locale)
{
    QString out;
    int next = 0;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        // A '%' at the very end of the format is invalid.
        if (++i >= format.size())
            invalid(format);
        if (format.at(i) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            continue;
        }
        // Moves i past a run of digits; when there is none, it returns false and leaves i where it
        // was.
        auto readNumber = [&](int &value) {
            const int start = i;
            while (i < format.size() && format.at(i).isDigit())
                ++i;
            if (i == start)
                return false;
            value = format.mid(start, i - start).toInt();
            return true;
        };
        int number = -1;
        const int save = i;
        // Digits followed by ':' are an index; otherwise i is rewound so the same digits are read
        // again as the width, as in "%10d".
        if (readNumber(number) && i < format.size() && format.at(i) == QLatin1Char(':')) {
            next = number;
            ++i;
        } else {
            i = save;
        }
        bool left = false;
        if (i < format.size() && format.at(i) == QLatin1Char('-')) {
            left = true;
            ++i;
        }
        int width = -1, precision = -1;
        readNumber(width);
        if (i < format.size() && format.at(i) == QLatin1Char('.')) {
            ++i;
            // A '.' must be followed by digits.
            if (!readNumber(precision))
                invalid(format);
        }
        if (i >= format.size() || next >= args.size())
            invalid(format);
        const QChar type = format.at(i).toLower();
        const QVariant &arg = args.at(next++);
        QString text;
        // "%s" takes strings and integers but rejects float and double; the precision cuts the
        // text, so "%.3s" of "abcdef" gives "abc".
        if (type == QLatin1Char('s')) {
            if (isNumber(arg) && !isInteger(arg))
                invalid(format);
            text = arg.toString();
            if (precision >= 0)
                text.truncate(precision);
        } else if (type == QLatin1Char('d') || type == QLatin1Char('u') || type == QLatin1Char('x')) {
            if (!isInteger(arg))
                invalid(format);
            const qlonglong value = arg.toLongLong();
            // All three letters read the argument as a signed 64-bit value, so 'u' prints like
            // 'd'. 'x' prints the unsigned bit pattern in upper case: -1 gives "FFFFFFFFFFFFFFFF".
            text = type == QLatin1Char('x') ? QString::number(qulonglong(value), 16).toUpper()
                                            : QString::number(value < 0 ? -value : value);
            // Zeros go in before the sign: "%.4d" of -42 gives "-0042".
            if (precision > text.size())
                text.prepend(QString(precision - text.size(), QLatin1Char('0')));
            if (value < 0 && type != QLatin1Char('x'))
                text.prepend(QLatin1Char('-'));
        } else if (type == QLatin1Char('f') || type == QLatin1Char('n') || type == QLatin1Char('e')
                   || type == QLatin1Char('g')) {
            if (!isNumber(arg))
                invalid(format);
            const double value = arg.toDouble();
            const char mode = char(type.unicode());
            // Without a precision, 'f', 'n' and 'e' use 2 digits and 'g' uses 15.
            const int digits = precision >= 0 ? precision : (mode == 'g' ? 15 : 2);
            if ((mode == 'f' || mode == 'n') && std::isfinite(value)) {
                text = fixedPoint(value, digits, mode == 'n', locale);
            } else {
                QLocale plain = locale;
                plain.setNumberOptions(QLocale::OmitGroupSeparator);
                text = plain.toString(value, mode == 'n' ? 'f' : mode, digits);
            }
        } else {
            invalid(format);
        }
        // Padding comes last, so the width counts the sign, the separators and the zeros.
        out += pad(text, width, left);
    }
    return out;
}
