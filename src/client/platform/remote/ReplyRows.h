#pragma once
// The rows of an open reply read where they arrived, value by value, straight from the reply's
// bytes: a large result then needs no variant per value on its way into a data set.

#include "platform/dataset/RemoteServer.h"
#include "protocol/RowCodec.h"

#include <QByteArray>
#include <QString>

class TReplyRows : public TRowReader
{
public:
    // body: the reply (or any bytes) holding, at rowsPos, a CBOR array of rows, each an array of
    // values; host names the server in the messages of a malformed reply.
    TReplyRows(QByteArray body, qsizetype rowsPos, QString host);
    TReplyRows(const TReplyRows &) = delete; // the reader refers to the body held here
    TReplyRows &operator=(const TReplyRows &) = delete;

    qsizetype RowCount() const override { return qsizetype(m_count); }
    void ReadRow(int width, Value *values) override;

private:
    [[noreturn]] void fail(const QString &what) const;
    template <class F>
    void guarded(F &&read);

    QByteArray m_body;
    protocol::cbor::Reader m_reader;
    QString m_host;
    qint64 m_count = 0;
    protocol::cbor::Reader::PlainValue m_value;
};
