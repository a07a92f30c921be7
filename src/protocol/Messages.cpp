/*
 * Converts the protocol's requests and replies between CBOR and the Request, Reply, FieldInfo,
 * DeltaRecord and BatchStatement structs, along two paths. The tree path builds or reads a
 * QCborMap: the xxxRequest and xxxReply builders, readRequest and readReply, which throw
 * ProtocolError through missing or nameIndex. The byte path writes whole frames with the cbor
 * append helpers: it reserves a 4-byte slot, appends the body, then calls finishFrame. It reads
 * small messages with readFlat, and its readers return nullopt whenever the tree path should read
 * the message instead. For open replies, readOpenHead finds the rows, passes the other keys
 * through readReply for checking, and leaves the rows encoded in the body.
 */
#include "Messages.h"

#include "Error.h"
#include "Frame.h"
#include "RowCodec.h"
#include "Values.h"

#include <QCborArray>

namespace protocol {

namespace {

const QString kOp = QStringLiteral("op");
const QString kId = QStringLiteral("id");
const QString kOk = QStringLiteral("ok");
const QString kServer = QStringLiteral("server");
const QString kVersion = QStringLiteral("version");
const QString kProvider = QStringLiteral("provider");
const QString kSql = QStringLiteral("sql");
const QString kParams = QStringLiteral("params");
const QString kMaxErrors = QStringLiteral("max_errors");
const QString kDelta = QStringLiteral("delta");
const QString kKind = QStringLiteral("kind");
const QString kOld = QStringLiteral("old");
const QString kNew = QStringLiteral("new");
const QString kData = QStringLiteral("data");
const QString kFields = QStringLiteral("fields");
const QString kRows = QStringLiteral("rows");
const QString kName = QStringLiteral("name");
const QString kType = QStringLiteral("type");
const QString kSize = QStringLiteral("size");
const QString kKey = QStringLiteral("key");
const QString kRowsAffected = QStringLiteral("rows_affected");
const QString kErrors = QStringLiteral("errors");
const QString kMessages = QStringLiteral("messages");
const QString kFailed = QStringLiteral("failed");
const QString kKeys = QStringLiteral("keys");
const QString kMore = QStringLiteral("more");
const QString kError = QStringLiteral("error");
const QString kClass = QStringLiteral("class");
const QString kMessage = QStringLiteral("message");
const QString kStatements = QStringLiteral("statements");
const QString kToken = QStringLiteral("token");

// Indexed by DeltaRecord::Kind, so the order must stay Insert, Modify, Delete; nameIndex maps a
// name back to that index.
const char *const kKindNames[] = {"insert", "modify", "delete"};

// An error message holds at most this many characters: it says what went wrong, it does not carry data.
constexpr qsizetype MaxErrorMessage = 2000;
// Indexed by FieldType in the enum's order (Integer, Float, String, Boolean, DateTime);
// fieldTypeName and readField depend on the two lists matching.
const char *const kTypeNames[] = {"integer", "float", "string", "boolean", "datetime"};

// Shared by every typed lookup, so an absent key and a key of the wrong type give the same error
// text.
[[noreturn]] void missing(const QString &key, const char *what)
{
    throw ProtocolError(QStringLiteral("key \"%1\" missing or not %2").arg(key, QLatin1String(what)));
}

QString text(const QCborMap &m, const QString &key)
{
    // QCborMap::value on an absent key returns an undefined value, which fails the type check
    // below, so absent and mistyped keys are both refused here.
    const QCborValue v = m.value(key);
    if (!v.isString())
        missing(key, "text");
    return v.toString();
}

qint64 integer(const QCborMap &m, const QString &key)
{
    const QCborValue v = m.value(key);
    if (!v.isInteger())
        missing(key, "an integer");
    return v.toInteger();
}

QCborArray array(const QCborMap &m, const QString &key)
{
    const QCborValue v = m.value(key);
    if (!v.isArray())
        missing(key, "an array");
    return v.toArray();
}

QCborMap map(const QCborMap &m, const QString &key)
{
    const QCborValue v = m.value(key);
    if (!v.isMap())
        missing(key, "a map");
    return v.toMap();
}

QCborMap statementRequest(const char *operation, qint64 id, const QString &provider, const QString &sql,
                          const QVariantList &params)
{
    // Used by both open and execute, so their requests differ only in the op value.
    return QCborMap{{kId, id}, {kOp, QLatin1String(operation)}, {kProvider, provider}, {kSql, sql},
                    {kParams, toCborArray(params)}};
}

// The position of `name` in `names`; throws ProtocolError naming `what` for a name not there.
template <size_t N>
int nameIndex(const char *const (&names)[N], const QString &name, const char *what)
{
    // A linear scan over a handful of names; the result is cast straight to the enum by the
    // caller.
    for (size_t i = 0; i < N; ++i)
        if (name == QLatin1String(names[i]))
            return int(i);
    // The unknown name is quoted through excerpt, so a long name cannot make the error message
    // large.
    throw ProtocolError(QStringLiteral("unknown %1 \"%2\"").arg(QLatin1String(what), excerpt(name)));
}

QCborArray fieldList(const QList<FieldInfo> &fields)
{
    QCborArray list;
    for (const FieldInfo &field : fields) {
        // "size" is always written, and "key" only when true, so a reader that does not know "key"
        // still reads the field.
        QCborMap f{{kName, field.name}, {kType, fieldTypeName(field.type)}, {kSize, field.size}};
        if (field.key)
            f.insert(kKey, true);
        list.append(f);
    }
    return list;
}

bool readMore(const QCborMap &m)
{
    // An absent "more" means no further part; a present one that is not a Boolean is an error, not
    // false.
    if (!m.contains(kMore))
        return false;
    if (!m.value(kMore).isBool())
        missing(kMore, "a Boolean");
    return m.value(kMore).toBool();
}

FieldInfo readField(const QCborValue &value)
{
    if (!value.isMap())
        throw ProtocolError(QStringLiteral("a field is not a map"));
    const QCborMap f = value.toMap();
    FieldInfo field;
    field.name = text(f, kName);
    field.type = FieldType(nameIndex(kTypeNames, text(f, kType), "field type"));
    // An absent size reads as 0; a present one must be an integer and is narrowed to int.
    field.size = f.contains(kSize) ? int(integer(f, kSize)) : 0;
    if (f.contains(kKey)) {
        if (!f.value(kKey).isBool())
            missing(kKey, "a Boolean");
        field.key = f.value(kKey).toBool();
    }
    return field;
}

DeltaRecord readDeltaRecord(const QCborValue &value)
{
    if (!value.isMap())
        throw ProtocolError(QStringLiteral("delta record is not a map"));
    const QCborMap m = value.toMap();
    DeltaRecord record;
    // The kind must be one of the three names, otherwise nameIndex throws; "old" and "new" may
    // each be absent, leaving that map empty.
    record.kind = DeltaRecord::Kind(nameIndex(kKindNames, text(m, kKind), "delta kind"));
    if (m.contains(kOld))
        record.oldValues = fromCborMap(map(m, kOld));
    if (m.contains(kNew))
        record.newValues = fromCborMap(map(m, kNew));
    return record;
}

// Counted in UTF-16 units: an empty token and one of MaxApplyToken + 1 units are both refused.
bool validToken(const QString &token) { return !token.isEmpty() && token.size() <= MaxApplyToken; }

QString applyToken(const QString &token)
{
    // Throws instead of returning a flag, so readRequest stops on a bad token; readSimpleRequest
    // calls validToken instead and gives up quietly.
    if (!validToken(token))
        throw ProtocolError(QStringLiteral("key \"%1\" is not a text of 1 to %2 characters").arg(kToken).arg(MaxApplyToken));
    return token;
}

BatchStatement readBatchStatement(const QCborValue &value)
{
    if (!value.isMap())
        throw ProtocolError(QStringLiteral("a statement of the batch is not a map"));
    const QCborMap m = value.toMap();
    BatchStatement statement;
    statement.sql = text(m, kSql);
    // "params" and "rows" are optional; rows stays unset when absent, which batchRequest keeps by
    // writing it only when set.
    if (m.contains(kParams))
        statement.params = fromCborArray(array(m, kParams));
    if (m.contains(kRows))
        statement.rows = integer(m, kRows);
    return statement;
}

}

// Assumes a valid FieldType, since the value indexes kTypeNames directly.
QString fieldTypeName(FieldType type) { return QLatin1String(kTypeNames[int(type)]); }

QString excerpt(const QString &text, qsizetype limit)
{
    // A text within the limit is returned whole; otherwise it is cut so the result with its three
    // dots fits. For example, 10 characters at limit 5 give cut 2, so two characters and "...".
    if (text.size() <= limit)
        return text;
    // For limits under 3 the cut is 0 and the result is just "...", which is then longer than the
    // limit.
    qsizetype cut = qMax<qsizetype>(0, limit - 3); // room for the dots
    // If the last kept unit begins a surrogate pair, the cut moves back one, so the pair is
    // dropped whole. Limit 5 with a high surrogate at index 1 keeps one character.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate()) // never half a character
        --cut;
    return text.left(cut) + QStringLiteral("...");
}

QCborMap helloRequest(const QString &server)
{
    // Hello carries no id: readRequest and readReply read it without one.
    return QCborMap{{kOp, QLatin1String(op::Hello)}, {kServer, server},
                    {kVersion, ProtocolVersion}};
}

QCborMap openRequest(qint64 id, const QString &provider, const QString &sql, const QVariantList &params)
{
    return statementRequest(op::Open, id, provider, sql, params);
}

QCborMap executeRequest(qint64 id, const QString &provider, const QString &sql, const QVariantList &params)
{
    return statementRequest(op::Execute, id, provider, sql, params);
}

QCborMap applyRequest(qint64 id, const QString &provider, int maxErrors, const QList<DeltaRecord> &delta,
                      const QString &token)
{
    QCborArray records;
    for (const DeltaRecord &r : delta)
        records.append(QCborMap{{kKind, QLatin1String(kKindNames[r.kind])},
                                {kOld, toCborMap(r.oldValues)},
                                {kNew, toCborMap(r.newValues)}});
    QCborMap request{{kId, id}, {kOp, QLatin1String(op::Apply)}, {kProvider, provider}, {kMaxErrors, maxErrors},
                     {kDelta, records}};
    // An empty token means none, so no "token" key is sent and the server treats the apply as
    // unnamed.
    if (!token.isEmpty())
        request.insert(kToken, token);
    return request;
}

QCborMap dataRequest(qint64 id, const QString &provider, const QVariant &data)
{
    return QCborMap{{kId, id}, {kOp, QLatin1String(op::Request)}, {kProvider, provider}, {kData, toCbor(data)}};
}

QCborMap batchRequest(qint64 id, const QString &provider, const QList<BatchStatement> &statements)
{
    QCborArray list;
    for (const BatchStatement &statement : statements) {
        QCborMap m{{kSql, statement.sql}, {kParams, toCborArray(statement.params)}};
        // "rows" is written only when the statement requires a count.
        if (statement.rows)
            m.insert(kRows, *statement.rows);
        list.append(m);
    }
    return QCborMap{{kId, id}, {kOp, QLatin1String(op::Batch)}, {kProvider, provider}, {kStatements, list}};
}

Request readRequest(const QCborMap &message)
{
    Request r;
    // The op is read first because it decides which keys are required; hello returns before any id
    // is read.
    r.op = text(message, kOp);
    if (r.op == QLatin1String(op::Hello)) {
        r.server = text(message, kServer);
        r.version = integer(message, kVersion);
        return r;
    }
    r.id = integer(message, kId);
    if (r.op == QLatin1String(op::Open) || r.op == QLatin1String(op::Execute)) {
        r.provider = text(message, kProvider);
        r.sql = text(message, kSql);
        if (message.contains(kParams))
            r.params = fromCborArray(array(message, kParams));
    } else if (r.op == QLatin1String(op::Apply)) {
        r.provider = text(message, kProvider);
        // A negative or huge max_errors is clamped into -1..INT_MAX before narrowing, so -5
        // becomes -1 and 2^40 becomes INT_MAX instead of wrapping.
        r.maxErrors = int(qBound(qint64(-1), integer(message, kMaxErrors), qint64(std::numeric_limits<int>::max())));
        for (const QCborValue &v : array(message, kDelta))
            r.delta.append(readDeltaRecord(v));
        if (message.contains(kToken))
            r.token = applyToken(text(message, kToken));
    } else if (r.op == QLatin1String(op::Request)) {
        // For a request, the provider is optional and "data" is converted whatever it holds,
        // absent included.
        if (message.contains(kProvider))
            r.provider = text(message, kProvider);
        r.data = fromCbor(message.value(kData));
    } else if (r.op == QLatin1String(op::Batch)) {
        r.provider = text(message, kProvider);
        const QCborArray statements = array(message, kStatements);
        // An empty batch is refused here, so the server never runs a transaction with no
        // statements.
        if (statements.isEmpty())
            throw ProtocolError(QStringLiteral("the batch holds no statement"));
        for (const QCborValue &v : statements)
            r.statements.append(readBatchStatement(v));
    }
    // An unknown op falls through with only op and id set, leaving it to the caller to refuse.
    return r;
}

QCborMap helloReply()
{
    return QCborMap{{kOk, true}, {kServer, QLatin1String(ServerProgramId)}, {kVersion, ProtocolVersion}};
}

QCborMap openReply(qint64 id, const QList<FieldInfo> &fields, const QList<QVariantList> &rows)
{
    const QCborArray f = fieldList(fields);
    QCborArray r;
    // Each row goes out as its own array; openReply writes no "more" key, which readers take as
    // false.
    for (const QVariantList &row : rows)
        r.append(toCborArray(row));
    return QCborMap{{kId, id}, {kOk, true}, {kFields, f}, {kRows, r}};
}

namespace {

// A frame of an open reply: the other keys, whether more follow, then the rows last, so a reader
// knows all it needs before the rows and reads them only once (see readOpenHead).
QByteArray openFrame(qint64 id, const QList<FieldInfo> *fields, qint64 rowCount, const QByteArray &rowItems, bool more)
{
    // The first 4 bytes are the frame's length slot, filled in by finishFrame; the reserve adds
    // room for the head after the rows' bytes.
    QByteArray frame(4, Qt::Uninitialized);
    frame.reserve(rowItems.size() + 256);
    // The head ends with the array head of the rows, so rowItems must hold exactly rowCount
    // encoded rows for the result to be well-formed CBOR.
    frame += openFrameHead(id, fields, rowCount, more);
    frame.append(rowItems);
    finishFrame(frame);
    return frame;
}

}

QByteArray openFrameHead(qint64 id, const QList<FieldInfo> *fields, qint64 rowCount, bool more)
{
    QByteArray head;
    // The map has 5 pairs with fields (id, ok, fields, more, rows) and 4 without; rows must stay
    // the last key, which readOpenHead relies on to avoid walking them.
    cbor::appendMapHead(head, fields ? 5 : 4);
    cbor::appendText(head, kId);
    cbor::appendInteger(head, id);
    cbor::appendText(head, kOk);
    cbor::appendBool(head, true);
    if (fields) {
        cbor::appendText(head, kFields);
        // The field list goes through the tree encoder, since it is small and built the same way
        // as in openReply.
        head.append(QCborValue(fieldList(*fields)).toCbor());
    }
    cbor::appendText(head, kMore);
    cbor::appendBool(head, more);
    cbor::appendText(head, kRows);
    // A definite-length array head, so a reader knows the row count before it reads any row.
    cbor::appendArrayHead(head, quint64(rowCount));
    return head;
}

QByteArray openReplyFrame(qint64 id, const QList<FieldInfo> &fields, qint64 rowCount, const QByteArray &rowItems, bool more)
{
    // Only the first frame carries fields; openPartFrame passes null so its map has 4 pairs.
    return openFrame(id, &fields, rowCount, rowItems, more);
}

QByteArray openPartFrame(qint64 id, qint64 rowCount, const QByteArray &rowItems, bool more)
{
    return openFrame(id, nullptr, rowCount, rowItems, more);
}

QCborMap executeReply(qint64 id, qint64 rowsAffected)
{
    return QCborMap{{kId, id}, {kOk, true}, {kRowsAffected, rowsAffected}};
}

QCborMap applyReply(qint64 id, int errors, const QStringList &messages, const QList<int> &failed, const QVariantList &keys)
{
    QCborArray m;
    // Only the first MaxApplyMessages messages are listed, each cut to MaxErrorMessage characters.
    // With 250 messages, 100 are sent while "errors" still carries the caller's count.
    for (const QString &s : messages.mid(0, MaxApplyMessages))
        m.append(excerpt(s, MaxErrorMessage));
    QCborArray f;
    for (int i : failed)
        f.append(i);
    return QCborMap{{kId, id}, {kOk, true}, {kErrors, errors}, {kMessages, m}, {kFailed, f}, {kKeys, toCborArray(keys)}};
}

QByteArray applyReplyFrame(qint64 id, int errors, const QStringList &messages, const QList<int> &failed,
                           const QList<std::optional<qint64>> &keys)
{
    const QStringList listed = messages.mid(0, MaxApplyMessages);
    QByteArray frame(4, Qt::Uninitialized);
    // The estimate allows about 5 bytes per failed index (an int's CBOR head plus 4 bytes) and 9
    // per key (a head plus 8 bytes).
    frame.reserve(64 + failed.size() * 5 + keys.size() * 9);
    // Six pairs: id, ok, errors, messages, failed and keys; keys is always written, with null
    // standing for a record that got none.
    cbor::appendMapHead(frame, 6);
    cbor::appendText(frame, kId);
    cbor::appendInteger(frame, id);
    cbor::appendText(frame, kOk);
    cbor::appendBool(frame, true);
    cbor::appendText(frame, kErrors);
    cbor::appendInteger(frame, errors);
    cbor::appendText(frame, kMessages);
    cbor::appendArrayHead(frame, quint64(listed.size()));
    for (const QString &m : listed)
        cbor::appendText(frame, excerpt(m, MaxErrorMessage));
    cbor::appendText(frame, kFailed);
    cbor::appendArrayHead(frame, quint64(failed.size()));
    for (int i : failed)
        cbor::appendInteger(frame, i);
    cbor::appendText(frame, kKeys);
    cbor::appendArrayHead(frame, quint64(keys.size()));
    for (const std::optional<qint64> &key : keys) {
        if (key)
            cbor::appendInteger(frame, *key);
        else
            cbor::appendNull(frame);
    }
    finishFrame(frame);
    return frame;
}

QCborMap dataReply(qint64 id, const QVariant &data)
{
    return QCborMap{{kId, id}, {kOk, true}, {kData, toCbor(data)}};
}

QCborMap batchReply(qint64 id, const QList<qint64> &rowsAffected)
{
    QCborArray counts;
    for (const qint64 count : rowsAffected)
        counts.append(count);
    return QCborMap{{kId, id}, {kOk, true}, {kRowsAffected, counts}};
}

QCborMap errorReply(const QVariant &id, const QString &errorClass, const QString &message)
{
    // An invalid id (one the server could not read) is written as null, so the reply still has an
    // "id" key.
    return QCborMap{{kId, id.isValid() ? QCborValue(id.toLongLong()) : QCborValue(QCborValue::Null)},
                    {kOk, false},
                    {kError, QCborMap{{kClass, errorClass}, {kMessage, excerpt(message, MaxErrorMessage)}}}};
}

Reply readReply(const QCborMap &message, const QString &operation)
{
    Reply r;
    const QCborValue ok = message.value(kOk);
    // "ok" is required on every reply and decides between the error branch and the operation's own
    // keys.
    if (!ok.isBool())
        missing(kOk, "a Boolean");
    r.ok = ok.toBool();
    // The id is optional here: hello replies have none, and error replies may carry null, which
    // leaves id at 0.
    if (message.value(kId).isInteger())
        r.id = message.value(kId).toInteger();
    if (!r.ok) {
        const QCborMap error = map(message, kError);
        r.errorClass = text(error, kClass);
        r.errorMessage = text(error, kMessage);
        return r;
    }
    if (operation == QLatin1String(op::Hello)) {
        r.server = text(message, kServer);
        r.version = integer(message, kVersion);
    } else if (operation == QLatin1String(op::Open)) {
        for (const QCborValue &v : array(message, kFields))
            r.fields.append(readField(v));
        const QCborArray rows = array(message, kRows);
        r.rows.reserve(rows.size());
        for (const QCborValue &row : rows) {
            // Every row must be an array with exactly one value per field read above, so fields
            // must be read before rows.
            if (!row.isArray() || row.toArray().size() != r.fields.size())
                throw ProtocolError(QStringLiteral("a row does not hold one value per field"));
            r.rows.append(fromCborArray(row.toArray()));
        }
        r.more = readMore(message);
    } else if (operation == QLatin1String(op::Execute)) {
        r.rowsAffected = integer(message, kRowsAffected);
    } else if (operation == QLatin1String(op::Apply)) {
        // For apply, "failed" and "keys" are optional, so an older reply leaves them empty.
        r.errors = int(integer(message, kErrors));
        for (const QCborValue &v : array(message, kMessages))
            r.messages.append(v.toString());
        if (message.contains(kFailed))
            for (const QCborValue &v : array(message, kFailed))
                r.failed.append(int(v.toInteger()));
        if (message.contains(kKeys))
            r.keys = fromCborArray(array(message, kKeys));
    } else if (operation == QLatin1String(op::Request)) {
        r.data = fromCbor(message.value(kData));
    } else if (operation == QLatin1String(op::Batch)) {
        // Each count must be an integer; the list is not checked against the number of statements
        // sent.
        for (const QCborValue &v : array(message, kRowsAffected)) {
            if (!v.isInteger())
                missing(kRowsAffected, "a list of integers");
            r.rowsAffectedEach.append(v.toInteger());
        }
    }
    return r;
}

}

namespace protocol {

Reply readOpenHead(const QByteArray &body, OpenFrame which)
{
    // Everything but the rows is small: read it as a tree, then check it as any reply.
    cbor::Reader reader(body);
    QCborMap head;
    qsizetype rowsPos = -1;
    qsizetype rowsEnd = -1;
    const qint64 size = reader.mapHead();
    // A negative size means an indefinite-length map, read until its break byte; otherwise exactly
    // size pairs are read.
    for (qint64 i = 0; size < 0 ? !reader.atBreak() : i < size; ++i) {
        const QString key = reader.text();
        const qsizetype start = reader.pos();
        if (key == kRows) {
            // A second "rows" would give two candidate positions, so it is refused outright.
            if (rowsPos >= 0)
                throw ProtocolError(QStringLiteral("key \"%1\" given twice").arg(kRows));
            rowsPos = start;
            // When rows is the last pair of a definite map, it runs to the end of the body and is
            // not walked here; the rows' reader must check where it ends. For an indefinite map,
            // size - 1 is negative and this never holds, so the rows get skipped.
            if (i == size - 1) { // the last item of the frame: left to the reader of the rows
                rowsEnd = body.size();
                break;
            }
        }
        reader.skip();
        // Walked rows record their end; every other value is decoded on its own into the small
        // head map.
        if (key == kRows)
            rowsEnd = reader.pos();
        else
            head.insert(key, QCborValue::fromCbor(body.mid(start, reader.pos() - start)));
    }
    // Unless the early break ended the body, the break byte (if any) and trailing bytes are
    // checked here.
    if (rowsEnd != body.size()) {
        if (size < 0)
            reader.skipBreak();
        if (!reader.atEnd())
            throw ProtocolError(QStringLiteral("reply holds more than one CBOR item"));
    }
    const bool ok = head.value(kOk).isTrue();
    // A success without rows is refused; an error reply needs none.
    if (ok && rowsPos < 0)
        missing(kRows, "an array");
    Reply reply;
    if (which == OpenFrame::First || !ok) {
        if (ok)
            head.insert(kRows, QCborArray());
        reply = readReply(head, QLatin1String(op::Open));
    } else {
        // A later part is checked by hand because readReply would demand "fields"; a part that
        // names fields is refused.
        if (!head.value(kId).isInteger())
            missing(kId, "an integer");
        if (head.contains(kFields))
            throw ProtocolError(QStringLiteral("a later part of the rows names fields"));
        reply.ok = true;
        reply.id = head.value(kId).toInteger();
        reply.more = readMore(head);
    }
    if (reply.ok) {
        // The whole body is kept so the caller can decode rows from rowsPos up to rowsEnd without
        // copying them out.
        reply.rowData = body;
        reply.rowsPos = rowsPos;
        reply.rowsEnd = rowsEnd;
    }
    return reply;
}

Reply readOpenReply(const QByteArray &body, OpenFrame which)
{
    Reply reply = readOpenHead(body, which);
    if (reply.ok) {
        // Walks the rows once from their start and requires them to end exactly at rowsEnd, so
        // bytes after the rows are refused here rather than by the caller.
        cbor::Reader rows(body, reply.rowsPos);
        rows.skip();
        if (rows.pos() != reply.rowsEnd)
            throw ProtocolError(QStringLiteral("reply holds more than one CBOR item"));
    }
    return reply;
}

namespace {

// The keys of a small message as read from its bytes; each may be given once.
struct FlatMessage
{
    // Each slot stays empty until its key is read; a second occurrence throws NotFlat through
    // once, and the message goes to the general path.
    std::optional<qint64> id, version, rowsAffected, maxErrors;
    // The delta is not decoded, only located: the byte offset where its array head starts.
    std::optional<qsizetype> delta; // where the delta's array starts
    std::optional<bool> ok;
    std::optional<QString> op, server, provider, sql, token;
    std::optional<QVariantList> params;
    // "data" takes any value, read through reader.value into a QVariant.
    std::optional<QVariant> data;
};

// Not of the narrow form: the general path is to read the message.
struct NotFlat
{
};

template <class T>
void once(std::optional<T> &slot, T value)
{
    // A duplicate key sends the message to the general path instead of letting one value overwrite
    // the other.
    if (slot)
        throw NotFlat{};
    slot = std::move(value);
}

template <class T>
T valueOf(cbor::Reader &reader)
{
    using Plain = cbor::Reader::PlainValue;
    Plain v;
    // Only a plain integer, Boolean or text is accepted for each type; any other kind throws
    // NotFlat.
    reader.plainValue(v); // no variant on the way: a round trip reads a handful of these
    if constexpr (std::is_same_v<T, qint64>) {
        if (v.kind == Plain::Integer)
            return v.integer;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (v.kind == Plain::Boolean)
            return v.boolean;
    } else {
        static_assert(std::is_same_v<T, QString>);
        if (v.kind == Plain::Text)
            return QString::fromUtf8(v.utf8, v.length);
        // A text sent in chunks arrives as Other holding a QString, so it is still taken.
        if (v.kind == Plain::Other && v.other.typeId() == QMetaType::QString) // a text in chunks
            return v.other.toString();
    }
    throw NotFlat{};
}

std::optional<FlatMessage> readFlat(const QByteArray &body)
{
    try {
        cbor::Reader reader(body);
        FlatMessage m;
        QByteArray keyStore;
        const qint64 size = reader.mapHead();
        // Same rule as readOpenHead: a negative size reads up to the break byte.
        for (qint64 i = 0; size < 0 ? !reader.atBreak() : i < size; ++i) {
            // Keys are compared as they stand in the bytes: a round trip makes no text of them.
            const QByteArrayView key = reader.utf8Text(keyStore);
            if (key == "id") {
                once(m.id, valueOf<qint64>(reader));
            } else if (key == "op") {
                once(m.op, valueOf<QString>(reader));
            } else if (key == "data") {
                once(m.data, reader.value());
            } else if (key == "ok") {
                once(m.ok, valueOf<bool>(reader));
            } else if (key == "provider") {
                once(m.provider, valueOf<QString>(reader));
            } else if (key == "sql") {
                once(m.sql, valueOf<QString>(reader));
            } else if (key == "params") {
                QVariantList params;
                // Params may be a definite or indefinite array; each element is read as a
                // QVariant, and an indefinite one is closed by skipBreak.
                const qint64 count = reader.arrayHead();
                for (qint64 k = 0; count < 0 ? !reader.atBreak() : k < count; ++k)
                    params.append(reader.value());
                if (count < 0)
                    reader.skipBreak();
                once(m.params, std::move(params));
            } else if (key == "rows_affected") {
                once(m.rowsAffected, valueOf<qint64>(reader));
            } else if (key == "server") {
                once(m.server, valueOf<QString>(reader));
            } else if (key == "version") {
                once(m.version, valueOf<qint64>(reader));
            } else if (key == "max_errors") {
                once(m.maxErrors, valueOf<qint64>(reader));
            } else if (key == "token") {
                once(m.token, valueOf<QString>(reader));
            } else if (key == "delta") {
                // Left where it is, for the records to be read one at a time; checked as the tree
                // path checks every frame.
                if (reader.nextMajor() != 4 || (uchar(body.at(reader.pos())) & 0x1f) == 31) // an array of known length
                    return std::nullopt;
                once(m.delta, reader.pos());
                // checkItem walks the delta once to check it is well formed; a fault throws
                // ProtocolError, which becomes nullopt below.
                reader.checkItem();
            } else {
                // Any key outside this set (for example "statements" of a batch) means the message
                // is not of the narrow form.
                return std::nullopt;
            }
        }
        if (size < 0)
            reader.skipBreak();
        // Trailing bytes after the map also send the message to the general path, which reports
        // them.
        if (!reader.atEnd())
            return std::nullopt;
        return m;
    } catch (const ProtocolError &) {
        return std::nullopt;
    } catch (const NotFlat &) {
        return std::nullopt;
    }
}

// A key of the small messages as CBOR, written once.
QByteArray encodedKey(const QString &key)
{
    // Used below to encode each fixed key once at startup, so the frame writers append ready-made
    // bytes.
    QByteArray bytes;
    cbor::appendText(bytes, key);
    return bytes;
}

void appendKey(QByteArray &out, const QByteArray &key, const QVariant &value)
{
    out.append(key);
    // A date-time goes the way of the tree: Qt writes its text in a form of its own ("Z" for a zero
    // offset), and these messages keep the bytes they always had.
    const int type = value.typeId();
    if (type == QMetaType::QDateTime || type == QMetaType::QDate)
        out.append(toCbor(value).toCbor());
    else
        cbor::appendValue(out, value);
}

const QByteArray kIdKey = encodedKey(kId);
const QByteArray kOpKey = encodedKey(kOp);
const QByteArray kOkKey = encodedKey(kOk);
const QByteArray kProviderKey = encodedKey(kProvider);
const QByteArray kDataKey = encodedKey(kData);
// Not a key but the encoded op value "request", written right after kOpKey.
const QByteArray kRequestOp = encodedKey(QLatin1String(op::Request));
// Room for a small message in one allocation.
constexpr qsizetype SmallMessage = 128;

}

QByteArray dataRequestFrame(qint64 id, const QString &provider, const QVariant &data)
{
    QByteArray frame;
    // A UTF-16 unit takes at most 3 bytes in UTF-8, so this reserve holds the provider's text in
    // one allocation.
    frame.reserve(SmallMessage + 3 * provider.size());
    // The 4-byte length slot for finishFrame; the map holds id, op, provider and data, the same
    // keys as dataRequest.
    frame.resize(4);
    cbor::appendMapHead(frame, 4);
    frame.append(kIdKey);
    cbor::appendInteger(frame, id);
    frame.append(kOpKey);
    frame.append(kRequestOp);
    frame.append(kProviderKey);
    cbor::appendText(frame, provider);
    appendKey(frame, kDataKey, data);
    finishFrame(frame);
    return frame;
}

QByteArray dataReplyFrame(qint64 id, const QVariant &data)
{
    QByteArray frame;
    frame.reserve(SmallMessage);
    frame.resize(4);
    // Three pairs: id, ok (always true) and data; error replies go through errorReply.
    cbor::appendMapHead(frame, 3);
    frame.append(kIdKey);
    cbor::appendInteger(frame, id);
    frame.append(kOkKey);
    cbor::appendBool(frame, true);
    appendKey(frame, kDataKey, data);
    finishFrame(frame);
    return frame;
}

std::optional<Request> readSimpleRequest(const QByteArray &body)
{
    std::optional<FlatMessage> m = readFlat(body);
    // Without an op, or if readFlat gave up, the caller uses readRequest, which reports the fault.
    if (!m || !m->op)
        return std::nullopt;
    Request r;
    r.op = *m->op;
    if (r.op == QLatin1String(op::Hello)) {
        if (!m->server || !m->version)
            return std::nullopt;
        r.server = *m->server;
        r.version = *m->version;
        return r;
    }
    // Every op but hello needs an id on this path.
    if (!m->id)
        return std::nullopt;
    r.id = *m->id;
    if (r.op == QLatin1String(op::Open) || r.op == QLatin1String(op::Execute)) {
        if (!m->provider || !m->sql)
            return std::nullopt;
        r.provider = *m->provider;
        r.sql = *m->sql;
        // Absent params become an empty list, as in readRequest.
        r.params = m->params.value_or(QVariantList());
        return r;
    }
    if (r.op == QLatin1String(op::Request)) {
        r.provider = m->provider.value_or(QString());
        r.data = m->data.value_or(QVariant());
        return r;
    }
    if (r.op == QLatin1String(op::Apply)) {
        // Unlike readRequest, this path leaves the delta undecoded: deltaData and deltaPos point
        // into the body for the caller to read record by record.
        if (!m->provider || !m->maxErrors || !m->delta)
            return std::nullopt;
        r.provider = *m->provider;
        // Same clamp as readRequest: -1..INT_MAX.
        r.maxErrors = int(qBound(qint64(-1), *m->maxErrors, qint64(std::numeric_limits<int>::max())));
        if (m->token) {
            if (!validToken(*m->token))
                return std::nullopt; // the general path names the fault
            r.token = *m->token;
        }
        r.deltaData = body;
        r.deltaPos = *m->delta;
        return r;
    }
    // A batch and any unknown op return nullopt here; readRequest handles them.
    return std::nullopt;
}

std::optional<qint64> peekRequestId(const QByteArray &bodyStart)
{
    try {
        cbor::Reader reader(bodyStart);
        const qint64 size = reader.mapHead();
        for (qint64 i = 0; size < 0 ? !reader.atBreak() : i < size; ++i) {
            // Major type 3 is a text string: a key of any other type means this is not a request
            // in the expected form.
            if (reader.nextMajor() != 3) // a key that is no text: not a request of ours
                return std::nullopt;
            // Values of keys before "id" are skipped; because requests give the id first, that is
            // usually none.
            if (reader.text() != kId) {
                reader.skip();
                continue;
            }
            cbor::Reader::PlainValue id;
            reader.plainValue(id);
            // An id that is not a plain integer yields nothing, not an error.
            if (id.kind != cbor::Reader::PlainValue::Integer)
                return std::nullopt;
            return id.integer;
        }
    } catch (const ProtocolError &) { // the bytes end before the id
    }
    // Also reached when the map ends without an "id" key.
    return std::nullopt;
}

std::optional<Reply> readSimpleReply(const QByteArray &body, const QString &operation)
{
    std::optional<FlatMessage> m = readFlat(body);
    // Only a success with an explicit true "ok" is read here; error replies take the general path.
    if (!m || !m->ok || !*m->ok)
        return std::nullopt;
    Reply r;
    r.ok = true;
    // An absent id reads as 0, which covers a hello reply.
    r.id = m->id.value_or(0);
    if (operation == QLatin1String(op::Hello)) {
        if (!m->server || !m->version)
            return std::nullopt;
        r.server = *m->server;
        r.version = *m->version;
        return r;
    }
    if (operation == QLatin1String(op::Execute)) {
        if (!m->rowsAffected)
            return std::nullopt;
        r.rowsAffected = *m->rowsAffected;
        return r;
    }
    if (operation == QLatin1String(op::Request)) {
        r.data = m->data.value_or(QVariant());
        return r;
    }
    // Open, apply and batch replies are never read here.
    return std::nullopt;
}

}
