#pragma once
// The rows of an open reply read where they arrived, value by value, straight from the reply's
// bytes: a large result then needs no variant per value on its way into a data set. The rows come
// in parts, one frame each; only the part being read is held.

#include "platform/dataset/RemoteServer.h"
#include "protocol/Messages.h"
#include "protocol/RowCodec.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class TReplyRows : public TRowReader
{
public:
    // Waits for the reply's next part and gives it (its rows encoded at rowsPos); raises Exception.
    using PartSource = std::function<protocol::Reply()>;

    // first: the reply's first frame as read (rows encoded in rowData at rowsPos, more); next gives
    // the parts that follow it, when it says more do; host names the server in the messages of a
    // malformed reply.
    TReplyRows(protocol::Reply first, QString host, PartSource next);
    TReplyRows(const TReplyRows &) = delete; // the reader refers to the body held here
    TReplyRows &operator=(const TReplyRows &) = delete;

    qsizetype NextPart() override;
    void ReadRow(int width, Value *values) override;

private:
    void take(protocol::Reply part);
    [[noreturn]] void fail(const QString &what) const;
    template <class F>
    void guarded(F &&read);

    QByteArray m_body; // the frame of the part being read
    std::optional<protocol::cbor::Reader> m_reader;
    QString m_host;
    PartSource m_next;
    qint64 m_count = 0;    // rows in the part
    qint64 m_read = 0;     // of them read
    qsizetype m_rowsEnd = 0; // where the part's rows must end
    bool m_handedOut = false; // the part in m_body has been given by NextPart
    bool m_more = false;
    protocol::cbor::Reader::PlainValue m_value;
};
