/*
 * Conversions that throw EConvertError or EVariantTypeCastError with Russian messages instead of
 * returning a failure flag.
 */
#include "Exception.h"

#include <QVariant>

int StrToInt(const QString &text)
{
    bool ok = false;
    const QString trimmed = text.trimmed();
    int value = trimmed.toInt(&ok, 10);
    // A decimal text wins; otherwise a leading '$' marks hexadecimal, so '$1F' gives 31, while '$'
    // alone fails.
    if (!ok && trimmed.startsWith(QLatin1Char('$')))
        value = trimmed.mid(1).toInt(&ok, 16);
    if (!ok || trimmed.isEmpty())
        throw EConvertError(QStringLiteral("'%1' - неверное целое значение").arg(text));
    return value;
}

bool StrToBool(const QString &text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    // Any number counts: '0' and '0.0' give false, '2' or '-1' give true.
    const double number = t.toDouble(&ok);
    if (ok)
        return number != 0;
    throw EConvertError(QStringLiteral("'%1' не является верным логическим значением").arg(text));
}

double VarToDouble(const QVariant &value)
{
    bool ok = false;
    // A Null variant leaves ok false, so it always raises, naming the type 'Null'; a value that
    // does not convert raises with its own type name.
    const double number = value.isNull() ? 0 : value.toDouble(&ok);
    if (!ok) {
        const QString type = value.isNull() ? QStringLiteral("Null") : QString::fromLatin1(value.typeName());
        throw EVariantTypeCastError(
            QStringLiteral("Невозможно преобразовать вариант типа (%1) в тип (Double)").arg(type));
    }
    return number;
}
