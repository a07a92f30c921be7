#pragma once
// The class library's Format: "%s", "%d", "%.2d", "%10.2f", "%x", "%%" with optional index, '-',
// width and precision. Floating-point conversions use the locale's decimal separator and no
// thousands separator ("%n" groups thousands); "%f" and "%n" round as FormatFloat does, half away
// from zero on the decimal value. A directive that does not fit its argument raises EConvertError.

#include <QLocale>
#include <QString>
#include <QVariantList>

QString Format(const QString &format, const QVariantList &args, const QLocale &locale = QLocale());
