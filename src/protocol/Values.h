#pragma once
// Values on the wire: null, integer, double, Boolean, UTF-8 text, and local date-times as CBOR tag 0
// (RFC 3339 text with the zone offset and milliseconds). Null is an invalid QVariant.

#include <QCborArray>
#include <QCborValue>
#include <QDateTime>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace protocol {

// Throws ProtocolError for a type the wire does not carry.
QCborValue toCbor(const QVariant &value);
// Integers become qint64, date-times local QDateTime. Throws ProtocolError for anything else.
QVariant fromCbor(const QCborValue &value);

// Date-times as RFC 3339 text: "yyyy-MM-ddTHH:mm:ss.zzz+HH:MM". The local wall-clock time and the
// local offset (in whole minutes) are written; a text whose offset is the reader's own local offset
// at that wall-clock time is read back as exactly that wall-clock time, any other is converted.
// Throws ProtocolError for a text that is not a date-time.
QString dateTimeText(const QDateTime &value);
QDateTime dateTimeFromText(const QString &text);

QCborArray toCborArray(const QVariantList &values);
QVariantList fromCborArray(const QCborArray &values);
QCborMap toCborMap(const QVariantMap &values);
QVariantMap fromCborMap(const QCborMap &values);

}
