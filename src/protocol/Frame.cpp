#include "Frame.h"

#include "RowCodec.h"

#include <QCborStreamReader>
#include <QCborValue>
#include <QtEndian>

#include <cerrno>

#include <sys/socket.h>

namespace protocol {

namespace {
constexpr qsizetype HeaderSize = 4;
// A frame from this size on (the parts of a large result) is not copied out of the stream.
constexpr quint32 LargeFrame = 64 * 1024;
}

QByteArray encodeFrame(const QCborMap &message)
{
    QByteArray frame(HeaderSize, Qt::Uninitialized);
    frame.append(message.toCborValue().toCbor());
    finishFrame(frame);
    return frame;
}

void FrameDecoder::append(const QByteArray &bytes)
{
    compact();
    m_buffer.append(bytes);
}

void FrameDecoder::compact()
{
    // Drop what has been read once it is a large share of the buffer, so a long stream of small
    // frames does not move the same bytes again and again.
    if (m_pos > 0 && (m_pos == m_buffer.size() || m_pos > 65536)) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
}

qint64 FrameDecoder::missingBytes() const
{
    const qsizetype available = m_buffer.size() - m_pos;
    if (available < HeaderSize)
        return HeaderSize - available;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + m_pos);
    return qMax<qint64>(1, qint64(HeaderSize) + length - available);
}

std::optional<QByteArray> FrameDecoder::nextBody()
{
    const qsizetype available = m_buffer.size() - m_pos;
    if (available < HeaderSize)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + m_pos);
    if (length > m_limit)
        throw FrameError(QStringLiteral("frame of %1 bytes exceeds the limit of %2 bytes").arg(length).arg(m_limit), true);
    if (available - HeaderSize < qsizetype(length))
        return std::nullopt;
    const qsizetype start = m_pos + HeaderSize;
    const qsizetype end = start + qsizetype(length);
    if (length >= LargeFrame) {
        // Handed over in the buffer it arrived in: only what follows it (the start of the next
        // frame, if any) is copied. Dropping the bytes before it moves no byte.
        QByteArray rest = m_buffer.mid(end);
        QByteArray body = std::move(m_buffer);
        body.truncate(end);
        body.remove(0, start);
        m_buffer = std::move(rest);
        m_pos = 0;
        return body;
    }
    QByteArray body = m_buffer.mid(start, length);
    m_pos = end;
    return body;
}

std::optional<QCborMap> FrameDecoder::next()
{
    if (auto body = nextBody())
        return decodeFrameBody(*body);
    return std::nullopt;
}

QCborMap decodeFrameBody(const QByteArray &body)
{
    try {
        cbor::Reader(body).checkItem();
    } catch (const ProtocolError &e) {
        throw FrameError(e.message(), false);
    }
    QCborStreamReader reader(body);
    const QCborValue value = QCborValue::fromCbor(reader);
    if (reader.lastError() != QCborError::NoError)
        throw FrameError(QStringLiteral("malformed CBOR in frame: %1").arg(reader.lastError().toString()), false);
    if (reader.currentOffset() != body.size())
        throw FrameError(QStringLiteral("frame holds more than one CBOR item"), false);
    if (!value.isMap())
        throw FrameError(QStringLiteral("frame does not hold a CBOR map"), false);
    return value.toMap();
}

void finishFrame(QByteArray &frame)
{
    const qsizetype body = frame.size() - HeaderSize;
    if (quint64(body) > MaxFrameSize)
        throw ProtocolError(QStringLiteral("message of %1 bytes exceeds the frame limit of %2 bytes").arg(body).arg(MaxFrameSize));
    qToBigEndian<quint32>(quint32(body), frame.data());
}

char *FrameDecoder::prepare(qsizetype size)
{
    compact();
    m_used = m_buffer.size();
    m_buffer.resize(m_used + size);
    return m_buffer.data() + m_used;
}

void FrameDecoder::commit(qsizetype filled)
{
    m_buffer.truncate(m_used + qMax<qsizetype>(0, filled));
}

namespace {
// One read takes what is there up to the rest of a large frame, within bounds.
qsizetype readSize(const FrameDecoder &decoder)
{
    return qsizetype(qBound(qint64(65536), decoder.missingBytes(), qint64(4 * 1024 * 1024)));
}
}

qint64 receiveFrameBytes(int socket, FrameDecoder &decoder)
{
    const qsizetype want = readSize(decoder);
    const qint64 n = ::recv(socket, decoder.prepare(want), size_t(want), 0);
    const int error = errno;
    decoder.commit(n);
    errno = error;
    return n;
}

}
