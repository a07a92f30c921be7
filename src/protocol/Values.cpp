#include "Values.h"

#include "Error.h"

#include <QCborMap>
#include <QDateTime>
#include <QTimeZone>

namespace protocol {

namespace {

QString dateTimeText(const QDateTime &dt)
{
    // Carry the offset the sender's clock had at that moment, so the reader gets the same instant
    // and, in the same zone, the same wall-clock time.
    return dt.toOffsetFromUtc(dt.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QCborValue dateTimeToCbor(const QDateTime &dt)
{
    return QCborValue(QCborKnownTags::DateTimeString, dateTimeText(dt));
}

QDateTime dateTimeFromText(const QString &text)
{
    const QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        throw ProtocolError(QStringLiteral("invalid date-time \"%1\"").arg(text));
    return dt.toLocalTime();
}

}

QCborValue toCbor(const QVariant &value)
{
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
        return QCborValue(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong v = value.toULongLong();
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
        return dateTimeToCbor(value.toDate().startOfDay());
    default:
        throw ProtocolError(QStringLiteral("a value of type %1 cannot be sent").arg(QLatin1String(value.typeName())));
    }
}

QVariant fromCbor(const QCborValue &value)
{
    switch (value.type()) {
    case QCborValue::Null:
    case QCborValue::Undefined:
        return QVariant();
    case QCborValue::Integer:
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
        if (!it.key().isString())
            throw ProtocolError(QStringLiteral("map keys must be text"));
        result.insert(it.key().toString(), fromCbor(it.value()));
    }
    return result;
}

}
