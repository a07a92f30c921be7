/*
 * Converts between QVariant values and their CBOR form, and writes and reads date-times as
 * fixed-width RFC 3339 text. toCbor and fromCbor map each supported variant type to one CBOR type
 * and throw ProtocolError for the rest; the array and map helpers apply them element by element.
 * Date-times go through dateTimeText and dateTimeFromText. Both get the local offset from
 * localOffsetMinutes, which keeps a per-thread cache of days that have one offset. A text written
 * and read where the offsets agree keeps its wall-clock time.
 */
#include "Values.h"

#include "Error.h"

#include <QCborMap>
#include <QDateTime>
#include <QHash>
#include <QTimeZone>

#include <cstdlib>

namespace protocol {

namespace {

// The local offset from UTC in whole minutes at a wall-clock time. Asking the system's time-zone
// code costs microseconds, so each day's offset is kept once it is known to hold for the whole day.
int localOffsetMinutes(const QDate &date, const QTime &time)
{
    // Rounds the offset in seconds to the nearest minute, halves away from zero: 5430 s gives
    // (5430 + 30) / 60 = 91, and -5430 s gives -91.
    const auto minutes = [](const QDateTime &dt) {
        const int seconds = dt.offsetFromUtc();
        return seconds >= 0 ? (seconds + 30) / 60 : -((-seconds + 30) / 60);
    };
    // Per thread, so it needs no locking; keyed by Julian day number, it holds only days whose
    // offset is the same at the first and the last millisecond.
    thread_local QHash<qint64, int> wholeDays;
    const auto known = wholeDays.constFind(date.toJulianDay());
    if (known != wholeDays.constEnd())
        return *known;
    const int atStart = minutes(QDateTime(date, QTime(0, 0)));
    const int atEnd = minutes(QDateTime(date, QTime(23, 59, 59, 999)));
    // A day whose two ends agree is treated as having one offset throughout; on a day the clocks
    // change they differ, and nothing is cached for it.
    if (atStart == atEnd) {
        // Clearing everything past 4096 entries bounds the memory a long run of distinct days can
        // take.
        if (wholeDays.size() > 4096)
            wholeDays.clear();
        wholeDays.insert(date.toJulianDay(), atStart);
        return atStart;
    }
    return minutes(QDateTime(date, time)); // the day the clocks change
}

void appendDigits(QString &out, int value, int width)
{
    char buffer[8];
    // Fills the last width digits right to left, zero-padded: value 7 at width 2 gives "07";
    // callers pass widths of at most 4, inside the 8-byte buffer.
    for (int i = width - 1; i >= 0; --i, value /= 10)
        buffer[i] = char('0' + value % 10);
    out.append(QLatin1StringView(buffer, width));
}

// Digits at [from, from + count) as a number, or -1 when one of them is not a digit.
int readDigits(const QString &text, int from, int count)
{
    int value = 0;
    // The caller has already checked the text's length, so these indexes stay inside it.
    for (int i = from; i < from + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

QString dateTimeText(const QDateTime &value)
{
    // A value in another zone or offset keeps its own offset: the reader gets the same instant.
    if (value.timeSpec() != Qt::LocalTime)
        return value.toOffsetFromUtc(value.offsetFromUtc()).toString(Qt::ISODateWithMs);
    // A local value is written digit by digit in the fixed 29-character form.
    const QDate date = value.date();
    const QTime time = value.time();
    // Years outside 1 to 9999 would not fit the four digits written below.
    if (date.year() < 1 || date.year() > 9999)
        throw ProtocolError(QStringLiteral("date-time out of range"));
    // The offset is the one in force at this wall-clock time, so a value on a day the clocks
    // change gets the right side of the change.
    const int offset = localOffsetMinutes(date, time);
    QString out;
    out.reserve(29);
    appendDigits(out, date.year(), 4);
    out.append(u'-');
    appendDigits(out, date.month(), 2);
    out.append(u'-');
    appendDigits(out, date.day(), 2);
    out.append(u'T');
    appendDigits(out, time.hour(), 2);
    out.append(u':');
    appendDigits(out, time.minute(), 2);
    out.append(u':');
    appendDigits(out, time.second(), 2);
    out.append(u'.');
    appendDigits(out, time.msec(), 3);
    // An offset of -330 minutes is written as -05:30: the sign first, then 330 / 60 = 5 hours and
    // 330 % 60 = 30 minutes.
    out.append(offset < 0 ? u'-' : u'+');
    appendDigits(out, std::abs(offset) / 60, 2);
    out.append(u':');
    appendDigits(out, std::abs(offset) % 60, 2);
    return out;
}

QDateTime dateTimeFromText(const QString &text)
{
    // The form this protocol writes, read without the general parser.
    if (text.size() == 29 && text.at(4) == u'-' && text.at(7) == u'-' && text.at(10) == u'T'
        && text.at(13) == u':' && text.at(16) == u':' && text.at(19) == u'.'
        && (text.at(23) == u'+' || text.at(23) == u'-') && text.at(26) == u':') {
        // A non-digit makes that field -1; the time and offset fields are then rejected by the
        // checks below.
        const QDate date(readDigits(text, 0, 4), readDigits(text, 5, 2), readDigits(text, 8, 2));
        const QTime time(readDigits(text, 11, 2), readDigits(text, 14, 2), readDigits(text, 17, 2),
                         readDigits(text, 20, 3));
        const int hours = readDigits(text, 24, 2), minutes = readDigits(text, 27, 2);
        if (date.isValid() && time.isValid() && hours >= 0 && minutes >= 0) {
            const int offset = (text.at(23) == u'-' ? -1 : 1) * (hours * 60 + minutes);
            // When the written offset is the reader's own at that wall-clock time, the local value
            // is built directly and keeps the wall-clock time as written.
            if (offset == localOffsetMinutes(date, time))
                return QDateTime(date, time);
            // Otherwise the written offset fixes the instant, which is then shown as the reader's
            // local time, so the wall-clock time can differ from the text.
            return QDateTime(date, time, Qt::OffsetFromUTC, offset * 60).toLocalTime();
        }
    }
    // Other ISO forms, such as one without milliseconds or ending in Z, go to Qt's parser; the
    // result is always turned into local time.
    const QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        throw ProtocolError(QStringLiteral("invalid date-time \"%1\"").arg(excerpt(text)));
    return dt.toLocalTime();
}

namespace {

QCborValue dateTimeToCbor(const QDateTime &dt)
{
    return QCborValue(QCborKnownTags::DateTimeString, dateTimeText(dt));
}

}

QCborValue toCbor(const QVariant &value)
{
    // An invalid variant and a null one of any type both go out as CBOR null.
    if (!value.isValid() || value.isNull())
        return QCborValue(QCborValue::Null);
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return QCborValue(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        // Every signed type, and the narrow unsigned ones, widen to qint64.
        return QCborValue(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong v = value.toULongLong();
        // Values above the qint64 maximum would turn negative as qint64, so they are refused.
        if (v > qulonglong(std::numeric_limits<qint64>::max()))
            throw ProtocolError(QStringLiteral("integer %1 is out of range").arg(v));
        return QCborValue(qint64(v));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return QCborValue(value.toDouble());
    case QMetaType::QString:
        return QCborValue(value.toString());
    case QMetaType::QDateTime:
        return dateTimeToCbor(value.toDateTime());
    case QMetaType::QDate:
        // A date is sent as the start of that local day.
        return dateTimeToCbor(value.toDate().startOfDay());
    default:
        throw ProtocolError(QStringLiteral("a value of type %1 cannot be sent").arg(QLatin1String(value.typeName())));
    }
}

QVariant fromCbor(const QCborValue &value)
{
    switch (value.type()) {
    case QCborValue::Null:
    // Undefined reads as null too.
    case QCborValue::Undefined:
        return QVariant();
    case QCborValue::Integer:
        // Every integer comes back as qint64, whatever type it was sent as.
        return QVariant(qint64(value.toInteger()));
    case QCborValue::Double:
        return QVariant(value.toDouble());
    case QCborValue::True:
        return QVariant(true);
    case QCborValue::False:
        return QVariant(false);
    case QCborValue::String:
        return QVariant(value.toString());
    case QCborValue::DateTime:
        // QCborValue has already parsed tag 0; parse its text again so that the millisecond and the
        // offset are read by one rule.
        return QVariant(dateTimeFromText(value.taggedValue().toString()));
    case QCborValue::Tag:
        // A tag 0 left as a plain tag is read only when its content is text.
        if (value.tag() == QCborTag(QCborKnownTags::DateTimeString) && value.taggedValue().isString())
            return QVariant(dateTimeFromText(value.taggedValue().toString()));
        throw ProtocolError(QStringLiteral("CBOR tag %1 is not supported").arg(quint64(value.tag())));
    default:
        throw ProtocolError(QStringLiteral("CBOR value of type %1 is not supported").arg(int(value.type())));
    }
}

QCborArray toCborArray(const QVariantList &values)
{
    QCborArray result;
    // The first element that cannot be converted throws, and no partial array is returned.
    for (const QVariant &v : values)
        result.append(toCbor(v));
    return result;
}

QVariantList fromCborArray(const QCborArray &values)
{
    QVariantList result;
    result.reserve(values.size());
    for (const QCborValue &v : values)
        result.append(fromCbor(v));
    return result;
}

QCborMap toCborMap(const QVariantMap &values)
{
    QCborMap result;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        result.insert(it.key(), toCbor(it.value()));
    return result;
}

QVariantMap fromCborMap(const QCborMap &values)
{
    QVariantMap result;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // A non-text key, such as an integer, fails the whole map.
        if (!it.key().isString())
            throw ProtocolError(QStringLiteral("map keys must be text"));
        // When two keys read as the same text, the later one replaces the earlier.
        result.insert(it.key().toString(), fromCbor(it.value()));
    }
    return result;
}

}
