/*
 * Gives the records of an apply's delta one at a time, either from a list already held in memory
 * or by walking the CBOR bytes of the frame. On the byte path the reader keeps the frame's bytes
 * and a position: each next() starts a new cbor::Reader at m_pos and stores where it stopped. The
 * count comes from the array head; each record is a map whose "kind", "old" and "new" keys are
 * read and whose other keys are skipped.
 */
#include "DeltaReader.h"

#include "Error.h"
#include "RowCodec.h"

namespace protocol {

namespace {

const char *const kKinds[] = {"insert", "modify", "delete"};
constexpr int Text = 3, Map = 5; // CBOR major types

// A map of values as the tree path reads it: text keys, values of the wire's kinds.
QVariantMap readValues(cbor::Reader &reader, const char *key)
{
    if (reader.nextMajor() != Map)
        throw ProtocolError(QStringLiteral("key \"%1\" missing or not a map").arg(QLatin1String(key)));
    QVariantMap values;
    const qint64 size = reader.mapHead();
    // A negative size marks a map of unknown length, read until its break item, which is then
    // skipped.
    for (qint64 i = 0; size < 0 ? !reader.atBreak() : i < size; ++i) {
        if (reader.nextMajor() != Text)
            throw ProtocolError(QStringLiteral("map keys must be text"));
        const QString name = reader.text();
        // QVariantMap::insert keeps only the last value of a name given twice.
        values.insert(name, reader.value());
    }
    if (size < 0)
        reader.skipBreak();
    return values;
}

}

DeltaReader::DeltaReader(const QList<DeltaRecord> &records) : m_records(&records), m_count(records.size())
{
}

DeltaReader::DeltaReader(QByteArray data, qsizetype pos) : m_data(std::move(data))
{
    cbor::Reader reader(m_data, pos);
    m_count = reader.arrayHead();
    // A count is needed up front for count() and for the end test in next().
    if (m_count < 0)
        throw ProtocolError(QStringLiteral("key \"delta\" missing or not an array of known length"));
    m_pos = reader.pos();
}

DeltaReader DeltaReader::of(const Request &request)
{
    return request.deltaPos >= 0 ? DeltaReader(request.deltaData, request.deltaPos) : DeltaReader(request.delta);
}

bool DeltaReader::next(DeltaRecord &record)
{
    if (m_next >= m_count)
        return false;
    if (m_records) {
        record = m_records->at(m_next++);
        return true;
    }
    ++m_next;
    cbor::Reader reader(m_data, m_pos);
    if (reader.nextMajor() != Map)
        throw ProtocolError(QStringLiteral("delta record is not a map"));
    // Reset so that old or new values absent from this record do not carry over from the one
    // before.
    record = DeltaRecord();
    bool kindGiven = false;
    const qint64 size = reader.mapHead();
    for (qint64 i = 0; size < 0 ? !reader.atBreak() : i < size; ++i) {
        // Both the key and its value are skipped.
        if (reader.nextMajor() != Text) { // not a key of ours: passed over, as the tree path does
            reader.skip();
            reader.skip();
            continue;
        }
        const QString key = reader.text();
        if (key == QLatin1String("kind")) {
            if (reader.nextMajor() != Text)
                throw ProtocolError(QStringLiteral("key \"kind\" missing or not text"));
            const QString kind = reader.text();
            const auto *found = std::find_if(std::begin(kKinds), std::end(kKinds),
                                             [&](const char *name) { return kind == QLatin1String(name); });
            if (found == std::end(kKinds))
                throw ProtocolError(QStringLiteral("unknown delta kind \"%1\"").arg(excerpt(kind)));
            record.kind = DeltaRecord::Kind(found - std::begin(kKinds));
            kindGiven = true;
        } else if (key == QLatin1String("old")) {
            record.oldValues = readValues(reader, "old");
        } else if (key == QLatin1String("new")) {
            record.newValues = readValues(reader, "new");
        } else {
            reader.skip();
        }
    }
    if (size < 0)
        reader.skipBreak();
    if (!kindGiven)
        throw ProtocolError(QStringLiteral("key \"kind\" missing or not text"));
    // Stored only after the whole record is read, so a throw leaves m_pos at that record's start.
    m_pos = reader.pos();
    return true;
}

}
