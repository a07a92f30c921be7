#include "ReplyRows.h"

#include "platform/Exception.h"
#include "platform/remote/RemoteMessages.h"
#include "protocol/Error.h"

using protocol::ProtocolError;
using protocol::cbor::Reader;

static_assert(int(TRowReader::Other) == int(Reader::PlainValue::Other), "the value kinds agree");

TReplyRows::TReplyRows(protocol::Reply first, QString host, PartSource next)
    : m_host(std::move(host)), m_next(std::move(next))
{
    take(std::move(first));
}

void TReplyRows::take(protocol::Reply part)
{
    m_reader.reset();
    m_body = std::move(part.rowData);
    m_more = part.more && m_next;
    m_handedOut = false;
    m_rowsEnd = part.rowsEnd >= 0 ? part.rowsEnd : m_body.size();
    m_read = 0;
    m_reader.emplace(m_body, part.rowsPos);
    guarded([&] { m_count = m_reader->arrayHead(); });
    if (m_count < 0)
        fail(QStringLiteral("rows without a count"));
}

qsizetype TReplyRows::NextPart()
{
    // The rows of a part are checked as they are read: once all are, they must end where the
    // frame said, or it held more than it counted.
    if (m_handedOut && m_read == m_count && m_reader->pos() != m_rowsEnd)
        fail(QStringLiteral("the rows hold more than they count"));
    while (m_handedOut) {
        // The part read is let go before the next is waited for: one part is held at a time.
        m_reader.reset();
        m_body = QByteArray();
        m_count = 0;
        if (!m_more)
            return 0;
        take(m_next());
    }
    m_handedOut = true;
    return qsizetype(m_count);
}

void TReplyRows::ReadRow(int width, Value *values)
{
    guarded([&] {
        if (m_reader->arrayHead() != width)
            fail(QStringLiteral("a row does not hold one value per field"));
        for (int c = 0; c < width; ++c) {
            m_reader->plainValue(m_value);
            Value &value = values[c];
            value.kind = Kind(m_value.kind);
            value.integer = m_value.integer;
            value.real = m_value.real;
            value.boolean = m_value.boolean;
            value.utf8 = m_value.utf8;
            value.length = m_value.length;
            if (m_value.kind == Reader::PlainValue::Other) {
                value.other = std::move(m_value.other);
                value.otherRef = nullptr;
            }
        }
    });
    ++m_read;
}

void TReplyRows::fail(const QString &what) const { throw Exception(remotemsg::NotProtocol(m_host, what)); }

template <class F>
void TReplyRows::guarded(F &&read)
{
    try {
        read();
    } catch (const ProtocolError &e) {
        fail(e.message());
    }
}
