#pragma once
// Frames: a 4-byte big-endian length N, then N bytes holding one CBOR map with text keys.

#include "Error.h"

#include <QByteArray>
#include <QCborMap>

#include <chrono>
#include <optional>

namespace protocol {

inline constexpr quint32 MaxFrameSize = 64u * 1024u * 1024u;

// A frame that cannot be read. When the frame was too large the byte stream has lost its framing
// and the connection must end; a frame of the right size that holds no CBOR map is skipped.
class FrameError : public ProtocolError
{
public:
    FrameError(const QString &message, bool streamLost) : ProtocolError(message), m_streamLost(streamLost) {}
    bool streamLost() const { return m_streamLost; }

private:
    bool m_streamLost;
};

// Throws ProtocolError when the encoded map is larger than MaxFrameSize.
QByteArray encodeFrame(const QCborMap &message);
// The one CBOR map a frame body holds. A map with a key given twice, or an integer beyond 64 signed
// bits, is malformed: a reader would otherwise take one of the entries, or a wrapped value, as meant.
// Throws FrameError (stream not lost).
QCborMap decodeFrameBody(const QByteArray &body);
// Puts the 4-byte header in front of a body written after 4 reserved bytes. Throws ProtocolError.
void finishFrame(QByteArray &frame);

// Cuts frames out of a byte stream that arrives in pieces.
class FrameDecoder
{
public:
    void append(const QByteArray &bytes);
    // Frames announced larger than `bytes` are refused (at most MaxFrameSize, the default).
    void setLimit(quint32 bytes) { m_limit = bytes; }
    // The next complete frame, or nothing while more bytes are needed. Throws FrameError.
    std::optional<QCborMap> next();
    // The bytes of the next complete frame, not yet decoded (for readers that stream large replies).
    // A large frame is handed over in the buffer it was received into, not copied. Throws FrameError
    // only for an oversized frame.
    std::optional<QByteArray> nextBody();
    // Bytes still needed to finish the frame being read (at least 1 while nothing is complete).
    qint64 missingBytes() const;
    // The length its header gives the next frame, whether or not its bytes are all here; -1 while
    // its header is not.
    qint64 pendingLength() const;
    // Makes room for the whole of the next frame at once, so that a large frame is received into one
    // buffer of its own size.
    void reserveFrame();
    // The next frame is not kept: its body is cut to its first `keep` bytes (enough to see whose it
    // is) and the rest thrown away as it arrives; nextBody() then gives the cut body once the whole
    // frame has passed. Needs pendingLength() >= 0.
    void dropFrame(qsizetype keep);
    bool dropping() const { return m_drop > 0 || m_keepLeft > 0; }
    // Room for up to `size` bytes at the end of the buffer for a read to fill; `commit` then keeps
    // the `filled` bytes it put there. Saves a copy through a separate chunk.
    char *prepare(qsizetype size);
    void commit(qsizetype filled);

private:
    void compact();

    QByteArray m_buffer;
    quint32 m_limit = MaxFrameSize;
    qsizetype m_pos = 0; // start of the unread part of m_buffer
    qsizetype m_used = 0; // end of the bytes received when room is prepared
    // A dropped frame: bytes of it still to come that are kept, then those thrown away.
    qint64 m_keepLeft = 0;
    qint64 m_drop = 0;
};

// Reads what a socket descriptor has for the decoder with one recv() call; returns what recv()
// returns (errno set on -1, 0 when the peer has closed). With `spin`, it first looks for bytes that
// long without blocking, yielding the processor between looks: a thread that blocks lets its
// processor sleep, and on a virtual machine waking it again costs tens of microseconds, several
// times a whole round trip on one machine.
qint64 receiveFrameBytes(int socket, FrameDecoder &decoder, std::chrono::microseconds spin = {});

}
