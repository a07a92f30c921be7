/*
 * Converts values written to fields into each field's own type and turns stored values back into
 * text. Every Convert takes a variant of any kind and returns Null, a value of the field's type,
 * or raises; TextOf renders a non-null value, through DisplayFormat only when asked for display
 * text. The As* readers take the current record's value from the owning set and pass it through a
 * probe field of the wanted type, so each type's conversion rules live in its own Convert. Setters
 * of a field's definition call the owning set's CheckInactive before they change anything.
 */
#include "Field.h"

#include "platform/Exception.h"
#include "platform/NumberFormat.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetMessages.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Only a string can be blank; whitespace alone counts, so "  " becomes Null in number, date and
// boolean fields.
bool isBlankText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty();
}

// Bool and QChar are left out on purpose: each Convert handles them on its own or refuses them.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Short: case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// Reads a number typed under the user's locale, falling back to the C form ("1.5"). A comma is the
// decimal separator under every locale: the quantity and price cells make one of a point, and a
// locale whose separator is a point would otherwise refuse it or take it for a thousands separator
// ("1,500" as 1500).
bool parseDouble(const QString &text, double &out)
{
    bool ok = false;
    const QString t = text.trimmed();
    const QLocale locale;
    // Under a point locale, text with a comma skips the locale read entirely, so "1,500" never
    // reaches it and the C read below gives 1.5.
    if (locale.decimalPoint() == QLatin1String(",") || !t.contains(QLatin1Char(',')))
        out = locale.toDouble(t, &ok);
    // Also the path for "1.5" when the locale read fails; NaN and infinity are refused even when
    // one of the reads accepts them.
    if (!ok)
        out = QLocale::c().toDouble(QString(t).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
    return ok && std::isfinite(out);
}

// The class library's general float form: up to 15 significant digits, the locale's decimal
// separator and minus sign, no grouping.
QString generalFloat(double value)
{
    const QLocale locale;
    QString text = QString::number(value, 'g', 15);
    text.replace(QLatin1Char('.'), locale.decimalPoint());
    if (text.startsWith(QLatin1Char('-')))
        text.replace(0, 1, locale.negativeSign());
    return text;
}

// Reads a value of another field's type through a field of the wanted type, so a failure
// names the field being read.
template <class F>
QVariant ConvertAs(const QVariant &value, const QString &fieldName)
{
    // The probe has no data set, so SetFieldName skips CheckInactive; it lives only for this one
    // Convert.
    F probe;
    probe.SetFieldName(fieldName);
    return probe.Convert(value);
}

// The locale's long time form without the time-zone name that Qt adds to it.
QString longTimeFormat(const QLocale &locale)
{
    // Drops each run of "t" with the spaces before it, so "HH:mm:ss t" becomes "HH:mm:ss".
    static const QRegularExpression zone(QStringLiteral("\\s*t+"));
    return locale.timeFormat(QLocale::LongFormat).remove(zone).trimmed();
}

} // namespace

// A field not yet in a set may be renamed freely.
void TField::SetFieldName(const QString &name)
{
    if (m_dataSet)
        m_dataSet->CheckInactive();
    m_fieldName = name;
}

void TField::SetFieldKind(TFieldKind kind)
{
    if (m_dataSet)
        m_dataSet->CheckInactive();
    m_kind = kind;
}

void TField::SetSize(int size)
{
    if (m_dataSet)
        m_dataSet->CheckInactive();
    // A negative size is taken as 0, which means unlimited.
    m_size = size < 0 ? 0 : size;
}

void TField::SetLookupDataSet(TClientDataSet *dataSet) { m_lookupDataSet = dataSet; }

// A field without a set reads as Null, while writing raises.
QVariant TField::Value() const { return m_dataSet ? m_dataSet->FieldValue(this) : QVariant(); }

void TField::SetValue(const QVariant &value)
{
    if (!m_dataSet)
        throw EDatabaseError(dsmsg::FieldWithoutSet(m_fieldName));
    m_dataSet->SetFieldValue(this, value);
}

int TField::AsInteger() const
{
    const QVariant v = Value();
    // Null reads as 0 here, as false or an invalid date below, rather than raising.
    if (!v.isValid())
        return 0;
    return ConvertAs<TIntegerField>(v, FieldName()).toInt();
}

double TField::AsFloat() const
{
    const QVariant v = Value();
    if (!v.isValid())
        return 0;
    return ConvertAs<TFloatField>(v, FieldName()).toDouble();
}

bool TField::AsBoolean() const
{
    const QVariant v = Value();
    if (!v.isValid())
        return false;
    return ConvertAs<TBooleanField>(v, FieldName()).toBool();
}

QDateTime TField::AsDateTime() const
{
    const QVariant v = Value();
    if (!v.isValid())
        return QDateTime();
    return ConvertAs<TDateTimeField>(v, FieldName()).toDateTime();
}

QString TField::Text(const QVariant &value, bool display) const
{
    // Null shows as empty text under every field type, before any display format is applied.
    if (IsNullValue(value))
        return QString();
    return TextOf(value, display);
}

QString TField::TextOf(const QVariant &value, bool) const { return value.toString(); }

void TField::SetDisplayFormat(const QString &format)
{
    m_displayFormat = format;
    // Cached so FigureAmount and ShownValue do not parse the pattern on every call.
    m_formatDecimals = format.isEmpty() ? -1 : PatternDecimals(format);
}

Currency TField::FigureAmount(const QVariant &value) const
{
    constexpr int MostDecimals = 4;
    // A format showing six decimals gives 4, none on a float field gives 4, none on an integer
    // field gives 0.
    const int decimals = m_formatDecimals >= 0 ? std::min(m_formatDecimals, MostDecimals)
                         : m_type == ftInteger ? 0
                                               : MostDecimals;
    return Currency::FromFigure(VarToDouble(value), decimals);
}

double TField::ShownValue(double value) const
{
    return m_formatDecimals >= 0 ? RoundedToDecimals(value, m_formatDecimals) : value;
}

void TField::RaiseMismatch(const QVariant &value) const
{
    throw EDatabaseError(dsmsg::TypeMismatch(m_fieldName, value.toString()));
}

QVariant TIntegerField::Convert(const QVariant &value) const
{
    if (IsNullValue(value) || isBlankText(value))
        return QVariant();
    // Text goes through StrToInt rather than the rounding path below.
    if (value.typeId() == QMetaType::QString)
        return StrToInt(value.toString());
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    if (!isNumber(value))
        RaiseMismatch(value);
    // Whole numbers pass as they are; a fraction rounds half to even, as variant conversion does.
    const double number = std::nearbyint(value.toDouble());
    // The bounds are compared as doubles: 2147483647.4 rounds to 2147483647 and passes, 2147483648
    // raises OutOfRange. With the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    if (!std::isfinite(number) || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        throw EDatabaseError(dsmsg::OutOfRange(FieldName(), value.toString()));
    return static_cast<int>(number);
}

QString TIntegerField::TextOf(const QVariant &value, bool display) const
{
    // The integer is handed to FormatFloat as a double, so the format's decimals apply to it.
    if (display && !DisplayFormat().isEmpty())
        return FormatFloat(DisplayFormat(), value.toDouble(), QLocale());
    return QString::number(value.toInt());
}

QVariant TFloatField::Convert(const QVariant &value) const
{
    if (IsNullValue(value) || isBlankText(value))
        return QVariant();
    if (value.typeId() == QMetaType::QString) {
        double number = 0;
        // Unreadable text raises a conversion error, not a type mismatch.
        if (!parseDouble(value.toString(), number))
            throw EConvertError(dsmsg::InvalidFloat(value.toString()));
        return number;
    }
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1.0 : 0.0;
    if (!isNumber(value))
        RaiseMismatch(value);
    const double number = value.toDouble();
    if (!std::isfinite(number))
        throw EDatabaseError(dsmsg::OutOfRange(FieldName(), value.toString()));
    return number;
}

QString TFloatField::TextOf(const QVariant &value, bool display) const
{
    if (display && !DisplayFormat().isEmpty())
        return FormatFloat(DisplayFormat(), value.toDouble(), QLocale());
    return generalFloat(value.toDouble());
}

QVariant TStringField::Convert(const QVariant &value) const
{
    // Unlike the other types, blank text stays text here; only Null stays Null.
    if (IsNullValue(value))
        return QVariant();
    QString text;
    switch (value.typeId()) {
    case QMetaType::QString:
        text = value.toString();
        break;
    // Floats use the general float form, so 1.5 is stored as "1,5" under a comma locale, as it
    // would show.
    case QMetaType::Double: case QMetaType::Float:
        text = generalFloat(value.toDouble());
        break;
    default:
        if (!isNumber(value) && value.typeId() != QMetaType::Bool && value.typeId() != QMetaType::QChar
            && value.typeId() != QMetaType::QByteArray)
            RaiseMismatch(value);
        text = value.toString();
    }
    // Cut to what fits the field's Size; a Size of 0 is taken as unlimited.
    text.truncate(FittedLength(text.constData(), text.size(), Size()));
    return text;
}

QVariant TDateTimeField::Convert(const QVariant &value) const
{
    if (IsNullValue(value) || isBlankText(value))
        return QVariant();
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            RaiseMismatch(value);
        // Local wall-clock time, whatever zone the value came in.
        return QDateTime(dt.toLocalTime().date(), dt.toLocalTime().time());
    }
    case QMetaType::QDate:
        return QDateTime(value.toDate(), QTime(0, 0));
    case QMetaType::QTime:
        // A bare time is placed on the zero date.
        return QDateTime(QDate(ZeroDateYear, ZeroDateMonth, ZeroDateDay), value.toTime());
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        // ISO text is tried first, then the locale's short date and time, then its short date
        // alone at midnight.
        QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!dt.isValid())
            dt = QLocale().toDateTime(text, QLocale::ShortFormat);
        if (!dt.isValid()) {
            const QDate date = QLocale().toDate(text, QLocale::ShortFormat);
            if (date.isValid())
                dt = QDateTime(date, QTime(0, 0));
        }
        if (!dt.isValid())
            throw EConvertError(dsmsg::InvalidDateTime(value.toString()));
        // Rebuilt from the date and time as written, so any offset in ISO text is dropped rather
        // than converted.
        return QDateTime(dt.date(), dt.time());
    }
    default:
        RaiseMismatch(value);
    }
}

// The class library's "c" form: short date, then the long time unless it is midnight.
QString TDateTimeField::TextOf(const QVariant &value, bool display) const
{
    const QLocale locale;
    const QDateTime dt = value.toDateTime();
    if (display && !DisplayFormat().isEmpty())
        return locale.toString(dt, DisplayFormat());
    QString text = locale.toString(dt.date(), QLocale::ShortFormat);
    // Midnight shows as the date alone, e.g. a date at 00:00 gives only its short date.
    if (dt.time() != QTime(0, 0))
        text += QLatin1Char(' ') + locale.toString(dt.time(), longTimeFormat(locale));
    return text;
}

QVariant TBooleanField::Convert(const QVariant &value) const
{
    if (IsNullValue(value) || isBlankText(value))
        return QVariant();
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString)
        return StrToBool(value.toString());
    if (!isNumber(value))
        RaiseMismatch(value);
    // Any nonzero number is true, 0.5 included.
    return value.toDouble() != 0;
}

QString TBooleanField::TextOf(const QVariant &value, bool) const
{
    // Fixed English words, not translated under the locale.
    return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
}
