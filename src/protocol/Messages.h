#pragma once
// Requests and replies of the protocol, built from and read into plain structs.
//
//   {"op":"hello","server":"dalsrv.DalSrvr","version":2}      -> {"ok":true,"server":..,"version":2}
//   {"id":n,"op":"open","provider":P,"sql":S,"params":[..]}   -> {"id":n,"ok":true,"fields":[..],"rows":[[..]..],"more":b}
//        a field: {"name":N,"type":T,"size":k}, with "key":true for a field of the provider's key;
//        while "more" is true, a part follows:               -> {"id":n,"ok":true,"rows":[[..]..],"more":b}
//   {"id":n,"op":"execute","provider":P,"sql":S,"params":[..]}-> {"id":n,"ok":true,"rows_affected":k}
//   {"id":n,"op":"apply","provider":P,"max_errors":m,"delta":[{"kind":..,"old":{..},"new":{..}}..],"token":T}
//                                                             -> {"id":n,"ok":true,"errors":k,"messages":[..],"failed":[i..],"keys":[..]}
//   {"id":n,"op":"request","provider":P,"data":v}             -> {"id":n,"ok":true,"data":v}
//   {"id":n,"op":"batch","provider":P,"statements":[{"sql":S,"params":[..],"rows":k}..]}
//                                                             -> {"id":n,"ok":true,"rows_affected":[k..]}
//   any failure                                               -> {"id":n,"ok":false,"error":{"class":C,"message":M}}
// An apply's "token" (optional, text of at most MaxApplyToken characters) names it: an apply sent
// again under the token of one the server kept (its answer lost on the way) is not applied twice,
// the server answers what it answered then.
// "failed" lists the indexes into the delta of the records that were not applied (all of them when the
// apply was rolled back), so the client knows which changes stay in its log. "errors" counts every
// error; "messages" gives those of the first MaxApplyMessages only, so that the reply of any apply
// fits a frame. "keys" holds one value per
// record of the delta: the key the server gave a record it inserted, null for any other; a reply
// without it (an older server) names no key. An execute of a select counts the rows it returns.
// A batch runs its statements in order in one transaction: all of them are kept, or none. A statement
// that names "rows" must change (or, a select, return) exactly that many rows, else the batch is
// refused as a "Conflict" and nothing of it is kept: what it was to change was changed meanwhile.
// An error message quotes at most a short excerpt of what the request held.
// The rows of an open come in parts, each in a frame of its own as the server reads them, so no
// result is bound by the frame limit; an error reply in place of a part ends the result, and the
// rows before it do not count. Version 1 sent every result in one frame.

#include <QCborMap>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace protocol {

inline constexpr char ServerProgramId[] = "dalsrv.DalSrvr";
inline constexpr int ProtocolVersion = 2;
// The errors of an apply whose messages its reply lists; the reply counts the others.
inline constexpr int MaxApplyMessages = 100;
inline constexpr int MaxApplyToken = 64;

namespace op {
inline constexpr char Hello[] = "hello";
inline constexpr char Open[] = "open";
inline constexpr char Execute[] = "execute";
inline constexpr char Apply[] = "apply";
inline constexpr char Request[] = "request";
inline constexpr char Batch[] = "batch";
}

// Classes of error replies.
namespace errorclass {
inline constexpr char Protocol[] = "ProtocolError";          // malformed, oversized or mistyped message
inline constexpr char WrongServer[] = "WrongServer";         // hello naming another program or version
inline constexpr char UnknownOperation[] = "UnknownOperation";
inline constexpr char UnknownProvider[] = "UnknownProvider";
inline constexpr char Syntax[] = "SyntaxError";              // SQL outside the dialect; nothing ran
inline constexpr char Execution[] = "ExecutionError";        // the database refused the statement
inline constexpr char Internal[] = "InternalError";
inline constexpr char Busy[] = "ServerBusy";                 // the server takes no more clients now
inline constexpr char Conflict[] = "Conflict";               // a batch's rows were changed meanwhile; nothing kept
}

enum class FieldType { Integer, Float, String, Boolean, DateTime };
QString fieldTypeName(FieldType type);

struct FieldInfo
{
    QString name;
    FieldType type = FieldType::String;
    int size = 0;
    bool key = false; // part of the provider's key; sent only when true, so older readers ignore it
};

struct DeltaRecord
{
    enum Kind { Insert, Modify, Delete };
    Kind kind = Insert;
    QVariantMap oldValues;
    QVariantMap newValues;
    friend bool operator==(const DeltaRecord &, const DeltaRecord &) = default;
};

// A statement of a batch; `rows`, when given, is the number of rows it must change (or return).
struct BatchStatement
{
    QString sql;
    QVariantList params;
    std::optional<qint64> rows;
    friend bool operator==(const BatchStatement &, const BatchStatement &) = default;
};

struct Request
{
    QString op;
    qint64 id = 0;
    // hello
    QString server;
    qint64 version = 0;
    // open, execute, apply, request
    QString provider;
    QString sql;
    QVariantList params;
    // apply: the records in delta, or, for a request read straight from its frame, left encoded in
    // deltaData as an array at deltaPos (see DeltaReader)
    int maxErrors = 0;
    QString token; // empty: none
    QList<DeltaRecord> delta;
    QByteArray deltaData;
    qsizetype deltaPos = -1;
    // request
    QVariant data;
    // batch
    QList<BatchStatement> statements;
};

struct Reply
{
    qint64 id = 0;
    bool ok = false;
    QString errorClass;
    QString errorMessage;
    // hello
    QString server;
    qint64 version = 0;
    // open
    QList<FieldInfo> fields;
    QList<QVariantList> rows;
    // open read by readOpenReply or readOpenHead: the rows left encoded, an array of rowCount
    // arrays at rowsPos, ending at rowsEnd (-1: the end of rowData)
    QByteArray rowData;
    qsizetype rowsPos = -1;
    qsizetype rowsEnd = -1;
    bool more = false; // open: another part of the rows follows
    // execute
    qint64 rowsAffected = 0;
    // apply
    int errors = 0;
    QStringList messages;
    QList<int> failed;
    QVariantList keys; // empty when the reply names none
    // request
    QVariant data;
    // batch: per statement
    QList<qint64> rowsAffectedEach;
};

// `server` is the program id the client expects to reach.
QCborMap helloRequest(const QString &server = QLatin1String(ServerProgramId));
QCborMap openRequest(qint64 id, const QString &provider, const QString &sql, const QVariantList &params);
QCborMap executeRequest(qint64 id, const QString &provider, const QString &sql, const QVariantList &params);
QCborMap applyRequest(qint64 id, const QString &provider, int maxErrors, const QList<DeltaRecord> &delta,
                      const QString &token = {});
QCborMap dataRequest(qint64 id, const QString &provider, const QVariant &data);
QCborMap batchRequest(qint64 id, const QString &provider, const QList<BatchStatement> &statements);

// Reads the keys of the request's operation; an unknown operation comes back with only op and id.
// Throws ProtocolError naming the key at fault.
Request readRequest(const QCborMap &message);

QCborMap helloReply();
QCborMap openReply(qint64 id, const QList<FieldInfo> &fields, const QList<QVariantList> &rows);
// The frames of an open reply, written without building a tree: the first with the fields, then
// any further parts. `rowItems` holds `rowCount` rows already encoded, each a CBOR array of values;
// `more` says whether another part follows. Throw ProtocolError when a frame exceeds the limit.
QByteArray openReplyFrame(qint64 id, const QList<FieldInfo> &fields, qint64 rowCount, const QByteArray &rowItems,
                          bool more = false);
QByteArray openPartFrame(qint64 id, qint64 rowCount, const QByteArray &rowItems, bool more);
// The same frame's body up to the head of its rows, for a writer that keeps the rows' bytes in a
// buffer of its own: the frame is a 4-byte length, these bytes, then the rows. `fields` only in the
// first frame.
QByteArray openFrameHead(qint64 id, const QList<FieldInfo> *fields, qint64 rowCount, bool more);
QCborMap executeReply(qint64 id, qint64 rowsAffected);
QCborMap applyReply(qint64 id, int errors, const QStringList &messages, const QList<int> &failed,
                    const QVariantList &keys = {});
// The same reply as a whole frame, written as a stream; a key not given is null. Throws ProtocolError
// as encodeFrame.
QByteArray applyReplyFrame(qint64 id, int errors, const QStringList &messages, const QList<int> &failed,
                           const QList<std::optional<qint64>> &keys);
QCborMap dataReply(qint64 id, const QVariant &data);
QCborMap batchReply(qint64 id, const QList<qint64> &rowsAffected);
// A null id when the request's id is not known (a frame that could not be read). A long message is
// cut, so that an error reply can always be sent.
QCborMap errorReply(const QVariant &id, const QString &errorClass, const QString &message);

// Reads a reply to a request of the operation `op`. Throws ProtocolError.
Reply readReply(const QCborMap &message, const QString &op);

// The connection check and the small requests and replies, written and read straight on the bytes
// (the same bytes as through a QCborMap, without building one): a round trip then costs less than
// the sockets it crosses. The readers give nothing for a message outside their narrow form (another
// operation, an error reply, a key of another type, a repeated or unknown key, malformed bytes...):
// the general path then reads it and names any fault.
QByteArray dataRequestFrame(qint64 id, const QString &provider, const QVariant &data); // throws ProtocolError as encodeFrame
QByteArray dataReplyFrame(qint64 id, const QVariant &data);
// hello, open, execute, request; and apply, its delta left in the body (Request::deltaData)
std::optional<Request> readSimpleRequest(const QByteArray &body);
std::optional<Reply> readSimpleReply(const QByteArray &body, const QString &op); // hello, execute, request
// The id of a request from the first bytes of its body, when they hold it (ours give the id first):
// a request refused without being read is still answered under its id.
std::optional<qint64> peekRequestId(const QByteArray &bodyStart);
// Reads a frame of an open reply (or an error reply in its place) straight from the frame body,
// leaving the rows encoded in rowData for a reader that loads them where they go: the first frame
// (OpenFrame::First, with the fields) or a later part. Throws ProtocolError.
enum class OpenFrame { First, Part };
Reply readOpenReply(const QByteArray &body, OpenFrame which = OpenFrame::First);
// The same for a reader that reads the rows itself and checks them as it goes: rows that end the
// frame (as our server writes them) are not walked first, so the frame is read once; the reader
// must refuse rows that do not end exactly at rowsEnd. Throws ProtocolError for the rest.
Reply readOpenHead(const QByteArray &body, OpenFrame which = OpenFrame::First);

}
