#pragma once
// The records of an apply's delta, one at a time: from the list of a request read as a tree, or
// straight from the bytes of its frame, so that a large change log is never held as records.

#include "Messages.h"

#include <QByteArray>
#include <QList>

namespace protocol {

class DeltaReader
{
public:
    explicit DeltaReader(const QList<DeltaRecord> &records);
    // `data` holds at `pos` a CBOR array of records, well-formed as a whole (checked before).
    // Throws ProtocolError when there is no array of known length there.
    DeltaReader(QByteArray data, qsizetype pos);
    // The reader of the request's delta, in whichever form the request holds it.
    static DeltaReader of(const Request &request);

    qint64 count() const { return m_count; }
    // The next record into `record`; false after the last. Throws ProtocolError for a malformed
    // record: a request holding one fails as a whole, so the records given before it are undone.
    bool next(DeltaRecord &record);

private:
    const QList<DeltaRecord> *m_records = nullptr;
    QByteArray m_data;
    qsizetype m_pos = 0;
    qint64 m_count = 0;
    qint64 m_next = 0;
};

}
