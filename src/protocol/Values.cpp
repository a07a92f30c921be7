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

QString readText(QCborStreamReader &reader)
{
    QString text;
    auto chunk = reader.readString();
    while (chunk.status == QCborStreamReader::Ok) {
        text += chunk.data;
        chunk = reader.readString();
    }
    if (chunk.status == QCborStreamReader::Error)
        throw ProtocolError(QStringLiteral("malformed CBOR text"));
    return text;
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

void writeValue(QCborStreamWriter &writer, const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        writer.append(nullptr);
        return;
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        writer.append(value.toBool());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        writer.append(value.toDouble());
        return;
    case QMetaType::QString:
        writer.append(value.toString());
        return;
    case QMetaType::QDateTime:
        writer.append(QCborKnownTags::DateTimeString);
        writer.append(dateTimeText(value.toDateTime()));
        return;
    default:
        // Integers and the rarer types take the tree path, which knows every rule.
        toCbor(value).toCbor(writer);
    }
}

QVariant readValue(QCborStreamReader &reader)
{
    switch (reader.type()) {
    case QCborStreamReader::UnsignedInteger:
    case QCborStreamReader::NegativeInteger: {
        const QVariant v(qint64(reader.toInteger()));
        reader.next();
        return v;
    }
    case QCborStreamReader::Double:
    case QCborStreamReader::Float:
    case QCborStreamReader::Float16: {
        const double d = reader.isDouble() ? reader.toDouble() : reader.isFloat() ? double(reader.toFloat()) : double(reader.toFloat16());
        reader.next();
        return QVariant(d);
    }
    case QCborStreamReader::String:
        return QVariant(readText(reader));
    case QCborStreamReader::SimpleType: {
        const QCborSimpleType t = reader.toSimpleType();
        reader.next();
        if (t == QCborSimpleType::True)
            return QVariant(true);
        if (t == QCborSimpleType::False)
            return QVariant(false);
        if (t == QCborSimpleType::Null || t == QCborSimpleType::Undefined)
            return QVariant();
        break;
    }
    case QCborStreamReader::Tag: {
        const QCborTag tag = reader.toTag();
        reader.next();
        if (tag == QCborTag(QCborKnownTags::DateTimeString) && reader.isString())
            return QVariant(dateTimeFromText(readText(reader)));
        break;
    }
    default:
        break;
    }
    throw ProtocolError(QStringLiteral("CBOR value of this type is not supported"));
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
