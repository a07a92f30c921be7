#include "ResultStream.h"

#include "protocol/Frame.h"
#include "protocol/RowCodec.h"

#include <QtEndian>

#include <cstring>

namespace dalsrv {

using namespace protocol;

namespace {
// Room before the rows for the frame's length and head: enough for a later part's, and for the
// fields of a first part of a dozen columns; a longer head is copied with the rows.
constexpr qsizetype HeadRoom = 1024;
}

ResultStream::ResultStream(qint64 id, FieldsOf fieldsOf, FrameSink sink, qsizetype partBytes)
    : m_id(id), m_fieldsOf(std::move(fieldsOf)), m_sink(std::move(sink)), m_partBytes(partBytes),
      m_cut(qMin(FirstPartBytes, partBytes))
{
    m_buffer.resize(HeadRoom + m_partBytes + 64 * 1024);
    m_rows = m_pos = m_buffer.data() + HeadRoom;
    m_end = m_buffer.data() + m_buffer.size();
}

void ResultStream::grow(qsizetype bytes)
{
    const qsizetype used = m_pos - m_buffer.constData();
    m_buffer.resize(qMax(m_buffer.size() * 2, used + bytes));
    m_rows = m_buffer.data() + HeadRoom;
    m_pos = m_buffer.data() + used;
    m_end = m_buffer.data() + m_buffer.size();
}

QByteArray ResultStream::frame(const QList<jet::Column> &columns, bool more)
{
    QList<FieldInfo> fields;
    if (m_first)
        fields = m_fieldsOf(columns);
    const QByteArray head = openFrameHead(m_id, m_first ? &fields : nullptr, m_count, more);
    const qsizetype rows = m_pos - m_rows;
    const qsizetype body = head.size() + rows;
    if (quint64(body) > MaxFrameSize)
        throw ProtocolError(QStringLiteral("message of %1 bytes exceeds the frame limit of %2 bytes").arg(body).arg(MaxFrameSize));
    if (head.size() + 4 > HeadRoom) {
        m_frame = QByteArray(4, Qt::Uninitialized) + head + QByteArray::fromRawData(m_rows, rows);
        finishFrame(m_frame);
        return m_frame;
    }
    char *start = m_rows - head.size() - 4;
    qToBigEndian<quint32>(quint32(body), start);
    std::memcpy(start + 4, head.constData(), size_t(head.size()));
    return QByteArray::fromRawData(start, body + 4);
}

bool ResultStream::partFull()
{
    const qsizetype bytes = m_pos - m_rows;
    if (bytes >= m_partBytes)
        return true;
    if (bytes < m_cut)
        return false;
    // A small first part would settle as text the type of a column no value has typed yet (only
    // Nulls so far): such a part waits for its full size, as it always did.
    if (m_first && m_typesKnown && !m_typesKnown())
        return false;
    return true;
}

void ResultStream::beginRow(int columnCount)
{
    // A part is cut between rows once it is full; the types of its columns are settled with it.
    if (partFull()) {
        m_sent += m_pos - m_rows;
        if (m_sent >= SmallPartsUpTo)
            m_cut = qMin(m_cut * 2, m_partBytes);
        const QByteArray part = frame(m_first ? m_columns() : QList<jet::Column>(), true);
        if (!m_sink(part))
            throw jet::ExecutionError(QStringLiteral("the rows could not be sent: the client has gone"));
        m_first = false;
        m_count = 0;
        m_pos = m_rows;
        m_frame = QByteArray();
    }
    ++m_count;
    m_pos = cbor::writeArrayHead(room(cbor::MaxItemBytes), quint64(columnCount));
}

QByteArray ResultStream::finish(const QList<jet::Column> &columns)
{
    // The last frame leaves this stream: a copy of its own.
    QByteArray last = frame(columns, false);
    last.detach();
    return last;
}

void ResultStream::null() { m_pos = cbor::writeNull(room(1)); }
void ResultStream::integer(qint64 value) { m_pos = cbor::writeInteger(room(cbor::MaxItemBytes), value); }
void ResultStream::real(double value) { m_pos = cbor::writeDouble(room(cbor::MaxItemBytes), value); }
void ResultStream::boolean(bool value) { m_pos = cbor::writeBool(room(1), value); }

void ResultStream::text(const char *utf8, int length)
{
    m_pos = cbor::writeUtf8(room(cbor::TextBytes(length)), utf8, length);
}

void ResultStream::dateTime(const QDateTime &value)
{
    // Rare enough to take the general path.
    QByteArray item;
    cbor::appendValue(item, QVariant(value));
    std::memcpy(room(item.size()), item.constData(), size_t(item.size()));
    m_pos += item.size();
}

}
