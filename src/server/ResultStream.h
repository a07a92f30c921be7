#pragma once
// The reply to an open, written as the rows are read: the rows go out in parts of about a given
// size, each part a frame of its own, the first with the fields. So no result is bound by the frame
// limit, the server holds one part at a time, and the client loads a part while the next is read.

#include "jet/Jet.h"
#include "protocol/Messages.h"

#include <QByteArray>

#include <functional>

namespace dalsrv {

// The largest part: big enough that a frame's own cost vanishes, small enough that the part in
// hand costs the server little.
inline constexpr qsizetype DefaultPartBytes = 256 * 1024;
// The first parts are small, so that the client works through the first rows while the server
// reads the next: a result of a few thousand rows arrives about as soon as it is read. Once a
// result has sent SmallPartsUpTo, its parts double up to the part size.
inline constexpr qsizetype FirstPartBytes = 4 * 1024;
inline constexpr qsizetype SmallPartsUpTo = 64 * 1024;

class ResultStream : public jet::RowVisitor
{
public:
    // Sends one frame of the reply before it returns (the frame's bytes are the stream's, good for
    // the call only); false when the client can no longer be reached.
    using FrameSink = std::function<bool(const QByteArray &frame)>;
    // The fields the client is told of, made from the query's columns.
    using FieldsOf = std::function<QList<protocol::FieldInfo>(const QList<jet::Column> &columns)>;

    ResultStream(qint64 id, FieldsOf fieldsOf, FrameSink sink, qsizetype partBytes = DefaultPartBytes);

    // The last frame of the reply, once the query has read every row; `columns` are its final
    // columns, told only when no part went out before.
    QByteArray finish(const QList<jet::Column> &columns);

    void columnsReady(const std::function<QList<jet::Column>()> &columns, const std::function<bool()> &typesKnown) override
    {
        m_columns = columns;
        m_typesKnown = typesKnown;
    }
    void beginRow(int columnCount) override;
    void null() override;
    void integer(qint64 value) override;
    void real(double value) override;
    void boolean(bool value) override;
    void text(const char *utf8, int length) override;
    void dateTime(const QDateTime &value) override;

private:
    // The frame of the part in hand: its head is written into the room kept before the rows, so
    // the frame goes out from where the rows are, not copied.
    QByteArray frame(const QList<jet::Column> &columns, bool more);
    // Room for `bytes` more at m_pos; the rows are written straight into m_buffer.
    char *room(qsizetype bytes)
    {
        if (m_end - m_pos < bytes)
            grow(bytes);
        return m_pos;
    }
    void grow(qsizetype bytes);
    // Whether the part in hand is to go out before the next row.
    bool partFull();

    qint64 m_id;
    FieldsOf m_fieldsOf;
    FrameSink m_sink;
    qsizetype m_partBytes;
    std::function<QList<jet::Column>()> m_columns;
    std::function<bool()> m_typesKnown;
    qsizetype m_cut;       // the size of the part in hand
    qsizetype m_sent = 0;  // the rows' bytes of the parts sent
    bool m_first = true;
    qint64 m_count = 0;
    QByteArray m_buffer; // room for a frame's head, then the part's rows up to m_pos, then room
    char *m_rows = nullptr;
    char *m_pos = nullptr;
    char *m_end = nullptr;
    QByteArray m_frame; // a frame whose head did not fit its room
};

}
