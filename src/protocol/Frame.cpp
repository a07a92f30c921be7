#include "Frame.h"

#include "RowCodec.h"

#include <QCborStreamReader>
#include <QCborValue>
#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <sched.h>
#include <sys/socket.h>

namespace protocol {

namespace {
constexpr qsizetype HeaderSize = 4;
// A frame at least this large leaves the decoder in its own buffer instead of as a copy.
constexpr qsizetype HandOverSize = 64 * 1024;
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
    std::memcpy(prepare(bytes.size()), bytes.constData(), size_t(bytes.size()));
    commit(bytes.size());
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

qint64 FrameDecoder::pendingLength() const
{
    if (m_buffer.size() - m_pos < HeaderSize)
        return -1;
    return qFromBigEndian<quint32>(m_buffer.constData() + m_pos);
}

void FrameDecoder::reserveFrame()
{
    const qint64 length = pendingLength();
    if (length < 0)
        return;
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    m_buffer.reserve(qMax(m_buffer.size(), HeaderSize + qsizetype(length)));
}

void FrameDecoder::dropFrame(qsizetype keep)
{
    const qint64 length = pendingLength();
    Q_ASSERT(length >= 0 && !dropping());
    keep = qBound<qsizetype>(0, keep, length);
    const qsizetype body = m_pos + HeaderSize;
    const qsizetype here = qMin<qsizetype>(m_buffer.size() - body, length);
    if (here > keep)
        m_buffer.remove(body + keep, here - keep);
    m_keepLeft = qMax<qsizetype>(0, keep - here);
    m_drop = length - qMax(keep, here);
    qToBigEndian<quint32>(quint32(keep), m_buffer.data() + m_pos);
}

qint64 FrameDecoder::missingBytes() const
{
    if (dropping())
        return m_keepLeft + m_drop;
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
    if (available - HeaderSize < qsizetype(length) || dropping())
        return std::nullopt;
    const qsizetype end = m_pos + HeaderSize + qsizetype(length);
    if (length < HandOverSize) {
        QByteArray body = m_buffer.mid(m_pos + HeaderSize, length);
        m_pos = end;
        return body;
    }
    // What follows a large frame is at most one read: it moves to a buffer of its own, and the
    // frame keeps the one it came in (cutting its front off moves no bytes).
    QByteArray rest = m_buffer.mid(end);
    QByteArray body = std::move(m_buffer);
    body.truncate(end);
    body.remove(0, m_pos + HeaderSize);
    m_buffer = std::move(rest);
    m_pos = 0;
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
    filled = qMax<qsizetype>(0, filled);
    m_buffer.truncate(m_used + filled);
    if (!dropping())
        return;
    const qsizetype kept = qMin<qsizetype>(m_keepLeft, filled);
    m_keepLeft -= kept;
    const qsizetype dropped = qMin<qsizetype>(m_drop, filled - kept);
    m_buffer.remove(m_used + kept, dropped);
    m_drop -= dropped;
}

namespace {
// One read takes what is there up to the rest of a large frame, within bounds; what is thrown away
// passes through a small buffer.
qsizetype readSize(const FrameDecoder &decoder)
{
    const qint64 most = decoder.dropping() ? 65536 : 4 * 1024 * 1024;
    return qsizetype(qBound(qint64(65536), decoder.missingBytes(), most));
}
}

qint64 receiveFrameBytes(int socket, FrameDecoder &decoder, std::chrono::microseconds spin)
{
    const qsizetype want = readSize(decoder);
    char *room = decoder.prepare(want);
    qint64 n = -1;
    if (spin.count() > 0) {
        const auto until = std::chrono::steady_clock::now() + spin;
        while ((n = ::recv(socket, room, size_t(want), MSG_DONTWAIT)) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)
               && std::chrono::steady_clock::now() < until)
            ::sched_yield(); // a peer on this processor runs meanwhile
    }
    if (n < 0 && (spin.count() == 0 || errno == EAGAIN || errno == EWOULDBLOCK))
        n = ::recv(socket, room, size_t(want), 0);
    const int error = errno;
    decoder.commit(n);
    errno = error;
    return n;
}

}
