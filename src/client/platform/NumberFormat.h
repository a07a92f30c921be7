#pragma once
// The class library's number patterns ("0.00", "0.###", ",0.00 руб;-,0.00 руб"), rendered with the
// separators of a locale. One formatter for the whole program: fields, editors and reports use it.
//
// A pattern has up to three sections separated by ';': positive, negative, zero. '0' is a digit
// that is always shown, '#' a digit shown only when significant, the first '.' marks the decimal
// separator, a ',' before it turns on thousands grouping. Text in quotes and any other character is
// copied as it stands. The value is rounded half away from zero on its 15-digit decimal form.

#include "platform/Currency.h"

#include <QLocale>
#include <QString>

QString FormatFloat(const QString &pattern, double value, const QLocale &locale = QLocale());
// The same for an amount, from its exact digits: no digit of a large amount is lost to a double.
// An empty pattern shows up to four decimals.
QString FormatCurrency(const QString &pattern, Currency value, const QLocale &locale = QLocale());
// How many decimals the pattern's first section shows at most ("0.00" 2, "0.###" 3, "0" 0).
int PatternDecimals(const QString &pattern);

// The one rounding of every figure the program shows: |value| read as the decimal it stands for (its
// 15 significant digits, which is what a double keeps of a typed or summed amount) and rounded to
// `decimals` places, an exact half away from zero. `integer` gets the digits before the decimal
// point (empty for none), `fraction` exactly `decimals` digits.
void RoundedDecimalDigits(double value, int decimals, QString &integer, QString &fraction);
// The same rounding with its result as a double: the number the figure of `decimals` places states
// (RoundedToDecimals(0.0005, 3) is 0.001, RoundedToDecimals(2.675, 2) 2.68, although the double of
// 2,675 lies below the half). NaN and infinities come back as they are.
double RoundedToDecimals(double value, int decimals);
