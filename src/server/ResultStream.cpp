#include "ResultStream.h"

#include "protocol/RowCodec.h"

#include <cstring>

namespace dalsrv {

using namespace protocol;

ResultStream::ResultStream(qint64 id, FieldsOf fieldsOf, FrameSink sink, qsizetype partBytes)
    : m_id(id), m_fieldsOf(std::move(fieldsOf)), m_sink(std::move(sink)), m_partBytes(partBytes)
{
    m_items.resize(m_partBytes + 64 * 1024);
}

QByteArray ResultStream::frame(const QList<jet::Column> &columns, bool more) const
{
    const QByteArray items = QByteArray::fromRawData(m_items.constData(), m_used);
    if (m_first)
        return openReplyFrame(m_id, m_fieldsOf(columns), m_count, items, more);
    return openPartFrame(m_id, m_count, items, more);
}

char *ResultStream::room(qsizetype bytes)
{
    if (m_items.size() - m_used < bytes)
        m_items.resize(qMax(m_items.size() * 2, m_used + bytes));
    return m_items.data() + m_used;
}

void ResultStream::beginRow(int columnCount)
{
    // A part is cut between rows once it is full; the types of its columns are settled with it.
    if (m_used >= m_partBytes) {
        const QByteArray part = frame(m_first ? m_columns() : QList<jet::Column>(), true);
        if (!m_sink(part))
            throw jet::ExecutionError(QStringLiteral("the rows could not be sent: the client has gone"));
        m_first = false;
        m_count = 0;
        m_used = 0;
    }
    ++m_count;
    m_used = cbor::writeArrayHead(room(cbor::MaxItemBytes), quint64(columnCount)) - m_items.constData();
}

QByteArray ResultStream::finish(const QList<jet::Column> &columns)
{
    return frame(columns, false);
}

void ResultStream::null() { m_used = cbor::writeNull(room(1)) - m_items.constData(); }
void ResultStream::integer(qint64 value) { m_used = cbor::writeInteger(room(cbor::MaxItemBytes), value) - m_items.constData(); }
void ResultStream::real(double value) { m_used = cbor::writeDouble(room(cbor::MaxItemBytes), value) - m_items.constData(); }
void ResultStream::boolean(bool value) { m_used = cbor::writeBool(room(1), value) - m_items.constData(); }

void ResultStream::text(const char *utf8, int length)
{
    m_used = cbor::writeUtf8(room(cbor::TextBytes(length)), utf8, length) - m_items.constData();
}

void ResultStream::dateTime(const QDateTime &value)
{
    // Rare enough to take the general path.
    QByteArray item;
    cbor::appendValue(item, QVariant(value));
    char *p = room(item.size());
    std::memcpy(p, item.constData(), size_t(item.size()));
    m_used += item.size();
}

}
