#pragma once
// CBOR written item by item for tests of malformed messages: a map may hold what a QCborMap would
// never write, such as a key given twice.

#include "protocol/RowCodec.h"

#include <QByteArray>
#include <QCborValue>
#include <QList>
#include <QString>

#include <utility>

namespace testenv {

inline QByteArray cborItem(const QCborValue &value)
{
    return value.toCbor();
}

// A map of the entries in their order, each value already encoded.
inline QByteArray rawMap(const QList<std::pair<QString, QByteArray>> &entries)
{
    QByteArray out;
    protocol::cbor::appendMapHead(out, quint64(entries.size()));
    for (const auto &[key, value] : entries) {
        protocol::cbor::appendText(out, key);
        out.append(value);
    }
    return out;
}

}
